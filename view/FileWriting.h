#pragma once
// The operator's words for why a file could not be written, shared by the
// commands that write whole files (the backup, the export, printing to a
// file), and the question for a new record file's name.

#include "CString.h"

// Asks for the name of a new record file, as File New does: the file
// dialog for "*.qv", a name typed without an extension getting ".qv". The
// path chosen, or empty when the operator cancelled or chose an empty name
// (and was told so).
CString AskNewRecordFilePath();

// Why a file could not be written, from the errno of the failure.
CString FileErrorReason(int error);

// Why the file at `path` is part of the open record file: the record file
// itself, or one that SQLite keeps beside it while it is open (its log, its
// shared memory, its journal), however the path is spelled. Such a file is
// neither written nor read by any command: that would open and close it
// under SQLite, and writing it would lose records. Empty when it is none.
CString RecordFilePartReason(const CString& path,         /* the file chosen, CP936 */
                             const CString& recordPath);  /* the open record file, CP936; empty for none */

// Why the operator's file at `path` is not written over by an export or a
// printout: it is part of the open record file, its backup, or a file that
// another program holds open (another copy of this one with it as its
// record file), or part of such a file. Empty when it may be written.
CString RefusedFileReason(const CString& path,         /* the file chosen to write, CP936 */
                          const CString& recordPath);  /* the open record file, CP936; empty for none */
