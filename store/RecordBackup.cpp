#include "RecordFile.h"

#include "DatabaseCopy.h"
#include "File.h"
#include "ThreadPriority.h"
#include "WholeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <new>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Bytes copied between two looks at whether the copy was stopped.
constexpr size_t kCopyStep = size_t{16} << 20;

// Copies every byte from `in` to `out` through the program's memory, a
// piece at a time; 0 or the errno of the first failure, ECANCELED when
// stopped. `in` is read at offsets of its own: its file position is not
// the copy's to move. `direct` writes the pieces straight to the disk
// (PieceWriter): a backup only has to reach the disk, and its writing
// would otherwise be taken from the threads that read the records.
// EOPNOTSUPP, with nothing written, where the file system takes no direct
// writes.
int CopyInPieces(int in, int out, bool direct, const std::atomic<bool>& stop)
{
    PieceWriter writer(out, direct);
    if (direct && !writer.Direct())
        return EOPNOTSUPP;
    constexpr size_t kPiece = PieceWriter::kPieceBytes;
    off_t copied = 0;
    for (bool end = false; !end;) {
        if (stop.load(std::memory_order_relaxed))
            return ECANCELED;
        size_t got = 0;
        while (got < kPiece) {
            const ssize_t read = pread(in, writer.Piece() + got, kPiece - got, copied + static_cast<off_t>(got));
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0)
                return errno;
            if (read == 0)
                break;
            got += static_cast<size_t>(read);
        }
        end = got < kPiece;
        if (got > 0)
            if (const int error = writer.WritePiece(got); error != 0)
                return error;
        copied += static_cast<off_t>(got);
    }
    return writer.Finish();
}

// Copies every byte from `in` to `out`: at once where the file system can
// share the file's blocks, otherwise straight to the disk where it can
// (unless `direct` is false), otherwise by the kernel through the system's
// cache, otherwise through the program's memory. 0 or the errno of the
// first failure, ECANCELED when stopped.
int CopyAll(int in, int out, bool direct, const std::atomic<bool>& stop)
{
    if (ioctl(out, FICLONE, in) == 0)
        return 0;
    if (direct) {
        if (const int error = CopyInPieces(in, out, true, stop); error != EOPNOTSUPP)
            return error;
    }
    loff_t from = 0, to = 0;
    for (;;) {
        if (stop.load(std::memory_order_relaxed))
            return ECANCELED;
        const ssize_t copied = copy_file_range(in, &from, out, &to, kCopyStep, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 && from == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            return CopyInPieces(in, out, false, stop);
        if (copied < 0)
            return errno;
        if (copied == 0)
            return 0;
    }
}

// ENOSPC when the folder of `path` has no room for `size` bytes more, EFBIG
// when the program may not write a file that large, else 0.
int RoomMissing(const std::string& path, off_t size)
{
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    struct statvfs room;
    if (statvfs(folder.empty() ? "." : folder.c_str(), &room) == 0) {
        // The superuser may fill the blocks kept back for it.
        const fsblkcnt_t blocks = geteuid() == 0 ? room.f_bfree : room.f_bavail;
        if (static_cast<unsigned long long>(size) > static_cast<unsigned long long>(blocks) * room.f_frsize)
            return ENOSPC;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(size) > limit.rlim_cur)
        return EFBIG;
    return 0;
}

} // namespace

std::atomic<int> RecordBackup::s_failureForTests{0};
std::atomic<bool> RecordBackup::s_refuseDirectForTests{false};

void RecordBackup::FailCopiesForTests(int error)
{
    s_failureForTests = error;
}

void RecordBackup::RefuseDirectWritesForTests(bool refuse)
{
    s_refuseDirectForTests = refuse;
}

RecordBackup::~RecordBackup()
{
    Stop();
}

BackupResult RecordBackup::Start(const CFile& sourceFile, const CString& sourcePath, int* failure)
{
    const int sourceFd = sourceFile.Handle();
    std::string sourceName;
    if (!PathToSystem(sourcePath, sourceName))
        return BackupResult::NotCreated;
    m_target = sourceName + ".bak";
    // What a crash left of an earlier copy goes first.
    WholeFile::RemoveStaleTemporaries(m_target);

    struct stat source, existing;
    if (fstat(sourceFd, &source) != 0)
        return BackupResult::NotCreated;
    // A backup that is the record file itself (a link to it) is never
    // written: the copy would replace what it protects.
    if (stat(m_target.c_str(), &existing) == 0) {
        if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
            return BackupResult::NotCreated;
        if (!S_ISREG(existing.st_mode))
            return BackupResult::NotCreated;
        // A backup another program holds open is left alone.
        if (IsFileHeld(sourcePath + ".bak"))
            return BackupResult::NotCreated;
    }

    // The last good copy is not replaced by a file that does not open as a
    // record file: known only once it has been read.
    m_keepEarlier = IsRecordFile(m_target.c_str());

    // Part of the record file may lie beside it: the journal of an
    // interrupted write, or a writer's log. The backup is then written as
    // SQLite reads the file, a database whole on its own, before the file
    // is opened.
    if (HasSideFiles(sourceName.c_str())) {
        // SQLite writes the copy by a name of its own.
        int error = 0;
        if (!m_out.Begin(m_target, source.st_mode & 0666, &error, WholeFile::Waiting::Named))
            return BackupResult::NotCreated;
        if (CopyDatabase(sourceName.c_str(), m_out.Path().c_str()) != 0) {
            *failure = EIO;
            unlink((m_out.Path() + "-journal").c_str());
            Remove();
            return BackupResult::Failed;
        }
    } else {
        // A full disk or a size limit the copy would meet stops File Open
        // before anything is read; the copy itself is made meanwhile.
        if (const int error = RoomMissing(m_target, source.st_size); error != 0) {
            *failure = error;
            return BackupResult::Failed;
        }
        // The copy reads through the record file's own descriptor, which
        // stays open until the file is closed: closing any other one while
        // SQLite has the file open would drop SQLite's locks on it.
        m_in = sourceFd;
        m_mode = source.st_mode;
    }
    m_copier = std::thread(&RecordBackup::CopyOnThread, this);
    return BackupResult::Copied;
}

void RecordBackup::CopyOnThread() noexcept
{
    LowerThreadPriority();
    // Memory that runs out fails the copy as any other failure of it does;
    // Finish removes what it wrote.
    try {
        Copy();
    } catch (const std::bad_alloc&) {
        m_error = ENOMEM;
        m_finished = true;
    }
    // The backup waits for this thread before it goes.
    if (m_endNotice)
        m_endNotice();
}

void RecordBackup::Copy()
{
    int error = 0;
    // A folder where no file can be made gets no backup, and says nothing.
    if (m_in >= 0 && !m_out.Begin(m_target, m_mode & 0666, &error)) {
        m_in = -1;
        m_created = false;
        m_finished = true;
        return;
    }
    if (m_in >= 0) {
        error = CopyAll(m_in, m_out.Descriptor(), !s_refuseDirectForTests, m_stop);
        m_in = -1;
    }
    if (error == 0)
        error = s_failureForTests.load();
    if (error == 0 && m_stop.load())
        error = ECANCELED;
    // A copy that waits for the file to open is put on the disk here, so
    // that only its rename is left for then.
    if (error == 0)
        error = m_keepEarlier ? (fsync(m_out.Descriptor()) == 0 ? 0 : errno) : Commit();
    m_error = error;
    m_finished = true;
}

int RecordBackup::Commit()
{
    // Files SQLite left beside an earlier backup belong to that one: beside
    // the new backup they would be taken as part of it.
    for (const char* side : {"-journal", "-wal", "-shm"})
        if (unlink((m_target + side).c_str()) != 0 && errno != ENOENT)
            return errno;
    int error = 0;
    m_out.Commit(&error);
    return error;
}

bool RecordBackup::IsFinished() const
{
    return !m_copier.joinable() || m_finished.load();
}

BackupResult RecordBackup::Finish(int* failure, bool opened)
{
    if (m_copier.joinable())
        m_copier.join();
    if (!m_created)
        return BackupResult::NotCreated;
    if (m_error == 0 && m_keepEarlier && !opened) {
        Remove();
        return BackupResult::KeptEarlier;
    }
    if (m_error == 0 && m_keepEarlier)
        m_error = Commit();
    if (m_error == 0)
        return BackupResult::Copied;
    *failure = m_error;
    Remove();
    return BackupResult::Failed;
}

void RecordBackup::Stop()
{
    m_stop = true;
    if (m_copier.joinable())
        m_copier.join();
    Remove();
}

void RecordBackup::Remove()
{
    m_in = -1;
    m_out.Abandon();
}
