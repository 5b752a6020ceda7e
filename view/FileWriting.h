#pragma once
// What the commands that write whole files (the backup, the export) share:
// the operator's words for what went wrong, and making a renamed file's new
// name safe on the disk.

#include "CString.h"

#include <string>

// Why a file could not be written, from the errno of the failure.
CString FileErrorReason(int error);

// Flushes the folder of `path` (UTF-8), so that a name just given to a file
// there survives a crash.
void SyncFolderOf(const std::string& path);
