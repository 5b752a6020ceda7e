#include "RecordFile.h"

#include "DatabaseCopy.h"
#include "File.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies every byte from `in` to `out`; 0 or the errno of the first failure.
int CopyAll(int in, int out)
{
    char buffer[1 << 16];
    if (lseek(in, 0, SEEK_SET) < 0)
        return errno;
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return put < 0 ? errno : ENOSPC;
            done += put;
        }
    }
}

} // namespace

BackupResult RecordFile::CopyToBackup(const CFile& sourceFile, const CString& sourcePath, int* failure)
{
    const int sourceFd = sourceFile.Handle();
    std::string sourceName;
    if (!PathToSystem(sourcePath, sourceName))
        return BackupResult::NotCreated;
    const std::string target = sourceName + ".bak";

    struct stat source, existing;
    if (fstat(sourceFd, &source) != 0)
        return BackupResult::NotCreated;
    // A backup that is the record file itself (a link to it) is never
    // written: the copy would replace what it protects.
    if (stat(target.c_str(), &existing) == 0) {
        if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
            return BackupResult::NotCreated;
        if (!S_ISREG(existing.st_mode))
            return BackupResult::NotCreated;
        // A backup another program holds open is left alone.
        CFile held;
        int error = 0;
        if (!held.Open(sourcePath + ".bak", CFile::modeRead, &error) && error == EWOULDBLOCK)
            return BackupResult::NotCreated;
    }

    std::string temporary = target + ".XXXXXX";
    int out = mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0)
        return BackupResult::NotCreated;
    fchmod(out, source.st_mode & 0666);

    // Part of the record file may lie beside it: the journal of an
    // interrupted write, or a writer's log. The backup is then written as
    // SQLite reads the file, a database whole on its own.
    int error = 0;
    if (HasSideFiles(sourceName.c_str())) {
        close(out);
        if (CopyDatabase(sourceName.c_str(), temporary.c_str()) != 0)
            error = EIO;
        out = error == 0 ? open(temporary.c_str(), O_RDWR | O_CLOEXEC) : -1;
        if (error == 0 && out < 0)
            error = errno;
    } else {
        error = CopyAll(sourceFd, out);
    }
    if (error == 0 && fsync(out) != 0)
        error = errno;
    if (out >= 0 && close(out) != 0 && error == 0)
        error = errno;
    // Files SQLite left beside an earlier backup belong to that one: beside
    // the new backup they would be taken as part of it.
    if (error == 0)
        for (const char* side : {"-journal", "-wal", "-shm"})
            if (unlink((target + side).c_str()) != 0 && errno != ENOENT)
                error = errno;
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        unlink((temporary + "-journal").c_str());
        *failure = error;
        return BackupResult::Failed;
    }
    // The new name must reach the disk too.
    SyncFolderOf(target);
    return BackupResult::Copied;
}
