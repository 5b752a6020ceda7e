#include "RecordFile.h"

#include "Encoding.h"
#include "RecordListing.h"
#include "ResultTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <sys/stat.h>

int FindRecordColumns(int columns, const char* const* names, RecordColumns* found)
{
    // The names as SQLite gives them back, converted once.
    static const std::vector<std::string> utf8Names = [] {
        std::vector<std::string> converted;
        for (const char* name : kRecordColumnNames)
            converted.push_back(ConvertEncoding(name, TextDirection::ToUtf8));
        return converted;
    }();

    for (int column = 0; column < kRecordColumnCount; ++column) {
        found->at[column] = -1;
        for (int i = 0; i < columns && found->at[column] < 0; ++i)
            if (sqlite3_stricmp(names[i], utf8Names[static_cast<size_t>(column)].c_str()) == 0)
                found->at[column] = i;
        if (found->at[column] < 0)
            return column;
    }
    return -1;
}

bool FindShownColumns(int columns, const char* const* names, int* shown, int* missing)
{
    RecordColumns found;
    *missing = FindRecordColumns(columns, names, &found);
    if (columns < kRecordColumnCount || *missing >= 0)
        return false;
    for (int column = 0; column < kShownColumnCount; ++column)
        shown[column] = found.at[kShownColumns[column]];
    return true;
}

int FindRecordColumns(const ResultTable& table, RecordColumns* found)
{
    std::vector<const char*> names(static_cast<size_t>(table.ColumnCount()));
    for (int i = 0; i < table.ColumnCount(); ++i)
        names[static_cast<size_t>(i)] = table.Cell(0, i);
    return FindRecordColumns(table.ColumnCount(), names.data(), found);
}

RecordFile::~RecordFile()
{
    Close();
}

static_assert(kRecordFileHeld == SQLITE_BUSY);

int RecordFile::Take(const CString& path, bool create)
{
    assert(m_lock.Handle() < 0 && m_db == nullptr && "a record file taken before is closed first");
    std::string utf8Path;
    if (!PathToSystem(path, utf8Path))
        return kStatementRefused;
    int failure = 0;
    const UINT creating = create ? CFile::modeCreate | CFile::modeNoTruncate : 0;
    if (!m_lock.Open(path, CFile::modeRead | creating, &failure))
        return failure == EWOULDBLOCK ? kRecordFileHeld : SQLITE_CANTOPEN;
    struct stat taken;
    if (fstat(m_lock.Handle(), &taken) != 0) {
        m_lock.Close();
        return SQLITE_CANTOPEN;
    }
    m_device = taken.st_dev;
    m_inode = taken.st_ino;
    m_path = utf8Path;
    return SQLITE_OK;
}

int RecordFile::Open()
{
    assert(m_lock.Handle() >= 0 && m_db == nullptr && "a file is taken, and opened once");
    int rc = OpenDatabase(m_path.c_str(), &m_db);
    // The database is opened by the path: it must be the file taken, which
    // no other copy can have taken meanwhile.
    if (rc == SQLITE_OK && !ReadsFileTaken(m_db))
        rc = SQLITE_CANTOPEN;
    // From here on other readers may share the file: only another
    // program's lock, taken before this one's, can refuse that.
    else if (rc == SQLITE_OK && !m_lock.ShareLock())
        rc = kRecordFileHeld;
    if (rc != SQLITE_OK) {
        CloseDatabase(m_db);
        m_db = nullptr;
        return rc;
    }
    m_uniqueIds = IdsAreRowids();
    return SQLITE_OK;
}

int RecordFile::Open(const CString& path)
{
    int rc = Take(path, true);
    if (rc == SQLITE_OK)
        rc = Open();
    if (rc != SQLITE_OK)
        Close();
    return rc;
}

void RecordFile::Close()
{
    CloseDatabase(m_db);
    m_db = nullptr;
    // Only now, with no connection left: closing a descriptor of the file
    // drops every lock this process holds on it.
    m_lock.Close();
    m_path.clear();
    m_uniqueIds = false;
    m_holding = false;
    m_stateShared = false;
}

bool RecordFile::ReadsFileTaken(sqlite3* db) const
{
    // SQLite compares the file it has open with the one its path names now;
    // the path must then still name the file taken. A file put in its place
    // and taken away again between the two looks is all that could pass.
    int moved = 1;
    struct stat named;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved == 0
        && stat(m_path.c_str(), &named) == 0 && named.st_dev == m_device && named.st_ino == m_inode;
}

int RecordFile::HoldState(CString* error)
{
    assert(m_db != nullptr && !m_holding && "a state is held once, on an open file");
    // The journal mode is the file's, read before any transaction.
    ResultTable mode;
    int rc = QueryTable(m_db, "pragma journal_mode", &mode, error);
    if (rc != SQLITE_OK)
        return rc;
    const bool wal = mode.RowCount() == 1 && sqlite3_stricmp(mode.Cell(1, 0), "wal") == 0;
    mode.Clear();
    m_stateShared = !wal || ExecuteStatement(m_db, "begin immediate", error) == SQLITE_OK;
    if (!m_stateShared || !wal) {
        if (rc = ExecuteStatement(m_db, "begin", error); rc != SQLITE_OK)
            return rc;
        // The transaction reads from its first read on: it starts here.
        if (rc = ExecuteStatement(m_db, "select 1 from sqlite_master", error); rc != SQLITE_OK) {
            EndTransaction();
            return rc;
        }
    }
    m_holding = true;
    error->Empty();
    return SQLITE_OK;
}

void RecordFile::ReleaseState()
{
    if (!m_holding)
        return;
    m_holding = false;
    m_stateShared = false;
    EndTransaction();
}

void RecordFile::EndTransaction()
{
    // It wrote nothing, so ending it any way loses nothing; but it must end,
    // or every later write of the program would wait in it, uncommitted.
    CString error;
    if (ExecuteStatement(m_db, "commit", &error) != SQLITE_OK && !sqlite3_get_autocommit(m_db))
        ExecuteStatement(m_db, "rollback", &error);
    assert(sqlite3_get_autocommit(m_db) && "a transaction that wrote nothing always rolls back");
}

int RecordFile::OpenPartReader(sqlite3** db, CString* error) const
{
    assert(m_holding && "readers of parts read the state held");
    const int rc = OpenReader(m_path.c_str(), db, error);
    if (rc != SQLITE_OK || ReadsFileTaken(*db))
        return rc;
    CloseDatabase(*db);
    *db = nullptr;
    *error = ReadableError(sqlite3_errstr(SQLITE_CANTOPEN));
    return SQLITE_CANTOPEN;
}

int RecordFile::CreateTable(CString* error)
{
    const int rc = ExecuteStatement(m_db, ConvertCreateText(), error);
    m_uniqueIds = IdsAreRowids();
    return rc;
}

bool RecordFile::IdsAreRowids()
{
    // SQLite makes a column its table's rowid when it alone is the primary
    // key and is declared INTEGER, as the text says, in either case; then
    // the key needs no index of its own. Such an index ("pk") stands for a
    // key that is no rowid: one of several columns, one declared
    // INTEGER PRIMARY KEY DESC, or any key of a table WITHOUT ROWID. A
    // column is named in a statement in either case.
    static const char kKeyColumnsText[] =
        "select (select count(*) from pragma_table_info('受理表') where pk > 0),"
        "(select count(*) from pragma_table_info('受理表') where pk = 1 and name = 'ID' collate nocase and type = 'INTEGER' collate nocase),"
        "(select count(*) from pragma_index_list('受理表') where origin = 'pk')";
    ResultTable table;
    CString error;
    // A file that cannot be read here fails again at its first statement,
    // which reports it.
    if (QueryTable(m_db, kKeyColumnsText, &table, &error) != SQLITE_OK || table.RowCount() != 1)
        return false;
    return AtollC(table.Cell(1, 0)) == 1 && AtollC(table.Cell(1, 1)) == 1 && AtollC(table.Cell(1, 2)) == 0;
}

int RecordFile::Execute(const char* statement, CString* error)
{
    return ExecuteStatement(m_db, statement, error);
}

int RecordFile::Execute(const StatementText& statement, CString* error)
{
    return ExecuteStatement(m_db, statement, error);
}

int RecordFile::Query(const char* statement, ResultTable* table, CString* error)
{
    return QueryTable(m_db, statement, table, error);
}

int RecordFile::QueryRows(const StatementText& statement, RowSink* sink, CString* error)
{
    return ::QueryRows(m_db, statement, sink, error);
}

int RecordFile::QueryRowsConfined(const StatementText& statement, int timeLimitMs, RowSink* sink, CString* error)
{
    return ::QueryRowsConfined(m_db, statement, timeLimitMs, sink, error);
}

int RecordFile::StepRecords(const std::function<bool(sqlite3_stmt*)>& row, CString* error)
{
    assert(m_db != nullptr && "records are read only while a file is open");
    error->Empty();
    CString sql;
    sql.Format(kSelectIdsBetweenAscendingFormat, static_cast<long long>(INT64_MIN), static_cast<long long>(INT64_MAX));
    const StatementText text = ConvertStatement(sql);
    if (text.IsRefused()) {
        *error = text.refusal;
        return kStatementRefused;
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, text.utf8.c_str(), static_cast<int>(text.utf8.size()), &stmt, nullptr);
    const char* ownError = nullptr;
    // Memory that runs out in the taker's hands fails the reading as
    // SQLite's own would, and the statement is finished all the same.
    try {
        while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
            rc = row(stmt) ? SQLITE_OK : kInsertStopped;
    } catch (const std::bad_alloc&) {
        ownError = sqlite3_errstr(SQLITE_NOMEM);
        rc = SQLITE_NOMEM;
    }
    if (rc == SQLITE_DONE)
        rc = SQLITE_OK;
    if (rc != SQLITE_OK && rc != kInsertStopped)
        *error = ReadableError(ownError != nullptr ? ownError : sqlite3_errmsg(m_db));
    sqlite3_finalize(stmt);
    return rc;
}

int RecordFile::ChangedRowCount() const
{
    return ::ChangedRowCount(m_db);
}

int RecordFile::InsertRecords(long firstId, size_t count, const std::function<void(size_t, NewRecord*)>& record,
                              const std::function<bool(size_t)>& progress, CString* error)
{
    // How many records are stored between two reports of progress.
    constexpr size_t kRecordsPerReport = 4096;
    assert(m_db != nullptr && "the commands that store records run only while a file is open");
    error->Empty();
    const StatementText text = ConvertStatement(kInsertBoundText);
    if (text.IsRefused()) {
        *error = text.refusal;
        return kStatementRefused;
    }
    // Taken for writing at once, so that a file another program is writing
    // fails here, before any record is bound.
    int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(m_db, text.utf8.c_str(), static_cast<int>(text.utf8.size()), &insert, nullptr);
    NewRecord values{};
    for (size_t index = 0; rc == SQLITE_OK && index < count; ++index) {
        if (index % kRecordsPerReport == 0 && !progress(index)) {
            rc = kInsertStopped;
            break;
        }
        record(index, &values);
        rc = sqlite3_bind_int64(insert, 1, firstId + static_cast<long>(index));
        for (int field = 0; rc == SQLITE_OK && field < kRecordTextCount; ++field)
            rc = values.texts[field] != nullptr
                     ? sqlite3_bind_text(insert, field + 2, values.texts[field], values.lengths[field], SQLITE_STATIC)
                     : sqlite3_bind_null(insert, field + 2);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_double(insert, kRecordTextCount + 2, values.sortNumber);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(insert);
            if (rc == SQLITE_DONE)
                rc = sqlite3_reset(insert);
        }
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    // The error text is taken before the statement is finalised and the
    // transaction rolled back, which would put their own in its place.
    if (rc != SQLITE_OK && rc != kInsertStopped)
        *error = ReadableError(sqlite3_errmsg(m_db));
    sqlite3_finalize(insert);
    // A failed COMMIT can leave the transaction open; every other failure
    // does.
    if (rc != SQLITE_OK && sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        progress(count);
    return rc;
}

int RecordFile::SplitIdRange(int parts, std::vector<IdRange>* ranges, CString* error)
{
    assert(m_uniqueIds && parts >= 1 && "only unique IDs read in parts");
    ranges->clear();
    ResultTable range;
    if (const int rc = QueryTable(m_db, kSelectIdRangeText, &range, error); rc != 0)
        return rc;
    const char* lowest = range.Cell(1, 0);
    const char* highest = range.Cell(1, 1);
    if (lowest == nullptr || highest == nullptr)
        return 0;
    SplitRange({AtollC(lowest), AtollC(highest)}, parts, ranges);
    return 0;
}

bool IsIntegerText(const CString& text)
{
    errno = 0;
    const long long value = std::strtoll(text.GetString(), nullptr, 10);
    if (errno != 0)
        return false;
    CString written;
    written.Format("%lld", value);
    return written == text;
}

void SplitRange(const IdRange& range, int parts, std::vector<IdRange>* ranges)
{
    assert(parts >= 1 && range.lowest <= range.highest);
    ranges->clear();
    const long long low = range.lowest;
    const long long high = range.highest;
    // The range holds span + 1 IDs, its span fitting in 64 bits without a
    // sign. The parts take them from the highest down, (span + 1) / count
    // each or one more: every part holds at least one ID, and the last one
    // ends at the lowest.
    const unsigned long long span = static_cast<unsigned long long>(high) - static_cast<unsigned long long>(low);
    const auto count = std::min(static_cast<unsigned long long>(parts) - 1, span) + 1;
    // span + 1 = whole * count + rest, found without overflow.
    unsigned long long whole = span / count;
    unsigned long long rest = span % count + 1;
    if (rest == count) {
        ++whole;
        rest = 0;
    }
    unsigned long long below = 0;
    for (unsigned long long k = 0; k < count; ++k) {
        const unsigned long long width = whole + rest * (k + 1) / count - rest * k / count;
        const unsigned long long top = static_cast<unsigned long long>(high) - below;
        ranges->push_back({static_cast<long long>(top - (width - 1)), static_cast<long long>(top)});
        below += width;
    }
}

int RecordFile::QueryTablesConfined(const std::vector<StatementText>& statements, int timeLimitMs,
                                    const std::function<bool(const ResultTable&)>& take, CString* error)
{
    // The parts read one state of the file, or the query does not run in
    // parts: the caller runs it whole instead.
    if (const int rc = HoldState(error); rc != SQLITE_OK)
        return rc;
    if (!StateShared()) {
        ReleaseState();
        return kNotReadInParts;
    }
    const size_t count = statements.size();
    struct Part {
        ResultTable table;
        int rc = SQLITE_OK;
        CString error;
        bool ended = false;
    };
    std::vector<Part> parts(count);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    std::mutex mutex;                    // guards each part's end and `next`
    std::condition_variable ended;       // a part has ended
    size_t next = 0;                     // the part no thread has taken yet
    bool stopped = false;                // no part is taken once a part failed or was refused
    // Each thread takes the next part in order that none has taken, so that
    // a thread slowed by other work on its core reads fewer.
    const auto read = [&] {
        sqlite3* db = nullptr;
        CString openError;
        int opened = SQLITE_NOMEM;
        try {
            opened = OpenPartReader(&db, &openError);
        } catch (const std::bad_alloc&) {
            openError.Empty();
        }
        for (;;) {
            size_t index;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (stopped || next == count)
                    break;
                index = next++;
            }
            Part& part = parts[index];
            int rc = opened;
            CString partError;
            try {
                partError = openError;
                if (opened == SQLITE_OK)
                    rc = QueryTableConfined(db, statements[index], timeLimitMs, deadline, &part.table, &partError);
            } catch (const std::bad_alloc&) {
                // As SQLite fails a statement that finds no memory; the
                // text is found where memory is had again.
                part.table.Clear();
                partError.Empty();
                rc = SQLITE_NOMEM;
            }
            const std::lock_guard<std::mutex> lock(mutex);
            part.rc = rc;
            part.error = std::move(partError);
            part.ended = true;
            if (rc != SQLITE_OK)
                stopped = true;
            ended.notify_all();
        }
        CloseDatabase(db);
    };
    // Threads that cannot be had leave the parts to the others; with none
    // at all, the query runs whole.
    std::vector<std::thread> workers;
    try {
        for (size_t thread = 0; thread < std::min(count, static_cast<size_t>(ReadingThreads())); ++thread)
            workers.emplace_back(read);
    } catch (const std::system_error&) {
        if (workers.empty()) {
            ReleaseState();
            return kNotReadInParts;
        }
    }

    // This thread hands the parts over in order as they end, while the
    // others read on: a result is held only until those before it are.
    int rc = SQLITE_OK;
    for (size_t index = 0; index < count && rc == SQLITE_OK; ++index) {
        Part& part = parts[index];
        {
            std::unique_lock<std::mutex> lock(mutex);
            ended.wait(lock, [&] { return part.ended; });
        }
        if (part.rc != SQLITE_OK) {
            rc = part.rc;
            *error = std::move(part.error);
        } else {
            // The readers are stopped and waited for, however taking ends.
            try {
                if (!take(part.table)) {
                    rc = kStatementRefused;
                    error->Empty();
                }
            } catch (const std::bad_alloc&) {
                rc = SQLITE_NOMEM;
                error->Empty();
            }
        }
        part.table.Clear();
        if (rc != SQLITE_OK) {
            const std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    ReleaseState();
    if (rc == SQLITE_OK)
        error->Empty();
    // Memory that ran out has SQLite's words, found now that the readers
    // have let theirs go.
    if (rc == SQLITE_NOMEM && error->IsEmpty())
        *error = ReadableError(sqlite3_errstr(SQLITE_NOMEM));
    return rc;
}

int RecordFile::UnfaithfulColumn(const CString& idText, int* column, CString* error)
{
    // The seven text fields the record dialog shows, then the sort number.
    static const RecordColumn kShownFields[] = {
        kColumnName, kColumnAddress, kColumnPostcode, kColumnPhone,
        kColumnDocumentKind, kColumnDocumentNumber, kColumnRemarks, kColumnSortNumber,
    };
    // Per field: its type, its length in bytes and the value itself; a zero
    // byte shows as a text shorter than its length.
    CString sql("select ");
    for (const RecordColumn field : kShownFields) {
        const char* name = kRecordColumnNames[field];
        CString part;
        part.Format("typeof(%s),length(cast(%s as blob)),%s", name, name, name);
        sql += part;
        sql += field == kColumnSortNumber ? " " : ",";
    }
    CString tail;
    tail.Format("from 受理表 where ID=%s", idText.GetString());
    sql += tail;

    ResultTable table;
    *column = -1;
    const int rc = QueryTable(m_db, sql, &table, error);
    if (rc != 0 || table.RowCount() == 0)
        return rc;
    for (int i = 0; i < static_cast<int>(std::size(kShownFields)) && *column < 0; ++i) {
        const char* type = table.Cell(1, 3 * i);
        const long long length = AtollC(table.Cell(1, 3 * i + 1));
        const char* value = table.Cell(1, 3 * i + 2);
        if (std::strcmp(type, "null") == 0)
            continue;
        bool faithful;
        if (kShownFields[i] == kColumnSortNumber) {
            // The sort number shows as the number its text reads as: a
            // finite number, or an empty text, which reads as 0 and goes
            // back as 0.
            const bool isNumber = std::strcmp(type, "real") == 0 || std::strcmp(type, "integer") == 0;
            const bool isEmptyText = std::strcmp(type, "text") == 0 && length == 0;
            faithful = isEmptyText || (isNumber && std::isfinite(AtofC(value)));
        } else {
            // An integer shows as its text and goes back as that same text.
            const bool isText = std::strcmp(type, "text") == 0 || std::strcmp(type, "integer") == 0;
            ConvertOutcome outcome;
            ConvertEncoding(value, TextDirection::ToCp936, &outcome);
            faithful = isText && length == static_cast<long long>(std::strlen(value)) && outcome.stop == ConvertStop::Complete;
        }
        if (!faithful)
            *column = kShownFields[i];
    }
    return 0;
}
