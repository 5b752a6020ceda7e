#pragma once
// What the tests of the record dialog and of Add, Modify and Delete share:
// the dialog's refusals, and the operator's way of filling in one record.

#include "SystemTest.h"

#include "QtText.h"

#include <functional>

// The record dialog's own refusals and the platform's.
inline const CString kNameEmpty = "   名称不能为空!     \n\n";
inline const CString kAddressEmpty = "   地址不能为空!     \n\n";
inline const CString kDuplicate = "   已存在这个用户名和地址的用户!     \n\n";
inline const CString kNotANumber = "请输入一个数字。";

// One record as the operator types it (CP936); the sort number as typed.
struct Entry {
    CString name = "";
    CString address = "";
    CString postcode = "";
    CString phone = "";
    CString docType = "";
    CString docNumber = "";
    CString remarks = "";
    CString sortNumber = "0";
};

// The record dialog's text fields and their limits, in the order of the
// columns they fill.
struct EntryField {
    int id;
    CString Entry::*member;
    int limit;  // in CP936 bytes
};
inline const EntryField kEntryFields[] = {
    {IDC_NAME, &Entry::name, 100},      {IDC_ADDRESS, &Entry::address, 250},
    {IDC_POSTCODE, &Entry::postcode, 50}, {IDC_PHONE, &Entry::phone, 50},
    {IDC_DOC_TYPE, &Entry::docType, 50},  {IDC_DOC_NUMBER, &Entry::docNumber, 50},
    {IDC_REMARKS, &Entry::remarks, 50},
};
// The same seven columns of the record file, in the same order, for a
// SELECT.
inline const std::string kEntryColumns = U8(u8"名称,地址,邮政编码,电话,证件名称,证件号,备注");

class RecordTest : public SystemTest {
protected:
    // Types every field of the entry over what the dialog shows, or pastes
    // it there.
    static void FillEntry(DialogDriver& d, const Entry& entry, bool paste = false)
    {
        for (const EntryField& field : kEntryFields) {
            if (paste)
                PasteOver(d, field.id, entry.*field.member);
            else
                d.Fill(field.id, entry.*field.member);
        }
        d.Fill(IDC_SORT_NUMBER, entry.sortNumber);
    }

    // Puts the text over what the field shows as the operator pastes it:
    // only so does a tab get into a field.
    static void PasteOver(DialogDriver& d, int id, const CString& text)
    {
        d.Clear(id);
        d.Paste(id, ToQString(text));
    }

    // Everything the dialog shows, as an entry.
    static Entry Shown(const DialogDriver& d)
    {
        Entry shown;
        for (const EntryField& field : kEntryFields)
            shown.*field.member = d.Text(field.id);
        shown.sortNumber = d.Text(IDC_SORT_NUMBER);
        return shown;
    }

    // A showing of the record dialog that runs `actions` and then presses
    // OK, followed by the confirmation, answered Yes.
    void ExpectConfirmed(std::function<void(DialogDriver&)> actions)
    {
        m_operator.ExpectDialog(IDD_USER, [actions](DialogDriver& d) {
            actions(d);
            d.Click(IDOK);
        });
        ExpectConfirmation(IDYES);
    }
    void ExpectEntry(const Entry& entry)
    {
        ExpectConfirmed([entry](DialogDriver& d) { FillEntry(d, entry); });
    }
    void ExpectInfo(const CString& text) { m_operator.ExpectMessage(text, kAppName, kInfo, IDOK); }

    // Runs a command and checks that every prompt it was expected to show
    // came.
    void Run(UINT command)
    {
        Command(command);
        EXPECT_EQ(m_operator.Pending(), 0u);
    }
};

inline bool operator==(const Entry& a, const Entry& b)
{
    return a.name == b.name && a.address == b.address && a.postcode == b.postcode && a.phone == b.phone
        && a.docType == b.docType && a.docNumber == b.docNumber && a.remarks == b.remarks && a.sortNumber == b.sortNumber;
}

inline void PrintTo(const Entry& e, std::ostream* out)
{
    *out << "{" << Printable(e.name) << ", " << Printable(e.address) << ", " << Printable(e.postcode) << ", "
         << Printable(e.phone) << ", " << Printable(e.docType) << ", " << Printable(e.docNumber) << ", "
         << Printable(e.remarks) << ", " << Printable(e.sortNumber) << "}";
}
