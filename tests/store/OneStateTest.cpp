// Reading on several connections at once reads one state of one file: the
// file's own connection holds the state against every writer, the backup
// reading alongside never lets go of SQLite's locks, and a reader that would
// open another file put at the path fails instead of reading it.

#include "FileWatch.h"
#include "RecordFile.h"
#include "RecordListing.h"
#include "StoreTest.h"

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <sys/wait.h>

namespace {

const std::string kRecords = ConvertCreateText().utf8
    + U8(u8";with recursive n(x) as (select 1 union all select x+1 from n where x<1000) insert into 受理表 (ID,名称) select x, '户'||x from n");

class OneStateTest : public StoreTest {
protected:
    // A record file of 1000 records in the journal mode `mode`, closed; its
    // path.
    std::string MakeRecordFileIn(const char* mode)
    {
        const std::string name = std::string(mode) + ".qv";
        Open(name.c_str(), std::string("pragma journal_mode=") + mode + ";" + kRecords);
        CloseDatabase(m_db);
        m_db = nullptr;
        return PathOf(name.c_str());
    }
};

// Whether another program could delete a record now: the sqlite3 shell, a
// process of its own, since the locks that keep writers out are a process's.
bool AnotherProgramDeletes(const std::string& path)
{
    const std::string command = "sqlite3 '" + path + "' \"delete from " + U8(u8"受理表") + " where ID=1\" 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every ID the listing gave, in its order.
std::vector<std::string> ListedIds(RecordListing& listing)
{
    std::vector<std::string> ids;
    for (const RowBlock& block : listing.TakeFinished())
        for (const std::uint32_t offset : block.Offsets())
            ids.emplace_back(block.Bytes() + offset);
    return ids;
}

// While the state is held, and after the backup read alongside has ended,
// no other program can write; once it is given up, one can. In both journal
// modes.
TEST_F(OneStateTest, AHeldStateKeepsEveryWriterOutUntilItIsGivenUp)
{
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        const std::string path = MakeRecordFileIn(mode);

        RecordFile file;
        ASSERT_EQ(file.Take(path.c_str(), false), SQLITE_OK);
        RecordBackup backup;
        std::atomic<int> ends{0};
        backup.NotifyEnd([&ends] { ++ends; });
        int failure = 0;
        ASSERT_EQ(backup.Start(file.Taken(), path.c_str(), &failure), BackupResult::Copied);
        ASSERT_EQ(file.Open(), SQLITE_OK);
        CString error;
        ASSERT_EQ(file.HoldState(&error), SQLITE_OK) << error.GetString();
        EXPECT_TRUE(file.StateShared());
        ASSERT_EQ(backup.Finish(&failure), BackupResult::Copied);
        EXPECT_EQ(ends.load(), 1);

        EXPECT_FALSE(AnotherProgramDeletes(path));
        file.ReleaseState();
        EXPECT_TRUE(AnotherProgramDeletes(path));
    }
}

// A file put at the path while the records are read is not read: the
// listing fails where its readers would open the other file, and says once
// that it has ended.
TEST_F(OneStateTest, AFileReplacedMidReadingIsNotRead)
{
    Open("a.qv", kRecords);
    Open("other.qv", ConvertCreateText().utf8 + U8(u8";insert into 受理表 (ID,名称) values (5000,'别的')"));
    CloseDatabase(m_db);
    m_db = nullptr;
    const std::string path = PathOf("a.qv");

    RecordFile file;
    ASSERT_EQ(file.Open(path.c_str()), SQLITE_OK);
    CString error;
    ASSERT_EQ(file.HoldState(&error), SQLITE_OK);
    RecordListing listing;
    std::atomic<int> ends{0};
    listing.NotifyEnd([&ends] { ++ends; });
    ASSERT_EQ(listing.Start(file, &error), SQLITE_OK);
    ASSERT_EQ(std::rename(PathOf("other.qv").c_str(), path.c_str()), 0);
    listing.Wait();
    EXPECT_EQ(ends.load(), 1);

    EXPECT_EQ(listing.Result(&error), SQLITE_CANTOPEN);
    EXPECT_EQ(error, "unable to open database file");
    for (const std::string& id : ListedIds(listing))
        EXPECT_NE(id, "5000");
}

// A WAL file whose writer is at work cannot be held for other connections:
// the file's own connection then reads every record, one state still.
TEST_F(OneStateTest, AWalFileWithAWriterAtWorkIsReadWholeOnItsOwnConnection)
{
    Open("a.qv", "pragma journal_mode=wal;" + kRecords);
    ASSERT_EQ(sqlite3_exec(m_db, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(m_db, U8(u8"delete from 受理表 where ID=1000").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

    RecordFile file;
    ASSERT_EQ(file.Open(PathOf("a.qv").c_str()), SQLITE_OK);
    CString error;
    ASSERT_EQ(file.HoldState(&error), SQLITE_OK);
    EXPECT_FALSE(file.StateShared());
    RecordListing listing;
    ASSERT_EQ(listing.Start(file, &error), SQLITE_OK);
    // The writer commits while the listing is under way: the listing keeps
    // the state it started with.
    ASSERT_EQ(sqlite3_exec(m_db, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    listing.Wait();
    ASSERT_EQ(listing.Result(&error), SQLITE_OK);
    const std::vector<std::string> ids = ListedIds(listing);
    ASSERT_EQ(ids.size(), 1000u);
    EXPECT_EQ(ids.front(), "1000");
    EXPECT_EQ(ids.back(), "1");
}

// Another program's record, committed by the sqlite3 shell, as a text of
// the file afterwards; empty when it is not there.
std::string ReadByAnotherProgram(const std::string& path, const char* sql)
{
    const std::string command = "sqlite3 '" + path + "' \"" + sql + "\" 2>&1";
    std::string output;
    if (FILE* shell = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, shell))
            output += buffer;
        pclose(shell);
    }
    return output;
}

// Code of the process outside the store that opens and closes the record
// file or a file beside it (a file dialog learning a file's type, a
// library looking at a file) leaves SQLite's locks as they were: no writer
// gets in while the state is held, and a record another program commits
// afterwards is still there once the file is closed. In both journal modes.
TEST_F(OneStateTest, AnotherCloseOfTheFileOrItsSideFilesLeavesEveryLock)
{
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        const std::string path = MakeRecordFileIn(mode);
        const std::vector<std::string> files = {path, path + "-wal", path + "-shm", path + "-journal"};

        RecordFile file;
        ASSERT_EQ(file.Take(path.c_str(), false), SQLITE_OK);
        ASSERT_EQ(file.Open(), SQLITE_OK);
        CString error;
        ASSERT_EQ(file.HoldState(&error), SQLITE_OK) << error.GetString();
        const std::multiset<std::string> held = LocksOn(files);
        ASSERT_FALSE(held.empty());

        for (const std::string& side : files) {
            const int fd = open(side.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                char byte;
                EXPECT_GE(read(fd, &byte, 1), 0);
                close(fd);
            }
        }
        EXPECT_EQ(LocksOn(files), held);
        EXPECT_FALSE(AnotherProgramDeletes(path));

        file.ReleaseState();
        const std::string insert = U8(u8"insert into 受理表 (ID,名称) values (5000,'x')");
        EXPECT_EQ(ReadByAnotherProgram(path, insert.c_str()), "");
        file.Close();
        const std::string select = "select count(*) from " + U8(u8"受理表") + " where ID=5000; pragma integrity_check";
        EXPECT_EQ(ReadByAnotherProgram(path, select.c_str()), "1\nok\n");
    }
}

} // namespace
