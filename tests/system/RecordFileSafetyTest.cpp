// Record files in trouble: a backup that cannot be written whole, a file
// whose last write was interrupted or whose committed records are still in
// a writer's log, and damaged or foreign files. The record file is never
// changed by opening it, and what the operator is told is true.

#include "SystemTest.h"

#include <QDir>

#include <cerrno>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kRecords = U8(
    u8"insert into 受理表 (ID,名称,地址,序号) values (1,'一','一路',1.0),(2,'二','二路',2.0),(3,'三','三路',3.0);");

class RecordFileSafetyTest : public SystemTest {
protected:
    // Files of the test's folder whose names start with `prefix`.
    QStringList FilesStartingWith(const char* prefix) const
    {
        return QDir(m_folder.path()).entryList({QString::fromUtf8(prefix) + u'*'}, QDir::Files);
    }

    // Runs `work` on the file in a child process that then dies without
    // closing anything, as a writer killed in mid-work would.
    void DieWhileWriting(const char* name, const char* work) const
    {
        const std::string path = SystemPathOf(name);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sqlite3* db = nullptr;
            sqlite3_open(path.c_str(), &db);
            sqlite3_exec(db, work, nullptr, nullptr, nullptr);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }

    // The rows of a backup read on its own, moved where no file of the
    // record file's can reach it.
    FileRows ReadBackupAlone(const char* backup, const std::string& sql)
    {
        const std::string alone = std::string(backup) + ".alone";
        WriteBytes(alone.c_str(), FileBytes(backup));
        EXPECT_EQ(ReadFile(alone.c_str(), "pragma integrity_check"), (FileRows{{"ok"}}));
        return ReadFile(alone.c_str(), sql);
    }
};

TEST_F(RecordFileSafetyTest, ABackupThatCannotBeWrittenWholeLeavesTheOldOneAndOpensNothing)
{
    std::string rows;
    for (int id = 1; id <= 400; ++id)
        rows += U8(u8"insert into 受理表 (ID,名称) values (") + std::to_string(id) + ",'" + std::string(200, 'x') + "');";
    MakeRecordFile("big.qv", "BEGIN;" + rows + "COMMIT;");
    MakeRecordFile("a.qv", kRecords);
    OpenRecordFile("a.qv");
    WriteBytes("big.qv.bak", "the old backup");
    const std::string before = FileBytes("big.qv");

    {
        const FileSizeLimit full(16 * 1024);
        m_operator.ExpectFileDialog(kOpenFilter, "", PathOf("big.qv"));
        m_operator.ExpectMessage("不能备份文件 " + PathOf("big.qv") + ".bak：文件超过了允许的大小。\n\n记录文件没有打开，原有的备份文件保持不变。",
                                 kAppName, kInfo, IDOK);
        Command(ID_FILE_OPEN);
    }

    EXPECT_TRUE(FileBytes("big.qv.bak") == "the old backup");
    EXPECT_TRUE(FileBytes("big.qv") == before);
    EXPECT_EQ(FilesStartingWith("big.qv.bak"), QStringList{"big.qv.bak"});
    EXPECT_FALSE(State().file.IsOpen());
    EXPECT_EQ(State().path, PathOf("a.qv"));
    EXPECT_EQ(List().GetItemCount(), 3);
}

// The backup is written while the records are read; one that fails then
// takes back every record read, and the file is not opened.
TEST_F(RecordFileSafetyTest, ABackupThatFailsWhileTheRecordsArriveListsNothingAndOpensNothing)
{
    MakeRecordFile("a.qv", kRecords);
    OpenRecordFile("a.qv");
    MakeRecordFile("b.qv", U8(u8"insert into 受理表 (ID,名称) values (8,'八'),(9,'九');"));
    WriteBytes("b.qv.bak", "the old backup");
    const std::string before = FileBytes("b.qv");

    RecordBackup::FailCopiesForTests(EIO);
    m_operator.ExpectFileDialog(kOpenFilter, "", PathOf("b.qv"));
    m_operator.ExpectMessage("不能备份文件 " + PathOf("b.qv") + ".bak：磁盘读写错误。\n\n记录文件没有打开，原有的备份文件保持不变。",
                             kAppName, kInfo, IDOK);
    Command(ID_FILE_OPEN);
    RecordBackup::FailCopiesForTests(0);

    EXPECT_TRUE(FileBytes("b.qv.bak") == "the old backup");
    EXPECT_TRUE(FileBytes("b.qv") == before);
    EXPECT_EQ(FilesStartingWith("b.qv.bak"), QStringList{"b.qv.bak"});
    EXPECT_FALSE(State().file.IsOpen());
    EXPECT_EQ(State().path, PathOf("a.qv"));
    EXPECT_EQ(State().lastId, 3);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_FALSE(IsEnabled(ID_RECORD_ADD));
    EXPECT_TRUE(IsEnabled(ID_FILE_OPEN));
}

// The operator's own files beside the backup stay at every File Open,
// whatever their names, those the program once gave its copies included.
TEST_F(RecordFileSafetyTest, TheOperatorsFilesBesideTheBackupStay)
{
    MakeRecordFile("a.qv", kRecords);
    const char* const kept[] = {"a.qv.bak.x7Qp2A", "a.qv.bak.notes", "a.qv.bak.202401"};
    for (const char* name : kept)
        WriteBytes(name, name);
    OpenRecordFile("a.qv");
    EXPECT_EQ(FilesStartingWith("a.qv.bak"), (QStringList{"a.qv.bak", "a.qv.bak.202401", "a.qv.bak.notes", "a.qv.bak.x7Qp2A"}));
    for (const char* name : kept)
        EXPECT_TRUE(FileBytes(name) == name) << name;
    EXPECT_TRUE(FileBytes("a.qv.bak") == FileBytes("a.qv"));
}

TEST_F(RecordFileSafetyTest, ABackupThatIsTheRecordFileItselfIsNeverWritten)
{
    for (bool symbolic : {true, false}) {
        ::unlink(SystemPathOf("a.qv.bak").c_str());
        MakeRecordFile("a.qv", kRecords);
        const std::string before = FileBytes("a.qv");
        const int linked = symbolic ? symlink(SystemPathOf("a.qv").c_str(), SystemPathOf("a.qv.bak").c_str())
                                    : link(SystemPathOf("a.qv").c_str(), SystemPathOf("a.qv.bak").c_str());
        ASSERT_EQ(linked, 0);
        OpenRecordFile("a.qv");
        EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));
        EXPECT_TRUE(FileBytes("a.qv") == before);
        EXPECT_EQ(FilesStartingWith("a.qv.bak").size(), 1);
    }
}

TEST_F(RecordFileSafetyTest, AFolderThatCannotBeWrittenOpensTheFileWithoutABackup)
{
    ASSERT_TRUE(QDir(m_folder.path()).mkdir("locked"));
    MakeRecordFile("locked/a.qv", kRecords);
    const std::string before = FileBytes("locked/a.qv");
    // Immutable: not even the superuser can add a file there.
    ASSERT_EQ(std::system(("chattr +i '" + SystemPathOf("locked") + "'").c_str()), 0);
    OpenRecordFile("locked/a.qv");
    std::system(("chattr -i '" + SystemPathOf("locked") + "'").c_str());

    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));
    EXPECT_FALSE(Exists("locked/a.qv.bak"));
    EXPECT_TRUE(FileBytes("locked/a.qv") == before);
}

TEST_F(RecordFileSafetyTest, AnInterruptedWriteIsRolledBackAndTheBackupStandsAlone)
{
    std::string rows;
    for (int id = 1; id <= 300; ++id)
        rows += U8(u8"insert into 受理表 (ID,名称) values (") + std::to_string(id) + U8(u8",'原名');");
    MakeRecordFile("a.qv", "BEGIN;" + rows + "COMMIT;");
    // A stale journal from an earlier backup must not be taken for this one's.
    WriteBytes("a.qv.bak-journal", "stale");
    DieWhileWriting("a.qv", ("PRAGMA cache_size=2; BEGIN; update " + U8(u8"受理表 set 名称='") + std::string(300, 'T') + "';").c_str());
    ASSERT_TRUE(Exists("a.qv-journal"));

    OpenRecordFile("a.qv");

    EXPECT_EQ(List().GetItemCount(), 300);
    EXPECT_EQ(List().GetItemText(0, 1), "原名");
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select count(*) from 受理表 where 名称='原名'")), (FileRows{{"300"}}));
    EXPECT_FALSE(Exists("a.qv.bak-journal"));
    EXPECT_EQ(ReadBackupAlone("a.qv.bak", U8(u8"select count(*) from 受理表 where 名称='原名'")), (FileRows{{"300"}}));
}

TEST_F(RecordFileSafetyTest, RecordsStillInAWritersLogAreListedAndBackedUp)
{
    MakeRecordFile("w.qv", kRecords);
    DieWhileWriting("w.qv", ("PRAGMA journal_mode=WAL; insert into " + U8(u8"受理表 (ID,名称) values (4,'四'),(5,'五');")).c_str());
    ASSERT_TRUE(Exists("w.qv-wal"));

    OpenRecordFile("w.qv");

    EXPECT_EQ(ListIds(), (std::vector<CString>{"5", "4", "3", "2", "1"}));
    EXPECT_EQ(State().lastId, 5);
    EXPECT_EQ(ReadBackupAlone("w.qv.bak", U8(u8"select ID from 受理表 order by ID")), (FileRows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}));
    EXPECT_FALSE(Exists("w.qv.bak-wal"));
}

TEST_F(RecordFileSafetyTest, DamagedAndForeignFilesOpenOrFailClearlyAndStayAsTheyWere)
{
    MakeRecordFile("model.qv", kRecords);
    const std::string good = FileBytes("model.qv");
    std::string noisy = good.substr(0, 100);
    for (size_t i = 100; i < good.size(); ++i)
        noisy += static_cast<char>((i * 7919) % 251);
    const std::string twenty = "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t";
    const std::string named = U8(u8"ID,用户编号,名称,地址,邮政编码,电话,联系方式,证件名称,证件号,受理类型,"
                                 u8"用水类型,用户类型,单位名称,备1,备2,备3,备4,备5,备注,序号");

    const struct Case {
        const char* name;
        std::string bytes;      // written as they are, when not empty
        std::string sql;        // or made with SQL
        CString message;        // what the operator is told; empty for none
        int listed;
    } cases[] = {
        {"zero.qv", "", "", "select错误:no such table: 受理表", 0},
        {"text.qv", "plain text, not a database\n", "", "select错误:file is not a database", 0},
        {"truncated.qv", good.substr(0, good.size() / 2), "", "select错误:database disk image is malformed", 0},
        {"noise.qv", noisy, "", "select错误:database disk image is malformed", 0},
        {"other.qv", "", U8(u8"create table 受理表(ID INTEGER PRIMARY KEY,") + twenty.substr(2) + U8(u8"); insert into 受理表 values (1,'b','c','d','e','f','g','h','i','j','k','l','m','n','o','p','q','r','s','t');"),
         "select错误:查询结果没有“用户编号”列，这个文件不是记录文件", 0},
        {"narrow.qv", "", U8(u8"create table 受理表(ID INTEGER PRIMARY KEY, 名称); insert into 受理表 values (1,'a');"),
         "select错误:查询结果只有 2 列，记录表应有 20 列，这个文件不是记录文件", 0},
        {"view.qv", "", "create table t(" + named + U8(u8"); insert into t values (9,'b','c','d','e','f','g','h','i','j','k','l','m','n','o','p','q','r','s','t'); create view 受理表 as select * from t;"), "", 1},
        {"trigger.qv", "", U8(u8"create table x(a); create trigger 受理表 after insert on x begin select 1; end;"), "select错误:no such table: 受理表", 0},
    };
    // Each opened with no backup beside it, then beside the last good one:
    // a file that does not open and list as a record file is copied only
    // where no backup that is one would be lost.
    for (const bool goodBackup : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (goodBackup ? " beside a good backup" : ""));
            const std::string bak = std::string(c.name) + ".bak";
            RemoveRecordFile(bak.c_str());
            if (goodBackup)
                WriteBytes(bak.c_str(), good);
            RemoveRecordFile(c.name);
            if (c.sql.empty())
                WriteBytes(c.name, c.bytes);
            else
                RunSql(c.name, c.sql);
            const std::string before = FileBytes(c.name);
            m_operator.ExpectFileDialog(kOpenFilter, "", PathOf(c.name));
            const bool kept = goodBackup && c.listed == 0;
            if (kept)
                m_operator.ExpectMessage("文件 " + PathOf(c.name) + " 不能作为记录文件打开，没有用它替换备份：原有的备份文件 " + PathOf(c.name) + ".bak 保持不变。",
                                         kAppName, kInfo, IDOK);
            if (!c.message.IsEmpty())
                m_operator.ExpectMessage(c.message, kAppName, kInfo, IDOK);
            Command(ID_FILE_OPEN);
            EXPECT_EQ(m_operator.Pending(), 0u);
            EXPECT_EQ(List().GetItemCount(), c.listed);
            EXPECT_TRUE(FileBytes(c.name) == before);
            EXPECT_TRUE(FileBytes(bak.c_str()) == (kept ? good : before));
        }
}

TEST_F(RecordFileSafetyTest, AFileThatCannotBeWrittenListsAndRefusesChangesClearly)
{
    MakeRecordFile("ro.qv", kRecords);
    const std::string before = FileBytes("ro.qv");
    ASSERT_EQ(std::system(("chattr +i '" + SystemPathOf("ro.qv") + "'").c_str()), 0);
    OpenRecordFile("ro.qv");
    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));

    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        d.Fill(IDC_NAME, "新户");
        d.Fill(IDC_ADDRESS, "新路");
        d.Click(IDOK);
    });
    ExpectConfirmation(IDYES);
    m_operator.ExpectMessage("写入数据错误:attempt to write a readonly database", kAppName, kInfo, IDOK);
    Command(ID_RECORD_ADD);
    std::system(("chattr -i '" + SystemPathOf("ro.qv") + "'").c_str());

    EXPECT_EQ(List().GetItemCount(), 3);
    EXPECT_TRUE(FileBytes("ro.qv") == before);
}

} // namespace
