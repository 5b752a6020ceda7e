#pragma once
// The record dialog: one customer's seven texts and sort number.

#include "Dialog.h"

class CDialogUser : public CDialog {
public:
    CDialogUser();

    // The name and address the Add command last stored through this object;
    // empty until then.
    CString m_strPrevName;
    CString m_strPrevAddress;
    CString m_strAddress;
    CString m_strPostcode;
    CString m_strDocType;
    CString m_strName;
    CString m_strPhone;
    CString m_strDocNumber;
    CString m_strRemarks;
    double m_dSortNumber = 0.0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
