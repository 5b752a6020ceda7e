#pragma once
// The backup copy File Open makes of a record file before opening it: the
// record file's path with ".bak" appended, holding the same bytes.

#include "CString.h"

enum class BackupResult {
    Copied,      // the ".bak" now holds the whole record file
    NotCreated,  // no backup could be made there (read-only folder, ".bak" held by another program or the record file itself); the old ".bak", if any, is untouched
    Failed,      // the copy failed part-way; the old ".bak" is untouched; `reason` says why
};

// Copies the open record file to its backup. The copy goes to a temporary
// file beside the backup and replaces the old backup only once it
// is complete and on disk, so a failed copy never destroys the backup it
// would have replaced. It is the file's bytes, unless SQLite keeps part of
// the file beside it (an interrupted write's journal, a write-ahead log):
// then it is the database as SQLite reads it, whole on its own.
BackupResult CopyToBackup(int sourceFd,              /* the record file, open for reading */
                          const CString& sourcePath,  /* the record file's path, CP936 */
                          CString* reason);          /* out: why it failed, CP936 */
