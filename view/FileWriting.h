#pragma once
// The operator's words for why a file could not be written, shared by the
// commands that write whole files (the backup, the export).

#include "CString.h"

// Why a file could not be written, from the errno of the failure.
CString FileErrorReason(int error);

