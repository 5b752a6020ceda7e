/*
 * Opens files by CP936 path through POSIX calls. The path is turned into UTF-8, and the file is
 * opened non-blocking with its truncation held back. It is checked to be a regular file, locked as
 * its sharing mode asks (through flock or the test hook), only then truncated, and then set back
 * to blocking reads and writes. Any failure closes the descriptor and maps errno to a
 * CFileException cause.
 */
#include "File.h"

#include "Cp936.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty function means the real flock is used.
std::function<int(int, int)> g_lock;

int Lock(int fd, int operation)
{
    return g_lock ? g_lock(fd, operation) : flock(fd, operation);
}

// For example, a lock refused under LOCK_NB gives EWOULDBLOCK, which reports sharingViolation.
int CauseOf(int error)
{
    switch (error) {
    case ENOENT: return CFileException::fileNotFound;
    case EACCES: case EPERM: case EROFS: return CFileException::accessDenied;
    case EWOULDBLOCK: return CFileException::sharingViolation;
    case ENOSPC: case EDQUOT: case EFBIG: return CFileException::diskFull;
    case EMFILE: case ENFILE: return CFileException::tooManyOpenFiles;
    case ENAMETOOLONG: case ENOTDIR: case EILSEQ: return CFileException::badPath;
    case EIO: return CFileException::hardIO;
    default: return CFileException::genericException;
    }
}

} // namespace

void SetFileLockForTests(std::function<int(int fd, int operation)> lock) { g_lock = std::move(lock); }

BOOL PathToSystem(LPCTSTR pathName, std::string& systemPath)
{
    systemPath.clear();
    // A conversion that stops early, on a byte that is not CP936, fails the whole path.
    return ConvertText(TextDirection::ToUtf8, pathName, std::strlen(pathName), systemPath).stop == ConvertStop::Complete;
}

CFile::~CFile() { Close(); }

BOOL CFile::Open(LPCTSTR pathName, UINT openFlags, CFileException* error)
{
    Close();
    int failure = 0;
    std::string path;
    // O_NONBLOCK keeps open from waiting on a special file, which the S_ISREG check then refuses.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // The low two bits are the access mode; the value 3 falls back to read-only.
    switch (openFlags & 3) {
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    if (openFlags & modeCreate)
        flags |= O_CREAT | ((openFlags & modeNoTruncate) ? 0 : O_TRUNC);
    // Bits 0x70 are the sharing mode. shareDenyNone takes no lock and shareDenyWrite takes a
    // shared one. Any other mode, shareCompat (0) included, takes an exclusive lock.
    const UINT share = openFlags & 0x70;
    const int lock = share == shareDenyNone ? 0 : share == shareDenyWrite ? LOCK_SH : LOCK_EX;
    struct stat info;

    if (!PathToSystem(pathName, path)) {
        failure = EILSEQ;
        goto failed;
    }
    // Truncation waits until the lock is held: a file another program holds
    // open must not be emptied under it.
    m_fd = ::open(path.c_str(), flags & ~O_TRUNC, 0666);
    if (m_fd < 0) {
        failure = errno;
        goto failed;
    }
    if (fstat(m_fd, &info) != 0) {
        failure = errno;
        goto failed;
    }
    // A directory reports EISDIR, which CauseOf turns into genericException; other kinds report
    // accessDenied.
    if (!S_ISREG(info.st_mode)) {
        failure = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
        goto failed;
    }
    // ENOLCK: the file system keeps no locks, and the file opens without.
    if (lock != 0 && Lock(m_fd, lock | LOCK_NB) != 0 && errno != ENOLCK) {
        failure = errno;
        goto failed;
    }
    // O_TRUNC is set only for modeCreate without modeNoTruncate.
    if ((flags & O_TRUNC) && ftruncate(m_fd, 0) != 0) {
        failure = errno;
        goto failed;
    }
    // Reads and writes wait as usual from here on.
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    return TRUE;

failed:
    Close();
    // failure was read from errno before Close, so closing cannot change the reported error.
    if (error) {
        error->m_cause = CauseOf(failure);
        error->m_lOsError = failure;
    }
    return FALSE;
}

std::uint64_t CFile::GetLength() const
{
    struct stat info;
    // A closed file or a failed fstat reads as length 0, the same as an empty file.
    return m_fd >= 0 && fstat(m_fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void CFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting the descriptor makes a second Close, or the destructor after Close, do nothing.
    m_fd = -1;
}
