#include "RecordListing.h"

#include "ListRowPacker.h"
#include "RecordFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

namespace {

// VM steps between two looks at whether the reading was stopped.
constexpr int kStopCheckSteps = 1000;

int Stopped(void* stopped)  /* the listing's std::atomic<bool> */
{
    return static_cast<std::atomic<bool>*>(stopped)->load(std::memory_order_relaxed) ? 1 : 0;
}

// The list column of the sort number, a REAL in every record the program
// wrote.
constexpr int kSortNumberColumn = kShownColumnCount - 1;
static_assert(kShownColumns[kSortNumberColumn] == kColumnSortNumber);
static_assert(kShownColumns[0] == kColumnId);

// FindShownColumns over the result columns of a prepared statement.
bool FindShownColumns(sqlite3_stmt* stmt, int* shown, int* missing)
{
    const int columns = sqlite3_column_count(stmt);
    std::vector<const char*> names(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i)
        names[static_cast<size_t>(i)] = sqlite3_column_name(stmt, i);
    return ::FindShownColumns(columns, names.data(), shown, missing);
}

// The list of the columns the list shows, in its order, for a statement
// of the records in `db`; empty when "select *" gives no record there, which
// the listing statement then says at its first row.
std::string ShownColumnList(sqlite3* db)
{
    const StatementText all = ConvertStatement(kSelectAllText);
    sqlite3_stmt* stmt = nullptr;
    std::string list;
    int shown[kShownColumnCount] = {};
    int missing = -1;
    // The names found are the record's own, in either case: no quote in them.
    if (sqlite3_prepare_v2(db, all.utf8.c_str(), -1, &stmt, nullptr) == SQLITE_OK && FindShownColumns(stmt, shown, &missing))
        for (int column = 0; column < kShownColumnCount; ++column)
            list += (column > 0 ? ",\"" : "\"") + std::string(sqlite3_column_name(stmt, shown[column])) + '"';
    sqlite3_finalize(stmt);
    return list;
}

CString RangeStatement(const IdRange& range)
{
    CString sql;
    sql.Format(kSelectIdsBetweenFormat, range.lowest, range.highest);
    return sql;
}

} // namespace

bool FormatPlainReal(double value, std::string& text)
{
    static constexpr double kPowersOfTen[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    // Outside this range, and for 0, NaN and the infinities, SQLite writes
    // an exponent or a sign of its own.
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e15))
        return false;
    for (int decimals = 0; decimals < static_cast<int>(std::size(kPowersOfTen)); ++decimals) {
        const double whole = std::nearbyint(value * kPowersOfTen[decimals]);
        // More than fifteen significant digits: SQLite rounds them.
        if (std::fabs(whole) >= 1e15)
            return false;
        // The quotient is correctly rounded: equal only when the value is the
        // double nearest to whole / 10^decimals, which a fifteen-digit
        // rounding then gives back exactly.
        if (whole / kPowersOfTen[decimals] != value)
            continue;
        char digits[24];
        int length = 0;
        for (auto rest = static_cast<unsigned long long>(std::fabs(whole)); length == 0 || rest != 0; rest /= 10)
            digits[length++] = static_cast<char>('0' + rest % 10);
        std::reverse(digits, digits + length);
        text.clear();
        if (value < 0)
            text += '-';
        if (length <= decimals) {
            text += "0.";
            text.append(static_cast<size_t>(decimals - length), '0');
            text.append(digits, static_cast<size_t>(length));
        } else {
            text.append(digits, static_cast<size_t>(length - decimals));
            text += '.';
            if (decimals == 0)
                text += '0';
            else
                text.append(digits + length - decimals, static_cast<size_t>(decimals));
        }
        return true;
    }
    return false;
}

// A worker's read connection to the file, closed when the worker is done.
class RecordListing::FileReader final : public PartedListing::Reader {
public:
    explicit FileReader(RecordListing& listing) : m_listing(listing) {}
    ~FileReader() override { CloseDatabase(m_db); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    int ReadPart(size_t index, CString* error) override
    {
        return m_listing.ReadPart(m_db, index, 0, nullptr, nullptr, error);
    }

    RecordListing& m_listing;
    sqlite3* m_db = nullptr;
};

RecordListing::~RecordListing()
{
    Stop();
}

int RecordListing::Start(RecordFile& file, CString* error, const IdRange* only)
{
    assert(!HasParts() && "a listing is started once");
    assert(file.m_holding && "the parts read the one state the file's connection holds");
    m_file = &file;
    const CString whole = only != nullptr ? RangeStatement(*only) : CString(kSelectAllText);
    std::vector<IdRange> ranges;
    // Where other connections cannot see the state held, the file's own
    // connection reads every record, here, as one statement.
    if (!file.StateShared()) {
        AddPart(whole);
        CString readError;
        const int rc = ReadPart(file.m_db, 0, 0, nullptr, nullptr, &readError);
        EndPart(0, rc, std::move(readError));
        return 0;
    }
    if (file.HasUniqueIds()) {
        // The IDs are the table's row numbers: each part seeks its range,
        // and the parts one after another give the order of the whole.
        // The whole range first, then its parts.
        if (only != nullptr)
            ranges.push_back(*only);
        else if (const int rc = file.SplitIdRange(1, &ranges, error); rc != 0)
            return rc;
        if (!ranges.empty())
            SplitRange(IdRange(ranges.front()), PartCount(ranges.front(), kPartsPerThread), &ranges);
        // The parts read only the listed columns when the table's are a
        // record's: SQLite then takes only those from each row.
        m_shownColumns = ShownColumnList(file.m_db);
    }
    size_t firstUnread = 0;
    if (ranges.empty()) {
        AddPart(whole);
    } else {
        // The newest screenful is read here, on the file's own connection,
        // before any worker competes for the machine: it is there to show
        // as soon as this returns. The workers read the rest of its range.
        AddPart(RangeStatement(ranges.front()));
        long long lastId = 0;
        bool more = false;
        CString screenError;
        const int rc = ReadPart(file.m_db, 0, kFirstBlockRows, &more, &lastId, &screenError);
        EndPart(0, rc, std::move(screenError));
        if (rc != SQLITE_OK)
            return 0;
        if (more && lastId > ranges.front().lowest)
            AddPart(RangeStatement({ranges.front().lowest, lastId - 1}));
        for (size_t range = 1; range < ranges.size(); ++range)
            AddPart(RangeStatement(ranges[range]));
        firstUnread = 1;
    }
    ReadyWorkers(firstUnread);
    // With no screenful read, there is nothing to show before the rest.
    if (firstUnread == 0)
        ReadRest();
    return 0;
}

void RecordListing::AddPart(const CString& sql)
{
    StatementText text = ConvertStatement(sql);
    assert(!text.IsRefused() && "the program's own statements convert whole");
    if (m_shownColumns.empty()) {
        PartedListing::AddPart(std::move(text.utf8));
        return;
    }
    static constexpr char kAllColumns[] = "select *";
    assert(text.utf8.rfind(kAllColumns, 0) == 0 && "a statement of every column");
    PartedListing::AddPart("select " + m_shownColumns + text.utf8.substr(sizeof kAllColumns - 1));
}

int RecordListing::OpenReader(std::unique_ptr<Reader>* reader, CString* error)
{
    auto fileReader = std::make_unique<FileReader>(*this);
    FileReader& opened = *fileReader;
    *reader = std::move(fileReader);
    const int rc = m_file->OpenPartReader(&opened.m_db, error);
    if (rc == SQLITE_OK)
        sqlite3_progress_handler(opened.m_db, kStopCheckSteps, Stopped, StopFlag());
    return rc;
}

int RecordListing::OutOfMemory(CString* error) const
{
    error->Empty();
    return SQLITE_NOMEM;
}

int RecordListing::ReadPart(sqlite3* db, size_t index, int rowLimit, bool* more, long long* lastId, CString* error) noexcept
{
    // Memory that runs out anywhere here fails the part as SQLite fails a
    // statement that runs out; Result finds the words for it.
    try {
        return ReadRows(db, index, rowLimit, more, lastId, error);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(error);
    }
}

int RecordListing::ReadRows(sqlite3* db, size_t index, int rowLimit, bool* more, long long* lastId, CString* error)
{
    // Finished however the reading ends, a failure to find memory included.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(nullptr, sqlite3_finalize);
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, PartStatement(index).c_str(), -1, &stmt, nullptr);
    statement.reset(stmt);
    if (rc != SQLITE_OK) {
        *error = ReadableError(sqlite3_errmsg(db));
        return rc;
    }
    // A failure of the reading's own, which stands whatever finishing the
    // statement says: a result that is no record, or no memory.
    int ownFailure = SQLITE_OK;
    const char* ownError = nullptr;
    int shown[kShownColumnCount] = {};
    bool headerRead = false;
    if (!m_shownColumns.empty()) {
        for (int column = 0; column < kShownColumnCount; ++column)
            shown[column] = column;
        headerRead = true;
    }
    int rows = 0;
    // Each row's cells as the list shows them, before they are written
    // into the block: a text of the file still in UTF-8, or a number's text.
    ListCell cells[kShownColumnCount];
    char digits[kShownColumnCount][24];
    std::string sortNumber;
    std::string cutId;
    ListRowPacker packer(index == 0 ? kFirstBlockRows : 0, [this, index](RowBlock&& block) { return Hand(index, std::move(block)); });

    while (ownFailure == SQLITE_OK && (rowLimit == 0 || rows < rowLimit) && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!headerRead) {
            // A table made by another tool is read by its columns' names,
            // and not at all when it lacks one.
            int missing = -1;
            if (!FindShownColumns(stmt, shown, &missing)) {
                const std::lock_guard<std::mutex> lock(Mutex());
                m_refused = true;
                m_columns = sqlite3_column_count(stmt);
                m_missing = missing;
                ownFailure = SQLITE_ERROR;
                break;
            }
            headerRead = true;
        }
        // Only the columns the list shows are read, each as the text SQLite
        // gives for it; a NULL is the empty text. The values are read as the
        // row holds them, this connection being this thread's alone.
        for (int column = 0; column < kShownColumnCount && ownFailure == SQLITE_OK; ++column) {
            ListCell& cell = cells[column];
            sqlite3_value* value = sqlite3_column_value(stmt, shown[column]);
            const int type = sqlite3_value_type(value);
            if (type == SQLITE_INTEGER) {
                // SQLite's text for an integer is its plain decimal.
                const auto written = std::to_chars(digits[column], digits[column] + sizeof digits[column], sqlite3_value_int64(value));
                cell = {digits[column], static_cast<size_t>(written.ptr - digits[column]), false};
            } else if (column == kSortNumberColumn && type == SQLITE_FLOAT && FormatPlainReal(sqlite3_value_double(value), sortNumber)) {
                cell = {sortNumber.data(), sortNumber.size(), false};
            } else if (const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value)); text != nullptr) {
                // A value reads as the bridge reads it, up to its first zero
                // byte, which would otherwise end the cell in the row.
                const auto bytes = static_cast<size_t>(sqlite3_value_bytes(value));
                const auto* zero = static_cast<const char*>(std::memchr(text, 0, bytes));
                cell = {text, zero != nullptr ? static_cast<size_t>(zero - text) : bytes, true};
            } else if (type == SQLITE_NULL) {
                cell = {"", 0, false};
            } else {
                ownFailure = SQLITE_NOMEM;
            }
        }
        if (ownFailure != SQLITE_OK)
            break;
        if (lastId != nullptr)
            *lastId = sqlite3_column_int64(stmt, shown[0]);
        ++rows;
        if (!packer.Add(cells, &cutId)) {
            ownFailure = SQLITE_INTERRUPT;
            break;
        }
        if (!cutId.empty())
            AddCutId(std::move(cutId));
    }
    if (more != nullptr)
        *more = rc == SQLITE_ROW;
    const int finished = sqlite3_finalize(statement.release());
    if (ownFailure == SQLITE_NOMEM)
        ownError = sqlite3_errstr(SQLITE_NOMEM);
    rc = ownFailure != SQLITE_OK ? ownFailure : finished;
    if (rc == SQLITE_OK && !packer.Finish())
        rc = SQLITE_INTERRUPT;
    if (rc != SQLITE_OK && ownFailure != SQLITE_ERROR)
        *error = ReadableError(ownError != nullptr ? ownError : sqlite3_errmsg(db));
    return rc;
}

int RecordListing::Result(CString* error)
{
    const int rc = PartedListing::Result(error);
    // A part that found no memory left the words for it to this thread.
    if (rc == SQLITE_NOMEM && error->IsEmpty())
        *error = ReadableError(sqlite3_errstr(SQLITE_NOMEM));
    return rc;
}
