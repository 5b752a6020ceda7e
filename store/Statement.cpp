#include "Statement.h"

#include "DescriptionLocks.h"
#include "Encoding.h"
#include "RecordFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

static_assert(kStatementRefused == SQLITE_MISUSE, "a refused statement fails with SQLITE_MISUSE");

namespace {

// What SQLite's table reader says when the statements of one text return
// rows of different widths; the reader here says it in the same words.
constexpr char kIncompatibleQueries[] = "sqlite3_get_table() called with two or more incompatible queries";

// Bytes to step over after a conversion stopped at `at`, so that the rest of
// an error text can still be read: a whole character CP936 lacks, the cut
// character at the end, or a single stray byte.
size_t SkipAfterStop(ConvertStop stop,      /* why the conversion stopped */
                     unsigned char at,      /* the byte it stopped at */
                     size_t left)           /* bytes left from there on, at least 1 */
{
    size_t skip = 1;
    if (stop == ConvertStop::Incomplete)
        skip = left;
    else if (stop == ConvertStop::Unconvertible)
        skip = at >= 0xF0 ? 4 : at >= 0xE0 ? 3 : 2;
    assert(skip <= left && "an unconvertible character is whole, so its bytes are all there");
    return skip;
}

// Hands every row of one statement to the sink, the header before the
// first row of all. Returns the last result of sqlite3_step (SQLITE_DONE
// when the statement ran to its end), or a failure of its own with its
// text in `ownError`: rows wider or narrower than the header, or a row the
// sink could not take.
int ReadRows(sqlite3_stmt* stmt,       /* a prepared statement, not yet stepped */
             RowSink* sink,            /* where the rows go */
             int* columnCount,         /* the header's width; 0 until a header was handed over */
             const char** ownError)    /* out: the text of a failure of its own */
{
    std::vector<const char*> cells;
    int rc;

    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt);
        bool taken = true;
        cells.resize(static_cast<size_t>(columns));
        if (*columnCount == 0) {
            for (int i = 0; i < columns; ++i) {
                cells[static_cast<size_t>(i)] = sqlite3_column_name(stmt, i);
                assert(cells[static_cast<size_t>(i)] != nullptr && "column names are kept as UTF-8, so reading one never fails");
            }
            *columnCount = columns;
            taken = sink->Header(columns, cells.data());
        } else if (columns != *columnCount) {
            *ownError = kIncompatibleQueries;
            return SQLITE_ERROR;
        }
        for (int i = 0; i < columns && taken; ++i) {
            const char* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            // Only a NULL has no text; otherwise SQLite ran out of memory making it.
            taken = value != nullptr || sqlite3_column_type(stmt, i) == SQLITE_NULL;
            cells[static_cast<size_t>(i)] = value;
        }
        if (taken)
            taken = sink->Row(cells.data());
        if (!taken) {
            *ownError = sqlite3_errstr(SQLITE_NOMEM);
            return SQLITE_NOMEM;
        }
    }
    return rc;
}

// Hands every row of a prepared statement to the sink and finishes the
// statement. Returns the statement's own result, as sqlite3_exec takes it
// from finishing, or a failure of the reader's own, which stands whatever
// finishing says.
int ReadAndFinish(sqlite3_stmt* stmt,     /* a prepared statement, not yet stepped */
                  RowSink* sink,          /* where the rows go */
                  int* columnCount,       /* as ReadRows */
                  const char** ownError)  /* as ReadRows */
{
    int rc;
    // Memory that runs out in the program's own hands fails the statement
    // as SQLite's own would, and the statement is finished all the same.
    try {
        rc = ReadRows(stmt, sink, columnCount, ownError);
    } catch (const std::bad_alloc&) {
        *ownError = sqlite3_errstr(SQLITE_NOMEM);
        rc = SQLITE_NOMEM;
    }
    const int finished = sqlite3_finalize(stmt);
    return *ownError == nullptr ? finished : rc;
}

// Ends a failed query: the sink forgets the rows it was handed, and `error`
// says why, in the words of the refusal when there is one.
void ReportFailure(sqlite3* db,               /* the record file */
                   RowSink* sink,             /* where the rows went */
                   int columnCount,           /* the header's width; 0 when none was handed over */
                   const CString& refusal,    /* why the query was refused or stopped; empty when it was not */
                   const char* ownError,      /* a failure of the reader's own, or null */
                   CString* error)            /* out: the error text (CP936) */
{
    if (columnCount != 0)
        sink->Discard();
    if (!refusal.IsEmpty())
        *error = refusal;
    else
        *error = ReadableError(ownError != nullptr ? ownError : sqlite3_errmsg(db));
}

// Functions a typed query may not call: printf and format, whose one step
// takes as long as a number in the text says (seconds for "%.*c" with a
// thousand million), and those that change the connection instead of
// reading: loading a library, registering a tokenizer by its address.
constexpr const char* kDeniedFunctions[] = {"printf", "format", "load_extension", "fts3_tokenizer"};

// Lets a query's statement be prepared only from reading: a SELECT, the
// tables and columns it reads and the functions it calls, but for the
// denied ones.
int AllowReadingOnly(void*, int action, const char*, const char* function, const char*, const char*)
{
    switch (action) {
    case SQLITE_FUNCTION:
        for (const char* denied : kDeniedFunctions)
            if (sqlite3_stricmp(function, denied) == 0)
                return SQLITE_DENY;
        return SQLITE_OK;
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// The deadline is looked at only between steps of a query, so no single
// step may take long. The longest text, or row, a typed query may make or
// read, in bytes, is the size of the record file, which every stored value
// and record fits in, and at least this: one LIKE, instr or replace over
// texts this long takes well under a second. Without a limit, texts doubled
// in a recursive query take a gigabyte. The longest LIKE pattern: an honest
// one comes from the statement and cannot be longer.
constexpr int kConfinedLengthLimit = 100000;
constexpr int kConfinedPatternLimit = kStatementLimit;
// Steps between two looks at the clock.
constexpr int kDeadlineSteps = 100;

// Stops a query that runs past its deadline.
int PastDeadline(void* deadline)  /* the std::chrono::steady_clock::time_point to stop at */
{
    return std::chrono::steady_clock::now() >= *static_cast<std::chrono::steady_clock::time_point*>(deadline);
}

// The size of the open database in bytes, counted in its pages, those still
// in a writer's log included; 0 when it cannot be read, which the query
// itself then reports.
sqlite3_int64 DatabaseSize(sqlite3* db)  /* the record file */
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_int64 size = 0;

    if (sqlite3_prepare_v2(db, "select page_count * page_size from pragma_page_count, pragma_page_size", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        size = sqlite3_column_int64(stmt, 0);
    // A failure here is the file's, and the query meets it again.
    sqlite3_finalize(stmt);
    return size;
}

bool IsBlank(const char* text)
{
    for (; *text != '\0'; ++text)
        if (std::strchr(" \t\n\v\f\r", *text) == nullptr)
            return false;
    return true;
}

} // namespace

CString ReadableError(const char* utf8)
{
    const size_t length = std::strlen(utf8);
    std::string text;
    size_t done = 0;

    while (done < length) {
        const ConvertOutcome outcome = ConvertText(TextDirection::ToCp936, utf8 + done, length - done, text);
        done += outcome.consumed;
        if (outcome.stop != ConvertStop::Complete) {
            text += '?';
            done += SkipAfterStop(outcome.stop, static_cast<unsigned char>(utf8[done]), length - done);
        }
    }
    return CString(std::move(text));
}

CString TooSlowRefusal(int timeLimitMs)
{
    CString refusal;
    refusal.Format("查询超过 %g 秒仍未完成，已经停止", timeLimitMs / 1000.0);
    return refusal;
}

StatementText ConvertStatement(const char* statement)
{
    StatementText text;
    ConvertOutcome outcome;

    if (statement != nullptr && std::strlen(statement) > kStatementLimit) {
        text.refusal = kRefusedTooLong;
    } else {
        text.utf8 = ConvertEncoding(statement, TextDirection::ToUtf8, &outcome);
        if (outcome.stop == ConvertStop::NoConverter)
            text.refusal = kRefusedNoConverter;
        else if (outcome.stop != ConvertStop::Complete)
            text.refusal = kRefusedUnconvertible;
        else if (text.utf8.size() > kStatementLimit)
            text.refusal = kRefusedTooLongUtf8;
        if (text.IsRefused())
            text.utf8.clear();
    }
    return text;
}

StatementText ConvertCreateText()
{
    return ConvertStatement(kCreateTableText);
}

int ExecuteStatement(sqlite3* db, const char* statement, CString* error)
{
    return ExecuteStatement(db, ConvertStatement(statement), error);
}

int ExecuteStatement(sqlite3* db, const StatementText& statement, CString* error)
{
    char* message = nullptr;
    int rc = kStatementRefused;

    assert(error != nullptr && "every caller reports a failure with its error text");
    error->Empty();
    if (statement.IsRefused()) {
        *error = statement.refusal;
    } else {
        rc = sqlite3_exec(db, statement.utf8.c_str(), nullptr, nullptr, &message);
        // SQLite hands back no text only when it had no memory to copy it.
        if (rc != SQLITE_OK)
            *error = ReadableError(message != nullptr ? message : sqlite3_errstr(rc));
    }
    sqlite3_free(message);
    return rc;
}

int QueryRows(sqlite3* db, const char* statement, RowSink* sink, CString* error)
{
    return QueryRows(db, ConvertStatement(statement), sink, error);
}

int QueryRows(sqlite3* db, const StatementText& text, RowSink* sink, CString* error)
{
    const char* sql = text.utf8.c_str();
    const char* ownError = nullptr;
    int columns = 0;
    int rc = text.IsRefused() ? kStatementRefused : SQLITE_OK;

    assert(sink != nullptr && error != nullptr && "every caller takes the rows or reports the error text");
    error->Empty();
    // One statement after another, as sqlite3_exec walks them: a failure
    // anywhere ends the walk.
    while (rc == SQLITE_OK && sql[0] != '\0') {
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db, sql, -1, &stmt, &sql);
        // No statement and no failure: the rest was white space or a comment.
        if (rc != SQLITE_OK || stmt == nullptr)
            continue;
        rc = ReadAndFinish(stmt, sink, &columns, &ownError);
    }
    if (rc != SQLITE_OK)
        ReportFailure(db, sink, columns, text.refusal, ownError, error);
    return rc;
}

int QueryTable(sqlite3* db, const char* statement, ResultTable* table, CString* error)
{
    assert(table != nullptr && "every caller reads the rows");
    table->Clear();
    TableSink sink(table);
    return QueryRows(db, statement, &sink, error);
}

int QueryRowsConfined(sqlite3* db, const char* statement, int timeLimitMs, RowSink* sink, CString* error)
{
    return QueryRowsConfined(db, ConvertStatement(statement), timeLimitMs, sink, error);
}

namespace {

// QueryRowsConfined's walk, stopped at `deadline`.
int QueryRowsUntil(sqlite3* db, const StatementText& text, int timeLimitMs, std::chrono::steady_clock::time_point deadline,
                   RowSink* sink, CString* error)
{
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const char* ownError = nullptr;
    int columns = 0;
    CString refusal = text.refusal;
    int rc = text.IsRefused() ? kStatementRefused : SQLITE_OK;

    assert(sink != nullptr && error != nullptr && "every caller takes the rows or reports the error text");
    error->Empty();
    const sqlite3_int64 stored = std::max<sqlite3_int64>(DatabaseSize(db), kConfinedLengthLimit);
    const int lengthLimit = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(std::min<sqlite3_int64>(stored, INT_MAX)));
    const int patternLimit = sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kConfinedPatternLimit);
    if (rc == SQLITE_OK) {
        [[maybe_unused]] const int guarded = sqlite3_set_authorizer(db, AllowReadingOnly, nullptr);
        assert(guarded == SQLITE_OK && "an open handle always takes an authorizer");
        rc = sqlite3_prepare_v2(db, text.utf8.c_str(), -1, &stmt, &tail);
        [[maybe_unused]] const int unguarded = sqlite3_set_authorizer(db, nullptr, nullptr);
        assert(unguarded == SQLITE_OK && "an open handle always lets its authorizer go");
    }
    if (rc == SQLITE_OK && !IsBlank(tail)) {
        refusal = kRefusedSecondStatement;
        rc = kStatementRefused;
    } else if (rc == SQLITE_OK && stmt != nullptr && !sqlite3_stmt_readonly(stmt)) {
        refusal = kRefusedWriting;
        rc = kStatementRefused;
    }
    if (rc == SQLITE_OK && stmt != nullptr) {
        sqlite3_progress_handler(db, kDeadlineSteps, PastDeadline, &deadline);
        rc = ReadAndFinish(stmt, sink, &columns, &ownError);
        stmt = nullptr;
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        if (rc == SQLITE_INTERRUPT) {
            refusal = TooSlowRefusal(timeLimitMs);
            rc = kStatementRefused;
        }
    }
    // A statement refused after it was prepared never ran, so finishing it
    // has nothing to report.
    [[maybe_unused]] const int dropped = sqlite3_finalize(stmt);
    assert(dropped == SQLITE_OK && "a prepared statement that never stepped finishes cleanly");
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, lengthLimit);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, patternLimit);
    if (rc != SQLITE_OK)
        ReportFailure(db, sink, columns, refusal, ownError, error);
    return rc;
}

} // namespace

int QueryRowsConfined(sqlite3* db, const StatementText& text, int timeLimitMs, RowSink* sink, CString* error)
{
    return QueryRowsUntil(db, text, timeLimitMs, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs), sink, error);
}

int QueryTableConfined(sqlite3* db, const char* statement, int timeLimitMs, ResultTable* table, CString* error)
{
    return QueryTableConfined(db, ConvertStatement(statement), timeLimitMs, table, error);
}

int QueryTableConfined(sqlite3* db, const StatementText& statement, int timeLimitMs, ResultTable* table, CString* error)
{
    return QueryTableConfined(db, statement, timeLimitMs, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs), table, error);
}

int QueryTableConfined(sqlite3* db, const StatementText& statement, int timeLimitMs, std::chrono::steady_clock::time_point deadline,
                       ResultTable* table, CString* error)
{
    assert(table != nullptr && "every caller reads the rows");
    table->Clear();
    TableSink sink(table);
    return QueryRowsUntil(db, statement, timeLimitMs, deadline, &sink, error);
}

int OpenDatabase(const char* utf8Path, sqlite3** db)
{
    LockOnOwnDescriptions();
    // As sqlite3_open opens it, but without a lock around every call: the
    // program uses its one handle on its one thread.
    const int rc = sqlite3_open_v2(utf8Path, db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);

    if (rc != SQLITE_OK) {
        CloseDatabase(*db);
        *db = nullptr;
    }
    return rc;
}

int OpenReader(const char* utf8Path, sqlite3** db, CString* error)
{
    LockOnOwnDescriptions();
    const int rc = sqlite3_open_v2(utf8Path, db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        *error = ReadableError(sqlite3_errstr(rc));
        CloseDatabase(*db);
        *db = nullptr;
        return rc;
    }
    // Should the setting fail, the default cache reads the same rows.
    sqlite3_exec(*db, "pragma cache_size=16", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

void CloseDatabase(sqlite3* db)
{
    [[maybe_unused]] const int rc = sqlite3_close(db);
    assert(rc == SQLITE_OK && "the store finishes every statement before it returns, so nothing keeps a database busy");
}

int ChangedRowCount(sqlite3* db)
{
    return sqlite3_changes(db);
}
