#include "RecordFile.h"

#include "Encoding.h"
#include "RecordListing.h"
#include "ResultTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

int RecordFile::Open(const CString& path)
{
    assert(m_db == nullptr && "a record file open before is closed first");
    std::string utf8Path;
    if (!PathToSystem(path, utf8Path))
        return kStatementRefused;
    const int rc = OpenDatabase(utf8Path.c_str(), &m_db);
    if (rc != SQLITE_OK)
        return rc;
    // The database is open, so the file exists: only another program's
    // exclusive lock can refuse the shared one.
    if (!m_lock.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        Close();
        return kRecordFileHeld;
    }
    m_path = utf8Path;
    m_uniqueIds = IdsAreRowids();
    return SQLITE_OK;
}

void RecordFile::Close()
{
    CloseDatabase(m_db);
    m_db = nullptr;
    m_lock.Close();
    m_path.clear();
    m_uniqueIds = false;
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

int RecordFile::ChangedRowCount() const
{
    return ::ChangedRowCount(m_db);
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
    const long long low = AtollC(lowest);
    const long long high = AtollC(highest);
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
    return 0;
}

int RecordFile::QueryTablesConfined(const std::vector<StatementText>& statements, int timeLimitMs,
                                    std::vector<ResultTable>* tables, CString* error)
{
    const size_t count = statements.size();
    std::vector<ResultTable> results(count);
    std::vector<int> codes(count, SQLITE_OK);
    std::vector<CString> errors(count);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    // Each thread takes the next query in order that none has taken, so
    // that a thread slowed by other work on its core runs fewer. After a
    // failure none is taken: every query before it was, and has ended.
    const auto read = [&] {
        sqlite3* db = nullptr;
        CString openError;
        const int opened = OpenReader(m_path.c_str(), &db, &openError);
        for (size_t index; !failed && (index = next++) < count;) {
            codes[index] = opened;
            errors[index] = openError;
            if (opened == SQLITE_OK)
                codes[index] = QueryTableConfined(db, statements[index], timeLimitMs, deadline, &results[index], &errors[index]);
            if (codes[index] != SQLITE_OK)
                failed = true;
        }
        CloseDatabase(db);
    };
    // One thread a core, this one among them.
    std::vector<std::thread> workers;
    for (size_t thread = 1; thread < std::min(count, static_cast<size_t>(ReadingThreads())); ++thread)
        workers.emplace_back(read);
    if (count > 0)
        read();
    for (std::thread& worker : workers)
        worker.join();

    tables->clear();
    for (size_t index = 0; index < count; ++index)
        if (codes[index] != SQLITE_OK) {
            *error = errors[index];
            return codes[index];
        }
    *tables = std::move(results);
    error->Empty();
    return SQLITE_OK;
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
