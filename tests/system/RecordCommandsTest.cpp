// Add, Modify and Delete through the real commands: where rows go in the
// list, what reaches the record file, and every failure with the state it
// leaves.

#include "RecordTest.h"

#include <QMessageBox>
#include <QTest>

#include <climits>

namespace {

// Records 1 to `count`, record n named "名n" at "n路"; listed newest first,
// so row r holds record count - r.
std::string Records(int count)
{
    std::string sql;
    // Each record is its own insert statement appended to one script, so Records(3) gives three
    // statements for IDs 1, 2 and 3, and a count below 1 gives an empty script.
    for (int id = 1; id <= count; ++id) {
        const std::string n = std::to_string(id);
        // The pieces holding Chinese go through U8 and the decimal ID is appended as it is, so
        // record 2 gets ID 2, name 名2 and address 2路.
        sql += U8(u8"insert into 受理表 (ID,名称,地址) values (") + n + U8(u8",'名") + n + "','" + n + U8(u8"路');");
    }
    return sql;
}

// The four fixtures add nothing to RecordTest; they only group the tests under the command each
// one drives.
class RecordAddTest : public RecordTest {};
class RecordModifyTest : public RecordTest {};
class RecordDeleteTest : public RecordTest {};
class RecordIdTest : public RecordTest {};

TEST_F(RecordAddTest, StoresEachEntryUnderTheNextIdAtTheTopNewestFirst)
{
    // The file's highest ID is 5, with a gap below it, so the new IDs must follow 5 rather than
    // fill 3 and 4.
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称,地址) values (1,'甲','一路'),(2,'乙','二路'),(5,'戊','五路');"));
    OpenRecordFile("a.qv");
    // The quotes, and the doubled quote in the remarks, must be stored exactly as typed; 2.5 is
    // the operator's own sort number, not the offered one.
    const Entry first{"O'Brien", "人民路'1'号", "100000", "010-1", "身份证", "110", "it''s", "2.5"};

    m_operator.ExpectDialog(IDD_USER, [&first](DialogDriver& d) {
        // The first dialog of the command opens with every field empty.
        EXPECT_EQ(Shown(d), Entry{});
        FillEntry(d, first);
        d.Click(IDOK);
    });
    ExpectConfirmation(IDYES);
    m_operator.ExpectDialog(IDD_USER, [&first](DialogDriver& d) {
        // The entry just stored comes back, quotes once, with the next sort
        // number.
        Entry offered = first;
        offered.sortNumber = "1";
        EXPECT_EQ(Shown(d), offered);
        d.Fill(IDC_NAME, "李四");
        d.Click(IDOK);
    });
    ExpectConfirmation(IDYES);
    // The third entry keeps everything of the second but its address, and is offered sort number
    // 2.
    ExpectConfirmed([](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_SORT_NUMBER), "2");
        d.Fill(IDC_ADDRESS, "三路");
    });
    // Cancel on the fourth dialog ends the command after three stored entries.
    ExpectCancel();
    Run(ID_RECORD_ADD);

    // Three stores after ID 5 leave the last ID at 8, and the sequence counts the three entries
    // confirmed in this command.
    EXPECT_EQ(State().lastId, 8);
    EXPECT_EQ(State().sequence, 3.0);
    // With nothing selected, each new row goes on top, so 8 is above 7 and 6 is above the old 5.
    EXPECT_EQ(ListIds(), (std::vector<CString>{"8", "7", "6", "5", "2", "1"}));
    EXPECT_EQ(ListRows()[2], (std::vector<CString>{"6", "O'Brien", "人民路'1'号", "100000", "010-1", "身份证", "110", "it''s", "2.5"}));
    // Record 8 holds the first entry's values except the name changed in the second dialog and the
    // address changed in the third; its 2.0 is the number the third dialog offered.
    EXPECT_EQ(ListRows()[0], (std::vector<CString>{"8", "李四", "三路", "100000", "010-1", "身份证", "110", "it''s", "2.0"}));
    EXPECT_EQ(List().GetSelectedCount(), 0u);
    // The eleven columns the program does not write stay NULL.
    const std::string n = kNull;
    // Read straight from the file in the table's column order; record 7 carries the offered 1.0
    // and the first entry's address, since only its name was changed.
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select * from 受理表 where ID>5 order by ID")), (FileRows{
        {"6", n, "O'Brien", U8(u8"人民路'1'号"), "100000", "010-1", n, U8(u8"身份证"), "110", n, n, n, n, n, n, n, n, n, "it''s", "2.5"},
        {"7", n, U8(u8"李四"), U8(u8"人民路'1'号"), "100000", "010-1", n, U8(u8"身份证"), "110", n, n, n, n, n, n, n, n, n, "it''s", "1.0"},
        {"8", n, U8(u8"李四"), U8(u8"三路"), "100000", "010-1", n, U8(u8"身份证"), "110", n, n, n, n, n, n, n, n, n, "it''s", "2.0"},
    }));
}

TEST_F(RecordAddTest, EntriesGoBelowTheTopmostSelectedRowAndTheSelectionStays)
{
    // Ten records list IDs 10 down to 1. In the first case rows 6 and 4 are selected; the topmost,
    // row 4, holds ID 6, so 12 and 11 go right under it, newest first, and ID 4's row moves from 6
    // to 8 while staying selected. In the second case the last row is selected, and both entries
    // go to the bottom.
    const struct { const char* file; std::initializer_list<int> selected; std::vector<CString> ids; std::vector<int> after; } cases[] = {
        // Selected bottom-up: the topmost row still counts.
        {"a.qv", {6, 4}, {"10", "9", "8", "7", "6", "12", "11", "5", "4", "3", "2", "1"}, {4, 8}},
        {"b.qv", {9}, {"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "12", "11"}, {9}},
    };
    for (const auto& c : cases) {
        // Each case writes its own file, so the second case starts again from ten records.
        MakeRecordFile(c.file, Records(10));
        OpenRecordFile(c.file);
        SelectRows(c.selected);
        // Two entries, the second with the same address as the first, then Cancel.
        ExpectEntry({"甲", "一路"});
        ExpectEntry({"乙", "一路"});
        ExpectCancel();
        Run(ID_RECORD_ADD);
        EXPECT_EQ(ListIds(), c.ids) << c.file;
        EXPECT_EQ(SelectedRows(), c.after) << c.file;
    }
}

TEST_F(RecordAddTest, AFailedInsertEndsTheCommandAndItsIdAndSortNumberStayUsed)
{
    MakeRecordFile("a.qv", Records(3));
    OpenRecordFile("a.qv");
    // Another tool takes the next ID but one.
    RunSql("a.qv", U8(u8"insert into 受理表 (ID,名称,地址) values (5,'他','外');"));

    // Record 5 was written behind the program's back, so the program still gives this entry ID 4
    // and then tries 5 for the next one.
    ExpectEntry({"甲", "一路"});
    ExpectConfirmed([](DialogDriver& d) { d.Fill(IDC_NAME, "乙"); });
    // The second store hits the ID 5 already in the file; the message ends the command without
    // another dialog.
    ExpectInfo("写入数据错误:UNIQUE constraint failed: 受理表.ID");
    Run(ID_RECORD_ADD);

    // The refused ID 5 and the second entry's sort number both stay counted.
    EXPECT_EQ(State().lastId, 5);
    EXPECT_EQ(State().sequence, 2.0);
    // The list gains only record 4; the other tool's record 5 is not listed.
    EXPECT_EQ(ListIds(), (std::vector<CString>{"4", "3", "2", "1"}));
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select ID, 名称 from 受理表 where ID>3 order by ID")),
              (FileRows{{"4", U8(u8"甲")}, {"5", U8(u8"他")}}));

    // The next command starts at 0 again; its second dialog offers every
    // entry confirmed so far, the failed one too.
    ExpectConfirmed([](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_SORT_NUMBER), "0");
        d.Fill(IDC_NAME, "丙");
        d.Fill(IDC_ADDRESS, "一路");
    });
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_SORT_NUMBER), "3");
        d.Click(IDCANCEL);
    });
    Run(ID_RECORD_ADD);
    // The new entry lands on ID 6, above the ID that failed, with the sort number 0 its dialog
    // showed.
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select 名称, 序号 from 受理表 where ID=6")), (FileRows{{U8(u8"丙"), "0.0"}}));
}

TEST_F(RecordAddTest, AnIdBeyondTheLargestIntegerIsRefusedAndNothingIsStored)
{
    // One below the largest 64-bit integer: the first entry takes the largest, and the second has
    // none left.
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称,地址) values (9223372036854775806,'甲','一路');"));
    OpenRecordFile("a.qv");

    ExpectEntry({"乙", "二路"});
    ExpectConfirmed([](DialogDriver& d) { d.Fill(IDC_NAME, "丙"); });
    // The refusal comes before any write, so only the first entry reaches the file.
    ExpectInfo("写入数据错误:记录 ID 已到最大值，不能再增加记录，这条记录没有保存");
    Run(ID_RECORD_ADD);

    // The last ID stays at the first entry's, the largest possible; the refused entry takes none.
    EXPECT_EQ(State().lastId, LONG_MAX);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"9223372036854775807", "9223372036854775806"}));
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select ID, 名称 from 受理表 order by ID")),
              (FileRows{{"9223372036854775806", U8(u8"甲")}, {"9223372036854775807", U8(u8"乙")}}));
}

TEST_F(RecordAddTest, AnEntryTheListCannotShowIsStillStoredAndTheCommandGoesOn)
{
    // Another tool's table with only the columns Add writes.
    RunSql("a.qv", U8(u8"create table 受理表(ID INTEGER PRIMARY KEY,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号);"
                      u8"insert into 受理表 (ID,名称) values (1,'甲');"));
    // The list's select sees nine columns where a record table has twenty; the same message is
    // expected on opening and again after the store.
    const CString narrow = "select错误:查询结果只有 9 列，记录表应有 20 列，这个文件不是记录文件";
    m_operator.ExpectFileDialog(kOpenFilter, "", PathOf("a.qv"));
    ExpectInfo(narrow);
    // The file dialog returns a.qv's path; the open shows the message and leaves the list empty.
    Run(ID_FILE_OPEN);

    ExpectEntry({"乙", "二路"});
    // The insert itself succeeds; the message follows it, and the command goes on to the next
    // dialog, which carries the stored name.
    ExpectInfo(narrow);
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_NAME), "乙");
        d.Click(IDCANCEL);
    });
    Run(ID_RECORD_ADD);

    EXPECT_EQ(ReadFile("a.qv", U8(u8"select ID, 名称, 地址 from 受理表 where ID=2")), (FileRows{{"2", U8(u8"乙"), U8(u8"二路")}}));
    // The entry is in the file, yet the list stays empty because each select of it fails in the
    // same way.
    EXPECT_EQ(List().GetItemCount(), 0);
}

TEST_F(RecordAddTest, TheLongestEntryIsStoredAndRewrittenWhole)
{
    // Every field full of quotes, each doubled in the statement; the longest
    // ID and sort number.
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称,地址) values (9223372036854775806,'甲','一路');"));
    OpenRecordFile("a.qv");
    Entry longest;
    // Each field gets as many quotes as its limit, written through a pointer to the Entry member
    // the field names.
    for (const EntryField& field : kEntryFields)
        for (int i = 0; i < field.limit; ++i)
            longest.*field.member += "'";
    // With the ID one below the largest, this entry takes the largest ID, so the ID and the sort
    // number are both at their longest text.
    longest.sortNumber = "-1.5e308";
    ExpectEntry(longest);
    ExpectCancel();
    Run(ID_RECORD_ADD);

    // The entry just stored is the top row, so selecting row 0 opens it for Modify.
    SelectRows({0});
    Entry shown = longest;
    // The dialog shows the number with a signed exponent, so its text differs from what was typed
    // while the value is the same.
    shown.sortNumber = "-1.5e+308";
    ExpectConfirmed([&shown](DialogDriver& d) {
        EXPECT_EQ(Shown(d), shown);
        d.Fill(IDC_SORT_NUMBER, "-1.25e308");
    });
    Run(ID_RECORD_MODIFY);

    // Each length equals its field's limit, and the texts with all quotes removed join to nothing:
    // every quote came back as one quote, none doubled and none lost, and the new sort number
    // replaced the old one.
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select ID, length(名称), length(地址), length(邮政编码), length(电话), length(证件名称), "
                                  u8"length(证件号), length(备注), 序号, replace(名称||地址||邮政编码||电话||证件名称||证件号||备注, '''', '') "
                                  u8"from 受理表 where ID>9223372036854775806")),
              (FileRows{{"9223372036854775807", "100", "250", "50", "50", "50", "50", "50", "-1.25e+308", ""}}));
}

// A whole record of every column, as another tool may leave it.
const std::string kFullRecords = U8(
    u8"insert into 受理表 values (1,'U1','甲','一路','100001','电1','联1','身份证','证1','受1','水1','户1','单1','b1','b2','b3','b4','b5','备1',1.5);"
    u8"insert into 受理表 values (2,'U2','乙','二路','100002','电2','联2','户口本','证2','受2','水2','户2','单2','c1','c2','c3','c4','c5','it''s',3);"
    u8"insert into 受理表 values (3,'U3','丙','三路','100003','电3','联3','护照','证3','受3','水3','户3','单3','d1','d2','d3','d4','d5',NULL,NULL);");

TEST_F(RecordModifyTest, RewritesTheRecordsSevenTextsAndSortNumberAndItsRowInPlace)
{
    MakeRecordFile("a.qv", kFullRecords);
    OpenRecordFile("a.qv");
    // Every record but the one modified, to prove afterwards that none of them changed.
    const FileRows others = ReadFile("a.qv", U8(u8"select * from 受理表 where ID<>2 order by ID"));
    // Listed newest first, row 1 holds record 2.
    SelectRows({1});

    // Cancelled, what was typed goes nowhere.
    const std::string before = FileBytes("a.qv");
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        d.Fill(IDC_NAME, "丁");
        d.Click(IDCANCEL);
    });
    Run(ID_RECORD_MODIFY);
    EXPECT_EQ(FileBytes("a.qv"), before);

    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        // The stored literal 'it''s' is the text it's, and the whole sort number 3 shows without
        // decimals.
        EXPECT_EQ(Shown(d), (Entry{"乙", "二路", "100002", "电2", "户口本", "证2", "it's", "3"}));
        EXPECT_EQ(d.FocusId(), IDC_NAME);
        // The name is selected on opening, so typing replaces it; the keyboard test relies on
        // this.
        EXPECT_EQ(d.SelectedText(IDC_NAME), "乙");
        // The name and address of another record: no duplicate here.
        FillEntry(d, {"丙", "三路", "200002", "电22", "军官证", "证22", "a'b''c", "3"});
        d.Click(IDOK);
    });
    ExpectConfirmation(IDYES);
    Run(ID_RECORD_MODIFY);

    // The columns the dialog does not hold keep their values, and the sort number typed as 3 is
    // stored as a real.
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select *, typeof(序号) from 受理表 where ID=2")), (FileRows{
        {"2", "U2", U8(u8"丙"), U8(u8"三路"), "200002", U8(u8"电22"), U8(u8"联2"), U8(u8"军官证"), U8(u8"证22"), U8(u8"受2"),
         U8(u8"水2"), U8(u8"户2"), U8(u8"单2"), "c1", "c2", "c3", "c4", "c5", "a'b''c", "3.0", "real"}}));
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select * from 受理表 where ID<>2 order by ID")), others);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));
    // The row keeps its place and shows the new values, with the sort number as 3.0.
    EXPECT_EQ(ListRows()[1], (std::vector<CString>{"2", "丙", "三路", "200002", "电22", "军官证", "证22", "a'b''c", "3.0"}));
    EXPECT_EQ(ListRows()[2][1], "甲");
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));

    // Not with two rows selected, even when the command gets through.
    SelectRows({0, 1});
    // Modify works on one row only; its handler, called directly with two rows selected, opens
    // nothing.
    EXPECT_FALSE(IsEnabled(ID_RECORD_MODIFY));
    View().OnRecordModify();
    EXPECT_EQ(m_operator.Pending(), 0u);
}

// The real seam: Ctrl+E on the real main window, the new name typed over
// the selected one, Tab, Enter, and Enter again for Yes.
TEST_F(RecordModifyTest, ModifiesARecordWithTheKeyboardAloneThroughTheRealDialogs)
{
    MakeRecordFile("a.qv", Records(3));
    OpenRecordFile("a.qv");
    SelectRows({1});
    // Returns how many real windows were answered; each callback waits for keyboard focus before
    // every key, so each key reaches the control that has the focus.
    const int answered = PlayRealWindows(Qt::Key_E, {
        {RealWindow::Dialog, [](QWidget* dialog) {
             // Typed over the selected name; Tab moves to the address, End puts the caret after
             // 2路, and " 8" is appended.
             QTest::keyClicks(WaitForKeyboardFocus(dialog), QStringLiteral("Li Si"));
             QTest::keyClick(WaitForKeyboardFocus(dialog), Qt::Key_Tab);
             QTest::keyClick(WaitForKeyboardFocus(dialog), Qt::Key_End);
             QTest::keyClicks(WaitForKeyboardFocus(dialog), QStringLiteral(" 8"));
             // Return presses OK; the confirmation that follows is answered with Return too, and
             // its default stores the change.
             QTest::keyClick(WaitForKeyboardFocus(dialog), Qt::Key_Return);
         }},
        {RealWindow::MessageBox, [](QWidget* box) { QTest::keyClick(WaitForKeyboardFocus(box), Qt::Key_Return); }},
    });

    EXPECT_EQ(answered, 2);
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select 名称, 地址 from 受理表 where ID=2")), (FileRows{{"Li Si", U8(u8"2路 8")}}));
    EXPECT_EQ(ListRows()[1][2], "2路 8");
}

TEST_F(RecordModifyTest, NullsOpenEmptyAndAsZeroAndMustStillBeFilledIn)
{
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,用户编号) values (1,'U1');"));
    OpenRecordFile("a.qv");
    SelectRows({0});

    // OK with the name empty, and then with the address empty, each gives its message; only the
    // third OK reaches the question.
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        EXPECT_EQ(Shown(d), Entry{});
        d.Click(IDOK);
        d.Type(IDC_NAME, "甲");
        d.Click(IDOK);
        d.Type(IDC_ADDRESS, "一路");
        d.Click(IDOK);
    });
    ExpectInfo(kNameEmpty);
    ExpectInfo(kAddressEmpty);
    ExpectConfirmation(IDYES);
    Run(ID_RECORD_MODIFY);

    const std::string n = kNull;
    // The five other texts are written as empty strings and the sort number as 0.0, while the
    // columns the dialog does not hold stay NULL.
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select * from 受理表")), (FileRows{
        {"1", "U1", U8(u8"甲"), U8(u8"一路"), "", "", n, "", "", n, n, n, n, n, n, n, n, n, "", "0.0"}}));
}

TEST_F(RecordModifyTest, ValuesTheDialogShowsFaithfullyGoBackUnchanged)
{
    // Only the remarks change; every other field goes back byte for byte.
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values "
                              u8"(1,'a\tb','水费€','O''K','１２３','ＩＤ','x\ny','旧',-2.5e-3);"));
    // The record holds a tab, a euro sign, a quote, full-width characters, a newline and a small
    // negative exponent, each in a different field.
    OpenRecordFile("a.qv");
    const FileRows before = ReadFile("a.qv", "select " + kEntryColumns + U8(u8",序号 from 受理表"));
    SelectRows({0});

    ExpectConfirmed([](DialogDriver& d) { d.Fill(IDC_REMARKS, "新"); });
    Run(ID_RECORD_MODIFY);

    FileRows expected = before;
    // In kEntryColumns followed by 序号, index 6 is the remarks and index 7 the sort number.
    expected[0][6] = U8(u8"新");
    // Six decimals, as every sort number is written.
    expected[0][7] = "-0.0025";
    EXPECT_EQ(ReadFile("a.qv", "select " + kEntryColumns + U8(u8",序号 from 受理表")), expected);
}

// Values of another tool that the dialog shows as they are and writes back
// without loss: a number in a text field shows and goes back as its text,
// and an empty sort number reads as 0, as the dialog reads it.
TEST_F(RecordModifyTest, NumbersInTextFieldsAndAnEmptySortNumberOpen)
{
    // The postcode, the telephone and the document number are stored as numbers, and the sort
    // number as an empty text.
    RunSql("a.qv", U8(u8"create table 受理表(ID INTEGER PRIMARY KEY,用户编号,名称,地址,邮政编码,电话,联系方式,证件名称,证件号,"
                      u8"受理类型,用水类型,用户类型,单位名称,备1,备2,备3,备4,备5,备注,序号);"
                      u8"insert into 受理表 (ID,名称,地址,邮政编码,电话,证件号,备注,序号) values (1,'甲','一路',100001,13800000000,-42,'旧','');"));
    OpenRecordFile("a.qv");
    SelectRows({0});

    ExpectConfirmed([](DialogDriver& d) {
        EXPECT_EQ(Shown(d), (Entry{"甲", "一路", "100001", "13800000000", "", "-42", "旧", "0"}));
        d.Fill(IDC_REMARKS, "新");
    });
    Run(ID_RECORD_MODIFY);

    // The numbers come back as the same text, and the empty sort number is written as 0.0.
    EXPECT_EQ(ReadFile("a.qv", "select " + kEntryColumns + U8(u8",序号 from 受理表")),
              (FileRows{{U8(u8"甲"), U8(u8"一路"), "100001", "13800000000", "", "-42", U8(u8"新"), "0.0"}}));
}

// Another tool's table with the twenty columns in another order: each value
// is listed, shown and written back under its column's name.
TEST_F(RecordModifyTest, AForeignTableIsListedReadAndWrittenByColumnName)
{
    // The same twenty names in reverse order, with ID last.
    RunSql("a.qv", U8(u8"create table 受理表(序号 float,备注,备5,备4,备3,备2,备1,单位名称,用户类型,用水类型,受理类型,证件号,"
                      u8"证件名称,联系方式,电话,邮政编码,地址,名称,用户编号,ID INTEGER PRIMARY KEY);"
                      u8"insert into 受理表 (ID,名称,地址,邮政编码,电话,联系方式,证件名称,证件号,备注,序号,用户编号) values "
                      u8"(1,'甲','一路','100001','电1','联1','身份证','证1','备1',1.5,'U1'),"
                      u8"(2,'乙','二路','100002','电2','联2','护照','证2','备2',2.5,'U2');"));
    OpenRecordFile("a.qv");
    // The list still shows ID first and each value in its own column, newest first.
    EXPECT_EQ(ListRows(), (std::vector<std::vector<CString>>{
        {"2", "乙", "二路", "100002", "电2", "护照", "证2", "备2", "2.5"},
        {"1", "甲", "一路", "100001", "电1", "身份证", "证1", "备1", "1.5"}}));
    SelectRows({1});

    ExpectConfirmed([](DialogDriver& d) {
        EXPECT_EQ(Shown(d), (Entry{"甲", "一路", "100001", "电1", "身份证", "证1", "备1", "1.5"}));
        d.Fill(IDC_NAME, "丙");
        d.Fill(IDC_SORT_NUMBER, "4");
    });
    Run(ID_RECORD_MODIFY);

    // Only record 1's name and sort number change; 用户编号 and 联系方式, which the dialog does not show,
    // keep their values.
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select ID,用户编号,名称,地址,邮政编码,电话,联系方式,证件名称,证件号,备注,序号 from 受理表 order by ID")), (FileRows{
        {"1", "U1", U8(u8"丙"), U8(u8"一路"), "100001", U8(u8"电1"), U8(u8"联1"), U8(u8"身份证"), U8(u8"证1"), U8(u8"备1"), "4.0"},
        {"2", "U2", U8(u8"乙"), U8(u8"二路"), "100002", U8(u8"电2"), U8(u8"联2"), U8(u8"护照"), U8(u8"证2"), U8(u8"备2"), "2.5"}}));
    EXPECT_EQ(ListRows()[1], (std::vector<CString>{"1", "丙", "一路", "100001", "电1", "身份证", "证1", "备1", "4.0"}));
}

TEST_F(RecordModifyTest, ARecordTheDialogCannotShowAsStoredIsNotOpened)
{
    // Each case puts one value into one column; the last member is the field's label in the
    // message, which for the postcode, the document number and the sort number differs from the
    // column name.
    const struct { std::string column; std::string value; const char* field; } cases[] = {
        {U8(u8"名称"), U8(u8"'张😀'"), "名称"},
        // A tag character, which the C library would drop without a word.
        {U8(u8"名称"), U8(u8"'张\U000E0030'"), "名称"},
        {U8(u8"地址"), "cast(x'610062' as text)", "地址"},
        {U8(u8"邮政编码"), "cast(x'31ff32' as text)", "邮编"},
        {U8(u8"电话"), "x'3132'", "电话"},
        {U8(u8"证件名称"), "x''", "证件名称"},
        {U8(u8"证件号"), U8(u8"'\u0E01'"), "证件号码"},
        {U8(u8"备注"), "cast(x'c0' as text)", "备注"},
        {U8(u8"序号"), "'abc'", "排序号"},
        {U8(u8"序号"), "1e999", "排序号"},
        {U8(u8"序号"), "-1e999", "排序号"},
        {U8(u8"序号"), "x'00'", "排序号"},
        {U8(u8"序号"), "cast(x'00' as text)", "排序号"},
        {U8(u8"序号"), "' '", "排序号"},
    };
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称,地址) values (1,'甲','一路');"));
    OpenRecordFile("a.qv");
    SelectRows({0});
    for (const auto& c : cases) {
        // Each case starts from the same showable record, so only the one value it sets can cause
        // the refusal.
        RunSql("a.qv", U8(u8"update 受理表 set 名称='甲',地址='一路',邮政编码=NULL,电话=NULL,证件名称=NULL,证件号=NULL,备注=NULL,序号=NULL;"
                          u8"update 受理表 set ") + c.column + "=" + c.value);
        const std::string before = FileBytes("a.qv");
        CString message;
        // The message names the field by its dialog label, and the file must stay byte for byte as
        // it was.
        message.Format("这条记录的“%s”含有本程序无法原样显示的内容（其他程序写入的数据）。\n\n为了不改坏数据，不能修改这条记录。", c.field);
        ExpectInfo(message);
        Run(ID_RECORD_MODIFY);
        EXPECT_EQ(FileBytes("a.qv"), before) << c.value;
    }
}

TEST_F(RecordModifyTest, ATableWithTooFewColumnsIsNoRecordFile)
{
    MakeRecordFile("a.qv", Records(2));
    OpenRecordFile("a.qv");
    // The program opened the old table; the new one under the same name has three columns and a
    // record 2.
    RunSql("a.qv", U8(u8"alter table 受理表 rename to 旧表;"
                      u8"create table 受理表(ID INTEGER PRIMARY KEY, 名称 text, 地址 text);"
                      u8"insert into 受理表 values (2,'乙','二路');"));
    const std::string before = FileBytes("a.qv");
    SelectRows({0});

    // Opening the selected record reads the new table and finds three columns, so no dialog opens.
    ExpectInfo("select错误:查询结果只有 3 列，记录表应有 20 列，这个文件不是记录文件");
    Run(ID_RECORD_MODIFY);
    EXPECT_EQ(FileBytes("a.qv"), before);
    // The list is not reread: it still shows the old table's name for record 2.
    EXPECT_EQ(ListRows()[0][1], "名2");
}

TEST_F(RecordModifyTest, ATableWhoseColumnsHaveOtherNamesIsNotOpened)
{
    MakeRecordFile("a.qv", Records(2));
    OpenRecordFile("a.qv");
    std::string columns;
    // Nineteen columns named a to s, which with ID make twenty: the right count under the wrong
    // names.
    for (char c = 'a'; c < 'a' + 19; ++c)
        columns += std::string(",") + c;
    RunSql("a.qv", U8(u8"drop table 受理表; create table 受理表(ID INTEGER PRIMARY KEY") + columns + ");"
                   + U8(u8"insert into 受理表 (ID, b) values (2,'x');"));
    const std::string before = FileBytes("a.qv");
    SelectRows({0});

    // The dialog would open on values it cannot write back: nothing opens.
    ExpectInfo("select错误:查询结果没有“用户编号”列，这个文件不是记录文件");
    // 用户编号 is the first column the table lacks, and it is the one the message names.
    Run(ID_RECORD_MODIFY);
    EXPECT_TRUE(FileBytes("a.qv") == before);
}

TEST_F(RecordModifyTest, AnUpdateThatFailsOrChangesNoRecordIsReportedAndNothingWritten)
{
    // A record deleted meanwhile leaves the list too; a failed UPDATE
    // leaves the row as it was.
    const struct { const char* file; std::string sql; CString message; int records; std::vector<CString> ids; } cases[] = {
        {"deleted.qv", U8(u8"delete from 受理表 where ID=2;"),
         "修改数据错误:已经没有这条记录（可能已被删除），修改没有保存", 2, {"3", "1"}},
        {"locked.qv", U8(u8"create trigger 只读 before update on 受理表 begin select raise(abort,'记录已锁定'); end;"),
         "修改数据错误:记录已锁定", 3, {"3", "2", "1"}},
    };
    // In the first case record 2 is deleted after the file is opened; in the second a trigger
    // aborts every update with its own message.
    for (const auto& c : cases) {
        MakeRecordFile(c.file, Records(3));
        OpenRecordFile(c.file);
        // Run after opening, so the list still shows three rows when Modify starts.
        RunSql(c.file, c.sql);
        const FileRows before = ReadFile(c.file, U8(u8"select * from 受理表"));
        SelectRows({1});
        ExpectConfirmed([](DialogDriver& d) {
            d.Fill(IDC_NAME, "新名");
            d.Fill(IDC_ADDRESS, "新路");
        });
        ExpectInfo(c.message);
        Run(ID_RECORD_MODIFY);

        EXPECT_EQ(ReadFile(c.file, U8(u8"select * from 受理表")), before) << c.file;
        // Checks the setup: the deleted case has two records left, the locked case three.
        EXPECT_EQ(before.size(), static_cast<size_t>(c.records));
        EXPECT_EQ(ListIds(), c.ids) << c.file;
        // Only the locked case keeps row 1 selected; in the deleted case that row is gone and
        // nothing is selected.
        EXPECT_EQ(SelectedRows(), c.ids.size() == 3 ? std::vector<int>{1} : std::vector<int>{}) << c.file;
    }
}

TEST_F(RecordDeleteTest, DeletesTheSelectedRecordsFromTheTopAfterOneQuestion)
{
    // The trigger writes each deleted ID into 删除顺序 in the order the deletes happen.
    MakeRecordFile("a.qv", Records(10) + U8(u8"create table 删除顺序(ID);"
        u8"create trigger 记下 after delete on 受理表 begin insert into 删除顺序 values (old.ID); end;"));
    OpenRecordFile("a.qv");
    // Rows 9, 5 and 2 hold IDs 1, 5 and 8, selected bottom-up.
    SelectRows({9, 5, 2});

    ExpectDeleteQuestion(IDYES);
    Run(ID_RECORD_DELETE);

    // Deleted from the top row down, 8, then 5, then 1, whatever order they were selected in.
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select ID from 删除顺序 order by rowid")), (FileRows{{"8"}, {"5"}, {"1"}}));
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select count(*) from 受理表")), (FileRows{{"7"}}));
    EXPECT_EQ(ListIds(), (std::vector<CString>{"10", "9", "7", "6", "4", "3", "2"}));
    EXPECT_EQ(List().GetSelectedCount(), 0u);
}

TEST_F(RecordDeleteTest, NoDeletesNothing)
{
    MakeRecordFile("a.qv", Records(3));
    OpenRecordFile("a.qv");
    const std::string before = FileBytes("a.qv");
    // Both selected rows must still be selected after No.
    SelectRows({0, 2});

    ExpectDeleteQuestion(IDNO);
    Run(ID_RECORD_DELETE);

    EXPECT_EQ(FileBytes("a.qv"), before);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 2}));
}

// The real question, answered with Enter: its default button is No.
TEST_F(RecordDeleteTest, EnterOnTheRealQuestionDeletesNothing)
{
    MakeRecordFile("a.qv", Records(3));
    OpenRecordFile("a.qv");
    const std::string before = FileBytes("a.qv");
    SelectRows({1});
    CString question;
    const int answered = PlayRealWindows(Qt::Key_D, {
        {RealWindow::MessageBox, [&question](QWidget* box) {
             question = FromQString(static_cast<QMessageBox*>(box)->text());
             QTest::keyClick(WaitForKeyboardFocus(box), Qt::Key_Return);
         }},
    });

    EXPECT_EQ(answered, 1);
    // The text of the question must be the one the command asks.
    EXPECT_EQ(question, kDeleteText);
    EXPECT_EQ(FileBytes("a.qv"), before);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));
}

TEST_F(RecordDeleteTest, AFailingDeleteStopsTheCommandWithTheRestStillSelected)
{
    // The trigger refuses only ID 5, the middle of the three selected records.
    MakeRecordFile("a.qv", Records(10) + U8(u8"create trigger 保留 before delete on 受理表 when old.ID=5 "
                                             u8"begin select raise(abort,'这条记录不能删除'); end;"));
    OpenRecordFile("a.qv");
    SelectRows({9, 5, 2});

    ExpectDeleteQuestion(IDYES);
    ExpectInfo("删除数据错误:这条记录不能删除");
    Run(ID_RECORD_DELETE);

    // ID 8 was deleted before the refusal; 5 stays, and 1, below it, is never tried.
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select ID from 受理表 where ID in (1,5,8) order by ID")), (FileRows{{"1"}, {"5"}}));
    EXPECT_EQ(ListIds(), (std::vector<CString>{"10", "9", "7", "6", "5", "4", "3", "2", "1"}));
    // Only record 8's row leaves the list; the rows of 5 and 1, now at 4 and 8, stay selected.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{4, 8}));
}

TEST_F(RecordDeleteTest, AfterTheHighestIdIsDeletedTheNextAddTakesTheIdAboveIt)
{
    MakeRecordFile("a.qv", Records(3));
    OpenRecordFile("a.qv");
    SelectRows({0});
    ExpectDeleteQuestion(IDYES);
    Run(ID_RECORD_DELETE);

    ExpectEntry({"甲", "一路"});
    ExpectCancel();
    Run(ID_RECORD_ADD);

    // The highest ID, 3, is gone, yet the new record gets 4: the next ID follows the highest ID
    // the program has known, not the highest left in the file.
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select ID from 受理表 order by ID")), (FileRows{{"1"}, {"2"}, {"4"}}));
    EXPECT_EQ(ListIds(), (std::vector<CString>{"4", "2", "1"}));
}

// A table made by another tool whose IDs are texts and not unique: a row is
// changed only when its ID text names exactly one record.
TEST_F(RecordIdTest, ModifyAndDeleteRefuseARowWhoseIdIsNoIntegerAndWriteNothing)
{
    // ID is a text column here, so the list orders IDs as texts, and two records share 3.
    const std::string table = U8(u8"create table 受理表(ID text,用户编号,名称,地址,邮政编码,电话,联系方式,证件名称,证件号,受理类型,"
                                 u8"用水类型,用户类型,单位名称,备1,备2,备3,备4,备5,备注,序号);"
                                 u8"insert into 受理表 (ID,名称,地址) values ('9','甲','一路'),('1 or 1=1','乙','二路'),('007','丙','三路'),"
                                 u8"('7','丁','四路'),('3','戊','五路'),('3','己','六路');");
    RunSql("a.qv", table);
    OpenRecordFile("a.qv");
    // In descending text order, 1 or 1=1 and 007 come after 3.
    ASSERT_EQ(ListIds(), (std::vector<CString>{"9", "7", "3", "3", "1 or 1=1", "007"}));

    // A text that is not an integer, one with leading zeros, and an ID held by two records are
    // each refused before anything is written.
    const struct { int row; CString message; } refusals[] = {
        {4, "修改数据错误:这一行的 ID“1 or 1=1”不是整数，无法确定是哪条记录，文件没有改动"},
        {5, "修改数据错误:这一行的 ID“007”不是整数，无法确定是哪条记录，文件没有改动"},
        {2, "修改数据错误:记录文件里有 2 条 ID 为 3 的记录，无法确定是哪一条，文件没有改动"},
    };
    for (const auto& r : refusals) {
        const std::string before = FileBytes("a.qv");
        SelectRows({r.row});
        ExpectInfo(r.message);
        Run(ID_RECORD_MODIFY);
        EXPECT_EQ(FileBytes("a.qv"), before) << r.row;
    }

    // Delete goes from the top and stops at the first such row.
    const struct { std::initializer_list<int> selected; CString message; std::vector<CString> ids; std::vector<int> after; } deletes[] = {
        {{0, 4, 5}, "删除数据错误:这一行的 ID“1 or 1=1”不是整数，无法确定是哪条记录，这一行和它下面选中的行都没有删除",
         {"7", "3", "3", "1 or 1=1", "007"}, {3, 4}},
        {{0, 2}, "删除数据错误:记录文件里有 2 条 ID 为 3 的记录，无法确定是哪一条，这一行和它下面选中的行都没有删除",
         {"3", "3", "1 or 1=1", "007"}, {1}},
    };
    // In the first case row 0, ID 9, is deleted; row 4 is refused, so row 5 stays too, and both
    // move up to rows 3 and 4. In the second case row 0, now ID 7, is deleted; the refused 3 in
    // row 2 moves up to row 1 and stays selected.
    for (const auto& d : deletes) {
        SelectRows(d.selected);
        ExpectDeleteQuestion(IDYES);
        ExpectInfo(d.message);
        Run(ID_RECORD_DELETE);
        EXPECT_EQ(ListIds(), d.ids);
        EXPECT_EQ(SelectedRows(), d.after);
    }
    // Only 9 and 7 are gone; the four refused rows, among them the one whose ID reads like a
    // condition, are all still in the file.
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select ID, 名称 from 受理表 order by rowid")), (FileRows{
        {"1 or 1=1", U8(u8"乙")}, {"007", U8(u8"丙")}, {"3", U8(u8"戊")}, {"3", U8(u8"己")}}));
}

} // namespace
