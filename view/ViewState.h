#pragma once
// What the view knows about the open record file.

#include "Afx.h"
#include "RecordFile.h"

class CWnd;

struct ViewState {
    int initialized = 0;        // 1 once the list and its columns exist
    long lastId = 0;            // the highest record ID given out; SQLite's whole 64-bit range
    CWnd* mainWindow = nullptr; // the main frame, borrowed
    CString path;               // CP936 path of the file last created or opened; never cleared
    double sequence = 0.0;      // the running sort number, counted on across files
    RecordFile file;            // the open record file, its database with its lock; not open when none is
};
