// The title clock and the record count: the texts to the character, the
// path they name after each way File Open can stop, the count after each
// command that changes the list, and ticks while a dialog waits.

#include "SystemTest.h"

#include "OleDateTime.h"
#include "QtText.h"

#include <QTest>

#include <cstdint>

namespace {

const std::string kThreeRecords = U8(
    u8"insert into 受理表 (ID,名称,地址,证件名称,序号) values"
    u8"(1,'甲','一路','身份证',1.0),(2,'乙','二路','护照',2.0),(3,'丙','三路','身份证',3.0);");

class ClockTest : public SystemTest {
protected:
    CString Title() const { return FromQString(WidgetOf(Frame())->windowTitle()); }
    CString Pane() const { return Frame().m_wndStatusBar.GetPaneText(0); }
    void Tick() { View().OnTimer(1); }

    // Title and pane 0 after a tick.
    std::pair<CString, CString> Ticked()
    {
        Tick();
        return {Title(), Pane()};
    }
};

TEST_F(ClockTest, TitleAndCountAreWrittenToTheCharacter)
{
    // What the framework wrote lasts until the tick.
    Frame().SetMessageText("就绪");
    EXPECT_EQ(Ticked(), std::make_pair(CString("自助供水受理  -      2013-05-07 08:04:09"), CString("共0户")));

    std::string twelve = U8(u8"insert into 受理表 (ID,名称) values ");
    for (int id = 1; id <= 12; ++id)
        twelve += (id > 1 ? ",(" : "(") + std::to_string(id) + ",'x')";
    MakeRecordFile("a.qv", twelve);
    OpenRecordFile("a.qv");
    Frame().OnUpdateFrameTitle();
    EXPECT_EQ(Ticked(), std::make_pair("自助供水受理  - " + PathOf("a.qv") + "     2013-05-07 08:04:09", CString("共12户")));
}

TEST_F(ClockTest, ShowsTheLocalDateAndTimeOrMinusOneWhereItHasNone)
{
    const struct { Time64 time; const char* shown; } cases[] = {
        {LocalTime(2013, 5, 7, 8, 4, 9), "2013-05-07 08:04:09"},
        {LocalTime(2013, 12, 31, 23, 59, 59) + 1, "2014-01-01 00:00:00"},
        {LocalTime(2024, 2, 29, 12, 0, 0), "2024-02-29 12:00:00"},
        {LocalTime(9999, 12, 31, 23, 59, 59), "9999-12-31 23:59:59"},
        {LocalTime(9999, 12, 31, 23, 59, 59) + 1, "-1--1--1 -1:-1:-1"},
        {-1, "-1--1--1 -1:-1:-1"},
        {INT64_MIN, "-1--1--1 -1:-1:-1"},
        {INT64_MAX, "-1--1--1 -1:-1:-1"},
    };
    MakeRecordFile("a.qv", kThreeRecords);
    OpenRecordFile("a.qv");
    for (const auto& c : cases) {
        SetClockForTests([time = c.time] { return time; });
        EXPECT_EQ(Ticked(), std::make_pair("自助供水受理  - " + PathOf("a.qv") + "     " + c.shown, CString("共3户"))) << c.shown;
    }
}

TEST_F(ClockTest, NamesThePathFileOpenLeft)
{
    MakeRecordFile("a.qv", kThreeRecords);
    OpenRecordFile("a.qv");

    // Stopped before the file was opened: the title keeps the file before,
    // although none is open now.
    m_operator.ExpectFileDialog(kOpenFilter, "", PathOf("missing.qv"));
    m_operator.ExpectMessage("不能打开文件!", kAppName, kInfo, IDOK);
    Command(ID_FILE_OPEN);
    ASSERT_FALSE(State().file.IsOpen());
    EXPECT_EQ(Ticked().first, "自助供水受理  - " + PathOf("a.qv") + "     2013-05-07 08:04:09");

    // Stopped after it was opened: the title names it.
    RunSql("other.qv", "create table t(x);");
    m_operator.ExpectFileDialog(kOpenFilter, "", PathOf("other.qv"));
    m_operator.ExpectMessage("select错误:no such table: 受理表", kAppName, kInfo, IDOK);
    Command(ID_FILE_OPEN);
    EXPECT_EQ(Ticked(), std::make_pair("自助供水受理  - " + PathOf("other.qv") + "     2013-05-07 08:04:09", CString("共0户")));
}

TEST_F(ClockTest, CountsTheRowsListedAfterEachCommand)
{
    MakeRecordFile("a.qv", kThreeRecords);
    OpenRecordFile("a.qv");
    EXPECT_EQ(Ticked().second, "共3户");

    // Query: the rows listed, not the records in the file.
    m_operator.ExpectDialog(IDD_QUERY, [](DialogDriver& d) {
        d.Fill(IDC_DOC_TYPE, "身份证");
        d.Click(IDOK);
    });
    Command(ID_RECORD_QUERY);
    EXPECT_EQ(Ticked().second, "共2户");

    // Add: one more.
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        d.Fill(IDC_NAME, "丁");
        d.Fill(IDC_ADDRESS, "四路");
        d.Click(IDOK);
    });
    ExpectConfirmation(IDYES);
    ExpectCancel();
    Command(ID_RECORD_ADD);
    EXPECT_EQ(Ticked().second, "共3户");

    // Modify: as many as before.
    SelectRows({0});
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        d.Fill(IDC_REMARKS, "改");
        d.Click(IDOK);
    });
    ExpectConfirmation(IDYES);
    Command(ID_RECORD_MODIFY);
    EXPECT_EQ(Ticked().second, "共3户");

    // Delete: two fewer.
    SelectRows({0, 2});
    ExpectDeleteQuestion(IDYES);
    Command(ID_RECORD_DELETE);
    EXPECT_EQ(Ticked().second, "共1户");
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select count(*) from 受理表")), (FileRows{{"2"}}));

    // File New: the new file's rows, none.
    m_operator.ExpectFileDialog(kNewFilter, "qv", PathOf("b.qv"));
    Command(ID_FILE_NEW);
    EXPECT_EQ(Ticked(), std::make_pair("自助供水受理  - " + PathOf("b.qv") + "     2013-05-07 08:04:09", CString("共0户")));
}

// The real timer, while the query dialog waits for the operator.
TEST_F(ClockTest, TicksWhileAModalDialogIsOpen)
{
    MakeRecordFile("a.qv", kThreeRecords);
    OpenRecordFile("a.qv");
    Tick();
    m_operator.ExpectDialog(IDD_QUERY, [this](DialogDriver& d) {
        Frame().SetMessageText("就绪");
        SetClockForTests([] { return LocalTime(2013, 5, 7, 8, 4, 10); });
        const CString ticked = "自助供水受理  - " + PathOf("a.qv") + "     2013-05-07 08:04:10";
        EXPECT_TRUE(QTest::qWaitFor([&] { return Title() == ticked; }, kWaitMs)) << Printable(Title());
        EXPECT_EQ(Pane(), "共3户");
        d.Click(IDCANCEL);
    });
    Command(ID_RECORD_QUERY);
}

} // namespace
