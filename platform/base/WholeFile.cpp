#include "WholeFile.h"

#include "File.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

std::atomic<bool> g_nameEvery{false};

// The letters of a temporary's name, those mkostemp takes.
constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kNameLetterCount = 6;
// Names tried before a folder full of them counts as taking no new file.
constexpr int kNameAttempts = 100;
// What a temporary's name puts between the target's name and its letters.
constexpr char kNameJoin[] = ".~";
// The mark every content under way carries while it is not yet the target,
// with the target's name as its value: an extended attribute, which no
// operator's file carries.
constexpr char kMarkAttribute[] = "user.quorvantel.temporary";

// The name of `target` (a path) without its folder.
std::string NameOf(const std::string& target)
{
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

// `.<target's name>.~` and six letters beside the target, a new choice
// each time.
std::string TemporaryName(const std::string& target)
{
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> letter(0, sizeof kNameLetters - 2);
    const size_t slash = target.rfind('/');
    std::string name = target.substr(0, slash == std::string::npos ? 0 : slash + 1) + '.' + NameOf(target) + kNameJoin;
    for (size_t i = 0; i < kNameLetterCount; ++i)
        name += kNameLetters[letter(random)];
    return name;
}

// `name` is one TemporaryName gives for a target named `targetName`.
bool IsTemporaryName(const char* name, const std::string& targetName)
{
    const std::string start = '.' + targetName + kNameJoin;
    if (std::strncmp(name, start.c_str(), start.size()) != 0)
        return false;
    const char* letters = name + start.size();
    return std::strlen(letters) == kNameLetterCount && std::strspn(letters, kNameLetters) == kNameLetterCount;
}

// Holds the file as written by a content under way; false when another
// holds it. A file system that keeps no locks keeps no hold.
bool Hold(int fd)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK;
}

// Marks the open file as a content under way for `targetName`. A file
// system that keeps no extended attributes keeps no mark: what a crash
// leaves there is never taken for a temporary.
void Mark(int fd, const std::string& targetName)
{
    fsetxattr(fd, kMarkAttribute, targetName.data(), targetName.size(), 0);
}

// The open file bears the mark of a content under way for `targetName`.
bool IsMarked(int fd, const std::string& targetName)
{
    std::string value(targetName.size() + 1, '\0');
    const ssize_t length = fgetxattr(fd, kMarkAttribute, value.data(), value.size());
    return length >= 0 && static_cast<size_t>(length) == targetName.size() && value.compare(0, targetName.size(), targetName) == 0;
}

// The file system makes no file without a name in that folder.
bool MakesNoUnnamedFile(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Renames `from` to `to` where nothing has the name `to`: 0, EEXIST when
// something has it, or the errno of another failure. A file system that
// cannot rename so gets a second name for the file, which fails the same
// way, and loses its first.
int RenameNew(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (link(from.c_str(), to.c_str()) != 0)
        return errno;
    unlink(from.c_str());
    return 0;
}

} // namespace

void WholeFile::NameEveryTemporaryForTests(bool named)
{
    g_nameEvery = named;
}

WholeFile::~WholeFile()
{
    Abandon();
}

bool WholeFile::Begin(const std::string& target, int mode, int* error, Waiting waiting)
{
    Abandon();
    m_target = target;
    int failure = 0;
    if (waiting == Waiting::Unnamed && !g_nameEvery && !BeginUnnamed(FolderOf(target)))
        failure = errno;
    if (m_fd < 0 && (failure == 0 || MakesNoUnnamedFile(failure)))
        failure = BeginNamed() ? 0 : errno;
    if (failure == 0 && mode != kModeFromMask && fchmod(m_fd, static_cast<mode_t>(mode)) != 0)
        failure = errno;
    if (failure != 0) {
        *error = failure;
        Abandon();
        return false;
    }
    return true;
}

bool WholeFile::BeginUnnamed(const std::string& folder)
{
    // Made as open makes a new file: its permissions from the creation mask
    // and the folder's default access list.
    m_fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return false;
    Hold(m_fd);
    // Marked for the moment it has a temporary name at its commit.
    Mark(m_fd, NameOf(m_target));
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
    // Without /proc the file could not be linked into place.
    if (access(m_path.c_str(), F_OK) != 0) {
        Close();
        errno = EOPNOTSUPP;
        return false;
    }
    return true;
}

bool WholeFile::BeginNamed()
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = TemporaryName(m_target);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;
        // Another copy of the program clearing stale temporaries may have
        // taken the name before it was held: the file must still bear it.
        Mark(fd, NameOf(m_target));
        struct stat opened, named;
        if (Hold(fd) && fstat(fd, &opened) == 0 && stat(name.c_str(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino) {
            m_fd = fd;
            m_path = m_temporary = name;
            return true;
        }
        close(fd);
    }
    errno = EEXIST;
    return false;
}

bool WholeFile::Commit(int* error)
{
    return Place(true, error);
}

bool WholeFile::CommitNew(int* error)
{
    return Place(false, error);
}

bool WholeFile::Place(bool replace, int* error)
{
    int failure = m_fd < 0 ? EBADF : fsync(m_fd) == 0 ? 0 : errno;
    if (failure == 0 && !replace && m_temporary.empty()) {
        // A file without a name is linked at the target's name, which fails
        // where something has it.
        if (linkat(AT_FDCWD, m_path.c_str(), AT_FDCWD, m_target.c_str(), AT_SYMLINK_FOLLOW) != 0)
            failure = errno;
    } else {
        // A file without a name gets one beside the target, to be renamed
        // over it: a link cannot replace a file.
        for (int attempt = 0; failure == 0 && m_temporary.empty(); ++attempt) {
            const std::string name = TemporaryName(m_target);
            if (linkat(AT_FDCWD, m_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_temporary = name;
            else if (errno != EEXIST || attempt + 1 == kNameAttempts)
                failure = errno;
        }
        if (failure == 0 && replace && rename(m_temporary.c_str(), m_target.c_str()) != 0)
            failure = errno;
        if (failure == 0 && !replace)
            failure = RenameNew(m_temporary, m_target);
    }
    if (failure != 0) {
        *error = failure;
        Abandon();
        return false;
    }
    m_temporary.clear();
    // The new name must reach the disk too.
    SyncFolderOf(m_target);
    // The target is no temporary; a crash before this leaves the mark on a
    // file whose name is the target's, which is never taken for one.
    fremovexattr(m_fd, kMarkAttribute);
    Close();
    return true;
}

void WholeFile::Abandon()
{
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
    Close();
}

void WholeFile::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_target.clear();
    m_path.clear();
    m_temporary.clear();
}

void WholeFile::RemoveStaleTemporaries(const std::string& target)
{
    const std::string targetName = NameOf(target);
    DIR* folder = opendir(FolderOf(target).c_str());
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder)) {
        if (!IsTemporaryName(entry->d_name, targetName))
            continue;
        const int fd = openat(dirfd(folder), entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        // Only a file this program made for the target, that no writer
        // holds; the lock taken here keeps it until the name is gone.
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && IsMarked(fd, targetName)
            && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirfd(folder), entry->d_name, 0);
        close(fd);
    }
    closedir(folder);
}

namespace {

// What direct writes are aligned to, in memory, in the file and in length.
constexpr size_t kDirectAlign = 4096;

} // namespace

PieceWriter::PieceWriter(int fd, bool direct)
    : m_fd(fd), m_flags(fcntl(fd, F_GETFL)), m_pieces{MappedBytes(kPieceBytes), MappedBytes(kPieceBytes)},
      m_writer([this] { return WriteOut(1 - m_filling, m_handed); })
{
    m_direct = direct && m_flags >= 0 && fcntl(fd, F_SETFL, m_flags | O_DIRECT) == 0;
}

PieceWriter::~PieceWriter()
{
    m_writer.Wait();
    if (m_direct)
        fcntl(m_fd, F_SETFL, m_flags);
}

int PieceWriter::WriteOut(int index, size_t length)
{
    char* const piece = m_pieces[index].Bytes();
    // A direct write is of whole blocks: the last piece is written with
    // zeros after it, which Finish cuts off again.
    const size_t padded = m_direct ? (length + kDirectAlign - 1) / kDirectAlign * kDirectAlign : length;
    std::memset(piece + length, 0, padded - length);
    for (size_t done = 0; done < padded;) {
        const ssize_t put = pwrite(m_fd, piece + done, padded - done, m_written + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR)
            continue;
        // A file system that takes the flag but wants its direct writes
        // aligned otherwise is written through the cache from the start.
        if (put < 0 && errno == EINVAL && m_direct && m_written == 0 && done == 0) {
            fcntl(m_fd, F_SETFL, m_flags);
            m_direct = false;
            return WriteOut(index, length);
        }
        if (put < 0)
            return errno;
        if (put == 0)
            return ENOSPC;
        done += static_cast<size_t>(put);
    }
    if (!m_direct)
        sync_file_range(m_fd, m_written, static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
    m_written += static_cast<off_t>(length);
    return 0;
}

int PieceWriter::WritePiece(size_t length)
{
    if (const int error = m_writer.Wait(); error != 0)
        return error;
    m_filling = 1 - m_filling;
    m_handed = length;
    return m_writer.Hand();
}

int PieceWriter::Append(const char* bytes, size_t length)
{
    while (length > 0) {
        const size_t taken = std::min(length, kPieceBytes - m_filled);
        std::memcpy(Piece() + m_filled, bytes, taken);
        m_filled += taken;
        bytes += taken;
        length -= taken;
        if (m_filled == kPieceBytes) {
            m_filled = 0;
            if (const int error = WritePiece(kPieceBytes); error != 0)
                return error;
        }
    }
    return 0;
}

int PieceWriter::Finish()
{
    if (m_filled > 0) {
        const size_t filled = std::exchange(m_filled, 0);
        if (const int error = WritePiece(filled); error != 0)
            return error;
    }
    if (const int error = m_writer.Wait(); error != 0)
        return error;
    return ftruncate(m_fd, m_written) == 0 ? 0 : errno;
}
