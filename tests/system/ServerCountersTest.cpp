// The whole program on a register of the tests' PostgreSQL server: connected
// through the connect dialog or a URI, listed, changed at this counter while
// another counter (the server's own SQL, or a second register object) works
// on the same records.

#include "ServerTest.h"

#include "Encoding.h"
#include "ListExport.h"
#include "ServerRegister.h"

#include <chrono>
#include <thread>

namespace {

// The register's table name in UTF-8, the encoding in which every statement sent through Server()
// is built; the helpers below splice it into their SQL.
const std::string kTable = U8(u8"受理表");

// What the program shows of a text from the server (UTF-8).
CString FromServer(const std::string& utf8)
{
    // Turns the server's UTF-8 into CP936, the form the program's CStrings hold, so a value read
    // back through Records() can be compared with what the operator typed.
    return CString(ConvertEncoding(utf8.c_str(), TextDirection::ToCp936).c_str());
}

class ServerCountersTest : public ServerTest {
protected:
    // ServerTest adds the process id and a running count to this prefix, so each test gets a
    // database of its own.
    ServerCountersTest() : ServerTest("qv_counters_") {}

    // Adds records as the server's own SQL does: names 名1, 名2 ...
    void AddRecords(int count) const
    {
        // Record i gets the name 名i, the address 路 and the sort number i, and the server assigns
        // its ID; on each test's fresh register the IDs come out as 1 to count, so AddRecords(3)
        // lists as 3, 2, 1.
        for (int i = 1; i <= count; ++i)
            Server().Exec("INSERT INTO " + kTable + U8(u8" (名称, 地址, 序号) VALUES ('名") + std::to_string(i) + U8(u8"', '路', ") +
                          std::to_string(i) + ")");
    }

    // Connects as `who` through the connect dialog, expecting no message.
    void ConnectAs(const std::string& who)
    {
        // The dialog is only queued here. Run then gives the command and requires that every
        // queued prompt was shown.
        ExpectLogin(who, "pw");
        Run(ID_FILE_CONNECT);
        ASSERT_TRUE(State().server != nullptr);
    }

    std::vector<std::vector<std::string>> Records() const
    {
        // Reads the records from the server itself, ordered by ID, so a test checks what was
        // stored rather than what the list shows; the values come back as UTF-8 texts.
        return Server().Rows(U8(u8"SELECT \"ID\", 名称, 地址, 序号 FROM ") + kTable + " ORDER BY \"ID\"");
    }
};

TEST_F(ServerCountersTest, ConnectsThroughTheDialogAskingAgainForAWrongPasswordAndListsNewestFirst)
{
    AddRecords(3);
    // A record file holding record 7 is open first, so the test can show that connecting closes
    // it.
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称) values (7,'本地');"));
    OpenRecordFile("a.qv");

    // The wrong password is refused with a message and the connect dialog comes again, so the
    // second login is queued after that message.
    ExpectLogin("counter1", "wrong");
    m_operator.ExpectMessageStartingWith(CString("服务器 ") + Server().HostAndPort().c_str() + " 没有接受用户 " + Server().Login("counter1").c_str(),
                                         kAppName, kInfo, IDOK);
    ExpectLogin("counter1", "pw");
    Run(ID_FILE_CONNECT);

    ASSERT_TRUE(State().server != nullptr);
    EXPECT_FALSE(State().file.IsOpen());
    // Newest first: the list orders by ID, highest at the top.
    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));
    EXPECT_EQ(ListRows()[0][1], "名3");
    // Column 8 is the sort number, which lists with one decimal, so a stored 3 shows as "3.0".
    EXPECT_EQ(ListRows()[0][8], "3.0");
    EXPECT_EQ(State().path, CString((Server().Login("counter1") + "@127.0.0.1/" + Server().Database()).c_str()));
    // The command's ID is streamed into the failure message, so it shows which command was not
    // enabled.
    for (const UINT command : {ID_RECORD_ADD, ID_RECORD_QUERY, ID_FILE_EXPORT, ID_FILE_PRINT, ID_FILE_IMPORT})
        EXPECT_TRUE(IsEnabled(command)) << command;
}

// A URI without the password asks for it in the connect dialog, filled in
// with the URI's server, database and user.
TEST_F(ServerCountersTest, AUriWithoutItsPasswordAsksForItWithTheRestFilledIn)
{
    AddRecords(1);
    const CString host = Server().HostAndPort().c_str();
    const CString database = Server().Database().c_str();
    const CString user = Server().Login("counter1").c_str();
    // A URI without a password brings this message first; the connect dialog then comes with host,
    // database and user already filled in, and only the password is typed.
    m_operator.ExpectMessageStartingWith(CString("服务器 ") + host + " 没有接受用户 " + user + " 的密码：", kAppName, kInfo, IDOK);
    m_operator.ExpectDialog(IDD_CONNECT, [=](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_SERVER_HOST), host);
        EXPECT_EQ(d.Text(IDC_SERVER_DATABASE), database);
        EXPECT_EQ(d.Text(IDC_SERVER_USER), user);
        d.Fill(IDC_SERVER_PASSWORD, "pw");
        d.Click(IDOK);
    });
    EXPECT_TRUE(View().ConnectServerAt(Server().UriFor("counter1", false)));
    EXPECT_EQ(m_operator.Pending(), 0u);
    // ConnectServerAt only connects; the register is listed by CompleteOpening, so the IDs are
    // checked after it.
    EXPECT_TRUE(View().CompleteOpening());
    EXPECT_EQ(ListIds(), (std::vector<CString>{"1"}));
}

// The desktop and the command line name a register by its URI as they name
// a record file by its path.
TEST_F(ServerCountersTest, AUriOnTheCommandLineConnectsAsAPathOpens)
{
    AddRecords(2);
    // The URI is the only command-line argument, given where a record file's path would go.
    ASSERT_TRUE(Restart({Server().UriFor("counter2").c_str()}));
    ASSERT_TRUE(State().server != nullptr);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"2", "1"}));
    EXPECT_EQ(State().path, CString((Server().Login("counter2") + "@127.0.0.1/" + Server().Database()).c_str()));
}

TEST_F(ServerCountersTest, AFailedConnectionLeavesTheOpenRegisterOpen)
{
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称) values (7,'本地');"));
    OpenRecordFile("a.qv");
    // The login and password are valid but the database does not exist, so the connection fails
    // after the login step.
    const std::string missing = "postgresql://" + Server().Login("counter1") + ":pw@" + Server().HostAndPort() + "/no_such_database";

    m_operator.ExpectMessageStartingWith(CString("不能打开服务器 ") + missing.c_str() + " 上的登记簿：", kAppName, kInfo, IDOK);
    EXPECT_FALSE(View().ConnectServerAt(missing));
    EXPECT_EQ(m_operator.Pending(), 0u);

    // The failed connection leaves the record file open, still listing record 7.
    EXPECT_TRUE(State().file.IsOpen());
    EXPECT_TRUE(State().server == nullptr);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"7"}));
}

TEST_F(ServerCountersTest, TwoCountersAddingNeverShareAnId)
{
    AddRecords(2);
    ConnectAs("counter1");
    // The other counter adds a record after this one listed the register.
    ServerRegister other;
    CString error;
    // A second ServerRegister in the same process plays the other counter, logged in as counter2.
    ASSERT_EQ(other.Connect(Server().UriFor("counter2"), &error), 0) << error.GetString();
    long otherId = 0;
    RecordEntry entry;
    entry.name = "别处";
    entry.address = "路";
    // No sort number is set on this entry, so it is stored as 0, as the row for ID 3 below shows.
    ASSERT_EQ(other.AddRecord(0, entry, &otherId, &error), 0) << error.GetString();

    ExpectEntry({.name = "这里", .address = "街", .sortNumber = "1"});
    ExpectCancel();
    Run(ID_RECORD_ADD);

    // The other counter's record took ID 3, so this counter's record got 4 even though its own
    // listing ended at 2: the IDs come from the server.
    EXPECT_EQ(otherId, 3);
    EXPECT_EQ(Records(), (std::vector<std::vector<std::string>>{
                             {"1", U8(u8"名1"), U8(u8"路"), "1"}, {"2", U8(u8"名2"), U8(u8"路"), "2"},
                             {"3", U8(u8"别处"), U8(u8"路"), "0"}, {"4", U8(u8"这里"), U8(u8"街"), "1"}}));
    // Only the record added here joins the list. Record 3 stays unlisted until the register is
    // listed again.
    EXPECT_EQ(ListIds(), (std::vector<CString>{"4", "2", "1"}));
}

TEST_F(ServerCountersTest, ModifyAndDeleteOfARecordChangedOrDeletedElsewhereWriteNothing)
{
    AddRecords(3);
    ConnectAs("counter1");
    // Another counter changes record 2 and deletes record 1 after the
    // listing.
    Server().Exec("UPDATE " + kTable + U8(u8" SET 名称 = '改过' WHERE \"ID\" = 2"));
    Server().Exec("DELETE FROM " + kTable + " WHERE \"ID\" = 1");
    // The server's records after the other counter's changes; the checks further down compare
    // against this to show that the refused Modify wrote nothing.
    const auto before = Records();

    // In the newest-first list 3, 2, 1, row 1 is record 2.
    SelectRows({1});
    // Modify compares the record on the server with the listed one. It names each changed column
    // with its old and new value, writes nothing and reloads the row.
    ExpectInfo("ID 为 2 的记录在列出之后已被别人改动：\n\n名称：“名2” → “改过”\n\n修改没有进行，列表已改为显示这条记录现在的内容，请看过后再决定。");
    Run(ID_RECORD_MODIFY);
    EXPECT_EQ(ListRows()[1][1], "改过");

    // Row 2 is record 1, which was deleted on the server.
    SelectRows({2});
    ExpectDeleteQuestion(IDYES);
    ExpectInfo("删除数据错误:已经没有这条记录（可能已被删除），它下面选中的行都没有删除");
    Run(ID_RECORD_DELETE);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2"}));

    // Changed while the record dialog was open: the change is not written
    // over.
    SelectRows({0});
    // The change is made from inside the dialog, after the record was read for it and before OK,
    // so the comparison has to happen when the record is written.
    m_operator.ExpectDialog(IDD_USER, [this](DialogDriver& d) {
        Server().Exec("UPDATE " + kTable + U8(u8" SET 地址 = '新址' WHERE \"ID\" = 3"));
        d.Fill(IDC_NAME, "我改的");
        d.Click(IDOK);
    });
    ExpectConfirmation(IDYES);
    ExpectInfo("ID 为 3 的记录在列出之后已被别人改动：\n\n地址：“路” → “新址”\n\n修改没有进行，列表已改为显示这条记录现在的内容，请看过后再决定。");
    Run(ID_RECORD_MODIFY);
    // The row shows the server's new address; the name typed in the dialog was dropped.
    EXPECT_EQ(ListRows()[0][2], "新址");
    EXPECT_EQ(ListRows()[0][1], "名3");
    const auto after = Records();
    ASSERT_EQ(after.size(), before.size());
    // Records 2 and 3 remain in ID order, so after[1] is record 3, still named 名3 on the server.
    EXPECT_EQ(after[1][1], U8(u8"名3"));

    // An unchanged record is deleted.
    SelectRows({1});
    // The refused Modify reloaded record 2 into the list, so the list now matches the server and
    // the delete goes through.
    ExpectDeleteQuestion(IDYES);
    Run(ID_RECORD_DELETE);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"3"}));
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(ServerCountersTest, AReaderLoginListsAndQueriesButCannotChangeRecords)
{
    AddRecords(2);
    ConnectAs("reader");
    EXPECT_EQ(ListIds(), (std::vector<CString>{"2", "1"}));
    SelectRows({0});
    // These commands stay disabled even with a row selected.
    for (const UINT command : {ID_RECORD_ADD, ID_RECORD_MODIFY, ID_RECORD_DELETE, ID_FILE_IMPORT})
        EXPECT_FALSE(IsEnabled(command)) << command;
    for (const UINT command : {ID_RECORD_QUERY, ID_FILE_EXPORT, ID_FILE_PRINT})
        EXPECT_TRUE(IsEnabled(command)) << command;
}

TEST_F(ServerCountersTest, HostileValuesAreStoredAndSearchedAsText)
{
    ConnectAs("counter1");
    // A quote, a statement end, a comment, a dollar quote, a backslash and a double quote; the
    // value must come back unchanged.
    const CString hostile = "'; drop table 受理表; -- $$ \\ \"";
    // % and _ are LIKE wildcards, stored here as plain characters.
    ExpectEntry({.name = hostile, .address = "路%_", .sortNumber = "2"});
    ExpectCancel();
    Run(ID_RECORD_ADD);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(FromServer(Records()[0][1]), hostile);

    m_operator.ExpectDialog(IDD_QUERY, [&](DialogDriver& d) {
        // A search for part of the stored name finds the record: the query text is matched as
        // data.
        d.Fill(IDC_NAME, "drop table 受理表; --");
        d.Click(IDOK);
    });
    Run(ID_RECORD_QUERY);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"1"}));

    m_operator.ExpectDialog(IDD_QUERY, [&](DialogDriver& d) {
        // A text that would make a spliced condition true matches no record, and the table still
        // holds its one record.
        d.Fill(IDC_NAME, "' or ''='");
        d.Click(IDOK);
    });
    Run(ID_RECORD_QUERY);
    EXPECT_EQ(ListIds(), (std::vector<CString>{}));
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(ServerCountersTest, ImportTakesTheServersIdsAndExportWritesTheListedRecords)
{
    AddRecords(2);
    ConnectAs("counter1");
    // Another counter's record comes between the listing and the import.
    Server().Exec("INSERT INTO " + kTable + U8(u8" (名称) VALUES ('别处')"));
    WriteBytes("in.csv", U8(u8"名称,地址,序号\n丙,三路,3\n丁,四路,4\n"));
    m_operator.ExpectFileDialog("逗号分隔文件 | *.csv||", "csv", PathOf("in.csv"));
    m_operator.ExpectProgress("正在导入...");
    Run(ID_FILE_IMPORT);
    // The imported records got IDs 4 and 5 from the server, after the other counter's record 3,
    // which stays unlisted.
    EXPECT_EQ(ListIds(), (std::vector<CString>{"5", "4", "2", "1"}));
    EXPECT_EQ(Server().Rows(U8(u8"SELECT 名称 FROM ") + kTable + " WHERE \"ID\" >= 4 ORDER BY \"ID\""),
              (std::vector<std::vector<std::string>>{{U8(u8"丙")}, {U8(u8"丁")}}));

    m_operator.ExpectSaveDialog(kExportFilter, kExportDefaultExtension, PathOf("out.csv"), 2);
    m_operator.ExpectProgress("正在导出...");
    Run(ID_FILE_EXPORT);
    // The export begins with the UTF-8 byte order mark, ends each line with CRLF, and writes the
    // listed records in list order.
    EXPECT_EQ(FileBytes("out.csv"), "\xEF\xBB\xBF" + U8(u8"ID,名称,地址,邮编,电话,证件名称,证件号,备注,序号\r\n"
                                        u8"5,丁,四路,,,,,,4.0\r\n4,丙,三路,,,,,,3.0\r\n2,名2,路,,,,,,2.0\r\n1,名1,路,,,,,,1.0\r\n"));
}

// The counter's session is ended by the server while Add waits for a lock
// another session holds: nothing is stored, the operator is told, and the
// next Add connects again.
TEST_F(ServerCountersTest, ASessionEndedMidCommandStoresNothingAndTheNextCommandConnectsAgain)
{
    AddRecords(1);
    ConnectAs("counter1");
    PgConnection locker = Server().ConnectAsSuperuser();
    // The superuser's open transaction holds an exclusive lock, so the counter's insert has to
    // wait for it.
    ASSERT_TRUE(Server().Run(locker.get(), "BEGIN; LOCK TABLE " + kTable + " IN ACCESS EXCLUSIVE MODE"));
    const std::string login = Server().Login("counter1");
    // Every 20 ms for up to a minute, this thread looks for a counter1 session waiting on a lock
    // and ends it; a non-empty result means one was found and ended.
    std::thread ender([&] {
        PgConnection admin = Server().ConnectAsSuperuser();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto ended = Server().Rows(admin.get(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" +
                                                              login + "' AND wait_event_type = 'Lock'");
            if (!ended.empty())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the counter's Add never waited for the lock";
    });
    ExpectEntry({.name = "等待", .address = "路", .sortNumber = "1"});
    m_operator.ExpectMessageStartingWith("写入数据错误:", kAppName, kInfo, IDOK);
    Run(ID_RECORD_ADD);
    ender.join();
    // Releasing the lock only after the thread has joined keeps the insert waiting until its
    // session is ended.
    ASSERT_TRUE(Server().Run(locker.get(), "ROLLBACK"));
    EXPECT_EQ(Records().size(), 1u);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"1"}));

    ExpectEntry({.name = "再来", .address = "路", .sortNumber = "1"});
    ExpectCancel();
    // The next Add connects again by itself and stores its record.
    Run(ID_RECORD_ADD);
    EXPECT_EQ(Records().size(), 2u);
    EXPECT_EQ(ListIds().size(), 2u);
}

class EmptyDatabaseTest : public ServerCountersTest {
protected:
    // The database is made without a register, so connecting must offer to create one.
    bool SetsUpRegister() const override { return false; }
};

TEST_F(EmptyDatabaseTest, ADatabaseWithoutARegisterIsOfferedOne)
{
    const std::string uri = Server().UriFor("counter1");
    const CString question = CString("\n\n    服务器 ") + uri.c_str() + " 的这个数据库里还没有登记簿，要在这里创建一个吗?     \n\n";
    // Answered No, no register is created and the connection fails.
    m_operator.ExpectMessage(question, kWarning, kDeleteType, IDNO);
    EXPECT_FALSE(View().ConnectServerAt(uri));
    EXPECT_TRUE(State().server == nullptr);

    m_operator.ExpectMessage(question, kWarning, kDeleteType, IDYES);
    // Answered Yes, the register is created and the connection succeeds.
    EXPECT_TRUE(View().ConnectServerAt(uri));
    EXPECT_EQ(m_operator.Pending(), 0u);
    EXPECT_TRUE(View().CompleteOpening());
    EXPECT_EQ(ListIds(), (std::vector<CString>{}));
    ExpectEntry({.name = "第一户", .address = "路", .sortNumber = "1"});
    ExpectCancel();
    Run(ID_RECORD_ADD);
    // The first record in the new register gets ID 1.
    EXPECT_EQ(ListIds(), (std::vector<CString>{"1"}));
}

} // namespace
