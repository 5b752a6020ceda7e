#pragma once
// The operator's words for why a file could not be written, shared by the
// commands that write whole files (the backup, the export, printing to a
// file).

#include "CString.h"

// Why a file could not be written, from the errno of the failure.
CString FileErrorReason(int error);

// Why the operator's file at `path` is not written over by an export or a
// printout: it is the open record file, its backup, or a file that another
// program holds open (another copy of this one with it as its record file).
// Empty when it may be written.
CString RefusedFileReason(const CString& path,         /* the file chosen to write, CP936 */
                          const CString& recordPath);  /* the open record file, CP936; empty for none */
