#include "TestServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string ReadWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Connects to `database` of the server at `uri` as the URI's user.
PgConnection Connect(const std::string& uri, const std::string& database)
{
    const char* keys[] = {"dbname", "client_encoding", "dbname", nullptr};
    const char* values[] = {uri.c_str(), "UTF8", database.c_str(), nullptr};
    return PgConnection(PQconnectdbParams(keys, values, 1));
}

// The part of a URI "postgresql://user:password@host:port/database" between
// its '@' and the next '/'.
std::string Authority(const std::string& uri)
{
    const size_t at = uri.find('@');
    const size_t slash = uri.find('/', at);
    return uri.substr(at + 1, slash - at - 1);
}

} // namespace

bool TestRegister::Run(PGconn* connection, const std::string& sql)
{
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    const bool ran = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    EXPECT_TRUE(ran) << sql << ": " << PQresultErrorMessage(result);
    PQclear(result);
    return ran;
}

std::string TestServerUri()
{
    const char* file = std::getenv("QV_TEST_SERVER_URI_FILE");
    if (file == nullptr)
        return "";
    std::string uri = ReadWhole(file);
    while (!uri.empty() && (uri.back() == '\n' || uri.back() == '\r'))
        uri.pop_back();
    return uri;
}

TestRegister::TestRegister(const std::string& name, bool setUp) : m_uri(TestServerUri()), m_database(name)
{
    if (m_uri.empty()) {
        ADD_FAILURE() << "QV_TEST_SERVER_URI_FILE names no server: run the test through CTest, whose fixture starts one";
        return;
    }
    m_admin = Connect(m_uri, "postgres");
    if (PQstatus(m_admin.get()) != CONNECTION_OK) {
        ADD_FAILURE() << PQerrorMessage(m_admin.get());
        return;
    }
    // What a stopped run left behind goes first.
    AdminExec("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
    for (const char* who : {"counter1", "counter2", "reader"})
        AdminExec("DROP ROLE IF EXISTS " + Login(who));
    if (!AdminExec("CREATE DATABASE " + m_database + " TEMPLATE template0 ENCODING 'UTF8'"))
        return;
    m_register = Connect(m_uri, m_database);
    if (PQstatus(m_register.get()) != CONNECTION_OK) {
        ADD_FAILURE() << PQerrorMessage(m_register.get());
        return;
    }
    if (setUp) {
        const std::string setup = ReadWhole(QV_SERVER_SETUP_FILE);
        if (setup.empty() || !Exec(setup))
            return;
    }
    // The group roles belong to the whole server: a database left without
    // a register finds them there too, as on a server that holds another
    // register, since only a superuser makes roles.
    for (const char* group : {"quorvantel_counter", "quorvantel_reader"})
        if (Rows(std::string("SELECT 1 FROM pg_roles WHERE rolname = '") + group + "'").empty())
            AdminExec(std::string("CREATE ROLE ") + group + " NOLOGIN");
    for (const char* who : {"counter1", "counter2", "reader"}) {
        const std::string group = std::string(who) == "reader" ? "quorvantel_reader" : "quorvantel_counter";
        if (!AdminExec("CREATE ROLE " + Login(who) + " LOGIN PASSWORD 'pw' IN ROLE " + group))
            return;
    }
    // Without a register, the database is the first counter's own, who may
    // make one there.
    if (!setUp && !AdminExec("ALTER DATABASE " + m_database + " OWNER TO " + Login("counter1")))
        return;
    m_ready = true;
}

TestRegister::~TestRegister()
{
    m_register.reset();
    if (!m_admin)
        return;
    AdminExec("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
    for (const char* who : {"counter1", "counter2", "reader"})
        AdminExec("DROP ROLE IF EXISTS " + Login(who));
}

std::string TestRegister::UriFor(const std::string& who, bool withPassword) const
{
    return "postgresql://" + Login(who) + (withPassword ? ":pw" : "") + "@" + HostAndPort() + "/" + m_database;
}

std::string TestRegister::HostAndPort() const
{
    return Authority(m_uri);
}

bool TestRegister::Exec(const std::string& sql) const
{
    return Run(m_register.get(), sql);
}

std::vector<std::vector<std::string>> TestRegister::Rows(const std::string& sql) const
{
    return Rows(m_register.get(), sql);
}

PgConnection TestRegister::ConnectAsSuperuser() const
{
    PgConnection connection = Connect(m_uri, m_database);
    EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    return connection;
}

std::vector<std::vector<std::string>> TestRegister::Rows(PGconn* connection, const std::string& sql)
{
    std::vector<std::vector<std::string>> rows;
    PGresult* result = PQexec(connection, sql.c_str());
    EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << sql << ": " << PQresultErrorMessage(result);
    for (int row = 0; row < PQntuples(result); ++row) {
        rows.emplace_back();
        for (int column = 0; column < PQnfields(result); ++column)
            rows.back().push_back(PQgetisnull(result, row, column) ? "<NULL>" : PQgetvalue(result, row, column));
    }
    PQclear(result);
    return rows;
}

bool TestRegister::AdminExec(const std::string& sql) const
{
    return Run(m_admin.get(), sql);
}
