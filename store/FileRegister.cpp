// The record file as the open register: each command runs the statement
// texts of RecordFile.h, formatted as they always were.

#include "RecordFile.h"
#include "RecordListing.h"

#include <algorithm>
#include <cassert>

namespace {

// The parts of the ID range a query is cut into, for each reading thread:
// the threads take them in turn, so that one slowed by other work on its
// core reads fewer.
constexpr int kQueryPartsPerThread = 8;

// The entry's texts with every single quote doubled, so that each can stand
// between quotes in a statement.
struct QuotedEntry {
    explicit QuotedEntry(const RecordEntry& entry)
        : name(entry.name), address(entry.address), postcode(entry.postcode), phone(entry.phone),
          documentKind(entry.documentKind), documentNumber(entry.documentNumber), remarks(entry.remarks)
    {
        for (CString* text : {&name, &address, &postcode, &phone, &documentKind, &documentNumber, &remarks})
            text->Replace("'", "''");
    }
    CString name, address, postcode, phone, documentKind, documentNumber, remarks;
};

// Runs the query in parts of the ID range, read on every core at once, when
// that gives the same rows in the same order: the order is by ID, the IDs
// are unique and the condition is the dialog's own. kNotReadInParts, having
// run nothing, when the query runs whole instead.
int QueryInParts(RecordFile& file, const RecordQuery& query, int timeLimitMs, RowSink* sink, CString* error)
{
    // Only a condition made of the dialog's texts alone has the shape the
    // dialog gives it: a quote typed in a field could make it any other.
    // Ordered by ID, with every ID unique, the parts of the ID range one
    // after another give the rows of the whole query in its order.
    for (const CString& text : query.contains)
        if (text.Find("'") >= 0)
            return kNotReadInParts;
    if (query.sortColumn != "ID" || !file.HasUniqueIds() || ReadingThreads() < 2)
        return kNotReadInParts;
    std::vector<IdRange> ranges;
    if (file.SplitIdRange(ReadingThreads() * kQueryPartsPerThread, &ranges, error) != 0 || ranges.empty())
        return kNotReadInParts;
    if (!query.descending)
        std::reverse(ranges.begin(), ranges.end());
    std::vector<StatementText> parts;
    for (const IdRange& range : ranges) {
        CString sql;
        sql.Format(kSelectIdsWhereFormat, range.lowest, range.highest, query.filter.GetString());
        parts.push_back(ConvertStatement(sql));
        // A part longer than the limit: the query runs whole, as typed.
        if (parts.back().IsRefused())
            return kNotReadInParts;
    }

    // Each part's rows are handed on as soon as it and those before it are
    // read, while the rest are read on.
    bool headed = false;
    std::vector<const char*> cells;
    const auto hand = [&](const ResultTable& table) {
        if (table.RowCount() == 0)
            return true;
        cells.resize(static_cast<size_t>(table.ColumnCount()));
        for (int row = headed ? 1 : 0; row <= table.RowCount(); ++row) {
            for (int column = 0; column < table.ColumnCount(); ++column)
                cells[static_cast<size_t>(column)] = table.Cell(row, column);
            if (row == 0 && !sink->Header(table.ColumnCount(), cells.data()))
                return false;
            if (row > 0)
                sink->Row(cells.data());
        }
        headed = true;
        return true;
    };
    const int rc = file.QueryTablesConfined(parts, timeLimitMs, hand, error);
    // As the query run whole, a failed one hands back nothing.
    if (rc != 0 && rc != kNotReadInParts)
        sink->Discard();
    return rc;
}

} // namespace

int RecordFile::AddRecord(long id, const RecordEntry& entry, long* stored, CString* error)
{
    const QuotedEntry quoted(entry);
    CString sql;
    sql.Format(kInsertFormat, id, quoted.name.GetString(), quoted.address.GetString(), quoted.postcode.GetString(),
               quoted.phone.GetString(), quoted.documentKind.GetString(), quoted.documentNumber.GetString(),
               quoted.remarks.GetString(), entry.sortNumber);
    const int rc = Execute(sql, error);
    if (rc == 0)
        *stored = id;
    return rc;
}

int RecordFile::ReadRecord(const CString& idText, ResultTable* table, CString* error)
{
    CString sql;
    sql.Format(kSelectByIdTextFormat, idText.GetString());
    return Query(sql, table, error);
}

int RecordFile::ListRecord(const CString& idText, RowSink* sink, CString* error)
{
    CString sql;
    sql.Format(kSelectByIdTextFormat, idText.GetString());
    return QueryRows(ConvertStatement(sql), sink, error);
}

int RecordFile::ListRange(const IdRange& range, RowSink* sink, CString* error)
{
    CString sql;
    sql.Format(kSelectIdsBetweenAscendingFormat, range.lowest, range.highest);
    return QueryRows(ConvertStatement(sql), sink, error);
}

int RecordFile::ModifyRecord(const CString& idText, const RecordEntry& entry, const ResultTable&, CString* error)
{
    const QuotedEntry quoted(entry);
    CString sql;
    sql.Format(kUpdateFormat, quoted.name.GetString(), quoted.address.GetString(), quoted.postcode.GetString(),
               quoted.phone.GetString(), quoted.documentKind.GetString(), quoted.documentNumber.GetString(),
               quoted.remarks.GetString(), entry.sortNumber, idText.GetString());
    if (const int rc = Execute(sql, error); rc != 0)
        return rc;
    return ChangedRowCount() == 0 ? kRecordGone : 0;
}

int RecordFile::CountRecords(const CString& idText, long long* count, CString* error)
{
    CString sql;
    sql.Format(kCountByIdTextFormat, idText.GetString());
    ResultTable records;
    const int rc = Query(sql, &records, error);
    if (rc == 0)
        *count = AtollC(ReadValue(records, 1, 0));
    return rc;
}

int RecordFile::DeleteRecord(const CString& idText, const std::vector<CString>&, CString* error)
{
    CString sql;
    sql.Format(kDeleteFormat, idText.GetString());
    return Execute(sql, error);
}

CString RecordFile::QueryRefusal(const RecordQuery& query) const
{
    CString sql;
    sql.Format(kSelectWhereFormat, query.filter.GetString());
    return ConvertStatement(sql).refusal;
}

int RecordFile::QueryRecords(const RecordQuery& query, int timeLimitMs, RowSink* sink, CString* error)
{
    if (const int rc = QueryInParts(*this, query, timeLimitMs, sink, error); rc != kNotReadInParts)
        return rc;
    CString sql;
    sql.Format(kSelectWhereFormat, query.filter.GetString());
    return QueryRowsConfined(ConvertStatement(sql), timeLimitMs, sink, error);
}

int RecordFile::InsertRecords(long firstId, size_t count, const std::function<void(size_t, NewRecord*)>& record,
                              const std::function<bool(size_t)>& progress, IdRange* stored, CString* error)
{
    assert(count > 0 && "an import stores at least one record");
    const int rc = InsertRecords(firstId, count, record, progress, error);
    if (rc == 0)
        *stored = IdRange{firstId, firstId + static_cast<long long>(count) - 1};
    return rc;
}
