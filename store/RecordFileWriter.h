#pragma once
// A new record file that the program writes in one go (另存为记录文件):
// the table File New makes, then the records of another register, each
// under its own ID with all twenty columns, stored in one transaction. The
// file is one nothing else has open: the content of a WholeFile under way,
// which the caller puts in its place once Finish has closed it. A writer
// dropped before Finish closes the file with none of its records.

#include "CString.h"
#include "RecordFile.h"

#include <string>

struct sqlite3;
struct sqlite3_stmt;

// One record as it is stored: its ID, each text column's text (UTF-8, with
// its length in bytes; null for NULL) at the column's RecordColumn place,
// and its sort number. The places of the ID and the sort number among the
// texts are not read. A record without an ID gets the next one the file
// gives.
struct WholeRecord {
    bool idNull;
    long long id;
    const char* texts[kRecordColumnCount];
    int lengths[kRecordColumnCount];
    bool sortNumberNull;
    double sortNumber;
};

class RecordFileWriter {
public:
    RecordFileWriter() = default;
    ~RecordFileWriter();
    RecordFileWriter(const RecordFileWriter&) = delete;
    RecordFileWriter& operator=(const RecordFileWriter&) = delete;

    // Opens the empty file at the UTF-8 path, makes the table there with
    // File New's text and begins the records' transaction. Returns SQLite's
    // result code, with its error text (CP936) on failure.
    int Create(const std::string& utf8Path,   /* the new file, empty */
               CString* error);               /* out: the error text (CP936) */
    // Stores one record. SQLite's result code, with its error text.
    int Store(const WholeRecord& record, CString* error);
    // Commits the records and closes the file. SQLite's result code, with
    // its error text; the file then holds none of the records.
    int Finish(CString* error);

private:
    // SQLite's result code `rc` with the error text of the file, taken
    // before anything else can put its own in its place.
    int Failed(int rc, CString* error);
    void Close();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};
