#pragma once
// File Open's listing of every record, newest first, read off the list's
// thread: worker threads, each with a read connection of its own, step the
// listing statement over parts of the ID range at once, convert the list's
// nine columns of each record to CP936 and pack them into finished blocks of
// list rows. The list's thread takes the blocks in list order as they are
// finished. The rows, their order and every failure are those of the one
// listing statement ("select * from 受理表 order by ID desc") run whole.

#include "CString.h"
#include "PartedListing.h"
#include "Register.h"

#include <cstddef>
#include <memory>
#include <string>

class RecordFile;

// The text SQLite gives for a REAL ("%!.15g"), written without SQLite's
// general formatting for the numbers a sort number usually holds: a decimal
// of at most fifteen significant digits and six decimals, from 0.0001 on.
// False, with `text` untouched, for any other value.
bool FormatPlainReal(double value,         /* a REAL as SQLite stores it */
                     std::string& text);   /* out: its text, "3.0", "-2.5", "0.0001" */

struct sqlite3;

class RecordListing final : public PartedListing {
public:
    RecordListing() = default;
    // Stops the reading, as Stop does.
    ~RecordListing() override;

    // Starts reading the records of the open file. When its IDs are unique
    // (RecordFile::HasUniqueIds), the newest screenful is read before this
    // returns, ready to take, and the rest of the ID range is cut into
    // parts, a few for each core, read by a worker a core once ReadRest is
    // called: the screenful can be shown first, without the workers
    // competing for the machine. Otherwise one worker starts reading the
    // file whole. Returns SQLite's result code of finding the range, with
    // its error text; nothing is read then.
    // With `only`, the records of that range of IDs alone are read, in the
    // same order: those of kSelectIdsBetweenFormat.
    int Start(RecordFile& file,              /* open, its state held (HoldState) until the reading has ended */
              CString* error,                /* out: the error text (CP936) */
              const IdRange* only = nullptr);  /* the IDs to read, or null: every record */

    // Once ended: SQLite's result code of the reading, 0 when every record
    // was read, with the error text of the failure (CP936). A result that is
    // no record, narrower than a record (ColumnCount) or lacking one of its
    // columns (MissingColumn), fails with Refused() true and no text.
    int Result(CString* error) override;
    bool Refused() const override { return m_refused; }
    int ColumnCount() const override { return m_columns; }
    int MissingColumn() const override { return m_missing; }

private:
    // A worker's read connection to the file.
    class FileReader;

    // Parts of the ID range a reading thread reads, one after another, at
    // the least.
    static constexpr int kPartsPerThread = 16;

    // Adds a part read by `sql`, a statement of every column ("select *"),
    // or by the same statement of the shown columns once they are known.
    void AddPart(const CString& sql);
    int OpenReader(std::unique_ptr<Reader>* reader, CString* error) override;
    int OutOfMemory(CString* error) const override;
    // Steps the part's statement on `db`, handing over each finished block
    // of rows. Returns its result code, with its error text; SQLITE_NOMEM,
    // with no text, when memory ran out.
    int ReadPart(sqlite3* db,
                 size_t index,
                 int rowLimit,         /* stops after this many rows; 0: none */
                 bool* more,           /* out, or null: stopped by the limit */
                 long long* lastId,    /* out, or null: the last row's ID */
                 CString* error) noexcept;
    // ReadPart's work, which may find no memory.
    int ReadRows(sqlite3* db, size_t index, int rowLimit, bool* more, long long* lastId, CString* error);

    std::string m_shownColumns;        // the shown columns' list for the parts' statements, or empty
    RecordFile* m_file = nullptr;      // the file, for the workers' readers; outlives the reading
    // What a result that is no record had, set under Mutex().
    bool m_refused = false;
    int m_columns = 0;
    int m_missing = -1;
};
