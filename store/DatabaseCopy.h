#pragma once
// A copy of a record file as SQLite reads it: the last committed state,
// whatever an interrupted write left in a journal or a writer left in its
// write-ahead log.

// Writes a database at `utf8Target` (which must not exist) holding what
// `utf8Source` holds once SQLite has rolled back an interrupted write and
// taken in its log. Returns SQLite's result code, 0 for success; on failure
// the target may be left behind for the caller to remove.
int CopyDatabase(const char* utf8Source,   /* the record file, UTF-8 path */
                 const char* utf8Target);  /* where the copy goes, UTF-8 path */

// True when SQLite keeps part of the file beside it: a journal of an
// interrupted write or a write-ahead log. A byte copy of the file alone would
// then be torn or miss committed records.
bool HasSideFiles(const char* utf8Path);   /* the record file, UTF-8 path */

// True when the file at `utf8Path` is a record file: an SQLite database
// whose header reads and that holds the table 受理表. Read as it lies on
// the disk, without its side files and without taking locks or writing
// anything beside it.
bool IsRecordFile(const char* utf8Path);   /* UTF-8 path */
