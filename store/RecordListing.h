#pragma once
// File Open's listing of every record, newest first, read off the list's
// thread: worker threads, each with a read connection of its own, step the
// listing statement over parts of the ID range at once, convert the list's
// nine columns of each record to CP936 and pack them into finished blocks of
// list rows. The list's thread takes the blocks in list order as they are
// finished. The rows, their order and every failure are those of the one
// listing statement ("select * from 受理表 order by ID desc") run whole.

#include "CString.h"
#include "Register.h"
#include "RowBlock.h"

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

class RecordFile;

// How many threads read a file's parts at once: one a core, eight at the
// most.
int ReadingThreads();

// The text SQLite gives for a REAL ("%!.15g"), written without SQLite's
// general formatting for the numbers a sort number usually holds: a decimal
// of at most fifteen significant digits and six decimals, from 0.0001 on.
// False, with `text` untouched, for any other value.
bool FormatPlainReal(double value,         /* a REAL as SQLite stores it */
                     std::string& text);   /* out: its text, "3.0", "-2.5", "0.0001" */

struct sqlite3;

class RecordListing final : public Listing {
public:
    // The rows of the first block: a screenful, so that the newest records
    // show at once while the rest are read. When the IDs are unique, Start
    // reads them itself.
    static constexpr int kFirstBlockRows = 256;

    RecordListing() = default;
    // Stops the reading, as Stop does.
    ~RecordListing() override;
    RecordListing(const RecordListing&) = delete;
    RecordListing& operator=(const RecordListing&) = delete;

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
    // Starts the workers that read the rest, once; does nothing after.
    void ReadRest() override;
    // Has the worker that ends the reading call `notice` on its way out,
    // so that whoever waits for the end needs not look for it. Given
    // before ReadRest.
    void NotifyEnd(std::function<void()> notice) override { m_endNotice = std::move(notice); }

    // Takes the blocks finished so far that come next in the list's order.
    std::vector<RowBlock> TakeFinished() override;
    // Takes the ID texts (CP936, as list column 0 shows them) of the rows
    // read so far whose values are cut: a value with a character CP936
    // lacks is listed up to that character.
    std::vector<std::string> TakeCutIds() override;
    // True once the reading has ended: every part read, or a failure
    // stopped it.
    bool Ended() override;
    // Waits until the reading has ended, its rest started first if it was
    // not yet.
    void Wait() override;
    // Stops the reading at the workers' next step and waits for them; the
    // rows not yet taken are dropped.
    void Stop() override;

    // Once ended: SQLite's result code of the reading, 0 when every record
    // was read, with the error text of the failure (CP936). A result that is
    // no record, narrower than a record (ColumnCount) or lacking one of its
    // columns (MissingColumn), fails with Refused() true and no text.
    int Result(CString* error) override;
    bool Refused() const override { return m_refused; }
    int ColumnCount() const override { return m_columns; }
    int MissingColumn() const override { return m_missing; }

private:
    // One part of the ID range, read by one worker at a time.
    struct Part {
        std::string sql;               // its statement, UTF-8
        std::deque<RowBlock> finished; // blocks not yet taken, in order
        bool ended = false;
        int rc = 0;                    // the statement's result once ended
        CString error;                 // its error text
    };
    // Parts of the ID range a reading thread reads, one after another, at
    // the least.
    static constexpr int kPartsPerThread = 16;
    // The IDs of a part at the most: the thread that reads the last part
    // reads it alone, which in a large register leaves the other cores
    // idle for as long as it takes, unless it is short.
    static constexpr long long kMostIdsPerPart = 65536;

    // How many parts `range` is read in.
    static int PartCount(const IdRange& range);

    // Adds a part read by `sql`, a statement of every column ("select *"),
    // or by the same statement of the shown columns once they are known.
    void AddPart(const CString& sql);
    // A worker's whole work: reads parts of the file, the next unread one
    // each time, until none is left or the reading stops.
    void Work();
    // The next part no worker has taken yet; false when none is left, or
    // the reading is stopped.
    bool TakeUnread(size_t* index);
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
    // Waits for the workers started.
    void Join();
    // Records how part `index` ended.
    void EndPart(size_t index, int rc, CString&& error);
    // Hands a finished block of part `index` over. False once the reading
    // is stopped.
    bool Hand(size_t index, RowBlock&& block);

    std::deque<Part> m_parts;          // deque: a part never moves while its worker reads
    std::vector<std::thread> m_workers;
    size_t m_next = 0;                 // the part whose blocks come next in the list
    size_t m_nextUnread = 0;           // the part the next free worker takes
    int m_working = 0;                 // workers not yet ended, started or not
    std::string m_shownColumns;        // the shown columns' list for the parts' statements, or empty
    RecordFile* m_file = nullptr;      // the file, for the workers' readers; outlives the reading
    std::mutex m_mutex;                // guards m_parts, the two counts above, the cut rows and the result below
    std::atomic<bool> m_stopped{false};
    std::function<void()> m_endNotice;
    std::vector<std::string> m_cutIds; // the rows read with a value cut, not yet taken
    int m_failed = -1;                 // the part whose failure ended the reading
    bool m_refused = false;
    int m_columns = 0;
    int m_missing = -1;
};
