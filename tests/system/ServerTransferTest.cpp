// File > 另存为记录文件 and File > 上传到服务器 on a register of the tests'
// PostgreSQL server: the register written whole into a new record file,
// which File Open then opens; a record file copied up into a database
// without records; and every refusal leaving files and register as they
// were.

#include "ServerTest.h"

#include "Encoding.h"
#include "File.h"

#include <QDir>


namespace {

const std::string kTable = U8(u8"受理表");
const CString kSaving = "正在另存为记录文件...";
const CString kUploading = "正在上传...";

// Records another tool stored on the server or in a file: IDs with gaps,
// NULLs, the columns the program never writes, texts with a tab, a line
// break, a backslash, quotes, a dollar quote and a character CP936 lacks.
// Sort numbers with no fraction are left out, which the two stores write
// differently as texts ("3" and "3.0").
const std::string kOddRecords =
    U8(u8"(3, 'u3', '张三', '路''一', NULL, 'tab\there', 2.5, '备5 $$x$$'), "
       u8"(7, NULL, 'back\\slash', NULL, 'line\nbreak', NULL, NULL, NULL), "
       u8"(1000, 'u1000', '', '\"引号\"', '😀', '', -0.125, '')");
const std::string kOddColumns = U8(u8"(\"ID\", 用户编号, 名称, 地址, 电话, 受理类型, 序号, 备5)");
const std::string kOddFileColumns = U8(u8"(ID, 用户编号, 名称, 地址, 电话, 受理类型, 序号, 备5)");
// All twenty columns, with the types they are stored as, in ID order.
const std::string kEveryColumnOnServer =
    U8(u8"SELECT \"ID\", 用户编号, 名称, 地址, 邮政编码, 电话, 联系方式, 证件名称, 证件号, 受理类型, 用水类型, 用户类型, "
       u8"单位名称, 备1, 备2, 备3, 备4, 备5, 备注, 序号 FROM 受理表 ORDER BY \"ID\"");
const std::string kEveryColumnInFile =
    U8(u8"select ID, 用户编号, 名称, 地址, 邮政编码, 电话, 联系方式, 证件名称, 证件号, 受理类型, 用水类型, 用户类型, "
       u8"单位名称, 备1, 备2, 备3, 备4, 备5, 备注, 序号 from 受理表 order by ID");

class ServerTransferTest : public ServerTest {
protected:
    ServerTransferTest() : ServerTest("qv_transfer_") {}

    // The register listed as counter1, through its URI.
    void ConnectAsCounter()
    {
        ASSERT_TRUE(View().ConnectServerAt(Server().UriFor("counter1")));
        ASSERT_TRUE(View().CompleteOpening());
        ASSERT_TRUE(State().server != nullptr);
    }

    // The register as the upload names it.
    CString Target() const
    {
        return (Server().Login("counter1") + "@" + Server().HostAndPort() + "/" + Server().Database()).c_str();
    }

    // The names in the test's folder, sorted.
    QStringList Names() const { return QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name); }
};

TEST_F(ServerTransferTest, SaveAsAndUploadAreEnabledForTheRegisterEachMoves)
{
    EXPECT_FALSE(IsEnabled(ID_FILE_SAVE_AS_RECORD_FILE));
    EXPECT_FALSE(IsEnabled(ID_FILE_UPLOAD));
    ConnectAsCounter();
    EXPECT_TRUE(IsEnabled(ID_FILE_SAVE_AS_RECORD_FILE));
    EXPECT_FALSE(IsEnabled(ID_FILE_UPLOAD));
    MakeRecordFile("a.qv");
    OpenRecordFile("a.qv");
    EXPECT_FALSE(IsEnabled(ID_FILE_SAVE_AS_RECORD_FILE));
    EXPECT_TRUE(IsEnabled(ID_FILE_UPLOAD));
}

// Every record with its ID and all twenty columns as stored on the server,
// in a file named without its extension; the register stays open, nothing
// else is left in the folder, and File Open opens the file.
TEST_F(ServerTransferTest, SaveAsWritesTheWholeRegisterIntoANewRecordFile)
{
    ASSERT_TRUE(Server().Exec("INSERT INTO " + kTable + " " + kOddColumns + " VALUES " + kOddRecords));
    ConnectAsCounter();
    const CString name = State().path;

    m_operator.ExpectFileDialog(kNewFilter, "qv", PathOf("copy"));
    m_operator.ExpectProgress(kSaving);
    ExpectInfo("已把服务器 " + name + " 上的 3 条记录另存为记录文件 " + PathOf("copy.qv") + "。");
    Run(ID_FILE_SAVE_AS_RECORD_FILE);

    EXPECT_EQ(Names(), QStringList{"copy.qv"});
    const FileRows saved = ReadFile("copy.qv", kEveryColumnInFile);
    EXPECT_EQ(saved, Server().Rows(kEveryColumnOnServer));
    EXPECT_EQ(ReadFile("copy.qv", U8(u8"select typeof(ID), typeof(名称), typeof(序号) from 受理表 where ID=3")),
              (FileRows{{"integer", "text", "real"}}));
    // The table File New makes, and nothing else.
    EXPECT_EQ(ReadFile("copy.qv", "select sql || ';' from sqlite_master"),
              (FileRows{{ConvertEncoding(kCreateTableText, TextDirection::ToUtf8)}}));
    EXPECT_TRUE(State().server != nullptr);
    EXPECT_EQ(State().path, name);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"1000", "7", "3"}));

    OpenRecordFile("copy.qv");
    EXPECT_TRUE(State().server == nullptr);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"1000", "7", "3"}));
    EXPECT_EQ(ListRows()[2][1], "张三");
}

// A name something has already, or that another program holds, is
// refused before anything is read or written: what has the name is left
// as it was, and the register stays open.
TEST_F(ServerTransferTest, SaveAsNeverWritesOverWhatHasTheName)
{
    ASSERT_TRUE(Server().Exec("INSERT INTO " + kTable + U8(u8" (名称) VALUES ('一')")));
    ConnectAsCounter();
    WriteBytes("plain.qv", "the operator's own");
    ASSERT_EQ(mkdir(SystemPathOf("folder.qv").c_str(), 0755), 0);
    WriteBytes("held.qv", "another program's");
    CFile held;
    ASSERT_TRUE(held.Open(PathOf("held.qv"), CFile::modeRead));
    const struct {
        const char* name;
        CString message;
    } cases[] = {
        {"plain.qv", "此文件已存在!"},
        {"folder.qv", "此文件已存在!"},
        {"held.qv", "不能另存为记录文件 " + PathOf("held.qv") + "：这个文件正被另一个程序使用。\n\n没有写入任何文件。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_operator.ExpectFileDialog(kNewFilter, "qv", PathOf(c.name));
        ExpectInfo(c.message);
        Run(ID_FILE_SAVE_AS_RECORD_FILE);
    }
    EXPECT_EQ(FileBytes("plain.qv"), "the operator's own");
    EXPECT_EQ(FileBytes("held.qv"), "another program's");
    EXPECT_EQ(Names(), (QStringList{"folder.qv", "held.qv", "plain.qv"}));
    EXPECT_TRUE(State().server != nullptr);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"1"}));
}

// Cancelled in the progress window part of the way: no file, nothing beside
// it.
TEST_F(ServerTransferTest, SaveAsCancelledLeavesNothing)
{
    ASSERT_TRUE(Server().Exec("INSERT INTO " + kTable + U8(u8" (名称, 序号) SELECT 'n' || i, i FROM generate_series(1, 10000) AS i")));
    ConnectAsCounter();
    m_operator.ExpectFileDialog(kNewFilter, "qv", PathOf("copy.qv"));
    m_operator.ExpectProgress(kSaving, 400);
    Run(ID_FILE_SAVE_AS_RECORD_FILE);
    EXPECT_EQ(Names(), QStringList{});
    EXPECT_TRUE(State().server != nullptr);
}

class UploadTest : public ServerTransferTest {
protected:
    bool SetsUpRegister() const override { return false; }
};

// A wrong password asks again; then the file's records, IDs kept with
// their gaps, go into the database, which gets its register; the server
// numbers the next record past them; the record file stays open.
TEST_F(UploadTest, CopiesTheRecordFileWithItsIdsIntoADatabaseWithoutARegister)
{
    MakeRecordFile("office.qv", "insert into " + kTable + " " + kOddFileColumns + " values " + kOddRecords);
    OpenRecordFile("office.qv");

    ExpectLogin("counter1", "wrong");
    m_operator.ExpectProgress(kUploading);
    m_operator.ExpectMessageStartingWith(CString("服务器 ") + Server().HostAndPort().c_str() + " 没有接受用户 " +
                                             Server().Login("counter1").c_str() + " 的密码：",
                                         kAppName, kInfo, IDOK);
    ExpectLogin("counter1", "pw");
    m_operator.ExpectProgress(kUploading);
    ExpectInfo("已把 3 条记录上传到服务器 " + Target() + "。\n\n记录文件 " + PathOf("office.qv") +
               " 保持打开；要在服务器上的登记簿里工作，请用“文件 > 连接服务器”。");
    Run(ID_FILE_UPLOAD);

    EXPECT_EQ(Server().Rows(kEveryColumnOnServer), ReadFile("office.qv", kEveryColumnInFile));
    EXPECT_EQ(Server().Rows("INSERT INTO " + kTable + U8(u8" (名称) VALUES ('下一户') RETURNING \"ID\"")),
              (std::vector<std::vector<std::string>>{{"1001"}}));
    EXPECT_TRUE(State().file.IsOpen());
    EXPECT_TRUE(State().server == nullptr);
    EXPECT_EQ(State().path, PathOf("office.qv"));
    EXPECT_EQ(ListIds(), (std::vector<CString>{"1000", "7", "3"}));
}

// A register there that holds records takes none, and says so.
TEST_F(ServerTransferTest, UploadIntoARegisterWithRecordsIsRefused)
{
    ASSERT_TRUE(Server().Exec("INSERT INTO " + kTable + U8(u8" (名称) VALUES ('已有')")));
    const auto before = Server().Rows(kEveryColumnOnServer);
    MakeRecordFile("office.qv", U8(u8"insert into 受理表 (ID,名称) values (5,'本地');"));
    OpenRecordFile("office.qv");

    ExpectLogin("counter1", "pw");
    m_operator.ExpectProgress(kUploading);
    ExpectInfo("不能上传到服务器 " + Target() +
               "：那里的登记簿已经有记录。\n\n只能上传到还没有登记簿或者登记簿里还没有记录的数据库。没有上传任何记录，那里的登记簿和记录文件都保持不变。");
    Run(ID_FILE_UPLOAD);

    EXPECT_EQ(Server().Rows(kEveryColumnOnServer), before);
    EXPECT_TRUE(State().file.IsOpen());
    EXPECT_EQ(ListIds(), (std::vector<CString>{"5"}));
}

// Cancelled in the progress window part of the way, after records went to
// the server: the register there holds none, and the server numbers the
// next record as it would have; the record file stays open.
TEST_F(ServerTransferTest, UploadCancelledLeavesTheRegisterEmpty)
{
    MakeRecordFile("office.qv", U8(u8"with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
                                   u8"insert into 受理表 (ID, 名称, 序号) select i, 'n' || i, i * 0.5 from n"));
    OpenRecordFile("office.qv");

    ExpectLogin("counter1", "pw");
    m_operator.ExpectProgress(kUploading, 400);
    Run(ID_FILE_UPLOAD);

    EXPECT_EQ(m_operator.Pending(), 0u);
    EXPECT_EQ(Server().Rows(kEveryColumnOnServer), (std::vector<std::vector<std::string>>{}));
    EXPECT_EQ(Server().Rows("INSERT INTO " + kTable + U8(u8" (名称) VALUES ('下一户') RETURNING \"ID\"")),
              (std::vector<std::vector<std::string>>{{"1"}}));
    EXPECT_TRUE(State().file.IsOpen());
    EXPECT_TRUE(State().server == nullptr);
}

} // namespace
