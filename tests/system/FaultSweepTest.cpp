// Faults injected into every write the program makes and into SQLite's
// allocations, swept over every point where one can happen: after each, the
// operator was told, the file is whole, and each record is either stored
// completely or absent, as the list shows it.

#include "SystemTest.h"

#include "FaultInjection.h"
#include "LenientOperator.h"

namespace {

struct Sweep {
    FaultKind kind;
    const char* name;
};

const Sweep kSweeps[] = {
    {FaultKind::Write, "write"},
    {FaultKind::Sync, "sync"},
    {FaultKind::Truncate, "truncate"},
    {FaultKind::Lock, "lock"},
    {FaultKind::Allocation, "allocation"},
};

// The program's own allocations on the threads that File Open and Query
// start to read in parts.
const Sweep kThreadAllocations = {FaultKind::ThreadAllocation, "thread_allocation"};

// No sweep of the program's statements needs more points than this; one
// that does would be a runaway.
constexpr int kMaxPoints = 2000;

class FaultSweepTest : public SystemTest {
protected:
    static void SetUpTestSuite() { FaultInjection::Install(); }

    void TearDown() override
    {
        FaultInjection::Disarm();
        SystemTest::TearDown();
    }

    // Runs `command` with the playing operator once for each fault point
    // until it completes without reaching the fault; `check` looks at the
    // result with the operator's messages and whether the fault happened.
    // Returns the number of points swept.
    int SweepCommand(const Sweep& sweep, const std::function<void()>& prepare, UINT command,
                     const std::function<void(LenientOperator&)>& setUp,
                     const std::function<void(const LenientOperator&, bool fired)>& check)
    {
        int point = 1;
        for (; point <= kMaxPoints; ++point) {
            prepare();
            LenientOperator player;
            setUp(player);
            OperatorSeam::Install(&player);
            FaultInjection::Arm(sweep.kind, point);
            Command(command);
            const bool fired = FaultInjection::Fired();
            FaultInjection::Disarm();
            OperatorSeam::Install(&m_operator);
            SCOPED_TRACE(std::string(sweep.name) + " fault at point " + std::to_string(point));
            check(player, fired);
            if (!fired || HasFailure())
                break;
        }
        EXPECT_LT(point, kMaxPoints) << sweep.name;
        return point;
    }

    // Puts the record file back as it was made, a file of its own again with
    // no journal or log beside it. Plain file writes, so the fault counts
    // see none of it.
    void PutBack(const char* name, const std::string& bytes) const
    {
        RemoveRecordFile(name);
        WriteBytes(name, bytes);
    }

    void ExpectWholeFile(const char* name)
    {
        EXPECT_EQ(ReadFile(name, "pragma integrity_check"), (FileRows{{"ok"}}));
    }

    static bool SaidWithPrefix(const LenientOperator& player, const char* prefix)
    {
        for (const CString& message : player.messages)
            if (message.Find(prefix) == 0)
                return true;
        return false;
    }
};

const std::string kRecords = U8(
    u8"insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values "
    u8"(1,'一','一路','100','1','身份证','11','a',1.0),(2,'二','二路','200','2','护照','22','b',2.0),"
    u8"(3,'三','三路','300','3','户口本','33','c',3.0);");

TEST_F(FaultSweepTest, AddStoresTheRecordWhollyOrNotAtAllAndSaysWhichever)
{
    MakeRecordFile("a.qv", kRecords);
    const std::string made = FileBytes("a.qv");
    for (const Sweep& sweep : kSweeps) {
        const int points = SweepCommand(sweep,
            [this, &made] {
                PutBack("a.qv", made);
                OpenRecordFile("a.qv");
            },
            ID_RECORD_ADD,
            [](LenientOperator& player) {
                player.play = [](DialogDriver& d, int showing) {
                    if (showing > 0) {
                        d.Click(IDCANCEL);
                        return;
                    }
                    d.Fill(IDC_NAME, "新户");
                    d.Fill(IDC_ADDRESS, "新路");
                    d.Fill(IDC_REMARKS, "备注");
                    d.Click(IDOK);
                };
            },
            [this](const LenientOperator& player, bool fired) {
                ExpectWholeFile("a.qv");
                const FileRows stored = ReadFile("a.qv", U8(u8"select 名称, 地址, 备注, 序号 from 受理表 where ID=4"));
                const bool listed = List().GetItemCount() == 4 && List().GetItemText(0, 0) == "4";
                if (stored.empty()) {
                    // Not stored: the operator was told, and nothing is shown.
                    EXPECT_TRUE(fired);
                    EXPECT_TRUE(SaidWithPrefix(player, "写入数据错误:")) << player.messages.size();
                    EXPECT_FALSE(listed);
                } else {
                    EXPECT_EQ(stored, (FileRows{{U8(u8"新户"), U8(u8"新路"), U8(u8"备注"), "0.0"}}));
                    // Stored: shown, unless the listing itself failed and said so.
                    EXPECT_TRUE(listed || SaidWithPrefix(player, "select错误:"));
                    EXPECT_FALSE(SaidWithPrefix(player, "写入数据错误:"));
                }
                EXPECT_EQ(ReadFile("a.qv", U8(u8"select count(*) from 受理表 where ID<4")), (FileRows{{"3"}}));
            });
        RecordProperty(std::string("add_") + sweep.name, points);
    }
}

TEST_F(FaultSweepTest, ModifyKeepsEitherTheOldOrTheNewRecordNeverAMix)
{
    MakeRecordFile("m.qv", kRecords);
    const std::string made = FileBytes("m.qv");
    for (const Sweep& sweep : kSweeps) {
        const int points = SweepCommand(sweep,
            [this, &made] {
                PutBack("m.qv", made);
                OpenRecordFile("m.qv");
                SelectRows({1});
            },
            ID_RECORD_MODIFY,
            [](LenientOperator& player) {
                player.play = [](DialogDriver& d, int) {
                    d.Fill(IDC_NAME, "改名");
                    d.Fill(IDC_ADDRESS, "改路");
                    d.Fill(IDC_SORT_NUMBER, "9");
                    d.Click(IDOK);
                };
            },
            [this](const LenientOperator& player, bool) {
                ExpectWholeFile("m.qv");
                const FileRows stored = ReadFile("m.qv", U8(u8"select 名称, 地址, 邮政编码, 序号 from 受理表 where ID=2"));
                const FileRows before{{U8(u8"二"), U8(u8"二路"), "200", "2.0"}};
                const FileRows after{{U8(u8"改名"), U8(u8"改路"), "200", "9.0"}};
                EXPECT_TRUE(stored == before || stored == after);
                if (stored == before && !player.messages.empty()) {
                    EXPECT_TRUE(SaidWithPrefix(player, "修改数据错误:") || SaidWithPrefix(player, "select错误:"));
                }
                if (stored == before) {
                    // Not changed: the operator was told, and the row shows the old texts.
                    EXPECT_FALSE(player.messages.empty());
                    EXPECT_EQ(List().GetItemText(1, 1), "二");
                } else {
                    EXPECT_FALSE(SaidWithPrefix(player, "修改数据错误:"));
                    EXPECT_TRUE(List().GetItemText(1, 1) == "改名" || SaidWithPrefix(player, "select错误:"));
                }
            });
        RecordProperty(std::string("modify_") + sweep.name, points);
    }
}

TEST_F(FaultSweepTest, DeleteRemovesARowExactlyWhenItsRecordIsGone)
{
    MakeRecordFile("d.qv", kRecords);
    const std::string made = FileBytes("d.qv");
    for (const Sweep& sweep : kSweeps) {
        const int points = SweepCommand(sweep,
            [this, &made] {
                PutBack("d.qv", made);
                OpenRecordFile("d.qv");
                SelectRows({0, 2});
            },
            ID_RECORD_DELETE,
            [](LenientOperator&) {},
            [this](const LenientOperator& player, bool) {
                ExpectWholeFile("d.qv");
                FileRows ids = ReadFile("d.qv", U8(u8"select ID from 受理表 order by ID desc"));
                std::vector<CString> fileIds;
                for (const auto& row : ids)
                    fileIds.push_back(row[0].c_str());
                EXPECT_EQ(ListIds(), fileIds);
                if (fileIds.size() != 1) {
                    EXPECT_TRUE(SaidWithPrefix(player, "删除数据错误:"));
                }
            });
        RecordProperty(std::string("delete_") + sweep.name, points);
    }
}

TEST_F(FaultSweepTest, FileNewMakesTheWholeTableOrReportsWhyNot)
{
    int run = 0;
    for (const Sweep& sweep : kSweeps) {
        std::string name;
        const int points = SweepCommand(sweep,
            [&run, &name] { name = "new" + std::to_string(++run) + ".qv"; },
            ID_FILE_NEW,
            [this, &name](LenientOperator& player) { player.path = PathOf(name.c_str()); },
            [this, &name](const LenientOperator& player, bool) {
                if (player.messages.empty()) {
                    EXPECT_TRUE(State().file.IsOpen());
                    ExpectWholeFile(name.c_str());
                    EXPECT_EQ(ReadFile(name.c_str(), U8(u8"select count(*) from sqlite_master where name='受理表'")), (FileRows{{"1"}}));
                } else {
                    EXPECT_TRUE(SaidWithPrefix(player, "创建表错! MSG:") || SaidWithPrefix(player, "打开文件错!"));
                    EXPECT_FALSE(State().file.IsOpen());
                    if (Exists(name.c_str()))
                        ExpectWholeFile(name.c_str());
                }
            });
        RecordProperty(std::string("new_") + sweep.name, points);
    }
}

TEST_F(FaultSweepTest, FileOpenListsEveryRecordOrReportsWhyNot)
{
    for (const Sweep& sweep : {kSweeps[3], kSweeps[4], kThreadAllocations}) {
        MakeRecordFile("o.qv", kRecords);
        const std::string before = FileBytes("o.qv");
        const int points = SweepCommand(sweep, [] {}, ID_FILE_OPEN,
            [this](LenientOperator& player) { player.path = PathOf("o.qv"); },
            [this, &before](const LenientOperator& player, bool) {
                EXPECT_TRUE(FileBytes("o.qv") == before);
                if (player.messages.empty()) {
                    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));
                } else if (SaidWithPrefix(player, "select错误:")) {
                    // The file's rows could not be read: none are shown.
                    EXPECT_EQ(List().GetItemCount(), 0);
                } else {
                    // The file could not be opened, or not backed up:
                    // nothing is open.
                    EXPECT_TRUE(SaidWithPrefix(player, "打开文件错!") || SaidWithPrefix(player, "不能打开文件!")
                                || SaidWithPrefix(player, "不能备份文件"));
                    EXPECT_FALSE(State().file.IsOpen());
                }
            });
        RecordProperty(std::string("open_") + sweep.name, points);
    }
}

// Query read in parts on several threads ends as the query run whole would:
// every match listed, or out of memory said and nothing listed.
TEST_F(FaultSweepTest, QueryInPartsListsEveryMatchOrReportsWhyNot)
{
    MakeRecordFile("q.qv", kRecords);
    const std::string before = FileBytes("q.qv");
    for (const Sweep& sweep : {kSweeps[4], kThreadAllocations}) {
        const int points = SweepCommand(sweep, [this] { OpenRecordFile("q.qv"); }, ID_RECORD_QUERY,
            [](LenientOperator& player) { player.play = [](DialogDriver& d, int) { d.Click(IDOK); }; },
            [this, &before](const LenientOperator& player, bool) {
                EXPECT_TRUE(FileBytes("q.qv") == before);
                if (player.messages.empty()) {
                    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));
                } else {
                    EXPECT_TRUE(SaidWithPrefix(player, "select错误:"));
                    EXPECT_EQ(List().GetItemCount(), 0);
                }
            });
        RecordProperty(std::string("query_") + sweep.name, points);
    }
}

} // namespace
