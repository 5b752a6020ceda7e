// The register on a server (ServerRegister), worked by counters of the
// program against the tests' own PostgreSQL server: each test makes a
// database of its own, sets it up with the program's set-up text, and
// looks at the table itself through an administrator's connection.

#include "CaseName.h"
#include "Encoding.h"
#include "RecordFile.h"
#include "RecordListing.h"
#include "ServerRegister.h"
#include "ServerSetup.h"
#include "Statement.h"
#include "TestServer.h"
#include "TestText.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Connection = PgConnection;
struct ResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

const std::string kTable = U8(u8"受理表");

// A text of the program (CP936) from a UTF-8 one.
CString Cp(const std::string& utf8)
{
    return CString(ConvertEncoding(utf8.c_str(), TextDirection::ToCp936));
}

// A record as the dialog gives it, every text the same.
RecordEntry Entry(const CString& text, double sortNumber = 1.0)
{
    RecordEntry entry;
    for (CString* field : {&entry.name, &entry.address, &entry.postcode, &entry.phone, &entry.documentKind,
                           &entry.documentNumber, &entry.remarks})
        *field = text;
    entry.sortNumber = sortNumber;
    return entry;
}

// The rows a sink is given, cells as texts ("<null>" for NULL).
class CollectRows final : public RowSink {
public:
    bool Header(int columns, const char* const* names) override
    {
        header.assign(names, names + columns);
        return true;
    }
    bool Row(const char* const* cells) override
    {
        std::vector<std::string> row;
        for (size_t i = 0; i < header.size(); ++i)
            row.push_back(cells[i] != nullptr ? cells[i] : "<null>");
        rows.push_back(row);
        return true;
    }
    void Discard() override { rows.clear(); }

    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// The list rows of a listing's blocks, each row its nine texts (CP936).
std::vector<std::vector<std::string>> ListedRows(const std::vector<RowBlock>& blocks)
{
    std::vector<std::vector<std::string>> rows;
    for (const RowBlock& block : blocks)
        for (const std::uint32_t offset : block.Offsets()) {
            std::vector<std::string> row;
            const char* at = block.Bytes() + offset;
            for (int cell = 0; cell < block.Cells(); ++cell) {
                row.emplace_back(at);
                at += row.back().size() + 1;
            }
            rows.push_back(row);
        }
    return rows;
}

// Reads a whole listing as the view does: the screenful, then the rest.
int ReadListing(ServerRegister& reg, std::vector<std::vector<std::string>>* rows, CString* error,
                const std::function<void()>& beforeRest = nullptr)
{
    std::unique_ptr<Listing> listing = reg.StartListing(error);
    if (!listing)
        return -100;
    std::vector<RowBlock> blocks = listing->TakeFinished();
    if (beforeRest)
        beforeRest();
    listing->ReadRest();
    listing->Wait();
    for (RowBlock& block : listing->TakeFinished())
        blocks.push_back(std::move(block));
    *rows = ListedRows(blocks);
    return listing->Result(error);
}

class ServerRegisterTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string uri = TestServerUri();
        ASSERT_FALSE(uri.empty()) << "QV_TEST_SERVER_URI_FILE names no server: run the test through CTest";
        // No password file of the machine's answers for the tests' logins.
        setenv("PGPASSFILE", "/nonexistent/quorvantel-pgpass", 1);
        PQconninfoOption* options = PQconninfoParse(uri.c_str(), nullptr);
        ASSERT_NE(options, nullptr);
        for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
            const std::string value = option->val != nullptr ? option->val : "";
            if (std::strcmp(option->keyword, "host") == 0)
                m_host = value;
            else if (std::strcmp(option->keyword, "port") == 0)
                m_port = value;
            else if (std::strcmp(option->keyword, "user") == 0)
                m_adminUser = value;
            else if (std::strcmp(option->keyword, "password") == 0)
                m_adminPassword = value;
        }
        PQconninfoFree(options);
        m_admin = AdminConnect("postgres");
        ASSERT_EQ(PQstatus(m_admin.get()), CONNECTION_OK) << PQerrorMessage(m_admin.get());
        static int made = 0;
        m_database = "qv_server_" + std::to_string(getpid()) + "_" + std::to_string(++made);
        m_counterRole = m_database + "_counter";
        m_readerRole = m_database + "_reader";
        DropAll();
    }

    void TearDown() override
    {
        m_register.reset();
        if (m_admin)
            DropAll();
    }

    Connection AdminConnect(const std::string& database)
    {
        const char* keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", nullptr};
        const char* values[] = {m_host.c_str(), m_port.c_str(), m_adminUser.c_str(), m_adminPassword.c_str(),
                                database.c_str(), "UTF8", nullptr};
        return Connection(PQconnectdbParams(keys, values, 0));
    }

    void DropAll()
    {
        AdminExec(m_admin.get(), "DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
        for (const std::string& role : {m_counterRole, m_readerRole})
            AdminExec(m_admin.get(), "DROP ROLE IF EXISTS " + role);
    }

    static void AdminExec(PGconn* connection, const std::string& sql)
    {
        Result result(PQexec(connection, sql.c_str()));
        const ExecStatusType status = PQresultStatus(result.get());
        EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            << sql << ": " << PQresultErrorMessage(result.get());
    }

    // The one value of a query on the register's database, or the error.
    std::string Value(const std::string& sql)
    {
        Result result(PQexec(m_register.get(), sql.c_str()));
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1)
            return std::string("no value: ") + PQresultErrorMessage(result.get());
        return PQgetisnull(result.get(), 0, 0) ? "<null>" : PQgetvalue(result.get(), 0, 0);
    }

    // Every record as the administrator reads it: ID, name, sort number,
    // oldest first.
    std::string Records()
    {
        return Value("SELECT coalesce(string_agg(\"ID\" || ':' || coalesce(" + U8(u8"名称") +
                     ", '<null>') || ':' || coalesce(" + U8(u8"序号") + "::text, '<null>'), ',' ORDER BY \"ID\"), '') FROM " +
                     kTable);
    }

    void CreateDatabase()
    {
        AdminExec(m_admin.get(), "CREATE DATABASE " + m_database + " TEMPLATE template0 ENCODING 'UTF8'");
        m_register = AdminConnect(m_database);
        ASSERT_EQ(PQstatus(m_register.get()), CONNECTION_OK) << PQerrorMessage(m_register.get());
    }

    // A register set up with the program's own set-up text, with a
    // counter's and a reader's login.
    void MakeRegister()
    {
        ASSERT_NO_FATAL_FAILURE(CreateDatabase());
        AdminExec(m_register.get(), ServerSetupText());
        AdminExec(m_admin.get(), "CREATE ROLE " + m_counterRole + " LOGIN PASSWORD 'counter' IN ROLE quorvantel_counter");
        AdminExec(m_admin.get(), "CREATE ROLE " + m_readerRole + " LOGIN PASSWORD 'reader' IN ROLE quorvantel_reader");
    }

    ServerLogin Login(const std::string& user, const std::string& password, const std::string& database = "")
    {
        return ServerLogin{CString(m_host + ":" + m_port), CString(database.empty() ? m_database : database),
                           CString(user), CString(password)};
    }
    ServerLogin Counter() { return Login(m_counterRole, "counter"); }

    // Connects `reg` as the counter (or another login), expecting a register.
    void Open(ServerRegister& reg, const ServerLogin& login)
    {
        CString error;
        ASSERT_EQ(reg.Connect(login, &error), 0) << error.GetString();
        ASSERT_TRUE(reg.IsOpen());
    }

    // Adds `count` records named name0, name1 ... as the administrator,
    // with the server's IDs; sort numbers i + 0.5.
    void Fill(int count)
    {
        AdminExec(m_register.get(), "INSERT INTO " + kTable + U8(u8" (名称, 序号) SELECT 'name' || i, i + 0.5 ") +
                                        "FROM generate_series(0, " + std::to_string(count - 1) + ") AS i");
    }

    // Waits (at most a minute) until a backend of the counter's login waits
    // for a lock, and returns its process ID, or 0.
    std::string WaitingCounter()
    {
        for (int tries = 0; tries < 6000; ++tries) {
            Result result(PQexec(m_admin.get(), ("SELECT pid FROM pg_stat_activity WHERE usename = '" + m_counterRole +
                                                 "' AND wait_event_type = 'Lock'")
                                                    .c_str()));
            if (PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) > 0)
                return PQgetvalue(result.get(), 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "0";
    }

    std::string m_host, m_port, m_adminUser, m_adminPassword;
    std::string m_database, m_counterRole, m_readerRole;
    Connection m_admin;
    Connection m_register;
};

// What a connection finds, and what Connect makes of it.
struct ConnectCase {
    const char* name;
    const char8_t* table;   // the table made before connecting, "" for the set-up text, null for none
    const char* user;       // "counter", "admin", or a login that does not exist
    const char* password;   // null: the login's own
    const char* database;   // null: the test's own
    bool refusedPort;       // a port nobody listens on
    int result;
    const char8_t* said;    // a part of the error text, UTF-8
};

const ConnectCase kConnectCases[] = {
    {"register", u8"", "counter", nullptr, nullptr, false, 0, u8""},
    {"wrongPassword", u8"", "counter", "wrong", nullptr, false, kServerPasswordNeeded, u8"password authentication failed"},
    {"noPassword", u8"", "counter", "", nullptr, false, kServerPasswordNeeded, u8""},
    {"missingDatabase", u8"", "counter", nullptr, "qv_no_such_database", false, kServerFailed,
     u8"database \"qv_no_such_database\" does not exist"},
    {"refusedConnection", u8"", "counter", nullptr, nullptr, true, kServerFailed, u8"127.0.0.1"},
    {"noTable", nullptr, "admin", nullptr, nullptr, false, kServerNoRegister, u8""},
    {"tableLacksColumn",
     u8"CREATE TABLE 受理表 (\"ID\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, 名称 text)", "admin",
     nullptr, nullptr, false, kServerNotRegister, u8"用户编号"},
    {"sortNumberIsText",
     u8"CREATE TABLE 受理表 (\"ID\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, 用户编号 text, 名称 text, "
     u8"地址 text, 邮政编码 text, 电话 text, 联系方式 text, 证件名称 text, 证件号 text, 受理类型 text, 用水类型 text, "
     u8"用户类型 text, 单位名称 text, 备1 text, 备2 text, 备3 text, 备4 text, 备5 text, 备注 text, 序号 text)",
     "admin", nullptr, nullptr, false, kServerNotRegister, u8"序号"},
    {"idsNotNumberedByServer",
     u8"CREATE TABLE 受理表 (\"ID\" bigint, 用户编号 text, 名称 text, 地址 text, 邮政编码 text, 电话 text, "
     u8"联系方式 text, 证件名称 text, 证件号 text, 受理类型 text, 用水类型 text, 用户类型 text, 单位名称 text, "
     u8"备1 text, 备2 text, 备3 text, 备4 text, 备5 text, 备注 text, 序号 float8)",
     "admin", nullptr, nullptr, false, kServerNotRegister, u8"ID"},
    {"viewNotTable", u8"CREATE VIEW 受理表 AS SELECT 1 AS x", "admin", nullptr, nullptr, false, kServerNotRegister,
     u8"受理表"},
};

class ServerConnectTest : public ServerRegisterTest, public testing::WithParamInterface<ConnectCase> {};

// Each outcome with the server's own reason; a register already open
// stays open and working whatever the failure.
TEST_P(ServerConnectTest, GivesTheOutcomeAndKeepsTheOpenRegister)
{
    const ConnectCase& c = GetParam();
    if (c.table != nullptr && c.table[0] == '\0') {
        ASSERT_NO_FATAL_FAILURE(MakeRegister());
    } else {
        ASSERT_NO_FATAL_FAILURE(CreateDatabase());
        if (c.table != nullptr)
            AdminExec(m_register.get(), U8(c.table));
    }
    ServerRegister open;
    if (c.table != nullptr && c.table[0] == '\0') {
        ASSERT_NO_FATAL_FAILURE(Open(open, Counter()));
    }

    const bool admin = std::strcmp(c.user, "admin") == 0;
    ServerLogin login = admin ? Login(m_adminUser, m_adminPassword) : Counter();
    if (c.password != nullptr)
        login.password = c.password;
    if (c.database != nullptr)
        login.database = c.database;
    if (c.refusedPort)
        login.host = "127.0.0.1:1";
    ServerRegister fresh;
    CString error;
    EXPECT_EQ(fresh.Connect(login, &error), c.result) << error.GetString();
    if (c.said[0] != '\0') {
        EXPECT_NE(error.Find(Cp(U8(c.said))), -1) << error.GetString();
    }
    EXPECT_EQ(fresh.IsOpen(), c.result == 0);

    // The same through a URI, the password given apart.
    if (c.result != kServerNoRegister && !c.refusedPort) {
        ServerRegister byUri;
        const std::string uri = "postgresql://" + std::string(login.user) + "@" + m_host + ":" + m_port + "/" +
                                std::string(login.database);
        EXPECT_EQ(byUri.Connect(uri, &error, login.password), c.result) << error.GetString();
    }

    // The open register was not touched: the same object connecting again
    // fails and keeps it.
    if (open.IsOpen() && c.result != 0) {
        EXPECT_EQ(open.Connect(login, &error), c.result);
        ASSERT_TRUE(open.IsOpen());
        long id = 0;
        EXPECT_EQ(open.AddRecord(0, Entry("still"), &id, &error), 0) << error.GetString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerConnectTest, testing::ValuesIn(kConnectCases), CaseName());

// A database without a register gets one from the program's set-up text,
// then works as a register; the title names user, host and database.
TEST_F(ServerRegisterTest, CreatesTheRegisterWhereThereIsNone)
{
    ASSERT_NO_FATAL_FAILURE(CreateDatabase());
    ServerRegister reg;
    CString error;
    ASSERT_EQ(reg.Connect(Login(m_adminUser, m_adminPassword), &error), kServerNoRegister) << error.GetString();
    EXPECT_FALSE(reg.IsOpen());
    ASSERT_EQ(reg.CreateRegister(&error), 0) << error.GetString();
    EXPECT_TRUE(reg.IsOpen());
    EXPECT_TRUE(reg.MayWrite());
    EXPECT_EQ(std::string(reg.Name()), m_adminUser + "@" + m_host + "/" + m_database);
    long id = 0;
    ASSERT_EQ(reg.AddRecord(0, Entry(Cp(U8(u8"张三"))), &id, &error), 0) << error.GetString();
    EXPECT_EQ(Records(), std::to_string(id) + U8(u8":张三:1"));
}

// Two counters adding at once, one of them importing too, never take one
// ID; an import's IDs follow each other.
TEST_F(ServerRegisterTest, TwoCountersNeverShareAnId)
{
    ASSERT_NO_FATAL_FAILURE(MakeRegister());
    ServerRegister first, second;
    ASSERT_NO_FATAL_FAILURE(Open(first, Counter()));
    ASSERT_NO_FATAL_FAILURE(Open(second, Counter()));
    constexpr int kAdds = 150;
    constexpr size_t kImported = 3000;
    std::vector<long> firstIds, secondIds;
    IdRange imported{0, 0};
    int importResult = -1;
    std::atomic<int> failures{0};
    std::thread other([&] {
        CString error;
        for (int i = 0; i < kAdds; ++i) {
            long id = 0;
            if (second.AddRecord(0, Entry("second"), &id, &error) != 0)
                ++failures;
            secondIds.push_back(id);
        }
        const std::string text = "imported";
        importResult = second.InsertRecords(
            0, kImported,
            [&](size_t, NewRecord* record) {
                for (int field = 0; field < kRecordTextCount; ++field) {
                    record->texts[field] = text.c_str();
                    record->lengths[field] = static_cast<int>(text.size());
                }
                record->sortNumber = 2;
            },
            [](size_t) { return true; }, &imported, &error);
    });
    CString error;
    for (int i = 0; i < kAdds; ++i) {
        long id = 0;
        if (first.AddRecord(0, Entry("first"), &id, &error) != 0)
            ++failures;
        firstIds.push_back(id);
    }
    other.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_EQ(importResult, 0);
    EXPECT_EQ(imported.highest - imported.lowest + 1, static_cast<long long>(kImported));
    std::set<long long> ids(firstIds.begin(), firstIds.end());
    ids.insert(secondIds.begin(), secondIds.end());
    for (long long id = imported.lowest; id <= imported.highest; ++id)
        ids.insert(id);
    EXPECT_EQ(ids.size(), 2 * kAdds + kImported);
    EXPECT_EQ(Value("SELECT count(*) FROM " + kTable), std::to_string(ids.size()));
    EXPECT_EQ(Value("SELECT count(*) FROM " + kTable + U8(u8" WHERE 名称 = 'imported' AND \"ID\" BETWEEN ") +
                    std::to_string(imported.lowest) + " AND " + std::to_string(imported.highest)),
              std::to_string(kImported));
}

// What the other counter did to the record since this one read it, and
// what this one then tries.
struct ConflictCase {
    const char* name;
    const char8_t* other;  // the other counter's statement on record 1, UTF-8; "" for nothing
    bool deleting;         // this counter deletes (else modifies)
    int result;
};

const ConflictCase kConflictCases[] = {
    {"modifyUnchanged", u8"", false, 0},
    {"modifyChangedName", u8"UPDATE 受理表 SET 名称 = 'other' WHERE \"ID\" = 1", false, kRecordChanged},
    {"modifyChangedUnshownColumn", u8"UPDATE 受理表 SET 用户编号 = 'x' WHERE \"ID\" = 1", false, kRecordChanged},
    {"modifyChangedSortNumber", u8"UPDATE 受理表 SET 序号 = 1.5 WHERE \"ID\" = 1", false, kRecordChanged},
    {"modifyDeleted", u8"DELETE FROM 受理表 WHERE \"ID\" = 1", false, kRecordGone},
    {"deleteUnchanged", u8"", true, 0},
    {"deleteUnchangedUnshownColumn", u8"UPDATE 受理表 SET 用户编号 = 'x' WHERE \"ID\" = 1", true, 0},
    {"deleteChangedRemarks", u8"UPDATE 受理表 SET 备注 = 'other' WHERE \"ID\" = 1", true, kRecordChanged},
    {"deleteChangedNullToEmpty", u8"UPDATE 受理表 SET 电话 = NULL WHERE \"ID\" = 1", true, 0},
    {"deleteDeleted", u8"DELETE FROM 受理表 WHERE \"ID\" = 1", true, kRecordGone},
};

class ServerConflictTest : public ServerRegisterTest, public testing::WithParamInterface<ConflictCase> {};

// A change is written only over the record as the operator saw it; a
// refused one leaves the register as the other counter left it.
TEST_P(ServerConflictTest, WritesOnlyOverTheRecordAsSeen)
{
    const ConflictCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeRegister());
    ServerRegister reg;
    ASSERT_NO_FATAL_FAILURE(Open(reg, Counter()));
    CString error;
    long id = 0;
    ASSERT_EQ(reg.AddRecord(0, Entry(""), &id, &error), 0);
    ASSERT_EQ(id, 1);
    ResultTable read;
    ASSERT_EQ(reg.ReadRecord("1", &read, &error), 0) << error.GetString();
    // The row as the list shows it: the nine columns, CP936.
    std::vector<CString> listed;
    for (const int column : kShownColumns)
        listed.push_back(ReadValue(read, 1, column));

    if (c.other[0] != '\0')
        AdminExec(m_register.get(), U8(c.other));
    const std::string before = Records() + Value("SELECT count(*) FROM " + kTable + U8(u8" WHERE 用户编号 IS NULL"));
    const int rc = c.deleting ? reg.DeleteRecord("1", listed, &error)
                              : reg.ModifyRecord("1", Entry("mine", 7), read, &error);
    EXPECT_EQ(rc, c.result) << error.GetString();
    const std::string after = Records() + Value("SELECT count(*) FROM " + kTable + U8(u8" WHERE 用户编号 IS NULL"));
    if (c.result != 0)
        EXPECT_EQ(after, before);
    else if (c.deleting)
        EXPECT_EQ(Records(), "");
    else
        EXPECT_EQ(Records(), "1:mine:7");
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerConflictTest, testing::ValuesIn(kConflictCases), CaseName());

// A listing reads the register as it was when it started, whatever the
// other counter adds, changes and deletes meanwhile; its rows are those of
// the records read one by one, newest first.
TEST_F(ServerRegisterTest, ListingReadsOneStateWhileAnotherCounterWrites)
{
    ASSERT_NO_FATAL_FAILURE(MakeRegister());
    constexpr int kRecords = 20000;
    Fill(kRecords);
    ServerRegister reg, other;
    ASSERT_NO_FATAL_FAILURE(Open(reg, Counter()));
    ASSERT_NO_FATAL_FAILURE(Open(other, Counter()));
    CollectRows expected;
    CString error;
    ASSERT_EQ(reg.ListRange({1, kRecords}, &expected, &error), 0) << error.GetString();
    ASSERT_EQ(expected.rows.size(), static_cast<size_t>(kRecords));

    std::vector<std::vector<std::string>> rows;
    const int rc = ReadListing(reg, &rows, &error, [&] {
        // Between the screenful and the rest: records deleted at both ends
        // and in the middle, one changed, new ones added.
        for (const char* id : {"1", "2", "10000", "19000"}) {
            ResultTable read;
            ASSERT_EQ(other.ReadRecord(id, &read, &error), 0);
            std::vector<CString> listed;
            for (const int column : kShownColumns)
                listed.push_back(ReadValue(read, 1, column));
            ASSERT_EQ(other.DeleteRecord(id, listed, &error), 0) << error.GetString();
        }
        ResultTable read;
        ASSERT_EQ(other.ReadRecord("5000", &read, &error), 0);
        ASSERT_EQ(other.ModifyRecord("5000", Entry("changed"), read, &error), 0) << error.GetString();
        long id = 0;
        ASSERT_EQ(other.AddRecord(0, Entry("new"), &id, &error), 0) << error.GetString();
    });
    ASSERT_EQ(rc, 0) << error.GetString();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRecords));
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& row = expected.rows[expected.rows.size() - 1 - i];
        std::vector<std::string> shown;
        for (const int column : kShownColumns)
            shown.push_back(row[static_cast<size_t>(column)] == "<null>" ? "" : std::string(Cp(row[static_cast<size_t>(column)])));
        ASSERT_EQ(rows[i], shown) << "row " << i;
    }
    // Read again, the listing sees the changes.
    ASSERT_EQ(ReadListing(reg, &rows, &error), 0) << error.GetString();
    EXPECT_EQ(rows.size(), static_cast<size_t>(kRecords - 4 + 1));
    EXPECT_EQ(rows.front()[1], "new");
}

// A login of the readers' role reads and queries but writes nothing: each
// write says so without reaching the server.
TEST_F(ServerRegisterTest, ReaderWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(MakeRegister());
    Fill(3);
    ServerRegister reg;
    ASSERT_NO_FATAL_FAILURE(Open(reg, Login(m_readerRole, "reader")));
    EXPECT_FALSE(reg.MayWrite());
    CString error;
    ResultTable read;
    ASSERT_EQ(reg.ReadRecord("1", &read, &error), 0) << error.GetString();
    std::vector<CString> listed;
    for (const int column : kShownColumns)
        listed.push_back(ReadValue(read, 1, column));
    const std::string before = Records();
    long id = 0;
    IdRange stored{0, 0};
    EXPECT_EQ(reg.AddRecord(0, Entry("x"), &id, &error), kRegisterReadOnly);
    EXPECT_EQ(reg.ModifyRecord("1", Entry("x"), read, &error), kRegisterReadOnly);
    EXPECT_EQ(reg.DeleteRecord("1", listed, &error), kRegisterReadOnly);
    EXPECT_EQ(reg.InsertRecords(
                  0, 1, [](size_t, NewRecord* record) { *record = NewRecord{}; }, [](size_t) { return true; },
                  &stored, &error),
              kRegisterReadOnly);
    EXPECT_EQ(Records(), before);
    RecordQuery query;
    query.sortColumn = "ID";
    CollectRows rows;
    ASSERT_EQ(reg.QueryRecords(query, 10000, &rows, &error), 0) << error.GetString();
    EXPECT_EQ(rows.rows.size(), 3u);
}

// Texts that would break a statement written out in full are stored and
// searched as texts: each found by itself, the table intact. % and _ are
// the operator's wildcards, as on a record file.
TEST_F(ServerRegisterTest, HostileTextsAreStoredAndSearchedAsText)
{
    ASSERT_NO_FATAL_FAILURE(MakeRegister());
    ServerRegister reg;
    ASSERT_NO_FATAL_FAILURE(Open(reg, Counter()));
    const std::string texts[] = {
        "'",
        "''",
        "$$",
        "$q$ $$ $q$",
        "\\",
        "\\'",
        "E'\\x41'",
        U8(u8";drop table 受理表"),
        U8(u8"'); drop table 受理表; --"),
        "\"; drop table \"ID\"; --",
        "%s%n%d",
        "\t\r\n",
        U8(u8"€　张三"),
        Repeat(U8(u8"长'\\$"), 3000),
    };
    CString error;
    std::vector<long> ids;
    for (const std::string& text : texts) {
        long id = 0;
        ASSERT_EQ(reg.AddRecord(0, Entry(Cp(text), 2.5), &id, &error), 0) << error.GetString();
        ids.push_back(id);
    }
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE("text " + std::to_string(i));
        ResultTable read;
        ASSERT_EQ(reg.ReadRecord(CString(std::to_string(ids[i])), &read, &error), 0) << error.GetString();
        for (const int column : {kColumnName, kColumnAddress, kColumnPostcode, kColumnPhone, kColumnDocumentKind,
                                 kColumnDocumentNumber, kColumnRemarks})
            EXPECT_EQ(std::string(read.Cell(1, column)), texts[i]);
        EXPECT_STREQ(read.Cell(1, kColumnSortNumber), "2.5");

        // Searched for in the remarks, it finds the records whose remarks
        // hold it, and no other.
        RecordQuery query;
        query.contains[6] = Cp(texts[i]);
        query.sortColumn = "ID";
        query.descending = false;
        CollectRows found;
        ASSERT_EQ(reg.QueryRecords(query, 10000, &found, &error), 0) << error.GetString();
        std::set<std::string> foundIds;
        for (const auto& row : found.rows)
            foundIds.insert(row[0]);
        for (size_t j = 0; j < std::size(texts); ++j)
            EXPECT_EQ(foundIds.count(std::to_string(ids[j])), texts[j].find(texts[i]) != std::string::npos ? 1u : 0u)
                << "record " << j;
    }
    EXPECT_EQ(Value("SELECT count(*) FROM " + kTable), std::to_string(std::size(texts)));

    struct Wildcard {
        const char* pattern;
        size_t found;
    };
    for (const Wildcard& w : {Wildcard{"%", std::size(texts)}, Wildcard{"$_$", 1}, Wildcard{"S%N", 1}}) {
        RecordQuery query;
        query.contains[0] = w.pattern;
        query.sortColumn = "ID";
        CollectRows found;
        ASSERT_EQ(reg.QueryRecords(query, 10000, &found, &error), 0) << error.GetString();
        EXPECT_EQ(found.rows.size(), w.found) << w.pattern;
    }
}

// Query orders by the column asked for, as a record file does: texts by
// their bytes, NULL lowest, IDs in order among equal values; a column
// that is none of the record's is refused, and so is a query that runs
// past its time.
TEST_F(ServerRegisterTest, QueryOrdersAndStopsAsAFileDoes)
{
    ASSERT_NO_FATAL_FAILURE(MakeRegister());
    AdminExec(m_register.get(), "INSERT INTO " + kTable +
                                    U8(u8" (名称, 序号) VALUES ('b', 2), ('B', NULL), (NULL, 1), ('a', 2), ('b', 3)"));
    ServerRegister reg;
    ASSERT_NO_FATAL_FAILURE(Open(reg, Counter()));
    struct Order {
        const char8_t* column;
        bool descending;
        const char* ids;
    };
    for (const Order& order : {Order{u8"名称", false, "3,2,4,1,5,"}, Order{u8"名称", true, "1,5,4,2,3,"},
                               Order{u8"序号", false, "2,3,1,4,5,"}, Order{u8"序号", true, "5,1,4,3,2,"},
                               Order{u8"id", true, "5,4,3,2,1,"}}) {
        RecordQuery query;
        query.sortColumn = Cp(U8(order.column));
        query.descending = order.descending;
        CollectRows found;
        CString error;
        ASSERT_EQ(reg.QueryRecords(query, 10000, &found, &error), 0) << error.GetString();
        std::string ids;
        for (const auto& row : found.rows)
            ids += row[0] + ",";
        EXPECT_EQ(ids, order.ids) << U8(order.column) << (order.descending ? " desc" : " asc");
    }

    RecordQuery query;
    query.sortColumn = "ID desc; drop table x";
    CollectRows found;
    CString error;
    EXPECT_EQ(reg.QueryRecords(query, 10000, &found, &error), kServerFailed);
    EXPECT_NE(error.Find("no such column"), -1) << error.GetString();

    // The table locked by another: the query waits past its time.
    Connection locker = AdminConnect(m_database);
    AdminExec(locker.get(), "BEGIN; LOCK TABLE " + kTable + " IN ACCESS EXCLUSIVE MODE");
    query.sortColumn = "ID";
    EXPECT_EQ(reg.QueryRecords(query, 300, &found, &error), kStatementRefused);
    EXPECT_EQ(error, TooSlowRefusal(300));
    AdminExec(locker.get(), "ROLLBACK");
    EXPECT_EQ(reg.QueryRecords(query, 10000, &found, &error), 0) << error.GetString();
}

// A command whose session the server ends half-way (pg_terminate_backend
// while it waits for a lock) fails as lost, stores nothing of itself, and
// the next command connects again and works.
struct LostCase {
    const char* name;
    int command;  // 0 add, 1 modify, 2 delete, 3 import, 4 query
};

const LostCase kLostCases[] = {{"add", 0}, {"modify", 1}, {"delete", 2}, {"import", 3}, {"query", 4}};

class ServerLostTest : public ServerRegisterTest, public testing::WithParamInterface<LostCase> {};

TEST_P(ServerLostTest, EndedSessionStoresNothingAndTheNextCommandWorks)
{
    ASSERT_NO_FATAL_FAILURE(MakeRegister());
    Fill(2);
    ServerRegister reg;
    ASSERT_NO_FATAL_FAILURE(Open(reg, Counter()));
    CString error;
    ResultTable read;
    ASSERT_EQ(reg.ReadRecord("1", &read, &error), 0);
    std::vector<CString> listed;
    for (const int column : kShownColumns)
        listed.push_back(ReadValue(read, 1, column));
    const std::string before = Records();

    Connection locker = AdminConnect(m_database);
    AdminExec(locker.get(), "BEGIN; LOCK TABLE " + kTable + " IN ACCESS EXCLUSIVE MODE");
    int rc = -1;
    CString commandError;
    std::thread command([&] {
        long id = 0;
        IdRange stored{0, 0};
        CollectRows rows;
        RecordQuery query;
        query.sortColumn = "ID";
        switch (GetParam().command) {
        case 0: rc = reg.AddRecord(0, Entry("lost"), &id, &commandError); break;
        case 1: rc = reg.ModifyRecord("1", Entry("lost"), read, &commandError); break;
        case 2: rc = reg.DeleteRecord("1", listed, &commandError); break;
        case 3:
            rc = reg.InsertRecords(
                0, 10,
                [](size_t, NewRecord* record) {
                    *record = NewRecord{};
                    record->texts[0] = "lost";
                    record->lengths[0] = 4;
                },
                [](size_t) { return true; }, &stored, &commandError);
            break;
        default: rc = reg.QueryRecords(query, 60000, &rows, &commandError); break;
        }
    });
    const std::string pid = WaitingCounter();
    AdminExec(m_admin.get(), "SELECT pg_terminate_backend(" + pid + ")");
    command.join();
    EXPECT_EQ(rc, kRegisterLost) << commandError.GetString();
    EXPECT_FALSE(commandError.IsEmpty());
    AdminExec(locker.get(), "ROLLBACK");
    EXPECT_EQ(Records(), before);

    long id = 0;
    ASSERT_EQ(reg.AddRecord(0, Entry("after"), &id, &error), 0) << error.GetString();
    // Ended while it waits for no command, the session is taken up anew
    // by the next one.
    AdminExec(m_admin.get(), "SELECT pg_terminate_backend(pid, 60000) FROM pg_stat_activity WHERE usename = '" +
                                 m_counterRole + "'");
    ASSERT_EQ(reg.ReadRecord(CString(std::to_string(id)), &read, &error), 0) << error.GetString();
    EXPECT_STREQ(read.Cell(1, kColumnName), "after");
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerLostTest, testing::ValuesIn(kLostCases), CaseName());

// A server's records read exactly as a record file's holding the same
// values: the same header, IDs, texts, NULLs and sort numbers ("3.0"),
// record by record, in a range, and in File Open's list; and the fields
// the record dialog could not show as stored are the same.
TEST_F(ServerRegisterTest, RecordsReadAsAFilesRecords)
{
    ASSERT_NO_FATAL_FAILURE(MakeRegister());
    const char* numbers[] = {"3.0", "2.5", "-0.125", "1e20", "123456789.123", "0.1", "1e-7", "NULL", "0", "-3"};
    const std::string texts[] = {"'a'", "NULL", "''", U8(u8"'张三'"), U8(u8"'€'"), U8(u8"'😀'"), "'x'", "NULL",
                                 "'y'", "'z'"};
    std::string values;
    for (size_t i = 0; i < std::size(numbers); ++i)
        values += (i > 0 ? "," : "") + std::string("(") + std::to_string(i + 1) + "," + texts[i] + ",'" +
                  std::to_string(i) + "'," + numbers[i] + ")";
    const std::string insert = "INSERT INTO " + kTable + U8(u8" (\"ID\", 名称, 用户编号, 序号) VALUES ") + values;
    AdminExec(m_register.get(), insert);

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qv-server-" + m_database);
    std::filesystem::create_directories(folder);
    RecordFile file;
    CString error;
    ASSERT_EQ(file.Open(CString((folder / "same.qv").string())), 0);
    ASSERT_EQ(file.CreateTable(&error), 0) << error.GetString();
    // The same statement runs on SQLite.
    ASSERT_EQ(file.Execute(StatementText{insert, CString()}, &error), 0) << error.GetString();

    ServerRegister reg;
    ASSERT_NO_FATAL_FAILURE(Open(reg, Counter()));
    for (size_t i = 1; i <= std::size(numbers); ++i) {
        const CString id(std::to_string(i));
        SCOPED_TRACE("record " + std::to_string(i));
        CollectRows fromFile, fromServer;
        ASSERT_EQ(file.ListRecord(id, &fromFile, &error), 0) << error.GetString();
        ASSERT_EQ(reg.ListRecord(id, &fromServer, &error), 0) << error.GetString();
        EXPECT_EQ(fromServer.header, fromFile.header);
        EXPECT_EQ(fromServer.rows, fromFile.rows);
        int fileColumn = -2, serverColumn = -2;
        ASSERT_EQ(file.UnfaithfulColumn(id, &fileColumn, &error), 0);
        ASSERT_EQ(reg.UnfaithfulColumn(id, &serverColumn, &error), 0);
        EXPECT_EQ(serverColumn, fileColumn);
    }
    CollectRows fileRange, serverRange;
    ASSERT_EQ(file.ListRange({2, 8}, &fileRange, &error), 0);
    ASSERT_EQ(reg.ListRange({2, 8}, &serverRange, &error), 0);
    EXPECT_EQ(serverRange.rows, fileRange.rows);

    std::vector<std::vector<std::string>> listed;
    ASSERT_EQ(ReadListing(reg, &listed, &error), 0) << error.GetString();
    ASSERT_EQ(listed.size(), std::size(numbers));
    CollectRows all;
    ASSERT_EQ(file.ListRange({1, 10}, &all, &error), 0);
    for (size_t i = 0; i < listed.size(); ++i) {
        const std::vector<std::string>& row = all.rows[all.rows.size() - 1 - i];
        for (int column = 0; column < kShownColumnCount; ++column) {
            const std::string& cell = row[static_cast<size_t>(kShownColumns[column])];
            EXPECT_EQ(listed[i][static_cast<size_t>(column)],
                      cell == "<null>" ? "" : ConvertEncoding(cell.c_str(), TextDirection::ToCp936))
                << "row " << i << " column " << column;
        }
    }
    file.Close();
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// 上传: a record file's records, all twenty columns, IDs kept with their
// gaps, go into a database without a register, which gets one; the next
// record a counter adds is numbered past them. A register that holds
// records takes none.
TEST_F(ServerRegisterTest, UploadCopiesARecordFileWithItsIds)
{
    ASSERT_NO_FATAL_FAILURE(CreateDatabase());
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qv-upload-" + m_database);
    std::filesystem::create_directories(folder);
    RecordFile file;
    CString error;
    ASSERT_EQ(file.Open(CString((folder / "office.qv").string())), 0);
    ASSERT_EQ(file.CreateTable(&error), 0) << error.GetString();
    const std::string insert =
        U8(u8"INSERT INTO 受理表 (ID, 用户编号, 名称, 备5, 序号) VALUES (3, 'u3', '张三', 'tab\there', 3.0), "
           u8"(7, NULL, 'back\\slash', 'line\nbreak', NULL), (1000, 'u1000', '', NULL, -2.5)");
    ASSERT_EQ(file.Execute(StatementText{insert, CString()}, &error), 0) << error.GetString();

    ASSERT_EQ(ServerRegister::Upload(file, Login(m_adminUser, m_adminPassword), &error), 0) << error.GetString();
    ServerRegister reg;
    ASSERT_NO_FATAL_FAILURE(Open(reg, Login(m_adminUser, m_adminPassword)));
    CollectRows fromFile, fromServer;
    ASSERT_EQ(file.ListRange({1, 2000}, &fromFile, &error), 0);
    ASSERT_EQ(reg.ListRange({1, 2000}, &fromServer, &error), 0);
    EXPECT_EQ(fromServer.header, fromFile.header);
    EXPECT_EQ(fromServer.rows, fromFile.rows);
    long id = 0;
    ASSERT_EQ(reg.AddRecord(0, Entry("next"), &id, &error), 0) << error.GetString();
    EXPECT_EQ(id, 1001);

    EXPECT_EQ(ServerRegister::Upload(file, Login(m_adminUser, m_adminPassword), &error), kServerNotEmpty);
    EXPECT_EQ(Value("SELECT count(*) FROM " + kTable), "4");
    file.Close();
    std::filesystem::remove_all(folder);
}


// 另存为记录文件 writes the register as it stood when it began, while
// another counter deletes, changes and adds records between that moment
// and the copy; the file reads as the server's records do. A name taken
// while the file is written is not taken from its holder, and nothing of
// the file is left.
TEST_F(ServerRegisterTest, SaveAsRecordFileWritesOneStateAndNeverTakesAName)
{
    ASSERT_NO_FATAL_FAILURE(MakeRegister());
    constexpr int kRecords = 10000;
    Fill(kRecords);
    AdminExec(m_register.get(), "UPDATE " + kTable + U8(u8" SET 备5 = 'x', 序号 = 'Infinity' WHERE \"ID\" = 20"));
    ServerRegister reg, other;
    ASSERT_NO_FATAL_FAILURE(Open(reg, Counter()));
    ASSERT_NO_FATAL_FAILURE(Open(other, Counter()));
    CollectRows expected;
    CString error;
    ASSERT_EQ(reg.ListRange({INT64_MIN, INT64_MAX}, &expected, &error), 0) << error.GetString();

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qv-saveas-" + m_database);
    std::filesystem::create_directories(folder);
    const CString path((folder / "copy.qv").string());
    std::vector<size_t> reports;
    const auto writeMeanwhile = [&](size_t done, size_t total) {
        if (reports.empty()) {
            for (const char* id : {"1", "5000", "10000"}) {
                ResultTable read;
                EXPECT_EQ(other.ReadRecord(id, &read, &error), 0);
                std::vector<CString> listed;
                for (const int column : kShownColumns)
                    listed.push_back(ReadValue(read, 1, column));
                EXPECT_EQ(other.DeleteRecord(id, listed, &error), 0) << error.GetString();
            }
            ResultTable read;
            EXPECT_EQ(other.ReadRecord("7000", &read, &error), 0);
            EXPECT_EQ(other.ModifyRecord("7000", Entry("changed"), read, &error), 0) << error.GetString();
            long id = 0;
            EXPECT_EQ(other.AddRecord(0, Entry("new"), &id, &error), 0) << error.GetString();
        }
        EXPECT_EQ(total, static_cast<size_t>(kRecords));
        reports.push_back(done);
        return true;
    };
    size_t saved = 0;
    int fileError = 0;
    ASSERT_EQ(reg.SaveAsRecordFile(path, writeMeanwhile, &saved, &fileError, &error), 0) << error.GetString() << fileError;
    EXPECT_EQ(saved, static_cast<size_t>(kRecords));
    EXPECT_GT(reports.size(), 2u);
    EXPECT_EQ(Value("SELECT count(*) FROM " + kTable), std::to_string(kRecords - 3 + 1));

    RecordFile file;
    ASSERT_EQ(file.Open(path), 0);
    EXPECT_TRUE(file.HasUniqueIds());
    CollectRows copied;
    ASSERT_EQ(file.ListRange({INT64_MIN, INT64_MAX}, &copied, &error), 0) << error.GetString();
    EXPECT_EQ(copied.header, expected.header);
    EXPECT_EQ(copied.rows, expected.rows);
    file.Close();

    // The name is taken while the file is being written: the one there
    // stays, and nothing else is left in the folder.
    std::filesystem::remove(folder / "copy.qv");
    const auto takeTheName = [&](size_t done, size_t) {
        if (done > 0 && !std::filesystem::exists(folder / "copy.qv"))
            std::ofstream(folder / "copy.qv") << "taken";
        return true;
    };
    EXPECT_EQ(reg.SaveAsRecordFile(path, takeTheName, &saved, &fileError, &error), kSaveTargetExists);
    EXPECT_EQ(std::filesystem::file_size(folder / "copy.qv"), 5u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    // A name something has already is refused before anything is read.
    EXPECT_EQ(reg.SaveAsRecordFile(path, [](size_t, size_t) { ADD_FAILURE() << "read a register for a name taken"; return true; },
                                   &saved, &fileError, &error),
              kSaveTargetExists);
    std::filesystem::remove_all(folder);
}

} // namespace
