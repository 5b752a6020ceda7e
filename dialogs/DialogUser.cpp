/*
 * Edits one customer record: DoDataExchange moves the seven texts and the sort number between the
 * controls and the members, capping each text's length. OK trims the texts, requires a name and an
 * address, refuses the name and address pair last stored, and asks for confirmation before
 * closing.
 */
#include "DialogUser.h"

#include "RecordTexts.h"
#include "resource.h"

CDialogUser::CDialogUser() : CDialog(IDD_USER) {}

void CDialogUser::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_ADDRESS, m_strAddress);
    // When a text is too long, DDV_MaxChars fails the exchange, so UpdateData(TRUE) in OnOK
    // returns false and the dialog stays open; the caps apply before trimming.
    DDV_MaxChars(pDX, m_strAddress, 250);
    DDX_Text(pDX, IDC_POSTCODE, m_strPostcode);
    DDV_MaxChars(pDX, m_strPostcode, 50);
    DDX_CBString(pDX, IDC_DOC_TYPE, m_strDocType);
    DDV_MaxChars(pDX, m_strDocType, 50);
    DDX_Text(pDX, IDC_NAME, m_strName);
    DDV_MaxChars(pDX, m_strName, 100);
    DDX_Text(pDX, IDC_PHONE, m_strPhone);
    DDV_MaxChars(pDX, m_strPhone, 50);
    DDX_Text(pDX, IDC_DOC_NUMBER, m_strDocNumber);
    DDV_MaxChars(pDX, m_strDocNumber, 50);
    DDX_Text(pDX, IDC_REMARKS, m_strRemarks);
    DDV_MaxChars(pDX, m_strRemarks, 50);
    DDX_Text(pDX, IDC_SORT_NUMBER, m_dSortNumber);
}

BOOL CDialogUser::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

void CDialogUser::OnOK()
{
    if (!UpdateData(TRUE))
        return;

    TrimRecordTexts(m_strName, m_strAddress, m_strPostcode, m_strRemarks, m_strPhone, m_strDocNumber, m_strDocType);

    if (m_strName.IsEmpty()) {
        AfxMessageBox("   名称不能为空!     \n\n", MB_OK);
        return;
    }
    if (m_strAddress.IsEmpty()) {
        AfxMessageBox("   地址不能为空!     \n\n", MB_OK);
        return;
    }
    // The comparison uses the trimmed texts and needs both to match, so the same name at a new
    // address passes.
    if (m_strPrevAddress == m_strAddress && m_strName == m_strPrevName) {
        AfxMessageBox("   已存在这个用户名和地址的用户!     \n\n", MB_OK);
        return;
    }
    if (MessageBox("\n\n    真的确定?     \n\n", "警告", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return;

    // Writes the trimmed values back into the controls.
    UpdateData(FALSE);
    CDialog::OnOK();
}
