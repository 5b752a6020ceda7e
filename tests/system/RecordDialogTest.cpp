// The record dialog as Add and Modify show it: trimming, the checks of OK in
// their order, the sort number, the document-type list and the byte limits,
// each followed into the record file.

#include "RecordTest.h"

#include <QDialog>

namespace {

// Every test starts with a.qv freshly made and opened as the current record file, so no entry is
// stored yet and, as the first test checks, State().lastId and State().sequence are both zero.
class RecordDialogTest : public RecordTest {
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        MakeRecordFile("a.qv");
        OpenRecordFile("a.qv");
    }

    // Reads back every stored row in ID order, so an expected FileRows lists entries in the order
    // Add stored them; an untouched file gives an empty FileRows.
    FileRows StoredEntries() const
    {
        return ReadFile("a.qv", "select " + kEntryColumns + U8(u8" from 受理表 order by ID"));
    }
};

TEST_F(RecordDialogTest, OpensOnTheNameFieldWithTheListOfDocumentTypes)
{
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        EXPECT_EQ(FromQString(d.Widget().windowTitle()), "用户信息");
        EXPECT_EQ(d.Widget().minimumSize(), d.Widget().maximumSize());
        EXPECT_EQ(d.FocusId(), IDC_NAME);
        // An Add dialog opens with every field blank, the sort number included.
        EXPECT_EQ(Shown(d), Entry{});
        EXPECT_EQ(d.Entries(IDC_DOC_TYPE), (std::vector<CString>{"身份证", "户口本", "军官证", "警官证", "护照", "驾驶证"}));
        // An index of -1 means no list entry is selected, so the document type starts empty rather
        // than on 身份证.
        EXPECT_EQ(d.CurrentIndex(IDC_DOC_TYPE), -1);
        d.Click(IDCANCEL);
    });
    Run(ID_RECORD_ADD);
    // Cancelling the first showing uses up no id and does not advance the sort sequence.
    EXPECT_EQ(State().lastId, 0);
    EXPECT_EQ(State().sequence, 0.0);
}

TEST_F(RecordDialogTest, TrimsBlanksAndTabsAtBothEndsButKeepsTheFullWidthSpace)
{
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        // Trimming removes spaces, tabs, CR, LF, vertical tabs and form feeds at both ends but
        // keeps inner blanks. For example, "010 1234\r\n" becomes "010 1234", and " \t " becomes
        // an empty string.
        FillEntry(d, {" \t张三\t ", "  人民路 1号 ", "\t100000", "010 1234\r\n", "\v工作证", " A 1\f", " \t ", "0"}, true);
        d.Click(IDOK);
        // The dialog closes showing what it stores.
        EXPECT_FALSE(d.Widget().isVisible());
        // OK writes the trimmed values back into the controls before the dialog hides, so what is
        // shown matches what is stored.
        EXPECT_EQ(Shown(d), (Entry{"张三", "人民路 1号", "100000", "010 1234", "工作证", "A 1", "", "0"}));
    });
    ExpectConfirmation(IDYES);
    ExpectConfirmed([](DialogDriver& d) {
        d.Fill(IDC_NAME, "　");
        d.Fill(IDC_ADDRESS, "　二路　");
    });
    ExpectCancel();
    Run(ID_RECORD_ADD);

    // The second row repeats every field of the first except the two refilled ones, so after Yes
    // the next showing opens on the values just stored.
    EXPECT_EQ(StoredEntries(), (FileRows{
        {U8(u8"张三"), U8(u8"人民路 1号"), "100000", "010 1234", U8(u8"工作证"), "A 1", ""},
        {U8(u8"　"), U8(u8"　二路　"), "100000", "010 1234", U8(u8"工作证"), "A 1", ""},
    }));
}

TEST_F(RecordDialogTest, RefusesAnEmptyNameBeforeAnEmptyAddressAndKeepsWhatWasTyped)
{
    // Each case names the message its refusal must give. The name is checked before the address,
    // so when both are blank only kNameEmpty is shown.
    const struct { const char* name; const char* address; CString message; } cases[] = {
        {"", "", kNameEmpty},
        {" \t ", "一路", kNameEmpty},
        {"张三", "\t  \t", kAddressEmpty},
        {"", " ", kNameEmpty},
    };
    m_operator.ExpectDialog(IDD_USER, [&cases](DialogDriver& d) {
        for (const auto& c : cases) {
            PasteOver(d, IDC_NAME, c.name);
            PasteOver(d, IDC_ADDRESS, c.address);
            d.Click(IDOK);
            EXPECT_TRUE(d.Widget().isVisible()) << c.name;
            // A refusal leaves the raw, untrimmed text in the controls, for example " \t " in the
            // name.
            EXPECT_EQ(d.Text(IDC_NAME), c.name);
            EXPECT_EQ(d.Text(IDC_ADDRESS), c.address);
        }
        d.Click(IDCANCEL);
    });
    // One information message is queued per case, in the same order the cases are tried in the
    // dialog.
    for (const auto& c : cases)
        ExpectInfo(c.message);
    Run(ID_RECORD_ADD);

    EXPECT_EQ(StoredEntries(), FileRows{});
    EXPECT_EQ(State().lastId, 0);
    EXPECT_EQ(State().sequence, 0.0);
}

TEST_F(RecordDialogTest, NoToTheConfirmationKeepsEveryTypedValueAndCancelStoresNothing)
{
    MakeRecordFile("b.qv", U8(u8"insert into 受理表 (ID,名称,地址) values (4,'甲','一路');"));
    OpenRecordFile("b.qv");
    State().sequence = 2.0;
    const std::string before = FileBytes("b.qv");
    // The blanks and the sort number "2.50" are deliberately left untrimmed and unformatted, so
    // the check below can tell whether OK wrote anything back.
    const Entry typed{" 张三 ", "一路 ", "\t100000", "010", "护", "A1 ", " 备注", "2.50"};

    m_operator.ExpectDialog(IDD_USER, [&typed](DialogDriver& d) {
        FillEntry(d, typed, true);
        d.Click(IDOK);
        EXPECT_TRUE(d.Widget().isVisible());
        // After No at the confirmation, the controls still hold exactly what was typed, neither
        // trimmed nor reformatted.
        EXPECT_EQ(Shown(d), typed);
        d.Click(IDCANCEL);
    });
    ExpectConfirmation(IDNO);
    Run(ID_RECORD_ADD);

    EXPECT_EQ(FileBytes("b.qv"), before);
    // lastId comes from the highest ID in b.qv, 4. The sequence stays at the 2.0 set above because
    // nothing was stored.
    EXPECT_EQ(State().lastId, 4);
    EXPECT_EQ(State().sequence, 2.0);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"4"}));
}

TEST_F(RecordDialogTest, TheDuplicateGuardFiresOnlyForTheEntryJustStored)
{
    ExpectEntry({"张三", "一路"});
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        // Each showing starts on the name, its text selected.
        EXPECT_EQ(d.FocusId(), IDC_NAME);
        // The name, prefilled from the entry just stored, is fully selected, so typing replaces
        // it.
        EXPECT_EQ(d.SelectedText(IDC_NAME), "张三");
        d.Click(IDOK);
        // Compared once trimmed.
        PasteOver(d, IDC_NAME, " 张三\t");
        // " 张三\t" trims to the name just stored, so it is refused as a duplicate just like the
        // unchanged text.
        d.Click(IDOK);
        d.Fill(IDC_NAME, "李四");
        d.Click(IDOK);
    });
    ExpectInfo(kDuplicate);
    ExpectInfo(kDuplicate);
    ExpectConfirmation(IDYES);
    // The first entry again: only the one just stored is guarded against.
    ExpectConfirmed([](DialogDriver& d) { d.Fill(IDC_NAME, "张三"); });
    ExpectConfirmed([](DialogDriver& d) { d.Fill(IDC_ADDRESS, "二路"); });
    ExpectCancel();
    Run(ID_RECORD_ADD);

    EXPECT_EQ(ReadFile("a.qv", U8(u8"select ID, 名称, 地址 from 受理表 order by ID")), (FileRows{
        {"1", U8(u8"张三"), U8(u8"一路")}, {"2", U8(u8"李四"), U8(u8"一路")},
        {"3", U8(u8"张三"), U8(u8"一路")}, {"4", U8(u8"张三"), U8(u8"二路")},
    }));
    // Four stored entries take the sequence from 0 to 4.0.
    EXPECT_EQ(State().sequence, 4.0);
}

TEST_F(RecordDialogTest, TheSortNumberIsTheLeadingNumberToFifteenDigitsAndNothingElse)
{
    // A leading number is read and anything after it is dropped. For example, "12abc" stores 12.0
    // and shows "12". A value of 18 digits is kept to 15 significant digits. Empty text, text with
    // no leading digits, infinities, NaN and values that overflow (1e999) are all refused.
    const struct { const char* typed; const char* stored; const char* shown; } cases[] = {
        {"12abc", "12.0", "12"},
        {" 7", "7.0", "7"},
        {"-0.125", "-0.125", "-0.125"},
        {"123456789012345678", "1.23456789012346e+17", "1.23456789012346e+17"},
        {"abc", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"inf", nullptr, nullptr},
        {"-Infinity", nullptr, nullptr},
        {"nan", nullptr, nullptr},
        {"1e999", nullptr, nullptr},
        {"-1e999x", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Saved so a refused sort number can be shown to have stored no row.
        const long lastId = State().lastId;
        m_operator.ExpectDialog(IDD_USER, [&c](DialogDriver& d) {
            d.Fill(IDC_NAME, "张三");
            d.Fill(IDC_ADDRESS, "一路");
            d.Fill(IDC_SORT_NUMBER, c.typed);
            d.Click(IDOK);
            if (c.stored) {
                // On OK the field is rewritten with the value as it will be stored, for example
                // "12" for "12abc".
                EXPECT_EQ(d.Text(IDC_SORT_NUMBER), c.shown);
                return;
            }
            EXPECT_EQ(d.FocusId(), IDC_SORT_NUMBER);
            // A refusal puts focus back on the field with the whole typed text selected.
            EXPECT_EQ(d.SelectedText(IDC_SORT_NUMBER), c.typed);
            d.Click(IDCANCEL);
        });
        if (c.stored) {
            ExpectConfirmation(IDYES);
            ExpectCancel();
        } else {
            ExpectInfo(kNotANumber);
        }
        Run(ID_RECORD_ADD);

        if (c.stored) {
            EXPECT_EQ(ReadFile("a.qv", U8(u8"select 序号 from 受理表 where ID=") + std::to_string(State().lastId)),
                      (FileRows{{c.stored}})) << c.typed;
        } else {
            EXPECT_EQ(State().lastId, lastId) << c.typed;
        }
    }
    // Only the first four cases are accepted, so exactly four rows exist.
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select count(*) from 受理表")), (FileRows{{"4"}}));
}

TEST_F(RecordDialogTest, TheDocumentTypeIsNeverCompletedWhileTypedAndAPrefixShowsAndStoresTheWholeEntry)
{
    // Typing is never completed nor added to the list; the value going back
    // into the controls on OK selects the first entry that begins with it.
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        d.Fill(IDC_NAME, "张三");
        d.Fill(IDC_ADDRESS, "一路");
        d.Fill(IDC_DOC_TYPE, "护");
        EXPECT_EQ(d.Text(IDC_DOC_TYPE), "护");
        d.Click(IDOK);
        // On OK, "护" selects the first list entry that begins with it, 护照. Typing alone left the
        // text as "护".
        EXPECT_EQ(d.Text(IDC_DOC_TYPE), "护照");
    });
    ExpectConfirmation(IDYES);
    // Enter in the field is OK, as everywhere in the dialog.
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        // The next showing opens on the stored 护照, the fifth entry at index 4.
        EXPECT_EQ(d.CurrentIndex(IDC_DOC_TYPE), 4);
        d.Fill(IDC_NAME, "李四");
        d.Fill(IDC_DOC_TYPE, "工作证");
        d.Key(Qt::Key_Return);
        EXPECT_FALSE(d.Widget().isVisible());
        // "工作证", which is not in the list, is stored as typed and is not added to the list.
        EXPECT_EQ(d.Entries(IDC_DOC_TYPE).size(), 6u);
    });
    ExpectConfirmation(IDYES);
    ExpectCancel();
    Run(ID_RECORD_ADD);
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select 证件名称 from 受理表 order by ID")), (FileRows{{U8(u8"护照")}, {U8(u8"工作证")}}));

    // Stored by another tool and opened by Modify.
    const struct { std::string stored; CString shown; int index; std::string written; } cases[] = {
        {U8(u8"'身'"), "身份证", 0, U8(u8"身份证")},
        {U8(u8"'驾驶证'"), "驾驶证", 5, U8(u8"驾驶证")},
        {U8(u8"'工作证'"), "工作证", -1, U8(u8"工作证")},
        {"NULL", "", -1, ""},
    };
    for (const auto& c : cases) {
        RunSql("a.qv", U8(u8"update 受理表 set 证件名称=") + c.stored + " where ID=1");
        // The list runs newest first, so row 1 of the two rows is ID 1.
        SelectRows({1});
        ExpectConfirmed([&c](DialogDriver& d) {
            EXPECT_EQ(d.Text(IDC_DOC_TYPE), c.shown);
            EXPECT_EQ(d.CurrentIndex(IDC_DOC_TYPE), c.index);
        });
        Run(ID_RECORD_MODIFY);
        // Modify writes back the value the controls show. A stored '身' is therefore rewritten as
        // 身份证, and NULL becomes an empty string.
        EXPECT_EQ(ReadFile("a.qv", U8(u8"select 证件名称 from 受理表 where ID=1")), (FileRows{{c.written}})) << c.written;
    }
}

TEST_F(RecordDialogTest, LimitsCountBytesStopTypingAndNeverCutAStoredText)
{
    // One byte short of each limit, a Chinese character does not fit.
    ExpectConfirmed([](DialogDriver& d) {
        for (const EntryField& field : kEntryFields) {
            // Each 水 counts as two bytes. For a limit of 100, "x" plus 50 水 is 101 bytes, so
            // typing stops at "x" plus 49 水 (99 bytes). "y" then fits at 100 bytes and "z" is
            // refused.
            d.Fill(field.id, "x" + Repeat<CString>("水", field.limit / 2));
            EXPECT_EQ(d.Text(field.id), "x" + Repeat<CString>("水", field.limit / 2 - 1)) << field.id;
            d.Type(field.id, "y");
            EXPECT_EQ(d.Text(field.id), "x" + Repeat<CString>("水", field.limit / 2 - 1) + "y") << field.id;
            d.Type(field.id, "z");
        }
    });
    ExpectCancel();
    Run(ID_RECORD_ADD);
    std::vector<std::string> full;
    for (const EntryField& field : kEntryFields)
        full.push_back("x" + Repeat(U8(u8"水"), field.limit / 2 - 1) + "y");
    EXPECT_EQ(StoredEntries(), FileRows{full});

    // A longer text written by another tool is shown whole and refused
    // until the operator shortens it.
    const CString address = Repeat<CString>("水", 125) + "x";
    const CString name = Repeat<CString>("水", 51);
    RunSql("a.qv", U8(u8"update 受理表 set 地址='") + Repeat(U8(u8"水"), 125) + U8(u8"x', 名称='")
                       + Repeat(U8(u8"水"), 51) + "'");
    SelectRows({0});
    m_operator.ExpectDialog(IDD_USER, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_ADDRESS), address);
        EXPECT_EQ(d.Text(IDC_NAME), name);
        d.Click(IDOK);
        // The address is refused first and takes focus. Deleting its final "x" brings it to 250
        // bytes, so it passes.
        EXPECT_EQ(d.FocusId(), IDC_ADDRESS);
        d.Key(Qt::Key_End);
        d.Key(Qt::Key_Backspace);
        d.Click(IDOK);
        EXPECT_EQ(d.FocusId(), IDC_NAME);
        // The name is refused next with its whole text selected. Removing one 水 brings it to 100
        // bytes.
        EXPECT_EQ(d.SelectedText(IDC_NAME), name);
        d.Key(Qt::Key_End);
        d.Key(Qt::Key_Backspace);
        d.Click(IDOK);
    });
    ExpectInfo("输入的字符请不要多于 250 个。");
    ExpectInfo("输入的字符请不要多于 100 个。");
    ExpectConfirmation(IDYES);
    Run(ID_RECORD_MODIFY);
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select 地址, 名称 from 受理表")),
              (FileRows{{Repeat(U8(u8"水"), 125), Repeat(U8(u8"水"), 50)}}));
}

TEST_F(RecordDialogTest, CharactersTheRecordFileCannotHoldAreNeitherTypedNorPasted)
{
    ExpectConfirmed([](DialogDriver& d) {
        d.Type(IDC_NAME, QString::fromUtf8(u8"张😀三"));
        d.Type(IDC_ADDRESS, QString::fromUtf8(u8"一路"));
        d.Paste(IDC_DOC_TYPE, QString::fromUtf8(u8"军\u0E01官证"));
        d.Paste(IDC_REMARKS, QString::fromUtf8(u8"€5"));
        // The emoji and the Thai letter are dropped as they arrive, while the rest of each typed
        // or pasted string is kept.
        EXPECT_EQ(d.Text(IDC_NAME), "张三");
        EXPECT_EQ(d.Text(IDC_DOC_TYPE), "军官证");
    });
    ExpectCancel();
    Run(ID_RECORD_ADD);
    // € can be held by the record file, so "€5" is stored unchanged.
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select 名称, 证件名称, 备注 from 受理表")),
              (FileRows{{U8(u8"张三"), U8(u8"军官证"), U8(u8"€5")}}));
}

} // namespace
