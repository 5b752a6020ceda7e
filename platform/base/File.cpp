#include "File.h"

#include "Cp936.h"

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

BOOL PathToSystem(LPCTSTR pathName, std::string& systemPath)
{
    systemPath.clear();
    return ConvertText(TextDirection::ToUtf8, pathName, std::strlen(pathName), systemPath).stop == ConvertStop::Complete;
}

CFile::~CFile() { Close(); }

BOOL CFile::Open(LPCTSTR pathName, UINT openFlags)
{
    Close();
    std::string path;
    const int lock = (openFlags & shareDenyWrite) ? LOCK_SH : LOCK_EX;
    struct stat info;

    if (!PathToSystem(pathName, path))
        return FALSE;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        return FALSE;
    if (fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || flock(m_fd, lock | LOCK_NB) != 0) {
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
    return m_fd >= 0 && fstat(m_fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void CFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
