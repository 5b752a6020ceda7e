#pragma once
// What the view knows about the open record file.

#include "Afx.h"
#include "RecordFile.h"
#include "RecordListing.h"
#include "RowBlock.h"
#include "ServerRegister.h"

#include <chrono>
#include <memory>
#include <string>
#include <unordered_set>

class CWnd;

// File Open's work that goes on after the command has returned: the records
// still arriving in the list, the backup still being written. The list is
// complete, and the commands that need it are enabled, once both have ended.
struct FileOpening {
    // The reading stops before the state it reads is given up.
    ~FileOpening()
    {
        if (listing)
            listing->Stop();
        if (held)
            held->ReleaseState();
    }

    // The rows of the list the file replaces pass their memory on to its
    // own; what they leave over goes back to the system at the end.
    KeptRowMemory keptMemory;
    RecordBackup backup;
    std::unique_ptr<Listing> listing;  // the reading of every record, once started
    RecordFile* held = nullptr; // the file whose state the listing reads (HoldState), borrowed
    CString previousPath;       // what `path` was before: a failed backup goes back to it
    long previousLastId = 0;    // likewise `lastId`
    std::chrono::steady_clock::time_point lastTaken;  // when arrived rows last went into the list
};

struct ViewState {
    int initialized = 0;        // 1 once the list and its columns exist
    long lastId = 0;            // the highest record ID given out; SQLite's whole 64-bit range
    CWnd* mainWindow = nullptr; // the main frame, borrowed
    CString path;               // CP936 path of the file last created or opened; never cleared
    double sequence = 0.0;      // the running sort number, counted on across files
    RecordFile file;            // the open record file, its database with its lock; not open when none is
    std::unique_ptr<ServerRegister> server;  // the register on a server the program is connected to, or null
    // The ID texts (CP936, as list column 0 shows them) of the rows listed
    // with a value cut: a value another tool stored with a character CP936
    // lacks is listed up to that character. Export writes them whole.
    std::unordered_set<std::string> cutIds;
    std::unique_ptr<FileOpening> opening;  // File Open's work still going on; null once the list is complete

    // The open register that the commands work on: the server's when one
    // is connected, else the record file, open or not.
    Register& Open() { return server ? static_cast<Register&>(*server) : file; }
};
