/*
 * Opens a file for reading by its CP936 path, which PathToSystem turns into UTF-8 with
 * ConvertText, and takes a non-waiting flock lock on it: shared when the flags ask for
 * shareDenyWrite, exclusive otherwise. Every lock call goes through Lock, which tests can redirect
 * with SetFileLockForTests. ShareLock later turns the exclusive lock of an open CFile into a
 * shared one on the same descriptor. IsFileHeld tries an exclusive open and reads EWOULDBLOCK as
 * another holder. FolderOf and SyncFolderOf flush a folder after a name in it changes.
 */
#include "File.h"

#include "Cp936.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Empty until tests set it, so Lock calls flock itself.
std::function<int(int, int)> g_lock;

int Lock(int fd, int operation)
{
    return g_lock ? g_lock(fd, operation) : flock(fd, operation);
}

} // namespace

void SetFileLockForTests(std::function<int(int fd, int operation)> lock) { g_lock = std::move(lock); }

BOOL PathToSystem(LPCTSTR pathName, std::string& systemPath)
{
    systemPath.clear();
    // Only a conversion that stops at Complete counts; the length comes from strlen, so the path
    // ends at its first zero byte.
    return ConvertText(TextDirection::ToUtf8, pathName, std::strlen(pathName), systemPath).stop == ConvertStop::Complete;
}

CFile::~CFile() { Close(); }

BOOL CFile::Open(LPCTSTR pathName, UINT openFlags, int* failure)
{
    // A reopened CFile gives up its earlier descriptor, and with it that lock, before anything
    // else.
    Close();
    if (failure)
        *failure = 0;
    std::string path;
    // For example, modeRead (0) asks for LOCK_EX, while modeRead | shareDenyWrite (0x0020) asks
    // for LOCK_SH.
    const int lock = (openFlags & shareDenyWrite) ? LOCK_SH : LOCK_EX;
    struct stat info;

    if (!PathToSystem(pathName, path))
        return FALSE;
    // Both bits are needed: modeCreate alone (0x1000) adds nothing, so a missing file then fails
    // with ENOENT.
    const int create = (openFlags & (modeCreate | modeNoTruncate)) == (modeCreate | modeNoTruncate) ? O_CREAT : 0;
    // A new file gets the permissions SQLite gives a database it makes.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | create, 0644);
    if (m_fd < 0) {
        if (failure)
            *failure = errno;
        return FALSE;
    }
    int error = 0;
    // Anything but a regular file, such as a FIFO that the O_NONBLOCK open did not wait on, fails
    // with EISDIR.
    if (fstat(m_fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EISDIR;
    // ENOLCK: the file system keeps no locks, and the file opens without.
    else if (Lock(m_fd, lock | LOCK_NB) != 0 && errno != ENOLCK)
        error = errno;
    if (error != 0) {
        if (failure)
            *failure = error;
        // Close puts m_fd back to -1, so Handle and GetLength see a closed file.
        Close();
        return FALSE;
    }
    // Reads wait as usual from here on.
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    return TRUE;
}

std::uint64_t CFile::GetLength() const
{
    struct stat info;
    // A closed file and a failed fstat both give 0, the same as an empty file.
    return m_fd >= 0 && fstat(m_fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

BOOL CFile::ShareLock()
{
    return m_fd >= 0 && (Lock(m_fd, LOCK_SH | LOCK_NB) == 0 || errno == ENOLCK);
}

BOOL IsFileHeld(LPCTSTR pathName)
{
    CFile file;
    int failure = 0;
    // A missing file, or a path with no UTF-8 form, counts as not held; an open that succeeds
    // closes again when `file` goes.
    return !file.Open(pathName, CFile::modeRead, &failure) && failure == EWOULDBLOCK;
}

void CFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // For example, "a/b.txt" gives "a", "/b" gives "/" and "b" gives ".".
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

void SyncFolderOf(const std::string& path)
{
    // A folder that cannot be opened is not flushed, and no failure is reported.
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}
