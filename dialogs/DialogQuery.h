#pragma once
// The query dialog: up to seven texts to look for, a sort column and its
// direction. OK leaves the condition and order in m_strFilter.

#include "Dialog.h"

class CDialogQuery : public CDialog {
public:
    explicit CDialogQuery(CWnd* parent = nullptr);

    CString m_strFilter;
    CString m_strAddress;
    int m_bReverse = 1;
    CString m_strPostcode;
    CString m_strSortColumn = "ID";
    CString m_strDocType;
    CString m_strName;
    CString m_strRemarks;
    CString m_strPhone;
    CString m_strDocNumber;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
