#pragma once
// The record file: one SQLite table, 受理表, its columns, every statement
// the program runs on it, and the open file itself (RecordFile), which runs
// them. Each text is CP936, formatted with CString::Format.
//
// The formats are constant arrays, not pointers, so that the compiler still
// checks every Format call against them as it does a literal.

#include "CString.h"
#include "File.h"
#include "Register.h"
#include "Statement.h"
#include "WholeFile.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Creates the table of a new record file: one line, 392 bytes in CP936.
inline constexpr char kCreateTableText[] =
    "CREATE TABLE 受理表(ID INTEGER PRIMARY KEY,用户编号 VARCHAR(8),名称 VARCHAR(100),地址 VARCHAR(250),邮政编码 VARCHAR(50),电话 VARCHAR(50),联系方式 VARCHAR(100),证件名称 VARCHAR(50),证件号 VARCHAR(50),受理类型 VARCHAR(50),用水类型 VARCHAR(50),用户类型 VARCHAR(50),单位名称 VARCHAR(50),备1 VARCHAR(50),备2 VARCHAR(50),备3 VARCHAR(50),备4 VARCHAR(50),备5 VARCHAR(50),备注 VARCHAR(50),序号 float);";
inline constexpr int kCreateTableLength = 392;

// The twenty columns in the order the program creates them. The program reads
// and writes only the nine named here; the others stay NULL in every record
// it writes. A table another tool made may hold them in another order, so a
// result is read by its columns' names (FindRecordColumns).
enum RecordColumn {
    kColumnId = 0,
    kColumnName = 2,
    kColumnAddress = 3,
    kColumnPostcode = 4,
    kColumnPhone = 5,
    kColumnDocumentKind = 7,
    kColumnDocumentNumber = 8,
    kColumnRemarks = 18,
    kColumnSortNumber = 19,
};
inline constexpr int kRecordColumnCount = 20;

// The names of the twenty columns, in the same order.
inline constexpr const char* kRecordColumnNames[kRecordColumnCount] = {
    "ID", "用户编号", "名称", "地址", "邮政编码", "电话", "联系方式", "证件名称", "证件号", "受理类型",
    "用水类型", "用户类型", "单位名称", "备1", "备2", "备3", "备4", "备5", "备注", "序号",
};

// Where each of the twenty columns stands in a query's result: column c of
// the record is result column at[c].
struct RecordColumns {
    int at[kRecordColumnCount];
};

// Finds the twenty columns among a result's column names (UTF-8, as SQLite
// names them), by name with ASCII letters in either case, as SQLite matches
// names; of two with one name, the first. Returns the first column
// (RecordColumn order) that the result lacks, or -1 when it has all twenty.
int FindRecordColumns(int columns,                /* how many names there are */
                      const char* const* names,   /* the result's column names */
                      RecordColumns* found);      /* out: where each column stands */
// The same for the header row of a result table.
int FindRecordColumns(const ResultTable& table,   /* a result with its header */
                      RecordColumns* found);      /* out: where each column stands */

// The columns the record list shows, in the order of its nine columns.
inline constexpr int kShownColumns[] = {
    kColumnId, kColumnName, kColumnAddress, kColumnPostcode, kColumnPhone,
    kColumnDocumentKind, kColumnDocumentNumber, kColumnRemarks, kColumnSortNumber,
};

inline constexpr int kShownColumnCount = static_cast<int>(sizeof kShownColumns / sizeof kShownColumns[0]);

// Finds, as FindRecordColumns does, where each column the list shows stands
// in a result: shown[k] is the result column of list column k. False when
// the result is not read as records: it has fewer columns than a record, or
// lacks the record's column `*missing`.
bool FindShownColumns(int columns,                /* how many names there are */
                      const char* const* names,   /* the result's column names */
                      int* shown,                 /* out: kShownColumnCount result columns */
                      int* missing);              /* out: the column it lacks, or -1 */

// Record IDs are written with %ld; long holds every integer SQLite stores.
static_assert(sizeof(long) == 8, "IDs are formatted with %ld and must cover SQLite's 64-bit range");

// File Open: the highest ID (NULL when the table is empty).
inline constexpr char kSelectMaxIdText[] = "select max(id) from 受理表";
// File Open: every record, newest first.
inline constexpr char kSelectAllText[] = "select * from 受理表 order by ID desc";
// File Open, when the IDs are unique: the lowest and the highest ID.
// Each in a query of its own, which SQLite answers from the ends of the
// table instead of reading it through.
inline constexpr char kSelectIdRangeText[] = "select (select min(ID) from 受理表),(select max(ID) from 受理表)";
// File Open, when the IDs are unique: the records of one part of the ID
// range, from the lowest ID to the highest (long long), newest first.
inline constexpr char kSelectIdsBetweenFormat[] = "select * from 受理表 where ID>=%lld and ID<=%lld order by ID desc";
// Import: the records just stored, from the lowest ID to the highest (long
// long), oldest first.
inline constexpr char kSelectIdsBetweenAscendingFormat[] = "select * from 受理表 where ID>=%lld and ID<=%lld order by ID";
// Add: the new ID (long), the seven text fields with their quotes doubled,
// the sort number (double).
inline constexpr char kInsertFormat[] =
    "insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values (%ld,'%s','%s','%s','%s','%s','%s','%s',%f)";
// Import: many records at once, through one prepared statement with the
// values bound in the same order as Add's.
inline constexpr char kInsertBoundText[] =
    "insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values (?,?,?,?,?,?,?,?,?)";
// Add: the record just stored, by its new ID (long).
inline constexpr char kSelectByIdFormat[] = "select * from 受理表 where ID=%ld";
// Modify: the record by the ID text of list column 0.
inline constexpr char kSelectByIdTextFormat[] = "select * from 受理表 where ID=%s";

// True when the text is a 64-bit integer written as SQLite writes one: an
// optional minus sign and digits, without a leading zero. Only then does
// "ID=<text>" name the record of that row: in a table whose IDs are texts,
// ID=007 finds the record "7", not "007".
bool IsIntegerText(const CString& text);
// Modify: the seven text fields with their quotes doubled, the sort number
// (double), the ID text of list column 0.
inline constexpr char kUpdateFormat[] =
    "update 受理表 set 名称='%s',地址='%s',邮政编码='%s',电话='%s',证件名称='%s',证件号='%s',备注='%s',序号=%f where id=%s";
// Delete: how many records have the ID text of list column 0; the rows of
// a table another tool made without a primary key can share one.
inline constexpr char kCountByIdTextFormat[] = "select count(*) from 受理表 where ID=%s";
// Delete: the ID text of list column 0.
inline constexpr char kDeleteFormat[] = "delete from 受理表 where ID=%s";
// Query: the condition and order built by the query dialog.
inline constexpr char kSelectWhereFormat[] = "select * from 受理表 where %s";
// Query, read in parts of the ID range at once: the lowest and the highest
// ID of the part (long long), then the query dialog's condition and order.
inline constexpr char kSelectIdsWhereFormat[] = "select * from 受理表 where ID>=%lld and ID<=%lld and %s";


// What came of copying a record file to its backup.
enum class BackupResult {
    Copied,      // the ".bak" now holds the whole record file (from Start: the copy is under way)
    NotCreated,  // no backup could be made there (read-only folder, ".bak" held by another program or the record file itself); the old ".bak", if any, is untouched
    Failed,      // the copy failed part-way; the old ".bak" is untouched; the error says why
    KeptEarlier, // the record file did not open as one, and the old ".bak", a record file, was kept in place of its copy
};


// Cuts `range` into `parts` parts of about equal width, the highest IDs
// first; never more parts than the range has IDs.
void SplitRange(const IdRange& range,            /* lowest <= highest */
                int parts,                        /* how many, at least 1 */
                std::vector<IdRange>* ranges);    /* out: the parts, highest first */

// The record file the program has open: its database and the shared lock
// that tells other copies of the program it is in use. Both are held
// together or not at all, from Open to Close (or the destructor); the object
// owns both.
// RecordFile::Open's result for a file another program holds for itself
// (SQLite's "busy").
inline constexpr int kRecordFileHeld = 5;
// QueryTablesConfined's result when the parts could not read one state.
inline constexpr int kNotReadInParts = -1;

class RecordFile final : public Register {
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Takes the file at the CP936 path for this copy of the program: opens
    // it, creating an empty one when `create` and there is none, and locks
    // it exclusively, so that no other copy opens it from now on. Returns 0,
    // kRecordFileHeld when another program holds the file, kStatementRefused
    // for a path with no UTF-8 form, or SQLITE_CANTOPEN when it cannot be
    // opened; nothing is taken then. A file taken or open before must be
    // closed first.
    int Take(const CString& path,   /* the record file's path, CP936 */
             bool create);          /* make an empty file when there is none */
    // The file taken, open for reading until Close: the backup reads it
    // through this descriptor, which is never closed while the database is
    // open (closing any descriptor of the file would drop SQLite's locks).
    const CFile& Taken() const { return m_lock; }
    // Opens the database of the file taken and shares the lock with the
    // file's other readers, so that other copies still see it held. Returns
    // SQLite's result code, kRecordFileHeld when another program took the
    // file meanwhile, or SQLITE_CANTOPEN when the path no longer names the
    // file taken; on failure the database is not open and the file stays
    // taken until Close.
    int Open();
    // Take and Open at once, creating an empty file when there is none; on
    // failure nothing is taken or open.
    int Open(const CString& path);   /* the record file's path, CP936 */
    // Closes the database, if one is open, and gives up the file and its
    // lock.
    void Close();
    bool IsOpen() const override { return m_db != nullptr; }
    // Whether no two records of the open file can share an ID: its table's
    // ID is the table's rowid (declared INTEGER PRIMARY KEY, alone, in a
    // table with rowids), as in every file the program creates. Learnt when
    // the file is opened, or its table created; false when the table is
    // another (an ID without a primary key, a key of several columns, a
    // table WITHOUT ROWID, "INTEGER PRIMARY KEY DESC", which SQLite keeps
    // apart from the rowid) or could not be read, and while no file is open.
    bool HasUniqueIds() const override { return m_uniqueIds; }

    // Creates the table of a new record file (kCreateTableText) in the open,
    // empty file, and learns its IDs anew. Returns SQLite's result code, and
    // the error text on failure, as Execute does.
    int CreateTable(CString* error);

    // The statements of Statement.h, run on this file; it must be open.
    int Execute(const char* statement, CString* error);
    int Execute(const StatementText& statement, CString* error);
    int Query(const char* statement, ResultTable* table, CString* error);
    int QueryRows(const StatementText& statement, RowSink* sink, CString* error);
    int QueryRowsConfined(const StatementText& statement, int timeLimitMs, RowSink* sink, CString* error);
    // Every record of the file, oldest first, each as SQLite holds it: `row`
    // is handed the statement stepped to the record (its columns as the
    // file has them, named as there), to read with sqlite3_column_*; false
    // from it stops the reading with kInsertStopped. Returns SQLite's result
    // code, with its error text (CP936) on failure.
    int StepRecords(const std::function<bool(sqlite3_stmt*)>& row,  /* takes one record; false stops */
                    CString* error);                                /* out: the error text (CP936) */
    // The number of records the last INSERT, UPDATE or DELETE changed.
    int ChangedRowCount() const;
    // Stores `count` records under the IDs firstId, firstId + 1 ... in one
    // transaction, through one prepared statement: all of them, or on any
    // failure none (rolled back). `record` fills in record i, 0 first;
    // `progress` is told how many are stored every so often, and false
    // from it stops the work as a failure would, with kInsertStopped.
    // Returns SQLite's result code, with its error text (CP936) on failure.
    int InsertRecords(long firstId,                                           /* the first record's ID */
                      size_t count,                                           /* how many records */
                      const std::function<void(size_t, NewRecord*)>& record,  /* fills in record i */
                      const std::function<bool(size_t)>& progress,            /* false stops */
                      CString* error);                                        /* out: the error text (CP936) */

    // Reading on several connections at once sees one state of the file
    // only while the file's own connection holds it: a read transaction,
    // which keeps every writer from committing in rollback-journal mode,
    // and in WAL mode a write transaction that writes nothing, which keeps
    // every other writer out. Where WAL's cannot be had (a file that cannot
    // be written, a writer at work), the state is held for this connection
    // alone, and StateShared() is false. Returns SQLite's result code, with
    // its error text; nothing is held on failure. Held until ReleaseState
    // or Close; the file's own connection runs no other statement meanwhile
    // but reads.
    int HoldState(CString* error);
    bool StateShared() const { return m_holding && m_stateShared; }
    void ReleaseState();
    // Opens a reader of its own on the open file, for another thread, and
    // checks that it reads the file this object has open, not another put
    // at its path since. Fails with SQLITE_CANTOPEN when it does not.
    int OpenPartReader(sqlite3** db,            /* out: the reader */
                       CString* error) const;   /* out: the error text (CP936) */

    // Cuts the file's ID range into `parts` parts of about equal width, the
    // highest IDs first, for reading in parts at once; only when its IDs
    // are unique. No part when the table is empty, and never more parts
    // than the range has IDs. Returns SQLite's result code, with its error
    // text.
    int SplitIdRange(int parts,                       /* how many, at least 1 */
                     std::vector<IdRange>* ranges,    /* out: the parts, highest first */
                     CString* error);                 /* out: the error text (CP936) */
    // Runs typed queries, each as QueryTableConfined runs it, on a thread a
    // core, each thread with a reader of its own taking the next query in
    // order that none has taken yet, all at the one state of the file that
    // its own connection holds meanwhile. Together they have `timeLimitMs`,
    // from the call on. Each result is handed to `take` on the calling
    // thread, in the queries' order, as soon as it and those before it are
    // complete, and freed after. Returns the result code of the first query
    // in order that failed, with its error text, having handed over the
    // results before it; kStatementRefused when `take` refused a result;
    // kNotReadInParts, having run nothing, when other connections cannot
    // share the state held (HoldState): the query is then run whole.
    int QueryTablesConfined(const std::vector<StatementText>& statements,  /* already converted */
                            int timeLimitMs,                               /* how long they may run */
                            const std::function<bool(const ResultTable&)>& take,  /* false stops the queries */
                            CString* error);                               /* out: the error text (CP936) */
    // Finds the first field of the record with the ID text that the record
    // dialog could not show as stored, in RecordColumn order: a text field
    // that is neither text nor an integer, holds a zero byte, is not valid
    // UTF-8 or has a character CP936 lacks would be written back changed;
    // so would a sort number that is neither a finite number nor the empty
    // text. NULL shows faithfully as the empty text. Returns the result code
    // of the query that looks; `column` gets the RecordColumn, or -1 when
    // every field shows as stored or there is no such record.
    int UnfaithfulColumn(const CString& idText,  /* the record's ID, as list column 0 shows it */
                         int* column,            /* out: the first unfaithful RecordColumn, or -1 */
                         CString* error) override;  /* out: the error text of a failed query */

    // The register's commands, each run with the statement texts above
    // (FileRegister.cpp). No other counter works on the file, so Modify and
    // Delete write without comparing, as the statements always have.
    bool MayWrite() const override { return true; }
    bool OthersChangeRecords() const override { return false; }
    int AddRecord(long id, const RecordEntry& entry, long* stored, CString* error) override;
    int ReadRecord(const CString& idText, ResultTable* table, CString* error) override;
    int ListRecord(const CString& idText, RowSink* sink, CString* error) override;
    int ListRange(const IdRange& range, RowSink* sink, CString* error) override;
    int ModifyRecord(const CString& idText, const RecordEntry& entry, const ResultTable& read, CString* error) override;
    int CountRecords(const CString& idText, long long* count, CString* error) override;
    int DeleteRecord(const CString& idText, const std::vector<CString>& listed, CString* error) override;
    CString QueryRefusal(const RecordQuery& query) const override;
    // Runs the dialog's text as typed; in parts of the ID range, read on
    // every core at once, when that gives the same rows in the same order.
    int QueryRecords(const RecordQuery& query, int timeLimitMs, RowSink* sink, CString* error) override;
    int InsertRecords(long firstId,
                      size_t count,
                      const std::function<void(size_t, NewRecord*)>& record,
                      const std::function<bool(size_t)>& progress,
                      IdRange* stored,
                      CString* error) override;

private:
    friend class RecordListing;

    // Reads from the file's schema whether its IDs are its rowids.
    bool IdsAreRowids();
    // Ends the transaction HoldState began.
    void EndTransaction();
    // Whether `db` reads the file taken: the file it opened is the one its
    // path names now, and that is the one taken.
    bool ReadsFileTaken(sqlite3* db) const;

    sqlite3* m_db = nullptr;  // null when no file is open
    CFile m_lock;             // the file taken: locked exclusively once taken, shared once m_db is open
    std::string m_path;       // UTF-8, while taken
    unsigned long long m_device = 0;  // the file taken
    unsigned long long m_inode = 0;
    bool m_uniqueIds = false; // as HasUniqueIds tells
    bool m_holding = false;   // HoldState holds a state
    bool m_stateShared = false;  // and other connections see it
};

// The copy of a record file to its backup: its path with ".bak" appended,
// made while the file is opened and read. The copy goes to a temporary file
// beside the backup and replaces the old backup only once it is complete and
// on disk, so a failed or stopped copy never destroys the backup it would
// have replaced. It is the file's bytes, unless SQLite keeps part of the file
// beside it (an interrupted write's journal, a write-ahead log): then it is
// the database as SQLite reads it, whole on its own, written before Start
// returns.
class RecordBackup {
public:
    RecordBackup() = default;
    // Stops a copy still under way, as Stop does.
    ~RecordBackup();
    RecordBackup(const RecordBackup&) = delete;
    RecordBackup& operator=(const RecordBackup&) = delete;

    // Starts copying on a thread of its own, once the disk is seen to have
    // room for the copy. Copied: the copy is under way, and Finish tells how
    // it ended. NotCreated: no backup can be made there (".bak" held by
    // another program or the record file itself). Failed: there is no room
    // for it (errno in `failure`). Nothing is left behind but by a copy
    // under way.
    BackupResult Start(const CFile& source,        /* the record file, taken (RecordFile::Taken) and open until the copy has ended */
                       const CString& sourcePath,  /* its path, CP936 */
                       int* failure);              /* out: errno of a failure */
    // Has the copier call `notice` on its way out, once the copy has ended.
    // Given before Start.
    void NotifyEnd(std::function<void()> notice) { m_endNotice = std::move(notice); }
    // True once the copy has ended, or when none was started.
    bool IsFinished() const;
    // Waits for the copy to end. Copied once the ".bak" holds the whole file
    // and is on disk; NotCreated when the folder takes no new file (a
    // read-only folder); Failed, with what it wrote removed, otherwise.
    // A file that did not open and list as a record file (`opened` false)
    // does not replace a ".bak" that is one, the last good copy: the copy
    // is dropped and the result is KeptEarlier. Otherwise it is copied as
    // any file is.
    BackupResult Finish(int* failure,              /* out: errno of a failed copy */
                        bool opened = true);       /* the record file opened and listed as one */
    // Stops the copy and removes what it wrote; the old backup stays as it
    // was, unless the new one had already replaced it whole.
    void Stop();

    // For tests: every copy started from now on fails with the errno
    // `error` once its bytes are copied, as a disk that fails to flush them
    // does; 0 ends that.
    static void FailCopiesForTests(int error);
    // For tests: copies started from now on are made as on a file system
    // that takes no writes past its cache; false ends that.
    static void RefuseDirectWritesForTests(bool refuse);

private:
    // The copier thread's whole work.
    void CopyOnThread() noexcept;
    void Copy();
    // Puts the whole copy in the backup's place; 0 or the errno of the
    // failure.
    int Commit();
    void Remove();

    std::string m_target;              // the backup's path, UTF-8
    int m_in = -1;                     // the record file's own descriptor, borrowed while the copy reads it
    WholeFile m_out;                   // the copy, until it replaces the backup
    unsigned m_mode = 0;               // the record file's permissions
    bool m_created = true;             // false when the folder took no copy
    bool m_keepEarlier = false;        // the ".bak" there is a record file: the copy waits in Finish for the file to open
    std::thread m_copier;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::function<void()> m_endNotice;
    int m_error = 0;                   // the copy's errno, read once it has ended
    static std::atomic<int> s_failureForTests;
    static std::atomic<bool> s_refuseDirectForTests;
};
