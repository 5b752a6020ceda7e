#include "RecordListing.h"

#include "Encoding.h"
#include "RecordFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <utility>

namespace {

// VM steps between two looks at whether the reading was stopped.
constexpr int kStopCheckSteps = 1000;

int Stopped(void* stopped)  /* the listing's std::atomic<bool> */
{
    return static_cast<std::atomic<bool>*>(stopped)->load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

// Packs each row of one part into blocks of list rows and hands every
// finished block over.
class RecordListing::BlockSink final : public RowSink {
public:
    BlockSink(RecordListing& listing, size_t part) : m_listing(listing), m_part(part) {}

    bool Header(int columns, const char* const* names) override
    {
        m_columns = columns;
        return FindShownColumns(columns, names, m_shown, &m_missing);
    }

    bool Row(const char* const* cells) override
    {
        for (int column = 0; column < kShownColumnCount; ++column)
            ConvertEncodingInto(cells[m_shown[column]], TextDirection::ToCp936, m_cells[column]);
        if (!m_block.Add(m_cells, kShownColumnCount)) {
            if (!Flush())
                return false;
            m_block.Add(m_cells, kShownColumnCount);
        }
        // The newest records are handed over at once: they fill the screen.
        if (m_part == 0 && m_first && m_block.RowCount() == kFirstBlockRows) {
            m_first = false;
            return Flush();
        }
        return true;
    }

    void Discard() override { m_block = RowBlock(); }

    // Hands the block over, if it holds rows. False once the reading is stopped.
    bool Flush()
    {
        if (m_block.RowCount() == 0)
            return true;
        return m_listing.Hand(m_part, std::exchange(m_block, RowBlock()));
    }

    bool Refused() const { return m_missing >= 0 || (m_columns != 0 && m_columns < kRecordColumnCount); }
    int ColumnCount() const { return m_columns; }
    int MissingColumn() const { return m_missing; }

private:
    RecordListing& m_listing;
    size_t m_part;
    bool m_first = true;
    int m_columns = 0;
    int m_missing = -1;
    int m_shown[kShownColumnCount] = {};
    std::string m_cells[kShownColumnCount];
    RowBlock m_block;
};

RecordListing::~RecordListing()
{
    Stop();
}

int RecordListing::Start(RecordFile& file, CString* error)
{
    assert(m_parts.empty() && "a listing is started once");
    std::vector<CString> statements;
    if (file.HasUniqueIds()) {
        // The IDs are the table's row numbers: each part seeks its range,
        // and the parts one after another give the order of the whole.
        ResultTable range;
        if (const int rc = file.Query(kSelectIdRangeText, &range, error); rc != 0)
            return rc;
        const char* lowest = range.Cell(1, 0);
        const char* highest = range.Cell(1, 1);
        if (lowest != nullptr && highest != nullptr) {
            const long long low = AtollC(lowest);
            const long long high = AtollC(highest);
            const unsigned long long parts = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
            // The span of 64-bit IDs fits in 64 bits without a sign. Part k
            // holds the IDs from bound(k + 1) + 1 to bound(k), the last one
            // down to the lowest ID.
            const unsigned long long span = static_cast<unsigned long long>(high) - static_cast<unsigned long long>(low);
            const auto bound = [&](unsigned long long k) {
                const unsigned long long below = span / parts * k + span % parts * k / parts;
                return static_cast<long long>(static_cast<unsigned long long>(high) - below);
            };
            for (unsigned long long k = 0; k < parts; ++k) {
                CString sql;
                sql.Format(kSelectIdsBetweenFormat, k + 1 < parts ? bound(k + 1) + 1 : low, bound(k));
                statements.push_back(sql);
            }
        }
    }
    if (statements.empty())
        statements.push_back(kSelectAllText);

    for (const CString& sql : statements) {
        StatementText text = ConvertStatement(sql);
        assert(!text.IsRefused() && "the program's own statements convert whole");
        m_parts.emplace_back();
        m_parts.back().sql = std::move(text.utf8);
    }
    for (size_t index = 0; index < m_parts.size(); ++index)
        m_workers.emplace_back(&RecordListing::Read, this, index, file.m_path);
    return 0;
}

void RecordListing::Read(size_t index, std::string path)
{
    BlockSink sink(*this, index);
    CString error;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_progress_handler(db, kStopCheckSteps, Stopped, &m_stopped);
        StatementText text;
        text.utf8 = m_parts[index].sql;
        rc = QueryRows(db, text, &sink, &error);
        if (rc == SQLITE_OK && !sink.Flush())
            rc = SQLITE_INTERRUPT;
    } else {
        error = sqlite3_errstr(rc);
    }
    sqlite3_close(db);

    const std::lock_guard<std::mutex> lock(m_mutex);
    Part& part = m_parts[index];
    part.ended = true;
    part.rc = rc;
    part.error = error;
    // The first failure is the reading's; it stops the other parts, whose
    // own ends then say nothing.
    if (rc != SQLITE_OK && !m_stopped.exchange(true)) {
        m_failed = static_cast<int>(index);
        m_refused = sink.Refused();
        m_columns = sink.ColumnCount();
        m_missing = sink.MissingColumn();
    }
}

bool RecordListing::Hand(size_t index, RowBlock&& block)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped.load())
        return false;
    m_parts[index].finished.push_back(std::move(block));
    return true;
}

std::vector<RowBlock> RecordListing::TakeFinished()
{
    std::vector<RowBlock> blocks;
    const std::lock_guard<std::mutex> lock(m_mutex);
    while (m_next < m_parts.size()) {
        Part& part = m_parts[m_next];
        for (RowBlock& block : part.finished)
            blocks.push_back(std::move(block));
        part.finished.clear();
        if (!part.ended)
            break;
        ++m_next;
    }
    return blocks;
}

bool RecordListing::Ended()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::all_of(m_parts.begin(), m_parts.end(), [](const Part& part) { return part.ended; });
}

void RecordListing::Wait()
{
    for (std::thread& worker : m_workers)
        if (worker.joinable())
            worker.join();
}

void RecordListing::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    Wait();
    m_parts.clear();
}

int RecordListing::Result(CString* error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failed < 0)
        return 0;
    const Part& part = m_parts[static_cast<size_t>(m_failed)];
    *error = part.error;
    return part.rc;
}
