#pragma once
// A file opened by its CP936 path. The sharing modes are advisory whole-file
// locks (flock, not waiting): an exclusive open locks the file exclusively,
// a deny-write open shares its lock with other readers, and an open that
// another program's lock refuses fails like a file held open elsewhere. On
// a file system that keeps no locks the file opens without one: no other
// program can be seen there.

#include "Afx.h"

#include <cstdint>
#include <functional>

class CFileException {
public:
    enum Cause { none, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied, invalidFile, removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation, lockViolation, diskFull, endOfFile };
    int m_cause = none;
    int m_lOsError = 0;   // errno
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeBinary = 0x8000,
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens the file; FALSE (with the cause in `error`) when it cannot be
    // opened or locked, or when the path has no UTF-8 form. Only regular
    // files are opened.
    BOOL Open(LPCTSTR pathName, UINT openFlags, CFileException* error = nullptr);
    std::uint64_t GetLength() const;
    void Close();
    int Handle() const { return m_fd; }

private:
    int m_fd = -1;
};

// The UTF-8 form of a CP936 path, as the operating system takes it; FALSE
// when the path holds bytes that are not CP936.
BOOL PathToSystem(LPCTSTR pathName, std::string& systemPath);

// Tests stand in for the lock call: it gets flock's arguments and answers as
// flock does (0, or -1 with errno set). nullptr gives back flock.
void SetFileLockForTests(std::function<int(int fd, int operation)> lock);
