// A file written whole or not at all: the new content takes the target's
// place in one step or leaves it as it was, and nothing of it stays beside
// it; what crashed writers left is cleared, and only that.

#include "WholeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

class WholeFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) + "/wholefile.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }

    void TearDown() override
    {
        WholeFile::NameEveryTemporaryForTests(false);
        for (const std::string& name : Names()) {
            const std::string path = PathOf(name.c_str());
            if (unlink(path.c_str()) != 0)
                rmdir(path.c_str());
        }
        rmdir(m_folder.c_str());
    }

    std::string PathOf(const char* name) const { return m_folder + "/" + name; }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        if (DIR* folder = opendir(m_folder.c_str())) {
            while (const dirent* entry = readdir(folder))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            closedir(folder);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void WriteBytes(const char* name, const std::string& bytes) const { std::ofstream(PathOf(name), std::ios::binary) << bytes; }

    std::string Bytes(const char* name) const
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // The folder's file system makes files without a name.
    bool MakesUnnamedFiles() const
    {
        const int fd = open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            close(fd);
        return fd >= 0;
    }

    std::string m_folder;
};

void Write(int fd, const std::string& bytes)
{
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The ways a content waits for its commit; each replaces an earlier file
// whole, and leaves it as it was when dropped.
struct Way {
    const char* name;
    WholeFile::Waiting waiting;
    bool forcedNamed;  // as on a file system that makes no file without a name
    bool named;        // a temporary name shows in the folder while it is written
};
const Way kWays[] = {
    {"unnamed", WholeFile::Waiting::Unnamed, false, false},
    {"unnamed_where_unsupported", WholeFile::Waiting::Unnamed, true, true},
    {"named", WholeFile::Waiting::Named, false, true},
};

TEST_F(WholeFileTest, CommitReplacesTheEarlierFileInOneStepAndAbandonLeavesItAsItWas)
{
    if (!MakesUnnamedFiles())
        GTEST_SKIP() << "the test folder's file system makes no file without a name";
    const mode_t mask = umask(0);
    umask(mask);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        WholeFile::NameEveryTemporaryForTests(way.forcedNamed);
        WriteBytes("out.csv", "earlier");

        // Dropped, by Abandon or by the end of its life: nothing is left.
        for (bool destroyed : {false, true}) {
            {
                WholeFile file;
                int error = 0;
                ASSERT_TRUE(file.Begin(PathOf("out.csv"), WholeFile::kModeFromMask, &error, way.waiting)) << error;
                Write(file.Descriptor(), "dropped");
                if (!destroyed) {
                    file.Abandon();
                    EXPECT_EQ(file.Descriptor(), -1);
                }
            }
            EXPECT_EQ(Bytes("out.csv"), "earlier");
            EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
        }

        WholeFile file;
        int error = 0;
        ASSERT_TRUE(file.Begin(PathOf("out.csv"), WholeFile::kModeFromMask, &error, way.waiting)) << error;
        Write(file.Descriptor(), "new ");
        // A writer that takes a path (the PDF writer, SQLite) reaches the
        // same content through Path().
        const int byPath = open(file.Path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(byPath, 0) << file.Path();
        Write(byPath, "content");
        close(byPath);
        // Mid-write: the earlier file as it was, and beside it a temporary
        // name only where the content waits under one.
        EXPECT_EQ(Bytes("out.csv"), "earlier");
        const std::vector<std::string> names = Names();
        if (way.named) {
            ASSERT_EQ(names.size(), 2u);
            EXPECT_EQ(names[0].substr(0, 10), ".out.csv.~");
            EXPECT_EQ(names[0].size(), 16u);
            EXPECT_EQ(PathOf(names[0].c_str()), file.Path());
        } else {
            EXPECT_EQ(names, std::vector<std::string>{"out.csv"});
            EXPECT_EQ(file.Path().substr(0, 14), "/proc/self/fd/");
        }

        ASSERT_TRUE(file.Commit(&error)) << error;
        EXPECT_EQ(file.Descriptor(), -1);
        EXPECT_EQ(Bytes("out.csv"), "new content");
        EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
        struct stat info {};
        ASSERT_EQ(stat(PathOf("out.csv").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    }
}

TEST_F(WholeFileTest, TakesThePermissionsItIsGivenAndMakesANewFile)
{
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        WholeFile::NameEveryTemporaryForTests(way.forcedNamed);
        unlink(PathOf("a.qv.bak").c_str());
        WholeFile file;
        int error = 0;
        ASSERT_TRUE(file.Begin(PathOf("a.qv.bak"), 0640, &error, way.waiting)) << error;
        Write(file.Descriptor(), "copy");
        ASSERT_TRUE(file.Commit(&error)) << error;
        struct stat info {};
        ASSERT_EQ(stat(PathOf("a.qv.bak").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
        EXPECT_EQ(Bytes("a.qv.bak"), "copy");
        EXPECT_EQ(Names(), std::vector<std::string>{"a.qv.bak"});
    }
}

// A file that must not replace one takes a free name, and leaves what has
// the name (a file, a folder) as it was, dropping itself.
TEST_F(WholeFileTest, CommitNewTakesOnlyAFreeName)
{
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        WholeFile::NameEveryTemporaryForTests(way.forcedNamed);
        unlink(PathOf("copy.qv").c_str());
        WholeFile file;
        int error = 0;
        ASSERT_TRUE(file.Begin(PathOf("copy.qv"), WholeFile::kModeFromMask, &error, way.waiting)) << error;
        Write(file.Descriptor(), "first");
        ASSERT_TRUE(file.CommitNew(&error)) << error;
        EXPECT_EQ(file.Descriptor(), -1);
        EXPECT_EQ(Bytes("copy.qv"), "first");
        EXPECT_EQ(Names(), std::vector<std::string>{"copy.qv"});

        // Something took the name while the content was written.
        ASSERT_TRUE(file.Begin(PathOf("copy.qv"), WholeFile::kModeFromMask, &error, way.waiting)) << error;
        Write(file.Descriptor(), "second");
        EXPECT_FALSE(file.CommitNew(&error));
        EXPECT_EQ(error, EEXIST);
        EXPECT_EQ(file.Descriptor(), -1);
        EXPECT_EQ(Bytes("copy.qv"), "first");
        EXPECT_EQ(Names(), std::vector<std::string>{"copy.qv"});

        unlink(PathOf("copy.qv").c_str());
        ASSERT_EQ(mkdir(PathOf("copy.qv").c_str(), 0755), 0);
        ASSERT_TRUE(file.Begin(PathOf("copy.qv"), WholeFile::kModeFromMask, &error, way.waiting)) << error;
        EXPECT_FALSE(file.CommitNew(&error));
        EXPECT_EQ(error, EEXIST);
        EXPECT_EQ(Names(), std::vector<std::string>{"copy.qv"});
        rmdir(PathOf("copy.qv").c_str());
    }
}

TEST_F(WholeFileTest, AFailureTellsItsErrorAndLeavesNothing)
{
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        WholeFile::NameEveryTemporaryForTests(way.forcedNamed);
        WholeFile file;
        int error = 0;
        EXPECT_FALSE(file.Begin(PathOf("missing/out.csv"), WholeFile::kModeFromMask, &error, way.waiting));
        EXPECT_EQ(error, ENOENT);
        EXPECT_EQ(file.Descriptor(), -1);

        // A folder in the target's place is never replaced.
        ASSERT_EQ(mkdir(PathOf("out.csv").c_str(), 0755), 0);
        ASSERT_TRUE(file.Begin(PathOf("out.csv"), WholeFile::kModeFromMask, &error, way.waiting)) << error;
        Write(file.Descriptor(), "text");
        EXPECT_FALSE(file.Commit(&error));
        EXPECT_EQ(error, EISDIR);
        EXPECT_EQ(file.Descriptor(), -1);
        EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
        rmdir(PathOf("out.csv").c_str());
    }
}

// The name of the temporary a copy of the program left of `target` when it
// crashed while writing it: begun in a process of its own, which then ends
// without a word. Empty when none was left.
std::string CrashWhileWriting(const std::string& target, const std::vector<std::string>& before,
                              const std::function<std::vector<std::string>()>& names)
{
    const pid_t child = fork();
    if (child == 0) {
        WholeFile content;
        int error = 0;
        if (!content.Begin(target, WholeFile::kModeFromMask, &error, WholeFile::Waiting::Named) || write(content.Descriptor(), "part", 4) != 4)
            _exit(1);
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::string();
    for (const std::string& name : names())
        if (std::find(before.begin(), before.end(), name) == before.end())
            return name;
    return std::string();
}

// Only what a crashed copy of the program left of the target goes: never a
// file of the operator's, whatever its name, nor the temporary of a copy
// still writing, nor what a crash left of another target.
TEST_F(WholeFileTest, RemovesOnlyWhatACrashedCopyOfTheProgramLeftOfTheTarget)
{
    // Names the program once gave its temporaries, an operator's backups and
    // notes, and the program's own form without its mark.
    const std::vector<std::string> operators = {"a.qv", "a.qv.bak", "a.qv.bak.AbC123", "a.qv.bak.backup", "a.qv.bak.202401",
                                                ".a.qv.bak.~AbC123"};
    for (const std::string& name : operators)
        WriteBytes(name.c_str(), name);
    ASSERT_EQ(mkdir(PathOf(".a.qv.bak.~Dir123").c_str(), 0755), 0);
    const auto names = [this] { return Names(); };
    const std::string crashed = CrashWhileWriting(PathOf("a.qv.bak"), Names(), names);
    ASSERT_FALSE(crashed.empty());
    const std::string other = CrashWhileWriting(PathOf("b.qv.bak"), Names(), names);
    ASSERT_FALSE(other.empty());
    // A copy under way (another copy of the program) holds its temporary.
    WholeFile underWay;
    int error = 0;
    ASSERT_TRUE(underWay.Begin(PathOf("a.qv.bak"), WholeFile::kModeFromMask, &error, WholeFile::Waiting::Named)) << error;
    const std::string live = underWay.Path().substr(m_folder.size() + 1);

    WholeFile::RemoveStaleTemporaries(PathOf("a.qv.bak"));

    std::vector<std::string> kept = operators;
    kept.insert(kept.end(), {".a.qv.bak.~Dir123", other, live});
    // A file system that keeps no marks keeps every file.
    if (getxattr(PathOf(other.c_str()).c_str(), "user.quorvantel.temporary", nullptr, 0) < 0)
        kept.push_back(crashed);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(), kept);
    for (const std::string& name : operators)
        EXPECT_EQ(Bytes(name.c_str()), name);
    ASSERT_TRUE(underWay.Commit(&error)) << error;
    // The committed file is no temporary any more.
    EXPECT_LT(getxattr(PathOf("a.qv.bak").c_str(), "user.quorvantel.temporary", nullptr, 0), 0);
}

// Pieces written straight to the disk and through the cache give the same
// file: every byte given, in order, and nothing after the last, whatever
// the sizes of what was appended and where the pieces end.
TEST_F(WholeFileTest, PiecesWrittenStraightToTheDiskMakeTheFileByteForByte)
{
    constexpr size_t kPiece = PieceWriter::kPieceBytes;
    unsigned seed = 7;
    for (const bool direct : {true, false}) {
        // Each case is the sizes of the appends, one after another.
        const std::vector<std::vector<size_t>> cases = {
            {}, {1}, {4097}, {kPiece}, {kPiece - 1, 2}, {3, kPiece, 5000}, {kPiece * 2 + 7}, {100000, 100000, kPiece, 513},
        };
        for (const std::vector<size_t>& appends : cases) {
            std::string expected;
            const int fd = open(PathOf("out.csv").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            {
                PieceWriter writer(fd, direct);
                if (!direct) {
                    EXPECT_FALSE(writer.Direct());
                }
                for (const size_t size : appends) {
                    std::string bytes(size, '\0');
                    for (char& byte : bytes)
                        byte = static_cast<char>(rand_r(&seed));
                    ASSERT_EQ(writer.Append(bytes.data(), bytes.size()), 0);
                    expected += bytes;
                }
                ASSERT_EQ(writer.Finish(), 0);
            }
            // The descriptor has its own flags again.
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_DIRECT, 0);
            close(fd);
            EXPECT_TRUE(Bytes("out.csv") == expected) << (direct ? "direct, " : "through the cache, ") << expected.size() << " bytes";
        }
    }
    unlink(PathOf("out.csv").c_str());
}

// Pieces are written while the next is filled: a piece that cannot be
// written is told by the calls after it, Finish the last, and nothing is
// written after it.
TEST_F(WholeFileTest, APieceThatCannotBeWrittenIsToldByTheCallsAfterIt)
{
    const std::string piece(PieceWriter::kPieceBytes, 'x');
    for (const bool direct : {true, false}) {
        const int fd = open(PathOf("out.csv").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        {
            PieceWriter writer(fd, direct);
            int first = 0;
            for (int round = 0; round < 3; ++round) {
                const int error = writer.Append(piece.data(), piece.size());
                if (first != 0) {
                    EXPECT_EQ(error, first);
                }
                first = first != 0 ? first : error;
            }
            EXPECT_TRUE(first == 0 || first == EBADF) << first;
            EXPECT_EQ(writer.Finish(), EBADF);
        }
        close(fd);
        EXPECT_EQ(Bytes("out.csv"), "");
        unlink(PathOf("out.csv").c_str());
    }
}

} // namespace
