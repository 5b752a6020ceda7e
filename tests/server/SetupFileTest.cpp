// The server register's set-up file, package/quorvantel-server.sql, run as
// an administrator runs it, in a fresh database of the tests' own server
// (scripts/pg_test_server.sh, started by CTest); then what a counter and a
// reader may do there, each through a login of their own.

#include "CaseName.h"
#include "Cp936.h"
#include "RecordFile.h"
#include "TestServer.h"
#include "TestText.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Connection = PgConnection;
struct ResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

const std::string kTable = U8(u8"受理表");
const char kInsufficientPrivilege[] = "42501";

std::string ReadWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Connects to the server of `uri`, to `database`, as `user` (the URI's own
// superuser when empty).
Connection Connect(const std::string& uri, const std::string& database, const std::string& user = "",
                   const std::string& password = "")
{
    // The first dbname is the URI; what follows it overrides its parts.
    std::vector<const char*> keys = {"dbname", "client_encoding"};
    std::vector<const char*> values = {uri.c_str(), "UTF8"};
    if (!user.empty()) {
        keys.insert(keys.end(), {"user", "password"});
        values.insert(values.end(), {user.c_str(), password.c_str()});
    }
    keys.insert(keys.end(), {"dbname", nullptr});
    values.insert(values.end(), {database.c_str(), nullptr});
    return Connection(PQconnectdbParams(keys.data(), values.data(), 1));
}

Result Exec(PGconn* connection, const std::string& sql)
{
    return Result(PQexec(connection, sql.c_str()));
}

// Runs `sql` with its $1, $2 ... bound to `parameters`, as texts.
Result ExecBound(PGconn* connection, const std::string& sql, const std::vector<std::string>& parameters)
{
    std::vector<const char*> values;
    for (const std::string& parameter : parameters)
        values.push_back(parameter.c_str());
    return Result(PQexecParams(connection, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0));
}

bool Succeeded(const PGresult* result)
{
    ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string SqlState(const PGresult* result)
{
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return state != nullptr ? state : "";
}

// The one value of a query that returns one, or the error text.
std::string Value(PGconn* connection, const std::string& sql)
{
    Result result = Exec(connection, sql);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1)
        return std::string("no value: ") + PQresultErrorMessage(result.get());
    return PQgetvalue(result.get(), 0, 0);
}

// Each test sets up a register of its own: a database that no other test
// (of this program or another one running at once) touches, with a counter's
// and a reader's login, all dropped at the end. The two group roles belong
// to the whole server and stay.
class ServerSetupTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_uri = TestServerUri();
        ASSERT_FALSE(m_uri.empty()) << "QV_TEST_SERVER_URI_FILE names no server: run the test through CTest, "
                                       "whose fixture starts one";
        m_admin = Connect(m_uri, "postgres");
        ASSERT_EQ(PQstatus(m_admin.get()), CONNECTION_OK) << PQerrorMessage(m_admin.get());
        static int made = 0;
        m_database = "qv_register_" + std::to_string(getpid()) + "_" + std::to_string(++made);
        m_counterRole = m_database + "_counter";
        m_readerRole = m_database + "_reader";
        m_outsiderRole = m_database + "_outsider";
        // A database of a run that was stopped half-way may still be there.
        DropAll();
    }

    void TearDown() override
    {
        m_counter.reset();
        m_reader.reset();
        m_register.reset();
        if (m_admin)
            DropAll();
    }

    void DropAll()
    {
        AdminExec("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
        for (const std::string& role : {m_counterRole, m_readerRole, m_outsiderRole})
            AdminExec("DROP ROLE IF EXISTS " + role);
    }

    void AdminExec(const std::string& sql)
    {
        Result result = Exec(m_admin.get(), sql);
        EXPECT_TRUE(Succeeded(result.get())) << sql << ": " << PQresultErrorMessage(result.get());
    }

    // Makes the test's database and connects to it as the administrator.
    void CreateDatabase(const std::string& encoding = "UTF8")
    {
        AdminExec("CREATE DATABASE " + m_database + " TEMPLATE template0 ENCODING '" + encoding + "'");
        m_register = Connect(m_uri, m_database);
        ASSERT_EQ(PQstatus(m_register.get()), CONNECTION_OK) << PQerrorMessage(m_register.get());
    }

    // Runs the set-up file in the test's database, as psql -f runs it.
    Result RunSetupFile()
    {
        std::string text = ReadWhole(QV_SERVER_SETUP_FILE);
        EXPECT_FALSE(text.empty()) << "cannot read " << QV_SERVER_SETUP_FILE;
        return Exec(m_register.get(), text);
    }

    // A register as the administrator leaves it, with the counter's and the
    // reader's logins, connected.
    void SetUpRegister()
    {
        ASSERT_NO_FATAL_FAILURE(CreateDatabase());
        Result setup = RunSetupFile();
        ASSERT_TRUE(Succeeded(setup.get())) << PQresultErrorMessage(setup.get());
        AdminExec("CREATE ROLE " + m_counterRole + " LOGIN PASSWORD 'counter' IN ROLE quorvantel_counter");
        AdminExec("CREATE ROLE " + m_readerRole + " LOGIN PASSWORD 'reader' IN ROLE quorvantel_reader");
        m_counter = Connect(m_uri, m_database, m_counterRole, "counter");
        ASSERT_EQ(PQstatus(m_counter.get()), CONNECTION_OK) << PQerrorMessage(m_counter.get());
        m_reader = Connect(m_uri, m_database, m_readerRole, "reader");
        ASSERT_EQ(PQstatus(m_reader.get()), CONNECTION_OK) << PQerrorMessage(m_reader.get());
    }

    // Adds a record as `connection` with the server's next ID; returns the ID.
    std::string AddRecord(PGconn* connection, const std::string& name)
    {
        Result result = ExecBound(connection, "INSERT INTO " + kTable + U8(u8" (名称) VALUES ($1) RETURNING \"ID\""),
                                  {name});
        EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(result.get());
        return PQntuples(result.get()) == 1 ? PQgetvalue(result.get(), 0, 0) : "";
    }

    std::string RecordCount() { return Value(m_register.get(), "SELECT count(*) FROM " + kTable); }

    std::string m_uri;
    std::string m_database;
    std::string m_counterRole;
    std::string m_readerRole;
    std::string m_outsiderRole;
    Connection m_admin;
    Connection m_register;
    Connection m_counter;
    Connection m_reader;
};

// The record file's twenty columns, by the same names in the same order; the
// ID a bigint that the server gives unless an INSERT names one, the sort
// number a double, every other column a text.
TEST_F(ServerSetupTest, MakesTheRecordFilesTableOnTheServer)
{
    ASSERT_NO_FATAL_FAILURE(SetUpRegister());
    Result columns = ExecBound(m_register.get(),
                               "SELECT column_name, data_type, is_identity, coalesce(identity_generation, '') "
                               "FROM information_schema.columns WHERE table_schema = 'public' AND table_name = $1 "
                               "ORDER BY ordinal_position",
                               {kTable});
    ASSERT_EQ(PQresultStatus(columns.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(columns.get());
    ASSERT_EQ(PQntuples(columns.get()), kRecordColumnCount);
    for (int c = 0; c < kRecordColumnCount; ++c) {
        std::string name;
        ConvertText(TextDirection::ToUtf8, kRecordColumnNames[c], std::strlen(kRecordColumnNames[c]), name);
        SCOPED_TRACE("column " + std::to_string(c) + " " + name);
        EXPECT_EQ(PQgetvalue(columns.get(), c, 0), name);
        std::string type = c == kColumnId ? "bigint" : c == kColumnSortNumber ? "double precision" : "text";
        EXPECT_EQ(PQgetvalue(columns.get(), c, 1), type);
        EXPECT_EQ(PQgetvalue(columns.get(), c, 2), std::string(c == kColumnId ? "YES" : "NO"));
        EXPECT_EQ(PQgetvalue(columns.get(), c, 3), std::string(c == kColumnId ? "BY DEFAULT" : ""));
    }
    EXPECT_EQ(Value(m_register.get(), "SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = '" +
                                          kTable + "'::regclass AND contype = 'p'"),
              "PRIMARY KEY (\"ID\")");
}

// A counter adds records that the server numbers, never two with one ID,
// even from two connections taking turns; keeps an ID an INSERT names; and
// changes and deletes records.
TEST_F(ServerSetupTest, CounterAddsChangesAndDeletesRecords)
{
    ASSERT_NO_FATAL_FAILURE(SetUpRegister());
    Connection second = Connect(m_uri, m_database, m_counterRole, "counter");
    ASSERT_EQ(PQstatus(second.get()), CONNECTION_OK) << PQerrorMessage(second.get());
    std::set<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        for (PGconn* connection : {m_counter.get(), second.get()}) {
            std::string id = AddRecord(connection, "record " + std::to_string(ids.size()));
            ASSERT_FALSE(id.empty());
            EXPECT_GT(std::atol(id.c_str()), 0);
            EXPECT_TRUE(ids.insert(id).second) << "ID " << id << " given twice";
        }
    }

    Result kept = Exec(m_counter.get(), "INSERT INTO " + kTable + U8(u8" (\"ID\", 名称) VALUES (1000, 'kept') RETURNING \"ID\""));
    ASSERT_EQ(PQresultStatus(kept.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(kept.get());
    EXPECT_STREQ(PQgetvalue(kept.get(), 0, 0), "1000");

    Result changed = Exec(m_counter.get(), "UPDATE " + kTable + U8(u8" SET 名称 = 'changed', 序号 = 3 WHERE \"ID\" = 1000"));
    ASSERT_EQ(PQresultStatus(changed.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(changed.get());
    EXPECT_STREQ(PQcmdTuples(changed.get()), "1");
    EXPECT_EQ(Value(m_counter.get(), U8(u8"SELECT 名称 || ' ' || 序号 FROM ") + kTable + " WHERE \"ID\" = 1000"),
              "changed 3");

    Result deleted = ExecBound(m_counter.get(), "DELETE FROM " + kTable + " WHERE \"ID\" = $1", {*ids.begin()});
    ASSERT_EQ(PQresultStatus(deleted.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(deleted.get());
    EXPECT_STREQ(PQcmdTuples(deleted.get()), "1");
    EXPECT_EQ(RecordCount(), "10");
}

// What one role tries on a register holding one record, and whether the
// server lets it.
struct RoleCase {
    const char* name;
    bool reader;            // the reader's login, or the counter's
    const char8_t* sql;     // what the role runs
    bool allowed;
};

const RoleCase kRoleCases[] = {
    {"counterDropsTable", false, u8"DROP TABLE 受理表", false},
    {"counterAltersTable", false, u8"ALTER TABLE 受理表 ADD COLUMN 备6 text", false},
    {"counterRenamesTable", false, u8"ALTER TABLE 受理表 RENAME TO 旧表", false},
    {"counterTruncates", false, u8"TRUNCATE 受理表", false},
    {"counterCreatesTable", false, u8"CREATE TABLE 受理表2 (x int)", false},
    {"counterCreatesTemporaryTable", false, u8"CREATE TEMPORARY TABLE 临时 (x int)", false},
    {"counterResetsSequence", false, u8"SELECT setval('\"受理表_ID_seq\"', 1)", false},
    {"counterTakesNextId", false, u8"SELECT nextval('\"受理表_ID_seq\"')", true},
    {"readerSelects", true, u8"SELECT * FROM 受理表", true},
    {"readerInserts", true, u8"INSERT INTO 受理表 (名称) VALUES ('x')", false},
    {"readerInsertsWithId", true, u8"INSERT INTO 受理表 (\"ID\", 名称) VALUES (7, 'x')", false},
    {"readerUpdates", true, u8"UPDATE 受理表 SET 名称 = 'x'", false},
    {"readerDeletes", true, u8"DELETE FROM 受理表", false},
    {"readerTruncates", true, u8"TRUNCATE 受理表", false},
    {"readerDropsTable", true, u8"DROP TABLE 受理表", false},
    {"readerCreatesTable", true, u8"CREATE TABLE 受理表2 (x int)", false},
    {"readerTakesNextId", true, u8"SELECT nextval('\"受理表_ID_seq\"')", false},
};

class ServerRoleTest : public ServerSetupTest, public testing::WithParamInterface<RoleCase> {};

// A refused statement is refused for want of privilege, and leaves the
// table, its shape and its record as they were.
TEST_P(ServerRoleTest, DoesOnlyWhatItsRoleAllows)
{
    const RoleCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetUpRegister());
    AddRecord(m_register.get(), "one");
    Result result = Exec(c.reader ? m_reader.get() : m_counter.get(), U8(c.sql));
    if (c.allowed) {
        EXPECT_TRUE(Succeeded(result.get())) << PQresultErrorMessage(result.get());
    } else {
        EXPECT_FALSE(Succeeded(result.get()));
        EXPECT_EQ(SqlState(result.get()), kInsufficientPrivilege) << PQresultErrorMessage(result.get());
    }
    EXPECT_EQ(RecordCount(), "1");
    EXPECT_EQ(Value(m_register.get(), "SELECT count(*) FROM information_schema.columns WHERE table_name = '" +
                                          kTable + "'"),
              std::to_string(kRecordColumnCount));
    EXPECT_EQ(Value(m_register.get(), "SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace "
                                      "AND relkind = 'r'"),
              "1");
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerRoleTest, testing::ValuesIn(kRoleCases), CaseName());

// Nobody outside the two roles reaches the register, not even to connect.
TEST_F(ServerSetupTest, LoginOutsideBothRolesCannotConnect)
{
    ASSERT_NO_FATAL_FAILURE(SetUpRegister());
    AdminExec("CREATE ROLE " + m_outsiderRole + " LOGIN PASSWORD 'outsider'");
    Connection outsider = Connect(m_uri, m_database, m_outsiderRole, "outsider");
    EXPECT_EQ(PQstatus(outsider.get()), CONNECTION_BAD);
    EXPECT_NE(std::string(PQerrorMessage(outsider.get())).find("permission denied for database"), std::string::npos)
        << PQerrorMessage(outsider.get());
}

// Texts that would end or break a statement written out in full go to the
// server as bound values, and come back byte for byte in every text column
// the program writes; the table survives them all.
TEST_F(ServerSetupTest, BoundValuesRoundTripWhateverTheyHold)
{
    ASSERT_NO_FATAL_FAILURE(SetUpRegister());
    const std::string values[] = {
        "",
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
        Repeat(U8(u8"长'\\$"), 50000),
    };
    const std::string insert = "INSERT INTO " + kTable +
                               U8(u8" (名称, 地址, 邮政编码, 电话, 证件名称, 证件号, 备注, 序号) "
                                  u8"VALUES ($1, $1, $1, $1, $1, $1, $1, $2) RETURNING \"ID\"");
    const std::string select = U8(u8"SELECT 名称, 地址, 邮政编码, 电话, 证件名称, 证件号, 备注, 序号 FROM ") + kTable +
                               " WHERE \"ID\" = $1";
    for (const std::string& value : values) {
        SCOPED_TRACE("value of " + std::to_string(value.size()) + " bytes: " + value.substr(0, 40));
        Result added = ExecBound(m_counter.get(), insert, {value, "2.5"});
        ASSERT_EQ(PQresultStatus(added.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(added.get());
        Result read = ExecBound(m_reader.get(), select, {PQgetvalue(added.get(), 0, 0)});
        ASSERT_EQ(PQresultStatus(read.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(read.get());
        ASSERT_EQ(PQntuples(read.get()), 1);
        for (int column = 0; column < 7; ++column) {
            EXPECT_FALSE(PQgetisnull(read.get(), 0, column));
            EXPECT_EQ(std::string(PQgetvalue(read.get(), 0, column), PQgetlength(read.get(), 0, column)), value);
        }
        EXPECT_STREQ(PQgetvalue(read.get(), 0, 7), "2.5");
    }
    EXPECT_EQ(RecordCount(), std::to_string(std::size(values)));
}

// Run again in a register that holds records, the file changes nothing:
// the records stay and the roles keep what they may do.
TEST_F(ServerSetupTest, RunningTheFileAgainKeepsTheRecords)
{
    ASSERT_NO_FATAL_FAILURE(SetUpRegister());
    std::string first = AddRecord(m_counter.get(), "before");
    Result again = RunSetupFile();
    ASSERT_TRUE(Succeeded(again.get())) << PQresultErrorMessage(again.get());
    std::string second = AddRecord(m_counter.get(), "after");
    EXPECT_GT(std::atol(second.c_str()), std::atol(first.c_str()));
    EXPECT_EQ(Value(m_reader.get(), U8(u8"SELECT string_agg(名称, ',' ORDER BY \"ID\") FROM ") + kTable),
              "before,after");
}

// A database that does not store its texts as UTF-8 is refused before
// anything is made in it.
TEST_F(ServerSetupTest, RefusesADatabaseThatIsNotUtf8)
{
    ASSERT_NO_FATAL_FAILURE(CreateDatabase("SQL_ASCII"));
    Result setup = RunSetupFile();
    EXPECT_FALSE(Succeeded(setup.get()));
    EXPECT_NE(std::string(PQresultErrorMessage(setup.get())).find("needs a UTF8 database"), std::string::npos)
        << PQresultErrorMessage(setup.get());
    Exec(m_register.get(), "ROLLBACK");
    EXPECT_EQ(Value(m_register.get(), "SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace"),
              "0");
}

}  // namespace
