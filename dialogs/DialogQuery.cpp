/*
 * Runs the query dialog: DoDataExchange moves the nine controls into the members, and OK trims the
 * seven texts and copies them into a QueryFields with the sort column and direction. The text
 * BuildQueryFilter makes is then kept in m_strFilter for the caller to read after the dialog
 * closes.
 */
#include "DialogQuery.h"

#include "QueryFilter.h"
#include "RecordTexts.h"
#include "resource.h"

// The view passes itself; the dialog belongs to the main window as every
// modal dialog of the program does.
CDialogQuery::CDialogQuery(CWnd*) : CDialog(IDD_QUERY) {}

void CDialogQuery::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_ADDRESS, m_strAddress);
    DDX_Check(pDX, IDC_REVERSE, m_bReverse);
    DDX_Text(pDX, IDC_POSTCODE, m_strPostcode);
    DDX_CBString(pDX, IDC_SORT_COLUMN, m_strSortColumn);
    DDX_CBString(pDX, IDC_DOC_TYPE, m_strDocType);
    DDX_Text(pDX, IDC_NAME, m_strName);
    DDX_Text(pDX, IDC_REMARKS, m_strRemarks);
    DDX_Text(pDX, IDC_PHONE, m_strPhone);
    DDX_Text(pDX, IDC_DOC_NUMBER, m_strDocNumber);
}

BOOL CDialogQuery::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

void CDialogQuery::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // Trimming comes before the filter is built, so a field holding only blanks counts as empty
    // and adds no condition.
    TrimRecordTexts(m_strName, m_strAddress, m_strPostcode, m_strRemarks, m_strPhone, m_strDocNumber, m_strDocType);

    QueryFields fields;
    fields.m_strName = m_strName;
    fields.m_strAddress = m_strAddress;
    fields.m_strPostcode = m_strPostcode;
    fields.m_strPhone = m_strPhone;
    fields.m_strRemarks = m_strRemarks;
    fields.m_strDocType = m_strDocType;
    fields.m_strDocNumber = m_strDocNumber;
    fields.m_strSortColumn = m_strSortColumn;
    fields.m_bReverse = m_bReverse;
    m_strFilter = BuildQueryFilter(fields);

    // The dialog closes only once m_strFilter is set; a failed UpdateData above leaves it open.
    CDialog::OnOK();
}
