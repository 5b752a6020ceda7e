#include "ServerListing.h"

#include "ListRowPacker.h"
#include "ServerConnection.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The list column of the sort number, and of the ID.
constexpr int kSortNumberColumn = kShownColumnCount - 1;
static_assert(kShownColumns[kSortNumberColumn] == kColumnSortNumber);
static_assert(kShownColumns[0] == kColumnId);

// What begins a binary COPY's data: its signature, then a word of flags
// and the length of an extension that follows.
constexpr char kCopySignature[] = "PGCOPY\n\377\r\n";
constexpr size_t kCopySignatureLength = 11;

const char kOutOfMemory[] = "out of memory";
const char kMalformedCopy[] = "the server sent records in an unexpected form";

// Reads the big-endian integers of binary COPY data, never past its end.
class CopyReader {
public:
    CopyReader(const char* at, const char* end) : m_at(at), m_end(end) {}

    bool AtEnd() const { return m_at == m_end; }
    bool Skip(size_t count)
    {
        if (static_cast<size_t>(m_end - m_at) < count)
            return false;
        m_at += count;
        return true;
    }
    template <typename T>
    bool Read(T* value)
    {
        using Unsigned = std::make_unsigned_t<T>;
        if (static_cast<size_t>(m_end - m_at) < sizeof(T))
            return false;
        Unsigned bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits = static_cast<Unsigned>((bits << 8) | static_cast<unsigned char>(m_at[i]));
        *value = static_cast<T>(bits);
        m_at += sizeof(T);
        return true;
    }
    const char* At() const { return m_at; }

private:
    const char* m_at;
    const char* m_end;
};

} // namespace

class ServerListing::ServerReader final : public PartedListing::Reader {
public:
    explicit ServerReader(ServerListing& listing) : m_listing(listing) {}
    // Ends whatever the connection was doing, a COPY stopped half-way
    // included.
    ~ServerReader() override
    {
        if (m_conn != nullptr)
            PQfinish(m_conn);
    }
    ServerReader(const ServerReader&) = delete;
    ServerReader& operator=(const ServerReader&) = delete;

    int ReadPart(size_t index, CString* error) override
    {
        return m_listing.ReadPart(m_conn, index, nullptr, nullptr, error);
    }

    ServerListing& m_listing;
    PGconn* m_conn = nullptr;
};

ServerListing::~ServerListing()
{
    Stop();
}

std::string ServerListing::CopyStatement(long long lowest, long long highest, int limit) const
{
    // Only the columns the list shows, each in the one type the workers
    // read: the ID a bigint, the sort number a double, the others texts.
    // The range is the program's own numbers; COPY takes no bound values.
    std::string sql = "COPY (SELECT ";
    for (int column = 0; column < kShownColumnCount; ++column) {
        const int shown = kShownColumns[column];
        sql += (column > 0 ? "," : "") + m_register.Column(shown) +
               (shown == kColumnId ? "::bigint" : shown == kColumnSortNumber ? "::float8" : "::text");
    }
    const std::string id = m_register.Column(kColumnId);
    sql += " FROM " + ServerTableName() + " WHERE " + id + " BETWEEN " + std::to_string(lowest) + " AND " +
           std::to_string(highest) + " ORDER BY " + id + " DESC";
    if (limit > 0)
        sql += " LIMIT " + std::to_string(limit);
    return sql + ") TO STDOUT (FORMAT binary)";
}

int ServerListing::Start(CString* error)
{
    assert(!HasParts() && "a listing is started once");
    PGconn* conn = m_register.m_conn;
    if (const int rc = m_register.Ready(error); rc != 0)
        return rc;
    // One state of the register for every part: the snapshot of this
    // transaction, which stays open until the workers have taken it up.
    ServerResult begun(PQexec(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    if (const int rc = CheckResult(conn, begun.get(), PGRES_COMMAND_OK, error); rc != 0)
        return rc;
    m_register.m_listingState = true;
    const std::string id = m_register.Column(kColumnId);
    ServerResult range(
        PQexec(conn, ("SELECT pg_export_snapshot(), min(" + id + "), max(" + id + ") FROM " + ServerTableName()).c_str()));
    if (const int rc = CheckResult(conn, range.get(), PGRES_TUPLES_OK, error); rc != 0) {
        m_register.EndListingState();
        return rc;
    }
    m_snapshot = PQgetvalue(range.get(), 0, 0);
    // An empty register: nothing to read.
    if (PQgetisnull(range.get(), 0, 1))
        return 0;
    const long long lowest = AtollC(PQgetvalue(range.get(), 0, 1));
    const long long highest = AtollC(PQgetvalue(range.get(), 0, 2));
    m_parameters = m_register.AnotherConnection();

    // The newest screenful is read here, on the commands' connection,
    // before any worker competes for the machine.
    AddPart(CopyStatement(lowest, highest, kFirstBlockRows));
    int rows = 0;
    long long lastId = 0;
    CString screenError;
    int rc = 0;
    try {
        rc = ReadPart(conn, 0, &rows, &lastId, &screenError);
    } catch (const std::bad_alloc&) {
        rc = OutOfMemory(&screenError);
    }
    EndPart(0, rc, std::move(screenError));
    if (rc != 0)
        return 0;
    // The rest of the range, in parts of about equal width, newest first.
    if (rows == kFirstBlockRows && lastId > lowest) {
        const IdRange rest{lowest, lastId - 1};
        std::vector<IdRange> ranges;
        SplitRange(rest, PartCount(rest, kPartsPerThread), &ranges);
        for (const IdRange& part : ranges)
            AddPart(CopyStatement(part.lowest, part.highest, 0));
    }
    ReadyWorkers(1);
    return 0;
}

int ServerListing::OpenReader(std::unique_ptr<Reader>* reader, CString* error)
{
    auto serverReader = std::make_unique<ServerReader>(*this);
    ServerReader& opened = *serverReader;
    *reader = std::move(serverReader);
    // The worker reads the state the commands' connection exported, or
    // nothing at all.
    opened.m_conn = ServerRegister::ConnectAnother(m_parameters, error);
    if (opened.m_conn == nullptr)
        return kRegisterLost;
    const std::string state =
        "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SET TRANSACTION SNAPSHOT '" + m_snapshot + "'";
    ServerResult begun(PQexec(opened.m_conn, state.c_str()));
    return CheckResult(opened.m_conn, begun.get(), PGRES_COMMAND_OK, error);
}

int ServerListing::OutOfMemory(CString* error) const
{
    *error = ReadableError(kOutOfMemory);
    return kServerFailed;
}

void ServerListing::WorkersJoined()
{
    m_register.EndListingState();
}

int ServerListing::ReadPart(PGconn* conn, size_t index, int* rows, long long* lastId, CString* error)
{
    ServerResult started(PQexec(conn, PartStatement(index).c_str()));
    if (const int rc = CheckResult(conn, started.get(), PGRES_COPY_OUT, error); rc != 0)
        return rc;
    ListRowPacker packer(index == 0 ? kFirstBlockRows : 0,
                         [this, index](RowBlock&& block) { return Hand(index, std::move(block)); });
    ListCell cells[kShownColumnCount];
    char digits[24];
    std::string sortNumber;
    std::string cutId;
    bool headerRead = false;
    bool malformed = false;
    bool stopped = false;
    char* buffer = nullptr;
    int got = 0;
    // Each piece of COPY's data is one record, but for the header that
    // comes first and the mark that ends it.
    while (!malformed && !stopped && (got = PQgetCopyData(conn, &buffer, 0)) > 0) {
        const std::unique_ptr<char, void (*)(void*)> owned(buffer, PQfreemem);
        CopyReader reader(buffer, buffer + got);
        if (!headerRead) {
            std::uint32_t extension = 0;
            malformed = std::memcmp(buffer, kCopySignature, std::min<size_t>(kCopySignatureLength, got)) != 0 ||
                        !reader.Skip(kCopySignatureLength + 4) || !reader.Read(&extension) || !reader.Skip(extension);
            headerRead = true;
        }
        while (!malformed && !stopped && !reader.AtEnd()) {
            std::int16_t fields = 0;
            malformed = !reader.Read(&fields);
            if (malformed || fields == -1)
                break;
            malformed = fields != kShownColumnCount;
            for (int column = 0; column < kShownColumnCount && !malformed; ++column) {
                std::int32_t length = 0;
                malformed = !reader.Read(&length);
                const char* value = reader.At();
                ListCell& cell = cells[column];
                if (malformed) {
                    break;
                } else if (length < 0) {
                    cell = {"", 0, false};
                } else if (column == 0 || column == kSortNumberColumn) {
                    std::int64_t bits = 0;
                    malformed = length != 8 || !reader.Read(&bits);
                    if (column == 0) {
                        const auto written = std::to_chars(digits, digits + sizeof digits, bits);
                        cell = {digits, static_cast<size_t>(written.ptr - digits), false};
                        if (lastId != nullptr)
                            *lastId = bits;
                    } else {
                        FormatServerReal(std::bit_cast<double>(bits), sortNumber);
                        cell = {sortNumber.data(), sortNumber.size(), false};
                    }
                } else {
                    malformed = !reader.Skip(static_cast<size_t>(length));
                    cell = {value, static_cast<size_t>(length), true};
                }
            }
            if (malformed)
                break;
            if (rows != nullptr)
                ++*rows;
            stopped = !packer.Add(cells, &cutId);
            if (!cutId.empty())
                AddCutId(std::move(cutId));
        }
    }
    if (stopped) {
        // The worker's connection, still in its COPY, is closed next.
        error->Empty();
        return kServerFailed;
    }
    if (malformed) {
        // The rest of the data is read and dropped, so that the connection
        // can go on.
        while ((got = PQgetCopyData(conn, &buffer, 0)) > 0)
            PQfreemem(buffer);
    }
    ServerResult ended(PQgetResult(conn));
    while (PGresult* more = PQgetResult(conn))
        PQclear(more);
    if (const int rc = CheckResult(conn, ended.get(), PGRES_COMMAND_OK, error); rc != 0)
        return rc;
    if (malformed) {
        *error = ReadableError(kMalformedCopy);
        return kServerFailed;
    }
    if (!packer.Finish()) {
        error->Empty();
        return kServerFailed;
    }
    return 0;
}
