// File Open and File New, through the real commands, checking the list, the
// view's state and the files themselves.

#include "SystemTest.h"

#include "File.h"
#include "OperatorSeam.h"
#include "QtText.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kThreeRecords = U8(
    u8"insert into 受理表 (ID,名称,地址,备注,序号) values (1,'甲','一路',NULL,3.0);"
    u8"insert into 受理表 (ID,名称,地址,备注,序号) values (2,'乙','二路','备',2.5);"
    u8"insert into 受理表 (ID,名称,地址,用户编号,备1,序号) values (3,'丙','三路','U-7','spare',NULL);");

class FileOpenTest : public SystemTest {};
class FileNewTest : public SystemTest {};

// Chooses a path in the file dialog as the toolkit gives it, with
// characters CP936 may lack, and answers every message with OK.
class PathChooser final : public OperatorHost {
public:
    QString path;
    std::vector<CString> messages;

    int MessageBox(QWidget*, const CString& text, const CString&, UINT) override
    {
        messages.push_back(text);
        return IDOK;
    }
    int FileDialog(FileDialogRequest& request) override
    {
        request.chosenPath = path;
        return IDOK;
    }
    int DoModal(CDialog&, QDialog&) override
    {
        ADD_FAILURE() << "no dialog was expected";
        return IDCANCEL;
    }
    UINT TrackPopupMenu(QMenu&, const QPoint&) override { return 0; }
};

// Stands in for the lock call of file opens while it lives.
class LockCall {
public:
    explicit LockCall(std::function<int(int fd, int operation)> lock) { SetFileLockForTests(std::move(lock)); }
    ~LockCall() { SetFileLockForTests(nullptr); }
    LockCall(const LockCall&) = delete;
    LockCall& operator=(const LockCall&) = delete;
};

TEST_F(FileOpenTest, ListsEveryRecordNewestFirstAndBacksTheFileUp)
{
    MakeRecordFile("a.qv", kThreeRecords);
    RunSql("a.qv.bak", "create table old(x);");
    State().sequence = 4.0;
    const std::string before = FileBytes("a.qv");

    OpenRecordFile("a.qv");

    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));
    const std::vector<std::vector<CString>> rows = ListRows();
    EXPECT_EQ(rows[2], (std::vector<CString>{"1", "甲", "一路", "", "", "", "", "", "3.0"}));
    EXPECT_EQ(rows[1][7], "备");
    EXPECT_EQ(rows[1][8], "2.5");
    // NULLs show empty; the columns the list does not show stay unseen.
    EXPECT_EQ(rows[0], (std::vector<CString>{"3", "丙", "三路", "", "", "", "", "", ""}));
    EXPECT_EQ(State().lastId, 3);
    EXPECT_EQ(State().sequence, 4.0);
    EXPECT_EQ(State().path, PathOf("a.qv"));
    // The backup replaced the earlier one byte for byte; the file is unchanged.
    EXPECT_TRUE(FileBytes("a.qv.bak") == before);
    EXPECT_TRUE(FileBytes("a.qv") == before);
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select 用户编号, 备1 from 受理表 where ID=3")), (FileRows{{"U-7", "spare"}}));
    EXPECT_TRUE(IsEnabled(ID_RECORD_ADD));
    EXPECT_FALSE(IsEnabled(ID_RECORD_MODIFY));
}

TEST_F(FileOpenTest, TakesTheHighestIdWholeAndZeroForAnEmptyFile)
{
    const struct { const char* name; std::string rows; long lastId; int listed; } cases[] = {
        {"gaps.qv", U8(u8"insert into 受理表 (ID,名称) values (5,'a'),(57,'b'),(12,'c');"), 57, 3},
        {"empty.qv", "", 0, 0},
        {"big.qv", U8(u8"insert into 受理表 (ID,名称) values (3000000000,'a'),(9223372036854775806,'b');"), 9223372036854775806L, 2},
    };
    for (const auto& c : cases) {
        MakeRecordFile(c.name, c.rows);
        OpenRecordFile(c.name);
        EXPECT_EQ(State().lastId, c.lastId) << c.name;
        EXPECT_EQ(List().GetItemCount(), c.listed) << c.name;
    }
    EXPECT_EQ(ListIds(), (std::vector<CString>{"9223372036854775806", "3000000000"}));
}

TEST_F(FileOpenTest, CancelChangesNothing)
{
    MakeRecordFile("a.qv", kThreeRecords);
    OpenRecordFile("a.qv");

    m_operator.ExpectFileDialog(kOpenFilter, "", std::nullopt);
    Command(ID_FILE_OPEN);

    EXPECT_TRUE(State().file.IsOpen());
    EXPECT_EQ(List().GetItemCount(), 3);
}

TEST_F(FileOpenTest, AFileThatCannotBeOpenedClosesThePreviousOneAndKeepsItsRows)
{
    MakeRecordFile("a.qv", kThreeRecords);
    MakeRecordFile("held.qv");
    ASSERT_EQ(mkdir(SystemPathOf("folder.qv").c_str(), 0755), 0);
    // Another copy of the program holds held.qv open.
    const int other = open(SystemPathOf("held.qv").c_str(), O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_SH), 0);

    for (const char* name : {"missing.qv", "held.qv", "folder.qv"}) {
        OpenRecordFile("a.qv");
        m_operator.ExpectFileDialog(kOpenFilter, "", PathOf(name));
        m_operator.ExpectMessage("不能打开文件!", kAppName, kInfo, IDOK);
        Command(ID_FILE_OPEN);
        EXPECT_FALSE(State().file.IsOpen()) << name;
        EXPECT_EQ(State().path, PathOf("a.qv")) << name;
        EXPECT_EQ(State().lastId, 3) << name;
        EXPECT_EQ(List().GetItemCount(), 3) << name;
        EXPECT_FALSE(IsEnabled(ID_RECORD_ADD)) << name;
        EXPECT_FALSE(Exists((std::string(name) + ".bak").c_str())) << name;
    }
    close(other);
}

// Another copy of the program that tries to open the file at any moment of
// this one's File Open (just before any of its lock calls) either gets it,
// and this copy then does not, or does not get it: never both. A copy takes
// a file exclusively and then shares it with readers, as this one does.
TEST_F(FileOpenTest, NoMomentOfFileOpenLetsAnotherCopyTakeTheFileToo)
{
    MakeRecordFile("a.qv", kThreeRecords);
    MakeRecordFile("held.qv", kThreeRecords);
    for (int moment = 1;; ++moment) {
        SCOPED_TRACE(moment);
        OpenRecordFile("a.qv");
        const int other = open(SystemPathOf("held.qv").c_str(), O_RDONLY | O_CLOEXEC);
        bool otherHolds = false;
        int calls = 0;
        {
            const LockCall lockCall([&](int fd, int operation) {
                if (++calls == moment && flock(other, LOCK_EX | LOCK_NB) == 0) {
                    otherHolds = true;
                    flock(other, LOCK_SH);
                }
                return flock(fd, operation);
            });
            m_operator.ExpectFileDialog(kOpenFilter, "", PathOf("held.qv"));
            if (moment == 1)
                m_operator.ExpectMessage("不能打开文件!", kAppName, kInfo, IDOK);
            Command(ID_FILE_OPEN);
            WaitForListComplete();
        }
        close(other);
        EXPECT_EQ(otherHolds, moment == 1);
        EXPECT_NE(otherHolds, State().file.IsOpen());
        if (moment > calls)
            break;
    }
}

// A backup another program holds open is left as it is; the file opens.
TEST_F(FileOpenTest, ABackupAnotherProgramHoldsOpenIsLeftAlone)
{
    MakeRecordFile("a.qv", kThreeRecords);
    ASSERT_NO_FATAL_FAILURE(WriteBytes("a.qv.bak", "an older backup"));
    const int other = open(SystemPathOf("a.qv.bak").c_str(), O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_SH), 0);

    OpenRecordFile("a.qv");

    EXPECT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(FileBytes("a.qv.bak"), "an older backup");
    close(other);
}

// On a file system that keeps no locks, files open without them: File Open
// copies and lists its file, File New still refuses an existing name and
// creates a new one.
TEST_F(FileOpenTest, OnAFileSystemWithoutLocksFilesOpenWithoutThem)
{
    MakeRecordFile("a.qv", kThreeRecords);
    RunSql("a.qv.bak", "create table old(x);");
    const std::string before = FileBytes("a.qv");
    const LockCall noLocks([](int, int) {
        errno = ENOLCK;
        return -1;
    });

    OpenRecordFile("a.qv");
    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));
    EXPECT_TRUE(FileBytes("a.qv.bak") == before);

    m_operator.ExpectFileDialog(kNewFilter, "qv", PathOf("a.qv"));
    m_operator.ExpectMessage("此文件已存在!", kAppName, kInfo, IDOK);
    Command(ID_FILE_NEW);
    m_operator.ExpectFileDialog(kNewFilter, "qv", PathOf("b"));
    Command(ID_FILE_NEW);
    EXPECT_EQ(State().path, PathOf("b.qv"));
    EXPECT_TRUE(State().file.IsOpen());
}

TEST_F(FileOpenTest, AFileThatIsNoRecordFileIsBackedUpReportedAndListsNothing)
{
    const struct { const char* name; std::string content; CString message; } cases[] = {
        {"zero.qv", "", "select错误:no such table: 受理表"},
        {"text.qv", "these are not the records you are looking for\n", "select错误:file is not a database"},
    };
    MakeRecordFile("a.qv", kThreeRecords);
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(WriteBytes(c.name, c.content));
        OpenRecordFile("a.qv");

        m_operator.ExpectFileDialog(kOpenFilter, "", PathOf(c.name));
        m_operator.ExpectMessage(c.message, kAppName, kInfo, IDOK);
        Command(ID_FILE_OPEN);

        EXPECT_EQ(FileBytes((std::string(c.name) + ".bak").c_str()), c.content) << c.name;
        EXPECT_TRUE(State().file.IsOpen()) << c.name;
        EXPECT_EQ(State().path, PathOf(c.name)) << c.name;
        EXPECT_EQ(State().lastId, 3) << c.name;
        // The rows of the file before are not shown as if they were this one's.
        EXPECT_EQ(List().GetItemCount(), 0) << c.name;
    }
}

TEST_F(FileOpenTest, ATableWithFewerColumnsOrWithoutOneOfItsNamesIsReportedAndListsNothing)
{
    const struct { const char* name; std::string table; CString message; } cases[] = {
        {"narrow.qv", U8(u8"create table 受理表(ID INTEGER PRIMARY KEY, 名称 text);"),
         "select错误:查询结果只有 2 列，记录表应有 20 列，这个文件不是记录文件"},
        // Twenty columns, and more, but 备注 under another name.
        {"renamed.qv", U8(u8"create table 受理表(ID INTEGER PRIMARY KEY,用户编号,名称,地址,邮政编码,电话,联系方式,证件名称,证件号,"
                          u8"受理类型,用水类型,用户类型,单位名称,备1,备2,备3,备4,备5,备考,序号,另一列);"),
         "select错误:查询结果没有“备注”列，这个文件不是记录文件"},
    };
    for (const auto& c : cases) {
        RunSql(c.name, c.table + U8(u8"insert into 受理表 (ID,名称) values (1,'a');"));
        m_operator.ExpectFileDialog(kOpenFilter, "", PathOf(c.name));
        m_operator.ExpectMessage(c.message, kAppName, kInfo, IDOK);
        Command(ID_FILE_OPEN);
        EXPECT_EQ(List().GetItemCount(), 0) << c.name;
        EXPECT_EQ(State().lastId, 1) << c.name;
    }
}

TEST_F(FileOpenTest, LongValuesNullsAndChineseInEveryColumnListWithoutLoss)
{
    const std::string longAddress(3000, 'x');
    std::string values = "insert into " + U8(u8"受理表") + " values (7";
    for (int column = 1; column < 19; ++column)
        values += column == 3 ? ",'" + longAddress + "'" : column % 4 == 0 ? ",NULL" : ",'" + U8(u8"水费€") + "'";
    values += ",1e300);";
    MakeRecordFile("odd.qv", values);
    const std::string before = FileBytes("odd.qv");

    OpenRecordFile("odd.qv");

    const std::vector<CString> row = ListRows().at(0);
    EXPECT_EQ(row[1], "水费\x80");
    EXPECT_EQ(row[2].GetLength(), 3000);
    EXPECT_EQ(row[3], "");
    EXPECT_EQ(row[8], "1.0e+300");
    EXPECT_TRUE(FileBytes("odd.qv") == before);
}

// A value with a zero byte in it lists as the bridge reads it, up to that
// byte, in its own column, whichever reading finds it: the newest screenful
// or a part read alongside.
TEST_F(FileOpenTest, AZeroByteInAValueEndsItsCellNotItsRow)
{
    MakeRecordFile("zero.qv", U8(u8"with recursive n(x) as (select 1 union all select x+1 from n where x<400) "
                                 u8"insert into 受理表 (ID,名称,地址,电话) select x, case when x in (1,400) then 'A'||char(0)||'B' else '户'||x end, "
                                 u8"'ADDR', '555' from n;"));
    OpenRecordFile("zero.qv");

    const std::vector<std::vector<CString>> rows = ListRows();
    ASSERT_EQ(rows.size(), 400u);
    for (const std::vector<CString>& row : {rows.front(), rows.back()}) {
        EXPECT_EQ(row[1], "A") << row[0].GetString();
        EXPECT_EQ(row[2], "ADDR") << row[0].GetString();
        EXPECT_EQ(row[3], "") << row[0].GetString();
        EXPECT_EQ(row[4], "555") << row[0].GetString();
    }
}

// File Open reads the records in parts of the ID range at once when the IDs
// are the table's row numbers, otherwise whole; either way every record
// lands where the one listing statement puts it. The rows carry long
// remarks, so that each part fills several blocks of rows.
TEST_F(FileOpenTest, RecordsReadInPartsAtOnceLandInTheListingsOrder)
{
    const std::string ownTable = U8(u8"create table 受理表(ID INTEGER PRIMARY KEY,用户编号,名称,地址,邮政编码,电话,联系方式,证件名称,证件号,"
                                    u8"受理类型,用水类型,用户类型,单位名称,备1,备2,备3,备4,备5,备注,序号 float)");
    const auto records = [](const char* id) {
        return U8(u8"with recursive n(x) as (select 1 union all select x+1 from n where x<4000) "
                  u8"insert into 受理表 (ID,名称,地址,邮政编码,电话,备注,序号) select ") + id
             + U8(u8", '户'||x, '中山路'||x||'号', x*37-50000, case when x%5 then '1380000'||x end, printf('%.400c', '备')||x, x%7 from n;");
    };
    const struct Case {
        const char* name;
        std::string statements;
        bool uniqueIds;
    } cases[] = {
        // Gaps that grow: the parts of the range hold very different counts.
        {"squares.qv", ownTable + ";" + records("x*x"), true},
        // IDs across the whole 64-bit range, the ends included.
        {"extremes.qv", ownTable + ";" + records("x-2000")
                            + U8(u8"insert into 受理表 (ID,名称) values (-9223372036854775808,'最小'),(9223372036854775807,'最大');"), true},
        // Tables another tool made, whose IDs may repeat, be missing or be texts.
        {"nokey.qv", U8(u8"create table 受理表(ID,用户编号,名称,地址,邮政编码,电话,联系方式,证件名称,证件号,受理类型,用水类型,"
                        u8"用户类型,单位名称,备1,备2,备3,备4,备5,备注,序号);") + records("x%1000")
                         + U8(u8"insert into 受理表 (ID,名称) values (NULL,'无'),('七','文');"), false},
        {"desckey.qv", U8(u8"create table 受理表(ID INTEGER PRIMARY KEY DESC,用户编号,名称,地址,邮政编码,电话,联系方式,证件名称,证件号,受理类型,"
                          u8"用水类型,用户类型,单位名称,备1,备2,备3,备4,备5,备注,序号);") + records("x*3"), false},
    };
    const std::string listing = U8(u8"select coalesce(ID,''),coalesce(名称,''),coalesce(地址,''),coalesce(邮政编码,''),coalesce(电话,''),"
                                   u8"coalesce(证件名称,''),coalesce(证件号,''),coalesce(备注,''),coalesce(序号,'') from 受理表 order by ID desc");
    for (const Case& c : cases) {
        RunSql(c.name, c.statements);
        OpenRecordFile(c.name);
        EXPECT_EQ(State().file.HasUniqueIds(), c.uniqueIds) << c.name;
        FileRows listed;
        for (const std::vector<CString>& row : ListRows()) {
            listed.emplace_back();
            for (const CString& cell : row)
                listed.back().push_back(ToQString(cell).toStdString());
        }
        const FileRows expected = ReadFile(c.name, listing);
        EXPECT_EQ(listed.size(), expected.size()) << c.name;
        EXPECT_TRUE(listed == expected) << c.name;
    }
}

// The list is complete only once every record has arrived and the backup
// is written; until then no command sees a part of it, and no other file
// is opened.
TEST_F(FileOpenTest, CommandsThatNeedTheWholeListWaitUntilEveryRecordHasArrived)
{
    MakeRecordFile("a.qv", kThreeRecords);
    MakeRecordFile("b.qv");
    m_operator.ExpectFileDialog(kOpenFilter, "", PathOf("a.qv"));
    Frame().OnCommand(ID_FILE_OPEN);

    const UINT waiting[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_IMPORT, ID_FILE_EXPORT, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW,
                            ID_RECORD_ADD, ID_RECORD_QUERY};
    for (const UINT id : waiting)
        EXPECT_FALSE(IsEnabled(id)) << id;
    EXPECT_TRUE(IsEnabled(ID_APP_ABOUT));
    Frame().OnDropFiles({PathOf("b.qv")});
    EXPECT_EQ(State().path, PathOf("a.qv"));

    WaitForListComplete();
    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));
    for (const UINT id : waiting)
        EXPECT_TRUE(IsEnabled(id)) << id;
    EXPECT_FALSE(Exists("b.qv.bak"));
}

// The newest records are in the list, in order, when File Open returns; the
// others follow.
TEST_F(FileOpenTest, TheNewestRecordsAreListedWhenFileOpenReturns)
{
    MakeRecordFile("a.qv", U8(u8"with recursive n(x) as (select 1 union all select x+1 from n where x<1000) "
                              u8"insert into 受理表 (ID,名称) select x, '户'||x from n;"));
    m_operator.ExpectFileDialog(kOpenFilter, "", PathOf("a.qv"));
    Frame().OnCommand(ID_FILE_OPEN);

    const std::vector<CString> first = ListIds();
    ASSERT_FALSE(first.empty());
    for (size_t row = 0; row < first.size(); ++row)
        EXPECT_EQ(first[row], CString(std::to_string(1000 - row).c_str())) << row;
    WaitForListComplete();
    EXPECT_EQ(List().GetItemCount(), 1000);
}

// Exit while the records arrive closes at once and leaves the files as a
// failed File Open does: the record file as it was, no part of a backup,
// and the backup either the old one or a whole new one.
TEST_F(FileOpenTest, ExitWhileTheRecordsArriveLeavesTheFileAndNoPartOfABackup)
{
    MakeRecordFile("a.qv", U8(u8"with recursive n(x) as (select 1 union all select x+1 from n where x<20000) "
                              u8"insert into 受理表 (ID,名称,备注) select x, '户'||x, printf('%.300c', 'r') from n;"));
    WriteBytes("a.qv.bak", "the old backup");
    const std::string before = FileBytes("a.qv");
    m_operator.ExpectFileDialog(kOpenFilter, "", PathOf("a.qv"));
    Frame().OnCommand(ID_FILE_OPEN);
    Frame().OnCommand(ID_APP_EXIT);
    EXPECT_TRUE(QTest::qWaitFor([] { return theApp.m_pMainWnd == nullptr; }, kWaitMs));

    EXPECT_TRUE(FileBytes("a.qv") == before);
    const std::string backup = FileBytes("a.qv.bak");
    EXPECT_TRUE(backup == "the old backup" || backup == before);
    EXPECT_EQ(QDir(m_folder.path()).entryList({QStringLiteral("a.qv.bak*")}, QDir::Files), QStringList{"a.qv.bak"});
    CFile file;
    EXPECT_TRUE(file.Open(PathOf("a.qv"), CFile::modeRead));
}

TEST_F(FileOpenTest, AChineseFileNameIsFoundBackedUpAndOpenedUnderItsOwnName)
{
    MakeRecordFile("客户登记.qv", kThreeRecords);
    OpenRecordFile("客户登记.qv");
    EXPECT_EQ(List().GetItemCount(), 3);
    EXPECT_TRUE(Exists("客户登记.qv.bak"));
    EXPECT_EQ(State().path, PathOf("客户登记.qv"));
}

// A name with a character CP936 cannot hold names no file the program can
// reach: it fails where it is first used, and never stands for the name
// without that character. The C library would drop a tag character without
// a word.
TEST_F(FileOpenTest, ANameCp936CannotHoldOpensAndCreatesNoOtherFile)
{
    MakeRecordFile("a.qv", kThreeRecords);
    const std::string before = FileBytes("a.qv");
    const struct { const char* what; UINT command; QString name; CString message; } cases[] = {
        {"open, a tag character", ID_FILE_OPEN, QStringLiteral(u"a\U000E0030.qv"), "不能打开文件!"},
        {"open, an emoji", ID_FILE_OPEN, QStringLiteral(u"a😀.qv"), "不能打开文件!"},
        {"new, a tag character", ID_FILE_NEW, QStringLiteral(u"b\U000E0030.qv"), "打开文件错!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenRecordFile("a.qv");
        ASSERT_TRUE(QFile::remove(QString::fromStdString(SystemPathOf("a.qv.bak"))));
        PathChooser chooser;
        chooser.path = m_folder.filePath(c.name);
        OperatorSeam::Install(&chooser);
        Command(c.command);
        OperatorSeam::Install(&m_operator);
        EXPECT_EQ(chooser.messages, std::vector<CString>{c.message});
        EXPECT_FALSE(State().file.IsOpen());
        EXPECT_EQ(State().path, PathOf("a.qv"));
        EXPECT_FALSE(Exists("a.qv.bak"));
    }
    EXPECT_TRUE(FileBytes("a.qv") == before);
    EXPECT_FALSE(Exists("b.qv"));
}

TEST_F(FileNewTest, CreatesAnEmptyRecordFileAndKeepsTheCounters)
{
    MakeRecordFile("a.qv", kThreeRecords);
    OpenRecordFile("a.qv");
    State().sequence = 2.0;

    m_operator.ExpectFileDialog(kNewFilter, "qv", PathOf("新表"));
    Command(ID_FILE_NEW);

    EXPECT_TRUE(Exists("新表.qv"));
    EXPECT_EQ(State().path, PathOf("新表.qv"));
    EXPECT_TRUE(State().file.IsOpen());
    EXPECT_EQ(State().lastId, 3);
    EXPECT_EQ(State().sequence, 2.0);
    EXPECT_EQ(List().GetItemCount(), 0);
    const std::string schema = U8(
        u8"CREATE TABLE 受理表(ID INTEGER PRIMARY KEY,用户编号 VARCHAR(8),名称 VARCHAR(100),地址 VARCHAR(250),"
        u8"邮政编码 VARCHAR(50),电话 VARCHAR(50),联系方式 VARCHAR(100),证件名称 VARCHAR(50),证件号 VARCHAR(50),"
        u8"受理类型 VARCHAR(50),用水类型 VARCHAR(50),用户类型 VARCHAR(50),单位名称 VARCHAR(50),备1 VARCHAR(50),"
        u8"备2 VARCHAR(50),备3 VARCHAR(50),备4 VARCHAR(50),备5 VARCHAR(50),备注 VARCHAR(50),序号 float)");
    EXPECT_EQ(ReadFile("新表.qv", "select sql from sqlite_master"), (FileRows{{schema}}));
    EXPECT_EQ(ReadFile("新表.qv", U8(u8"select count(*) from 受理表")), (FileRows{{"0"}}));
}

TEST_F(FileNewTest, EachRefusalLeavesTheStateItsStepGives)
{
    MakeRecordFile("a.qv", kThreeRecords);
    const std::string before = FileBytes("a.qv");
    const struct { std::optional<CString> path; CString message; bool closed; } cases[] = {
        {std::nullopt, "", false},
        {CString(""), "文件名为空!", false},
        {PathOf("a.qv"), "此文件已存在!", true},
        {PathOf("no/such/folder/b.qv"), "打开文件错!", true},
    };
    for (const auto& c : cases) {
        OpenRecordFile("a.qv");
            m_operator.ExpectFileDialog(kNewFilter, "qv", c.path);
        if (!c.message.IsEmpty())
            m_operator.ExpectMessage(c.message, kAppName, kInfo, IDOK);
        Command(ID_FILE_NEW);
        EXPECT_EQ(State().file.IsOpen(), !c.closed) << Printable(c.message);
        EXPECT_EQ(State().path, PathOf("a.qv"));
        EXPECT_EQ(List().GetItemCount(), 3);
    }
    EXPECT_TRUE(FileBytes("a.qv") == before);
}

// A file another copy holds open is not taken over: it is not opened at
// all, let alone written into.
TEST_F(FileNewTest, AFileAnotherCopyHoldsOpenIsNotTakenOver)
{
    MakeRecordFile("held.qv", kThreeRecords);
    const int other = open(SystemPathOf("held.qv").c_str(), O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_SH), 0);

    m_operator.ExpectFileDialog(kNewFilter, "qv", PathOf("held.qv"));
    m_operator.ExpectMessage("不能打开文件!", kAppName, kInfo, IDOK);
    Command(ID_FILE_NEW);

    // Not left open for writing into a register the title does not name.
    EXPECT_FALSE(State().file.IsOpen());
    EXPECT_EQ(State().path, "");
    EXPECT_EQ(ReadFile("held.qv", U8(u8"select count(*) from 受理表")), (FileRows{{"3"}}));
    close(other);
}

// A file another copy of the program holds for itself (its File Open
// copying it) is not written into: it is not opened at all.
TEST_F(FileNewTest, AFileAnotherCopyHoldsForItselfIsNotWrittenInto)
{
    ASSERT_NO_FATAL_FAILURE(WriteBytes("held.qv", ""));
    const int other = open(SystemPathOf("held.qv").c_str(), O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_EX), 0);

    m_operator.ExpectFileDialog(kNewFilter, "qv", PathOf("held.qv"));
    m_operator.ExpectMessage("不能打开文件!", kAppName, kInfo, IDOK);
    Command(ID_FILE_NEW);

    EXPECT_FALSE(State().file.IsOpen());
    EXPECT_EQ(State().path, "");
    EXPECT_TRUE(FileBytes("held.qv").empty());
    close(other);
}

} // namespace
