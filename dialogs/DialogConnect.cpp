#include "DialogConnect.h"

#include "resource.h"

CDialogConnect::CDialogConnect() : CDialog(IDD_CONNECT) {}

void CDialogConnect::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SERVER_HOST, m_strHost);
    DDX_Text(pDX, IDC_SERVER_DATABASE, m_strDatabase);
    DDX_Text(pDX, IDC_SERVER_USER, m_strUser);
    DDX_Text(pDX, IDC_SERVER_PASSWORD, m_strPassword);
}

BOOL CDialogConnect::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

bool CDialogConnect::Filled(const CString& value, int id, const char* message)
{
    if (!value.IsEmpty())
        return true;
    AfxMessageBox(message, MB_OK);
    GetDlgItem(id)->SetFocus();
    return false;
}

void CDialogConnect::OnOK()
{
    if (!UpdateData(TRUE))
        return;

    // Trimmed as the record's texts are; the password is taken as typed,
    // blanks and all.
    for (CString* text : {&m_strHost, &m_strDatabase, &m_strUser}) {
        text->TrimLeft();
        text->TrimRight();
    }
    if (!Filled(m_strHost, IDC_SERVER_HOST, "   服务器不能为空!     \n\n")
        || !Filled(m_strDatabase, IDC_SERVER_DATABASE, "   数据库不能为空!     \n\n")
        || !Filled(m_strUser, IDC_SERVER_USER, "   用户不能为空!     \n\n"))
        return;

    // The members hold what the command connects with; the controls are
    // not read again.
    EndDialog(IDOK);
}
