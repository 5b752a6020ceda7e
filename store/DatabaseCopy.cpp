/*
 * Copies one SQLite database file whole into another through the backup API, and leaves the copy
 * in rollback-journal mode. Also checks whether a journal or write-ahead log lies beside a path,
 * and whether a path is a regular file holding the 受理表 table. Each function that opens a database
 * calls LockOnOwnDescriptions first. The functions share no state.
 */
#include "DatabaseCopy.h"

#include "DescriptionLocks.h"

#include <sqlite3.h>

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

int CopyDatabase(const char* utf8Source, const char* utf8Target)
{
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    LockOnOwnDescriptions();
    // The source is opened read-write so that SQLite can roll back a hot journal left beside it.
    int rc = sqlite3_open_v2(utf8Source, &source, SQLITE_OPEN_READWRITE, nullptr);

    if (rc == SQLITE_OK)
        rc = sqlite3_open_v2(utf8Target, &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        if (backup == nullptr) {
            // A failed backup_init records its error on the target connection.
            rc = sqlite3_errcode(target);
        } else {
            // One step copies every page; SQLite rolls back a hot journal
            // and reads the log while it takes its read lock.
            const int stepped = sqlite3_backup_step(backup, -1);
            // Finish must run whenever init succeeded, and its failure comes first. A failed step
            // is kept only when finish succeeded: a BUSY step with an OK finish returns BUSY.
            rc = sqlite3_backup_finish(backup);
            if (stepped != SQLITE_DONE && rc == SQLITE_OK)
                rc = stepped;
        }
    }
    // A copy in a log of its own would again depend on a side file.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    // Both connections are closed on every path, and closing a null connection does nothing. The
    // result is the first failure, or else the target's close result.
    const int closedTarget = sqlite3_close(target);
    [[maybe_unused]] const int closedSource = sqlite3_close(source);
    assert(closedSource == SQLITE_OK && "the backup is finished before the source closes");
    return rc != SQLITE_OK ? rc : closedTarget;
}

bool HasSideFiles(const char* utf8Path)
{
    struct stat info;
    const std::string path(utf8Path);
    // A journal counts only when it is not empty, while a log counts at any size.
    const bool journal = stat((path + "-journal").c_str(), &info) == 0 && info.st_size > 0;
    const bool log = stat((path + "-wal").c_str(), &info) == 0;
    return journal || log;
}

bool IsRecordFile(const char* utf8Path)
{
    struct stat info;
    if (stat(utf8Path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // As an immutable file: SQLite then neither locks it nor looks at or
    // makes anything beside it.
    std::string uri = "file:";
    for (const char* at = utf8Path; *at != '\0'; ++at) {
        const unsigned char byte = static_cast<unsigned char>(*at);
        // Letters, digits, UTF-8 bytes and /-._~ pass through unchanged; every other byte becomes
        // %XX. A space becomes %20 and ? becomes %3F, so it cannot start the query part.
        if (std::isalnum(byte) || byte >= 0x80 || std::strchr("/-._~", byte) != nullptr) {
            uri += *at;
        } else {
            char escaped[4];
            // The buffer of four holds %, two hex digits and the terminator.
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    uri += "?immutable=1";
    sqlite3* db = nullptr;
    LockOnOwnDescriptions();
    int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, "select 1 from sqlite_master where type='table' and name=?1", -1, &statement, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(statement, 1, reinterpret_cast<const char*>(u8"受理表"), -1, SQLITE_STATIC);
    // The function finds the table only when every step succeeded and a row came back. Finalize
    // and close both accept null, so the cleanup below runs on every path.
    const bool found = rc == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return found;
}
