#pragma once
// Running SQL on the open record file. A statement is CP936, as every text of
// the program; it reaches SQLite only whole: a statement longer than the
// 2047-byte limit, one whose UTF-8 form would pass that limit, or one that
// cannot be converted whole is refused before SQLite sees it, and is never
// cut. A refusal fails like a statement SQLite rejects, with the result code
// kStatementRefused and one of the reasons below as its error text, so each
// caller reports it in its own message format.
//
// Error texts are CP936, converted from SQLite's UTF-8 so that a missing
// table reads "no such table: 受理表"; a character CP936 lacks shows as '?'.

#include "CString.h"
#include "ResultTable.h"

#include <chrono>
#include <string>

struct sqlite3;

// The limit of a statement, in bytes, both as CP936 and as UTF-8.
inline constexpr int kStatementLimit = 2047;

// The result code of a refused statement (SQLITE_MISUSE): SQLite was not
// called.
inline constexpr int kStatementRefused = 21;

// Why a statement was refused, as its error text.
inline constexpr char kRefusedTooLong[] = "语句太长（超过 2047 字节），未执行";
inline constexpr char kRefusedTooLongUtf8[] = "语句太长（转换为 UTF-8 后超过 2047 字节），未执行";
inline constexpr char kRefusedUnconvertible[] = "语句含有无法转换的字符，未执行";
inline constexpr char kRefusedNoConverter[] = "无法打开编码转换器，语句未执行";
inline constexpr char kRefusedSecondStatement[] = "查询条件里含有第二条语句，整个查询没有执行";
inline constexpr char kRefusedWriting[] = "查询只能读取记录，不能改动记录文件，整个查询没有执行";

// SQLite's error text in CP936 and readable whole: each character CP936
// lacks, and each byte that is no UTF-8, shows as '?'.
CString ReadableError(const char* utf8);  /* SQLite's error text */

// Why a query was stopped: it was still running when its time limit, in
// milliseconds, was up. The text names that limit in seconds.
CString TooSlowRefusal(int timeLimitMs);

// A statement on its way to SQLite: its whole UTF-8 form, or the reason it
// may not run.
struct StatementText {
    std::string utf8;  // the statement in UTF-8; empty when refused
    CString refusal;   // why it may not run (one of the kRefused texts); empty when it may

    bool IsRefused() const { return !refusal.IsEmpty(); }
};

// Converts a CP936 statement toward UTF-8, or refuses it. A null statement
// is the empty one, which runs as nothing at all.
StatementText ConvertStatement(const char* statement);  /* CP936 SQL text, or null */

// File New's conversion of the CREATE TABLE text. When it is refused, File
// New reports the refusal with "创建表错! MSG:%s\n" and runs nothing;
// ExecuteStatement gives that refusal back as its error text.
StatementText ConvertCreateText();

// Runs every statement of the text, as sqlite3_exec does, for statements
// that return no rows. Returns SQLite's result code, 0 for success; on
// failure `error` holds the error text, otherwise it is emptied.
int ExecuteStatement(sqlite3* db,               /* the open record file */
                     const char* statement,     /* CP936 SQL text */
                     CString* error);           /* out: the error text (CP936) */
int ExecuteStatement(sqlite3* db,                     /* the open record file */
                     const StatementText& statement,  /* already converted, or refused */
                     CString* error);                 /* out: the error text (CP936) */

// Receives a query's rows as they are read: the header before the first
// row, then every row, each cell a UTF-8 text or null for NULL. The texts
// are valid only during the call.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The column names. False stops the query as if memory ran out.
    virtual bool Header(int columns, const char* const* names) = 0;
    // One row of as many cells as the header has. False stops the query as
    // if memory ran out.
    virtual bool Row(const char* const* cells) = 0;
    // The query failed after the header: forget every row handed over, as
    // a failed query hands back none.
    virtual void Discard() = 0;
};

// Gathers the rows into a result table, as QueryTable hands them back.
class TableSink final : public RowSink {
public:
    explicit TableSink(ResultTable* table) : m_table(table) {}

    bool Header(int columns, const char* const* names) override
    {
        m_table->Start(columns);
        return Append(columns, names);
    }
    bool Row(const char* const* cells) override { return Append(m_table->ColumnCount(), cells); }
    void Discard() override { m_table->Clear(); }

private:
    bool Append(int columns, const char* const* cells)
    {
        for (int i = 0; i < columns; ++i)
            if (!m_table->Append(cells[i]))
                return false;
        return true;
    }

    ResultTable* m_table;
};

// QueryTable's walk, handing each row to the sink as it is read instead of
// holding the whole result.
int QueryRows(sqlite3* db,              /* the open record file */
              const char* statement,    /* CP936 SQL text */
              RowSink* sink,            /* where the rows go */
              CString* error);          /* out: the error text (CP936) */
int QueryRows(sqlite3* db,                     /* the open record file */
              const StatementText& statement,  /* already converted, or refused */
              RowSink* sink,                   /* where the rows go */
              CString* error);                 /* out: the error text (CP936) */

// Runs every statement of the text and gathers the rows they return, with
// every result, error text and row exactly as sqlite3_get_table gives them:
// the header comes from the first row returned; a text that returns no row
// gives no rows and no columns; a later statement whose rows have another
// number of columns fails with SQLite's own words for it. Returns SQLite's
// result code, 0 for success; on failure the table holds nothing, even rows
// read before the failure, and `error` holds the error text.
int QueryTable(sqlite3* db,              /* the open record file */
               const char* statement,    /* CP936 SQL text */
               ResultTable* table,       /* out: the result, empty on failure */
               CString* error);          /* out: the error text (CP936) */

// Runs a query built from what the operator typed, confined to reading:
// only its first statement runs, and only when nothing but blanks follows
// it; only a SELECT that reads (no INSERT, UPDATE, DELETE, ATTACH, PRAGMA
// or schema change) is prepared; a query still running after `timeLimitMs`
// is stopped. While it runs, texts and rows are limited to the size of the
// record file (at least 100,000 bytes), which no stored value or record can
// pass, and LIKE patterns to the statement limit, and the functions that
// format texts or load code are refused, so that no single step can outlast
// the clock. Rows, results and error texts are otherwise QueryTable's; a
// refusal or a stop fails with kStatementRefused and its reason.
int QueryTableConfined(sqlite3* db,              /* the open record file */
                       const char* statement,    /* CP936 SQL text */
                       int timeLimitMs,          /* how long it may run */
                       ResultTable* table,       /* out: the result, empty on failure */
                       CString* error);          /* out: the error text (CP936) */
int QueryTableConfined(sqlite3* db,                     /* the open record file */
                       const StatementText& statement,  /* already converted, or refused */
                       int timeLimitMs,                 /* how long it may run */
                       ResultTable* table,              /* out: the result, empty on failure */
                       CString* error);                 /* out: the error text (CP936) */
// The same, stopped at a deadline set before: the parts of one query share it.
int QueryTableConfined(sqlite3* db,                                     /* the open record file */
                       const StatementText& statement,                  /* already converted, or refused */
                       int timeLimitMs,                                 /* the time the query was given, for its refusal */
                       std::chrono::steady_clock::time_point deadline,  /* when it stops */
                       ResultTable* table,                              /* out: the result, empty on failure */
                       CString* error);                                 /* out: the error text (CP936) */

// QueryTableConfined's walk, handing each row to the sink as it is read.
int QueryRowsConfined(sqlite3* db,              /* the open record file */
                      const char* statement,    /* CP936 SQL text */
                      int timeLimitMs,          /* how long it may run */
                      RowSink* sink,            /* where the rows go */
                      CString* error);          /* out: the error text (CP936) */
int QueryRowsConfined(sqlite3* db,                     /* the open record file */
                      const StatementText& statement,  /* already converted, or refused */
                      int timeLimitMs,                 /* how long it may run */
                      RowSink* sink,                   /* where the rows go */
                      CString* error);                 /* out: the error text (CP936) */

// Opens the database at a UTF-8 path, creating an empty file when there is
// none. Returns SQLite's result code; on failure the handle SQLite left is
// closed and `*db` is null.
int OpenDatabase(const char* utf8Path,   /* the record file's path, in UTF-8 */
                 sqlite3** db);          /* out: the open handle */
// Opens another connection to a record file another one has open, for a
// thread that reads its pages once each, in order: no file is created, and
// a cache of a few pages does. Returns SQLite's result code; on failure
// `*db` is null and `error` holds the error text.
int OpenReader(const char* utf8Path,   /* the record file's path, in UTF-8 */
               sqlite3** db,           /* out: the open handle */
               CString* error);        /* out: the error text (CP936) */
// Closes a database opened with OpenDatabase or OpenReader; null is allowed.
void CloseDatabase(sqlite3* db);

// The number of records the last INSERT, UPDATE or DELETE run on `db`
// changed.
int ChangedRowCount(sqlite3* db);   /* the open record file */
