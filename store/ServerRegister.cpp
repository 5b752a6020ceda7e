#include "ServerRegister.h"

#include "Encoding.h"
#include "File.h"
#include "RecordFileWriter.h"
#include "RecordListing.h"
#include "ServerConnection.h"
#include "ServerListing.h"
#include "ServerSetup.h"
#include "Statement.h"
#include "WholeFile.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// How many records Import stores between two reports of progress.
constexpr size_t kRecordsPerReport = 4096;
// How many bytes of COPY's text Import gathers before it sends them.
constexpr size_t kCopyChunk = 1 << 16;

// The connection's settings that a connection text or the service file may
// change: how long to wait for the server, how soon to notice a peer gone
// (keepalives while waiting for an answer, and a bound on unacknowledged
// data), and the name the server's views show. TLS is libpq's own choice,
// "prefer" unless the text, the service file or PGSSLMODE asks for another.
const char* const kDefaultKeys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                                    "keepalives_count", "tcp_user_timeout", "application_name"};
const char* const kDefaultValues[] = {"10", "1", "30", "10", "3", "30000", "quorvantel"};

// The text-format type of each of the listed columns of a record: the ID an
// integer, the sort number a double, every other a text.
const char* const kIntegerTypes[] = {"bigint", "integer", "smallint"};
const char* const kRealTypes[] = {"double precision", "real"};
const char* const kTextTypes[] = {"text", "character varying", "character"};

// The server's type oids of the sort number's two types.
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;

// The SQLSTATE of a statement stopped by its statement_timeout.
constexpr char kQueryCanceled[] = "57014";

// Whether the name is one of the list.
template <size_t N>
bool OneOf(const char* name, const char* const (&list)[N])
{
    for (const char* item : list)
        if (std::strcmp(name, item) == 0)
            return true;
    return false;
}

// Whether two names (CP936) are one, ASCII letters in either case, as a
// record file matches a column's name.
bool SameNameAs(const CString& name, const char* other)
{
    const std::string& text = name.Str();
    if (text.size() != std::strlen(other))
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(other[i]);
        if (a != b && !(a < 0x80 && b < 0x80 && std::tolower(a) == std::tolower(b)))
            return false;
    }
    return true;
}

// Gives the entry's sort number as the server reads a double: the shortest
// text that reads back as the same number.
std::string NumberText(double value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// The rows of a result as a query's rows: the header with the column names
// as the server gives them, each cell its text, a sort number as SQLite
// writes a REAL, NULL as null. False when the sink stopped.
bool HandRows(const PGresult* result, RowSink* sink)
{
    const int columns = PQnfields(result);
    std::vector<const char*> cells(static_cast<size_t>(columns));
    std::vector<bool> real(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column) {
        cells[static_cast<size_t>(column)] = PQfname(result, column);
        const Oid type = PQftype(result, column);
        real[static_cast<size_t>(column)] = type == kFloat4Oid || type == kFloat8Oid;
    }
    if (!sink->Header(columns, cells.data()))
        return false;
    std::vector<std::string> numbers(static_cast<size_t>(columns));
    for (int row = 0; row < PQntuples(result); ++row) {
        for (int column = 0; column < columns; ++column) {
            const auto at = static_cast<size_t>(column);
            if (PQgetisnull(result, row, column)) {
                cells[at] = nullptr;
            } else if (real[at]) {
                FormatServerReal(PQgetvalue(result, row, column), numbers[at]);
                cells[at] = numbers[at].c_str();
            } else {
                cells[at] = PQgetvalue(result, row, column);
            }
        }
        if (!sink->Row(cells.data()))
            return false;
    }
    return true;
}

// The values of a list row (`listed`, CP936, the record with the ID text)
// as the server stores them, for a statement that finds the record only
// when it is still as listed: the ID, each text in UTF-8, and the sort
// number as a number ("" for none). False when a listed text has no UTF-8
// form or the sort number reads as no finite number: the record is then
// looked at as the list shows it instead.
bool ListedValues(const CString& idText, const std::vector<CString>& listed, std::vector<std::string>* values)
{
    if (listed.size() != static_cast<size_t>(kShownColumnCount))
        return false;
    values->assign(1, idText.Str());
    for (int column = 1; column < kShownColumnCount; ++column) {
        const CString& text = listed[static_cast<size_t>(column)];
        if (kShownColumns[column] == kColumnSortNumber) {
            double number = 0.0;
            const char* end = text.GetString() + text.GetLength();
            const auto read = std::from_chars(text.GetString(), end, number);
            if (!text.IsEmpty() && (read.ec != std::errc() || read.ptr != end || !std::isfinite(number)))
                return false;
            values->push_back(text.IsEmpty() ? std::string() : NumberText(number));
            continue;
        }
        ConvertOutcome outcome;
        values->push_back(ConvertEncoding(text, TextDirection::ToUtf8, &outcome));
        if (outcome.stop != ConvertStop::Complete)
            return false;
    }
    return true;
}

// Whether two results hold the same cells: both NULL, or the same text.
bool SameCells(const ResultTable& a, const ResultTable& b)
{
    if (a.ColumnCount() != b.ColumnCount() || a.RowCount() != b.RowCount())
        return false;
    for (int row = 0; row <= a.RowCount(); ++row)
        for (int column = 0; column < a.ColumnCount(); ++column) {
            const char* x = a.Cell(row, column);
            const char* y = b.Cell(row, column);
            if ((x == nullptr) != (y == nullptr) || (x != nullptr && std::strcmp(x, y) != 0))
                return false;
        }
    return true;
}

// The letter of COPY's text form that stands after a backslash for a byte
// that must be escaped (backslash, newline, carriage return, tab), or 0.
char CopyEscape(char c)
{
    switch (c) {
    case '\\': return '\\';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return '\0';
    }
}

// Appends a text to COPY's text form, the bytes that need no escape copied
// in whole runs.
void AppendCopyText(const char* text, size_t length, std::string& out)
{
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
        if (const char escape = CopyEscape(text[i]); escape != '\0') {
            out.append(text + run, i - run);
            out += '\\';
            out += escape;
            run = i + 1;
        }
    }
    out.append(text + run, length - run);
}

// Splits "host:port" (a bracketed IPv6 address allowed) into its parts;
// a host without a port gives an empty port.
void SplitHost(const std::string& both, std::string* host, std::string* port)
{
    const size_t colon = both.rfind(':');
    const bool bracketed = !both.empty() && both.front() == '[';
    const size_t close = both.find(']');
    const bool hasPort = colon != std::string::npos && colon + 1 < both.size() &&
                         both.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
                         (bracketed ? close != std::string::npos && close + 1 == colon : both.find(':') == colon);
    *host = hasPort ? both.substr(0, colon) : both;
    *port = hasPort ? both.substr(colon + 1) : "";
    if (host->size() >= 2 && host->front() == '[' && host->back() == ']')
        *host = host->substr(1, host->size() - 2);
}

// One transaction on the commands' connection, rolled back unless it was
// committed, as long as the connection still stands.
class ServerTransaction {
public:
    explicit ServerTransaction(PGconn* conn) : m_conn(conn) {}
    ~ServerTransaction()
    {
        if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            PQclear(PQexec(m_conn, "ROLLBACK"));
    }
    ServerTransaction(const ServerTransaction&) = delete;
    ServerTransaction& operator=(const ServerTransaction&) = delete;

    // Runs the statement that begins it ("BEGIN ..." and settings, no values).
    int Begin(const char* sql, CString* error)
    {
        ServerResult result(PQexec(m_conn, sql));
        return CheckResult(m_conn, result.get(), PGRES_COMMAND_OK, error);
    }
    int Commit(CString* error)
    {
        ServerResult result(PQexec(m_conn, "COMMIT"));
        return CheckResult(m_conn, result.get(), PGRES_COMMAND_OK, error);
    }

private:
    PGconn* m_conn;
};

} // namespace

ServerRegister::~ServerRegister()
{
    Close();
}

void ServerRegister::Close()
{
    if (m_conn != nullptr)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_open = false;
    m_mayWrite = false;
    m_listingState = false;
    // The password the operator typed lives nowhere else.
    for (std::string& value : m_values)
        std::fill(value.begin(), value.end(), '\0');
    m_keys.clear();
    m_values.clear();
}

int ServerRegister::Connect(const std::string& conninfo, CString* error, const CString& password)
{
    std::vector<std::string> keys(std::begin(kDefaultKeys), std::end(kDefaultKeys));
    std::vector<std::string> values(std::begin(kDefaultValues), std::end(kDefaultValues));
    // What the text gives wins over the defaults before it; what follows it
    // wins over the text.
    keys.push_back("dbname");
    values.push_back(conninfo);
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    if (!password.IsEmpty()) {
        ConvertOutcome outcome;
        keys.push_back("password");
        values.push_back(ConvertEncoding(password, TextDirection::ToUtf8, &outcome));
        if (outcome.stop != ConvertStop::Complete) {
            *error = kRefusedUnconvertible;
            return kServerFailed;
        }
    }
    return Connect(std::move(keys), std::move(values), true, error);
}

ServerLogin ServerRegister::LoginOf(const std::string& conninfo)
{
    ServerLogin login;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr);
    if (options == nullptr)
        return login;
    std::string port;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (option->val == nullptr)
            continue;
        const CString value = ConvertEncoding(option->val, TextDirection::ToCp936).c_str();
        if (std::strcmp(option->keyword, "host") == 0)
            login.host = value;
        else if (std::strcmp(option->keyword, "port") == 0)
            port = option->val;
        else if (std::strcmp(option->keyword, "dbname") == 0)
            login.database = value;
        else if (std::strcmp(option->keyword, "user") == 0)
            login.user = value;
    }
    PQconninfoFree(options);
    // An IPv6 address is written in brackets before its port.
    if (!port.empty() && login.host.Find(":") >= 0)
        login.host = "[" + login.host + "]";
    if (!port.empty())
        login.host += (":" + port).c_str();
    return login;
}

int ServerRegister::Connect(const ServerLogin& login, CString* error)
{
    std::vector<std::string> keys(std::begin(kDefaultKeys), std::end(kDefaultKeys));
    std::vector<std::string> values(std::begin(kDefaultValues), std::end(kDefaultValues));
    std::string fields[4];
    const CString* typed[4] = {&login.host, &login.database, &login.user, &login.password};
    for (int i = 0; i < 4; ++i) {
        ConvertOutcome outcome;
        fields[i] = ConvertEncoding(*typed[i], TextDirection::ToUtf8, &outcome);
        if (outcome.stop != ConvertStop::Complete) {
            *error = kRefusedUnconvertible;
            return kServerFailed;
        }
    }
    std::string host, port;
    SplitHost(fields[0], &host, &port);
    const char* const named[] = {"host", "port", "dbname", "user", "password", "client_encoding"};
    const std::string given[] = {host, port, fields[1], fields[2], fields[3], "UTF8"};
    for (size_t i = 0; i < std::size(named); ++i)
        if (!given[i].empty()) {
            keys.push_back(named[i]);
            values.push_back(given[i]);
        }
    for (std::string& field : fields)
        std::fill(field.begin(), field.end(), '\0');
    return Connect(std::move(keys), std::move(values), false, error);
}

int ServerRegister::Connect(std::vector<std::string> keys, std::vector<std::string> values, bool expand, CString* error)
{
    std::vector<const char*> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].c_str());
        v.push_back(values[i].c_str());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(k.data(), v.data(), expand ? 1 : 0);
    if (conn == nullptr) {
        *error = ReadableError("out of memory");
        return kServerFailed;
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        // A password wanted and not given, or one the server refused: the
        // operator is asked again. The server's words for a refused
        // password all say "authentication failed".
        const bool password = PQconnectionNeedsPassword(conn) != 0 ||
                              (PQconnectionUsedPassword(conn) != 0 &&
                               std::strstr(PQerrorMessage(conn), "authentication failed") != nullptr);
        *error = ServerError(conn, nullptr);
        PQfinish(conn);
        for (std::string& value : values)
            std::fill(value.begin(), value.end(), '\0');
        return password ? kServerPasswordNeeded : kServerFailed;
    }
    ServerRegister found;
    found.m_conn = conn;
    found.m_keys = std::move(keys);
    found.m_values = std::move(values);
    found.m_expand = expand;
    const int rc = found.LearnRegister(error);
    if (rc == 0 || rc == kServerNoRegister) {
        Close();
        std::swap(m_conn, found.m_conn);
        std::swap(m_keys, found.m_keys);
        std::swap(m_values, found.m_values);
        std::swap(m_expand, found.m_expand);
        std::swap(m_open, found.m_open);
        std::swap(m_mayWrite, found.m_mayWrite);
        std::swap(m_columnNames, found.m_columnNames);
        std::swap(m_sequence, found.m_sequence);
    }
    return rc;
}

int ServerRegister::LearnRegister(CString* error)
{
    m_open = false;
    const std::string table = ServerTableName();
    // The table itself: a table of the public schema, named so.
    ServerResult found(ExecBound(m_conn,
                                 "SELECT c.oid, c.relkind FROM pg_catalog.pg_class c "
                                 "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                 "WHERE n.nspname = 'public' AND c.relname = $1",
                                 {ServerTableBareName()}));
    if (const int rc = CheckResult(m_conn, found.get(), PGRES_TUPLES_OK, error); rc != 0)
        return rc;
    if (PQntuples(found.get()) == 0) {
        error->Empty();
        return kServerNoRegister;
    }
    const std::string oid = PQgetvalue(found.get(), 0, 0);
    const char kind = PQgetvalue(found.get(), 0, 1)[0];
    if (kind != 'r' && kind != 'p') {
        *error = kNotRegisterTableText;
        return kServerNotRegister;
    }

    // Its columns, found by name as a record file's are.
    ServerResult columns(ExecBound(m_conn,
                                   "SELECT attname, format_type(atttypid, NULL), attnum FROM pg_catalog.pg_attribute "
                                   "WHERE attrelid = $1::oid AND attnum > 0 AND NOT attisdropped ORDER BY attnum",
                                   {oid}));
    if (const int rc = CheckResult(m_conn, columns.get(), PGRES_TUPLES_OK, error); rc != 0)
        return rc;
    std::vector<const char*> names;
    for (int row = 0; row < PQntuples(columns.get()); ++row)
        names.push_back(PQgetvalue(columns.get(), row, 0));
    RecordColumns at;
    if (const int missing = FindRecordColumns(static_cast<int>(names.size()), names.data(), &at); missing >= 0) {
        error->Format(kNotRegisterMissingFormat, kRecordColumnNames[missing]);
        return kServerNotRegister;
    }
    for (int column = 0; column < kRecordColumnCount; ++column) {
        const char* type = PQgetvalue(columns.get(), at.at[column], 1);
        const bool fits = column == kColumnId           ? OneOf(type, kIntegerTypes)
                          : column == kColumnSortNumber ? OneOf(type, kRealTypes)
                                                        : OneOf(type, kTextTypes);
        if (!fits) {
            const char* wanted = column == kColumnId           ? kIntegerTypes[0]
                                 : column == kColumnSortNumber ? kRealTypes[0]
                                                               : kTextTypes[0];
            error->Format(kNotRegisterTypeFormat, kRecordColumnNames[column], ReadableError(type).GetString(), wanted);
            return kServerNotRegister;
        }
        m_columnNames[column] = names[static_cast<size_t>(at.at[column])];
    }

    // The IDs: numbered by the server from a sequence, and unique.
    const std::string idNumber = PQgetvalue(columns.get(), at.at[kColumnId], 2);
    ServerResult ids(ExecBound(m_conn,
                               "SELECT pg_get_serial_sequence($1, $2), EXISTS (SELECT FROM pg_catalog.pg_index "
                               "WHERE indrelid = $3::oid AND indisunique AND indnkeyatts = 1 AND indpred IS NULL "
                               "AND indkey[0] = $4::int2), has_table_privilege($3::oid, 'SELECT'), "
                               "has_table_privilege($3::oid, 'INSERT') AND has_table_privilege($3::oid, 'UPDATE') "
                               "AND has_table_privilege($3::oid, 'DELETE')",
                               {table, m_columnNames[kColumnId], oid, idNumber}));
    if (const int rc = CheckResult(m_conn, ids.get(), PGRES_TUPLES_OK, error); rc != 0)
        return rc;
    if (PQgetisnull(ids.get(), 0, 0) || std::strcmp(PQgetvalue(ids.get(), 0, 1), "t") != 0) {
        *error = kNotRegisterIdsText;
        return kServerNotRegister;
    }
    if (std::strcmp(PQgetvalue(ids.get(), 0, 2), "t") != 0) {
        *error = kNotReadableText;
        return kServerFailed;
    }
    m_sequence = PQgetvalue(ids.get(), 0, 0);
    m_mayWrite = std::strcmp(PQgetvalue(ids.get(), 0, 3), "t") == 0;
    m_open = true;
    error->Empty();
    return 0;
}

int ServerRegister::CreateRegister(CString* error)
{
    assert(m_conn != nullptr && !m_open && "a register is made where Connect found none");
    if (const int rc = Ready(error); rc != 0)
        return rc;
    // The set-up text is one transaction of its own; a failure leaves it
    // open and aborted.
    ServerTransaction transaction(m_conn);
    ServerResult result(PQexec(m_conn, ServerSetupText()));
    if (const int rc = CheckResult(m_conn, result.get(), PGRES_COMMAND_OK, error); rc != 0)
        return rc;
    return LearnRegister(error);
}

CString ServerRegister::Name() const
{
    if (m_conn == nullptr)
        return CString();
    const char* host = PQhost(m_conn);
    std::string name = PQuser(m_conn);
    name += '@';
    name += host == nullptr || host[0] == '\0' || host[0] == '/' ? "localhost" : host;
    name += '/';
    name += PQdb(m_conn);
    return ReadableError(name.c_str());
}

int ServerRegister::Ready(CString* error)
{
    assert(m_conn != nullptr && "a command runs on a connected register");
    m_added.Clear();
    m_addedId.clear();
    EndListingState();
    // A connection that the server ended meanwhile (restarted, or ended by
    // an administrator) has said so on its socket, and closed it: read what
    // waits there now, so that the command goes to a new connection rather
    // than fail on the old one. A few reads at the most: a server that ends
    // a session sends one message and closes.
    pollfd waiting{PQsocket(m_conn), POLLIN, 0};
    for (int reads = 0; reads < 4 && PQstatus(m_conn) == CONNECTION_OK && poll(&waiting, 1, 0) > 0; ++reads)
        PQconsumeInput(m_conn);
    if (PQstatus(m_conn) == CONNECTION_OK)
        return 0;
    PQreset(m_conn);
    if (PQstatus(m_conn) == CONNECTION_OK)
        return 0;
    *error = ServerError(m_conn, nullptr);
    return kRegisterLost;
}

void ServerRegister::EndListingState()
{
    if (!m_listingState)
        return;
    m_listingState = false;
    if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PQclear(PQexec(m_conn, "COMMIT"));
}

PGconn* ServerRegister::ConnectAnother(const ServerParameters& parameters, CString* error)
{
    const std::vector<std::string>& keys = parameters.keys;
    const std::vector<std::string>& values = parameters.values;
    std::vector<const char*> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].c_str());
        v.push_back(values[i].c_str());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(k.data(), v.data(), parameters.expand ? 1 : 0);
    if (conn == nullptr) {
        *error = ReadableError("out of memory");
        return nullptr;
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = ServerError(conn, nullptr);
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

ServerParameters ServerRegister::AnotherConnection() const
{
    ServerParameters parameters{m_keys, m_values, m_expand};
    std::vector<std::string>* keys = &parameters.keys;
    std::vector<std::string>* values = &parameters.values;
    // The server this connection reached, of several the text may name.
    const char* host = PQhost(m_conn);
    const char* port = PQport(m_conn);
    const char* address = PQhostaddr(m_conn);
    const char* named[] = {"host", "port", "hostaddr"};
    const char* reached[] = {host, port, address};
    for (size_t i = 0; i < std::size(named); ++i)
        if (reached[i] != nullptr && reached[i][0] != '\0' && !(i == 2 && host != nullptr && host[0] == '/')) {
            keys->push_back(named[i]);
            values->push_back(reached[i]);
        }
    return parameters;
}

std::string ServerRegister::Column(int column) const
{
    return QuoteServerName(m_columnNames[column]);
}

std::string ServerRegister::ColumnList() const
{
    std::string list;
    for (int column = 0; column < kRecordColumnCount; ++column)
        list += (column > 0 ? "," : "") + Column(column);
    return list;
}

bool ServerRegister::EntryTexts(const RecordEntry& entry, std::vector<std::string>* texts)
{
    texts->clear();
    for (const CString* text : {&entry.name, &entry.address, &entry.postcode, &entry.phone, &entry.documentKind,
                                &entry.documentNumber, &entry.remarks}) {
        ConvertOutcome outcome;
        texts->push_back(ConvertEncoding(*text, TextDirection::ToUtf8, &outcome));
        if (outcome.stop != ConvertStop::Complete)
            return false;
    }
    texts->push_back(NumberText(entry.sortNumber));
    return true;
}

// The columns an entry writes, in EntryTexts' order.
static constexpr int kEntryColumns[] = {kColumnName, kColumnAddress, kColumnPostcode, kColumnPhone,
                                        kColumnDocumentKind, kColumnDocumentNumber, kColumnRemarks,
                                        kColumnSortNumber};

int ServerRegister::ReadyToWrite(const RecordEntry* entry, std::vector<std::string>* values, CString* error)
{
    if (!m_mayWrite) {
        error->Empty();
        return kRegisterReadOnly;
    }
    if (entry != nullptr && !EntryTexts(*entry, values)) {
        *error = kRefusedUnconvertible;
        return kStatementRefused;
    }
    return Ready(error);
}

int ServerRegister::AddRecord(long, const RecordEntry& entry, long* stored, CString* error)
{
    std::vector<std::string> values;
    if (const int rc = ReadyToWrite(&entry, &values, error); rc != 0)
        return rc;
    std::string sql = "INSERT INTO " + ServerTableName() + " (";
    std::string places;
    for (size_t i = 0; i < std::size(kEntryColumns); ++i) {
        sql += (i > 0 ? "," : "") + Column(kEntryColumns[i]);
        places += (i > 0 ? ",$" : "$") + std::to_string(i + 1);
    }
    sql += ") VALUES (" + places + ") RETURNING " + ColumnList();
    // One statement: a transaction of its own.
    ServerResult result(ExecBound(m_conn, sql.c_str(), values));
    if (const int rc = CheckResult(m_conn, result.get(), PGRES_TUPLES_OK, error); rc != 0)
        return rc;
    TableSink added(&m_added);
    if (HandRows(result.get(), &added) && m_added.RowCount() == 1)
        m_addedId = m_added.Cell(1, kColumnId);
    else
        m_added.Clear();
    *stored = static_cast<long>(AtollC(PQgetvalue(result.get(), 0, kColumnId)));
    return 0;
}

int ServerRegister::QueryRecordRows(const std::string& sql, const std::vector<std::string>& values, RowSink* sink,
                                    CString* error)
{
    if (const int rc = Ready(error); rc != 0)
        return rc;
    ServerResult result(ExecBound(m_conn, sql.c_str(), values));
    if (const int rc = CheckResult(m_conn, result.get(), PGRES_TUPLES_OK, error); rc != 0)
        return rc;
    if (!HandRows(result.get(), sink)) {
        sink->Discard();
        *error = ReadableError("out of memory");
        return kServerFailed;
    }
    return 0;
}

int ServerRegister::ReadRecord(const CString& idText, ResultTable* table, CString* error)
{
    TableSink rows(table);
    table->Clear();
    return ListRecord(idText, &rows, error);
}

int ServerRegister::ListRecord(const CString& idText, RowSink* sink, CString* error)
{
    // The record Add has just stored is listed as its INSERT returned it.
    if (!m_addedId.empty() && m_addedId == idText.Str()) {
        std::vector<const char*> cells(static_cast<size_t>(m_added.ColumnCount()));
        for (int row = 0; row <= 1; ++row) {
            for (int column = 0; column < m_added.ColumnCount(); ++column)
                cells[static_cast<size_t>(column)] = m_added.Cell(row, column);
            if (!(row == 0 ? sink->Header(m_added.ColumnCount(), cells.data()) : sink->Row(cells.data()))) {
                sink->Discard();
                *error = ReadableError("out of memory");
                return kServerFailed;
            }
        }
        m_added.Clear();
        m_addedId.clear();
        return 0;
    }
    return QueryRecordRows("SELECT " + ColumnList() + " FROM " + ServerTableName() + " WHERE " + Column(kColumnId) +
                               " = $1",
                           {idText.Str()}, sink, error);
}

int ServerRegister::ListRange(const IdRange& range, RowSink* sink, CString* error)
{
    return QueryRecordRows("SELECT " + ColumnList() + " FROM " + ServerTableName() + " WHERE " + Column(kColumnId) +
                               " BETWEEN $1 AND $2 ORDER BY " + Column(kColumnId),
                           {std::to_string(range.lowest), std::to_string(range.highest)}, sink, error);
}

int ServerRegister::UnfaithfulColumn(const CString& idText, int* column, CString* error)
{
    *column = -1;
    ResultTable table;
    if (const int rc = ReadRecord(idText, &table, error); rc != 0 || table.RowCount() == 0)
        return rc;
    // A text shows as stored unless it has a character CP936 lacks (the
    // server's texts are UTF-8 and hold no zero byte); a sort number unless
    // it is not finite. NULL shows as the empty text.
    for (const int field : kEntryColumns) {
        const char* value = table.Cell(1, field);
        if (value == nullptr)
            continue;
        bool faithful;
        if (field == kColumnSortNumber) {
            double number = 0;
            const auto read = std::from_chars(value, value + std::strlen(value), number);
            faithful = read.ec == std::errc() && std::isfinite(number);
        } else {
            ConvertOutcome outcome;
            ConvertEncoding(value, TextDirection::ToCp936, &outcome);
            faithful = outcome.stop == ConvertStop::Complete;
        }
        if (!faithful) {
            *column = field;
            break;
        }
    }
    return 0;
}

int ServerRegister::LockRecord(const CString& idText, ResultTable* now, CString* error)
{
    TableSink rows(now);
    ServerResult current(ExecBound(m_conn,
                                   ("SELECT " + ColumnList() + " FROM " + ServerTableName() + " WHERE " +
                                    Column(kColumnId) + " = $1 FOR UPDATE")
                                       .c_str(),
                                   {idText.Str()}));
    if (const int rc = CheckResult(m_conn, current.get(), PGRES_TUPLES_OK, error); rc != 0)
        return rc;
    HandRows(current.get(), &rows);
    error->Empty();
    return now->RowCount() == 0 ? kRecordGone : 0;
}

int ServerRegister::ModifyRecord(const CString& idText, const RecordEntry& entry, const ResultTable& read,
                                 CString* error)
{
    std::vector<std::string> values;
    if (const int rc = ReadyToWrite(&entry, &values, error); rc != 0)
        return rc;
    ServerTransaction transaction(m_conn);
    if (const int rc = transaction.Begin("BEGIN", error); rc != 0)
        return rc;
    // The record, held against every other counter's change until this
    // transaction ends, as the dialog read it.
    ResultTable now;
    if (const int rc = LockRecord(idText, &now, error); rc != 0)
        return rc;
    if (!SameCells(now, read))
        return kRecordChanged;
    std::string sql = "UPDATE " + ServerTableName() + " SET ";
    for (size_t i = 0; i < std::size(kEntryColumns); ++i)
        sql += (i > 0 ? "," : "") + Column(kEntryColumns[i]) + "=$" + std::to_string(i + 1);
    sql += " WHERE " + Column(kColumnId) + "=$" + std::to_string(std::size(kEntryColumns) + 1);
    values.push_back(idText.Str());
    ServerResult updated(ExecBound(m_conn, sql.c_str(), values));
    if (const int rc = CheckResult(m_conn, updated.get(), PGRES_COMMAND_OK, error); rc != 0)
        return rc;
    return transaction.Commit(error);
}

int ServerRegister::CountRecords(const CString& idText, long long* count, CString* error)
{
    ResultTable table;
    const int rc = ReadRecord(idText, &table, error);
    if (rc == 0)
        *count = table.RowCount();
    return rc;
}

int ServerRegister::DeleteRecord(const CString& idText, const std::vector<CString>& listed, CString* error)
{
    if (const int rc = ReadyToWrite(nullptr, nullptr, error); rc != 0)
        return rc;
    // A record whose stored values are the texts listed goes at once, in
    // one statement; any other (changed, gone, or listed cut) is looked at
    // under a lock first, to tell which.
    if (std::vector<std::string> values; ListedValues(idText, listed, &values)) {
        std::string sql = "DELETE FROM " + ServerTableName() + " WHERE " + Column(kColumnId) + " = $1";
        for (int column = 1; column < kShownColumnCount; ++column) {
            const std::string name = Column(kShownColumns[column]);
            const std::string place = "$" + std::to_string(column + 1);
            if (kShownColumns[column] != kColumnSortNumber)
                sql += " AND coalesce(" + name + ",'') = " + place;
            else if (values[static_cast<size_t>(column)].empty())
                sql += " AND " + name + " IS NULL AND " + place + " = ''";
            else
                sql += " AND " + name + " = " + place + "::float8";
        }
        ServerResult deleted(ExecBound(m_conn, sql.c_str(), values));
        if (const int rc = CheckResult(m_conn, deleted.get(), PGRES_COMMAND_OK, error); rc != 0)
            return rc;
        if (std::strcmp(PQcmdTuples(deleted.get()), "1") == 0)
            return 0;
    }
    ServerTransaction transaction(m_conn);
    if (const int rc = transaction.Begin("BEGIN", error); rc != 0)
        return rc;
    ResultTable now;
    if (const int rc = LockRecord(idText, &now, error); rc != 0)
        return rc;
    // The record as the list shows it now, each text as far as CP936 has
    // its characters.
    bool same = listed.size() == static_cast<size_t>(kShownColumnCount);
    for (int column = 0; same && column < kShownColumnCount; ++column)
        same = ConvertEncoding(now.Cell(1, kShownColumns[column]), TextDirection::ToCp936) ==
               listed[static_cast<size_t>(column)].Str();
    if (!same)
        return kRecordChanged;
    ServerResult deleted(ExecBound(
        m_conn, ("DELETE FROM " + ServerTableName() + " WHERE " + Column(kColumnId) + " = $1").c_str(), {idText.Str()}));
    if (const int rc = CheckResult(m_conn, deleted.get(), PGRES_COMMAND_OK, error); rc != 0)
        return rc;
    return transaction.Commit(error);
}

CString ServerRegister::QueryRefusal(const RecordQuery& query) const
{
    for (const CString& text : query.contains) {
        ConvertOutcome outcome;
        ConvertEncoding(text, TextDirection::ToUtf8, &outcome);
        if (outcome.stop != ConvertStop::Complete)
            return kRefusedUnconvertible;
    }
    return CString();
}

int ServerRegister::QueryRecords(const RecordQuery& query, int timeLimitMs, RowSink* sink, CString* error)
{
    if (CString refusal = QueryRefusal(query); !refusal.IsEmpty()) {
        *error = refusal;
        return kStatementRefused;
    }
    // The order: one of the record's columns, found by its name as a record
    // file finds it; the server's own name for it goes into the statement.
    int sortColumn = -1;
    for (int column = 0; column < kRecordColumnCount && sortColumn < 0; ++column)
        if (SameNameAs(query.sortColumn, kRecordColumnNames[column]))
            sortColumn = column;
    if (sortColumn < 0) {
        error->Format("no such column: %s", query.sortColumn.GetString());
        return kServerFailed;
    }
    // Each text the operator typed is a LIKE pattern, its % and _ the
    // operator's own wildcards, with no escape character, matched with
    // ASCII letters in either case: as a record file's LIKE matches it.
    std::string sql = "SELECT " + ColumnList() + " FROM " + ServerTableName() + " WHERE true";
    std::vector<std::string> values;
    for (int field = 0; field < kRecordTextCount; ++field) {
        if (query.contains[field].IsEmpty())
            continue;
        values.push_back(ConvertEncoding(query.contains[field], TextDirection::ToUtf8));
        sql += " AND " + Column(kEntryColumns[field]) + " COLLATE \"C\" ILIKE '%' || $" +
               std::to_string(values.size()) + " || '%' ESCAPE ''";
    }
    // Texts in the order of their bytes and NULL lowest, as a record file
    // orders them; records of one value in the order of their IDs.
    const bool text = sortColumn != kColumnId && sortColumn != kColumnSortNumber;
    sql += " ORDER BY " + Column(sortColumn) + (text ? " COLLATE \"C\"" : "") +
           (query.descending ? " DESC NULLS LAST" : " ASC NULLS FIRST");
    if (sortColumn != kColumnId)
        sql += ", " + Column(kColumnId);

    if (const int rc = Ready(error); rc != 0)
        return rc;
    ServerTransaction transaction(m_conn);
    const std::string begin = "BEGIN READ ONLY; SET LOCAL statement_timeout = " + std::to_string(timeLimitMs);
    if (const int rc = transaction.Begin(begin.c_str(), error); rc != 0)
        return rc;
    ServerResult result(ExecBound(m_conn, sql.c_str(), values));
    if (const int rc = CheckResult(m_conn, result.get(), PGRES_TUPLES_OK, error); rc != 0) {
        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        if (rc == kServerFailed && state != nullptr && std::strcmp(state, kQueryCanceled) == 0) {
            *error = TooSlowRefusal(timeLimitMs);
            return kStatementRefused;
        }
        return rc;
    }
    if (const int rc = transaction.Commit(error); rc != 0)
        return rc;
    if (!HandRows(result.get(), sink)) {
        sink->Discard();
        *error = ReadableError("out of memory");
        return kServerFailed;
    }
    return 0;
}

int ServerRegister::InsertRecords(long, size_t count, const std::function<void(size_t, NewRecord*)>& record,
                                  const std::function<bool(size_t)>& progress, IdRange* stored, CString* error)
{
    assert(count > 0 && "an import stores at least one record");
    if (const int rc = ReadyToWrite(nullptr, nullptr, error); rc != 0)
        return rc;
    ServerTransaction transaction(m_conn);
    // The table is locked against every other writer, whose records would
    // take IDs among these, until the records are stored; the IDs come
    // from the sequence, which never gives one twice, and no login of a
    // counter may set it back.
    const std::string lock = "BEGIN; LOCK TABLE " + ServerTableName() + " IN SHARE ROW EXCLUSIVE MODE";
    if (const int rc = transaction.Begin(lock.c_str(), error); rc != 0)
        return rc;
    ServerResult taken(ExecBound(m_conn,
                                 "SELECT min(id), max(id) FROM (SELECT nextval($1::regclass) AS id "
                                 "FROM generate_series(1, $2::bigint)) AS ids",
                                 {m_sequence, std::to_string(count)}));
    if (const int rc = CheckResult(m_conn, taken.get(), PGRES_TUPLES_OK, error); rc != 0)
        return rc;
    const long long first = AtollC(PQgetvalue(taken.get(), 0, 0));
    const long long last = AtollC(PQgetvalue(taken.get(), 0, 1));
    if (last - first + 1 != static_cast<long long>(count)) {
        *error = kIdsNotConsecutiveText;
        return kServerFailed;
    }

    std::string sql = "COPY " + ServerTableName() + " (" + Column(kColumnId);
    for (const int column : kEntryColumns)
        sql += "," + Column(column);
    sql += ") FROM STDIN";
    ServerResult copy(PQexec(m_conn, sql.c_str()));
    if (const int rc = CheckResult(m_conn, copy.get(), PGRES_COPY_IN, error); rc != 0)
        return rc;
    NewRecord values{};
    std::string lines;
    char digits[24];
    bool sent = true;
    int rc = 0;
    for (size_t index = 0; index < count && sent; ++index) {
        if (index % kRecordsPerReport == 0 && !progress(index)) {
            rc = kInsertStopped;
            break;
        }
        record(index, &values);
        const auto written = std::to_chars(digits, digits + sizeof digits, first + static_cast<long long>(index));
        lines.append(digits, written.ptr);
        for (int field = 0; field < kRecordTextCount; ++field) {
            lines += '\t';
            if (values.texts[field] == nullptr)
                lines += "\\N";
            else
                AppendCopyText(values.texts[field], static_cast<size_t>(values.lengths[field]), lines);
        }
        lines += '\t';
        lines += NumberText(values.sortNumber);
        lines += '\n';
        if (lines.size() >= kCopyChunk || index + 1 == count) {
            sent = PQputCopyData(m_conn, lines.data(), static_cast<int>(lines.size())) == 1;
            lines.clear();
        }
    }
    // A stop ends the COPY as a failure, which the server rolls back.
    const bool ended = PQputCopyEnd(m_conn, rc == kInsertStopped ? "stopped" : nullptr) == 1;
    ServerResult copied(PQgetResult(m_conn));
    while (PGresult* more = PQgetResult(m_conn))
        PQclear(more);
    if (rc == kInsertStopped) {
        error->Empty();
        return kInsertStopped;
    }
    if (!sent || !ended || PQresultStatus(copied.get()) != PGRES_COMMAND_OK) {
        *error = ServerError(m_conn, copied.get());
        return IsLost(m_conn, copied.get()) ? kRegisterLost : kServerFailed;
    }
    if (const int committed = transaction.Commit(error); committed != 0)
        return committed;
    progress(count);
    *stored = IdRange{first, last};
    return 0;
}

std::unique_ptr<Listing> ServerRegister::StartListing(CString* error)
{
    auto listing = std::make_unique<ServerListing>(*this);
    if (listing->Start(error) != 0)
        return nullptr;
    return listing;
}

namespace {

// How many chunks of COPY's text Upload keeps: one being filled, the rest
// waiting to be sent or being sent.
constexpr int kCopyBuffers = 3;

// Appends a text SQLite gives (ending at its first zero byte) to COPY's
// text form, the bytes that need no escape copied in whole runs.
void AppendCopyText(const char* text, std::string& out)
{
    for (;;) {
        const size_t run = std::strcspn(text, "\\\n\r\t");
        out.append(text, run);
        text += run;
        if (*text == '\0')
            return;
        out += '\\';
        out += CopyEscape(*text);
        ++text;
    }
}

// Sends COPY's text on a thread of its own, in the chunks the reading
// thread fills, so that the record file is read while the chunks before
// go to the server. The reading thread fills Buffer() and hands it over;
// it waits only while every other chunk is still waiting to be sent. The
// connection is the sender's from construction until Finish returns. Where
// no thread can be started, each chunk is sent as it is handed over.
class CopySender {
public:
    explicit CopySender(PGconn* conn) : m_conn(conn)
    {
        try {
            m_thread = std::thread([this] { Send(); });
        } catch (const std::system_error&) {
            m_thread = std::thread();
        }
    }
    ~CopySender() { Finish(); }
    CopySender(const CopySender&) = delete;
    CopySender& operator=(const CopySender&) = delete;

    // The chunk to fill.
    std::string& Buffer() { return m_buffers[m_fill]; }
    // Hands the filled chunk to the sender; false when a send failed, and
    // nothing more goes.
    bool Hand()
    {
        if (!m_thread.joinable()) {
            std::string& chunk = m_buffers[m_fill];
            m_failed = m_failed || PQputCopyData(m_conn, chunk.data(), static_cast<int>(chunk.size())) != 1;
            chunk.clear();
            return !m_failed;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_fill = (m_fill + 1) % kCopyBuffers;
        m_handed.notify_one();
        m_sent.wait(lock, [this] { return m_waiting < kCopyBuffers || m_failed; });
        return !m_failed;
    }
    // Sends what was handed over and ends the thread; false when a send
    // failed.
    bool Finish()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_handed.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        return !m_failed;
    }

private:
    void Send() noexcept
    {
        int at = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_handed.wait(lock, [this] { return m_waiting > 0 || m_ending; });
                if (m_waiting == 0)
                    return;
            }
            std::string& chunk = m_buffers[at];
            const bool sent = PQputCopyData(m_conn, chunk.data(), static_cast<int>(chunk.size())) == 1;
            chunk.clear();
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                if (sent) {
                    --m_waiting;
                    at = (at + 1) % kCopyBuffers;
                } else {
                    m_failed = true;
                }
            }
            m_sent.notify_one();
            if (!sent)
                return;
        }
    }

    PGconn* m_conn;
    std::string m_buffers[kCopyBuffers];
    int m_fill = 0;                     // the chunk the reading thread fills
    std::mutex m_mutex;                 // guards what follows
    std::condition_variable m_handed;   // a chunk was handed over, or the end
    std::condition_variable m_sent;     // a chunk was sent, or a send failed
    int m_waiting = 0;                  // chunks handed over and not yet sent
    bool m_ending = false;              // nothing more is handed over
    bool m_failed = false;              // a send failed
    std::thread m_thread;               // started last, when all above stands; none when it could not be
};

// Reads the records of a record file into COPY's text lines of the twenty
// columns in the record's order: an integer as its digits, a sort number
// as the shortest text the server reads back as the same double, every
// other value as SQLite's text.
class CopyLines {
public:
    // False when the statement lacks a column of the record.
    bool Learn(sqlite3_stmt* stmt)
    {
        const int columns = sqlite3_column_count(stmt);
        std::vector<const char*> names(static_cast<size_t>(columns));
        for (int column = 0; column < columns; ++column)
            names[static_cast<size_t>(column)] = sqlite3_column_name(stmt, column);
        m_learnt = FindRecordColumns(columns, names.data(), &m_at) < 0;
        return m_learnt;
    }
    bool Learnt() const { return m_learnt; }
    // Appends the record's line; false when SQLite had no memory for a text.
    bool Append(sqlite3_stmt* stmt, std::string& lines) const
    {
        char digits[32];
        for (int column = 0; column < kRecordColumnCount; ++column) {
            if (column > 0)
                lines += '\t';
            const int at = m_at.at[column];
            switch (sqlite3_column_type(stmt, at)) {
            case SQLITE_NULL:
                lines += "\\N";
                continue;
            case SQLITE_INTEGER: {
                const auto written = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(stmt, at));
                lines.append(digits, written.ptr);
                continue;
            }
            case SQLITE_FLOAT:
                if (column == kColumnSortNumber && std::isfinite(sqlite3_column_double(stmt, at))) {
                    const auto written = std::to_chars(digits, digits + sizeof digits, sqlite3_column_double(stmt, at));
                    lines.append(digits, written.ptr);
                    continue;
                }
                break;
            default:
                break;
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, at));
            if (text == nullptr)
                return false;
            AppendCopyText(text, lines);
        }
        lines += '\n';
        return true;
    }

private:
    RecordColumns m_at{};
    bool m_learnt = false;
};

} // namespace

int ServerRegister::Upload(RecordFile& file, const ServerLogin& login, CString* error, size_t* uploaded,
                           const std::function<bool(size_t, size_t)>& progress)
{
    size_t total = 0;
    if (progress) {
        ResultTable counted;
        if (const int rc = file.Query("select count(*) from 受理表", &counted, error); rc != 0)
            return rc;
        total = static_cast<size_t>(AtollC(ReadValue(counted, 1, 0)));
        if (!progress(0, total)) {
            error->Empty();
            return kInsertStopped;
        }
    }
    ServerRegister reg;
    int rc = reg.Connect(login, error);
    if (rc == kServerNoRegister)
        rc = reg.CreateRegister(error);
    if (rc != 0)
        return rc;
    PGconn* conn = reg.m_conn;
    ServerTransaction transaction(conn);
    // No counter writes while the records go in.
    const std::string lock = "BEGIN; LOCK TABLE " + ServerTableName() + " IN ACCESS EXCLUSIVE MODE";
    if (rc = transaction.Begin(lock.c_str(), error); rc != 0)
        return rc;
    ServerResult empty(PQexec(conn, ("SELECT EXISTS (SELECT FROM " + ServerTableName() + ")").c_str()));
    if (rc = CheckResult(conn, empty.get(), PGRES_TUPLES_OK, error); rc != 0)
        return rc;
    if (std::strcmp(PQgetvalue(empty.get(), 0, 0), "f") != 0) {
        *error = kServerNotEmptyText;
        return kServerNotEmpty;
    }
    ServerResult copy(PQexec(conn, ("COPY " + ServerTableName() + " (" + reg.ColumnList() + ") FROM STDIN").c_str()));
    if (rc = CheckResult(conn, copy.get(), PGRES_COPY_IN, error); rc != 0)
        return rc;
    CopyLines lines;
    CString fileError;
    bool sent = true;
    bool stopped = false;
    int listed;
    {
        CopySender sender(conn);
        size_t done = 0;
        listed = file.StepRecords(
            [&](sqlite3_stmt* stmt) {
                // A record lacking a column, or a text SQLite had no memory
                // for, fails the reading as the file's rows always did.
                if ((!lines.Learnt() && !lines.Learn(stmt)) || !lines.Append(stmt, sender.Buffer()))
                    throw std::bad_alloc();
                ++done;
                if (done % kRecordsPerReport == 0 && progress && !progress(done, total)) {
                    stopped = true;
                    return false;
                }
                if (sender.Buffer().size() >= kCopyChunk && !sender.Hand()) {
                    sent = false;
                    return false;
                }
                return true;
            },
            &fileError);
        sent = sent && (listed != 0 || sender.Buffer().empty() || sender.Hand());
        sent = sender.Finish() && sent;
    }
    // A failure of the file's reading, or a stop, ends the COPY as a
    // failure, which the server rolls back.
    const bool failed = listed != 0 || !sent;
    const bool ended = PQputCopyEnd(conn, failed ? "the record file could not be read" : nullptr) == 1;
    ServerResult copied(PQgetResult(conn));
    while (PGresult* more = PQgetResult(conn))
        PQclear(more);
    if (stopped) {
        error->Empty();
        return kInsertStopped;
    }
    if (listed != 0 && sent) {
        *error = fileError;
        return listed;
    }
    if (!sent || !ended || PQresultStatus(copied.get()) != PGRES_COMMAND_OK) {
        *error = ServerError(conn, copied.get());
        return IsLost(conn, copied.get()) ? kRegisterLost : kServerFailed;
    }
    const auto records = static_cast<size_t>(AtollC(PQcmdTuples(copied.get())));
    ServerResult numbered(ExecBound(conn,
                                    "SELECT setval($1::regclass, max(" + reg.Column(kColumnId) + ")) FROM " +
                                        ServerTableName() + " HAVING count(*) > 0",
                                    {reg.m_sequence}));
    if (rc = CheckResult(conn, numbered.get(), PGRES_TUPLES_OK, error); rc != 0)
        return rc;
    if (rc = transaction.Commit(error); rc == 0 && uploaded != nullptr)
        *uploaded = records;
    if (rc == 0 && progress)
        progress(records, total);
    return rc;
}

namespace {

// How many records 另存为记录文件 reads from the server at a time.
constexpr int kRecordsPerFetch = 4096;

// A 64-bit value of a binary result, sent big-endian.
std::uint64_t BigEndian64(const char* bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

} // namespace

int ServerRegister::SaveAsRecordFile(const CString& path, const std::function<bool(size_t, size_t)>& progress,
                                     size_t* saved, int* fileError, CString* error)
{
    *saved = 0;
    *fileError = 0;
    error->Empty();
    std::string target;
    if (!PathToSystem(path, target)) {
        *fileError = EILSEQ;
        return kSaveNotWritten;
    }
    struct stat existing;
    if (lstat(target.c_str(), &existing) == 0)
        return kSaveTargetExists;
    if (const int rc = Ready(error); rc != 0)
        return rc;
    ServerTransaction transaction(m_conn);
    // Every record as they all stood when the count was taken: the
    // transaction sees that one state to its end.
    if (const int rc = transaction.Begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error); rc != 0)
        return rc;
    ServerResult counted(PQexec(m_conn, ("SELECT count(*) FROM " + ServerTableName()).c_str()));
    if (const int rc = CheckResult(m_conn, counted.get(), PGRES_TUPLES_OK, error); rc != 0)
        return rc;
    const auto total = static_cast<size_t>(AtollC(PQgetvalue(counted.get(), 0, 0)));
    // The records oldest first, in binary: the ID a bigint, the sort number
    // a double, each text as stored.
    std::string sql = "DECLARE saving BINARY NO SCROLL CURSOR FOR SELECT ";
    for (int column = 0; column < kRecordColumnCount; ++column)
        sql += (column > 0 ? "," : "") + Column(column) +
               (column == kColumnId ? "::bigint" : column == kColumnSortNumber ? "::float8" : "");
    sql += " FROM " + ServerTableName() + " ORDER BY " + Column(kColumnId);
    ServerResult declared(PQexec(m_conn, sql.c_str()));
    if (const int rc = CheckResult(m_conn, declared.get(), PGRES_COMMAND_OK, error); rc != 0)
        return rc;

    // SQLite writes the file by a name of its own; the writer closes it
    // before the content is dropped or put in place.
    WholeFile::RemoveStaleTemporaries(target);
    WholeFile content;
    if (!content.Begin(target, WholeFile::kModeFromMask, fileError, WholeFile::Waiting::Named))
        return kSaveNotWritten;
    RecordFileWriter file;
    if (file.Create(content.Path(), error) != 0)
        return kSaveNotWritten;
    const std::string fetch = "FETCH FORWARD " + std::to_string(kRecordsPerFetch) + " FROM saving";
    WholeRecord record{};
    size_t done = 0;
    for (;;) {
        if (!progress(done, total))
            return kInsertStopped;
        ServerResult batch(PQexec(m_conn, fetch.c_str()));
        if (const int rc = CheckResult(m_conn, batch.get(), PGRES_TUPLES_OK, error); rc != 0)
            return rc;
        const int rows = PQntuples(batch.get());
        if (rows == 0)
            break;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < kRecordColumnCount; ++column) {
                const bool null = PQgetisnull(batch.get(), row, column) != 0;
                const char* value = PQgetvalue(batch.get(), row, column);
                if (column == kColumnId) {
                    record.idNull = null;
                    record.id = null ? 0 : static_cast<long long>(BigEndian64(value));
                } else if (column == kColumnSortNumber) {
                    record.sortNumberNull = null;
                    record.sortNumber = null ? 0.0 : std::bit_cast<double>(BigEndian64(value));
                } else {
                    record.texts[column] = null ? nullptr : value;
                    record.lengths[column] = null ? 0 : PQgetlength(batch.get(), row, column);
                }
            }
            if (file.Store(record, error) != 0)
                return kSaveNotWritten;
        }
        done += static_cast<size_t>(rows);
    }
    if (file.Finish(error) != 0)
        return kSaveNotWritten;
    if (!content.CommitNew(fileError)) {
        if (*fileError != EEXIST)
            return kSaveNotWritten;
        *fileError = 0;
        return kSaveTargetExists;
    }
    *saved = done;
    return 0;
}
