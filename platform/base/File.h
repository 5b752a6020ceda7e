#pragma once
// A file opened for reading by its CP936 path. The sharing modes are
// advisory whole-file locks (flock, not waiting): a plain open locks the file
// exclusively, a deny-write open shares its lock with other readers, and an
// open that another program's lock refuses fails like a file held open
// elsewhere. On a file system that keeps no locks the file opens without
// one: no other program can be seen there.

#include "WinDef.h"

#include <cstdint>
#include <functional>
#include <string>

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        shareDenyWrite = 0x0020,
        // With modeNoTruncate: a file that does not exist is made, empty.
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens the file; FALSE when it cannot be opened or locked, or when the
    // path has no UTF-8 form. Only regular files are opened. `failure`, when
    // given, gets the errno of the failure (EWOULDBLOCK: another program
    // holds the file), or 0 for a path with no UTF-8 form.
    BOOL Open(LPCTSTR pathName, UINT openFlags, int* failure = nullptr);
    std::uint64_t GetLength() const;
    // Turns the exclusive lock of an open file into a lock it shares with
    // other readers, on the same open file, so that no other opener can take
    // the file in between: either the conversion succeeds, or another
    // program took the file first and it fails. FALSE then.
    BOOL ShareLock();
    void Close();
    int Handle() const { return m_fd; }

private:
    int m_fd = -1;
};

// True when the file at the CP936 path is held open under a lock that
// refuses an exclusive open: by another program, such as another copy of
// this one with the file open as its record file, or by this program
// through a CFile of its own.
BOOL IsFileHeld(LPCTSTR pathName);

// The UTF-8 form of a CP936 path, as the operating system takes it; FALSE
// when the path holds bytes that are not CP936.
BOOL PathToSystem(LPCTSTR pathName, std::string& systemPath);

// The folder of `path` (the system's form): "." for a bare name.
std::string FolderOf(const std::string& path);

// Flushes the folder of `path` (the system's form), so that a name just
// given to a file there survives a crash.
void SyncFolderOf(const std::string& path);

// Tests stand in for the lock call: it gets flock's arguments and answers as
// flock does (0, or -1 with errno set). nullptr gives back flock.
void SetFileLockForTests(std::function<int(int fd, int operation)> lock);
