#pragma once
// The connect dialog: where the office's register is (the server, with a
// port after a colon when it is not the usual one, and the database) and
// who the counter is there (user and password). OK leaves the first three
// trimmed, and the password as typed, in the members; the dialog writes
// them nowhere.

#include "Dialog.h"

class CDialogConnect : public CDialog {
public:
    CDialogConnect();

    CString m_strHost;
    CString m_strDatabase;
    CString m_strUser;
    CString m_strPassword;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    // Tells the operator that a field the connection needs is empty and
    // puts the focus into it; true when `value` has a text.
    bool Filled(const CString& value, int id, const char* message);
};
