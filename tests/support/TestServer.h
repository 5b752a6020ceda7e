#pragma once
// A register of a test's own on the tests' PostgreSQL server (started by
// CTest's fixture, scripts/pg_test_server.sh): a fresh database set up with
// the package's set-up file, with logins for two counters and a reader,
// all dropped again when the object goes.

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

struct PgConnectionClose {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PgConnection = std::unique_ptr<PGconn, PgConnectionClose>;

// The superuser URI of the server CTest started, or "" when there is none.
std::string TestServerUri();

class TestRegister {
public:
    // Makes the database `name` (dropped first when a stopped run left it)
    // with the register in it when `setUp` (else owned by the first
    // counter), and the logins `name`_counter1, `name`_counter2 and
    // `name`_reader with the password "pw". Check Ready() before use:
    // false, with a test failure, when anything failed.
    explicit TestRegister(const std::string& name, bool setUp = true);
    ~TestRegister();
    TestRegister(const TestRegister&) = delete;
    TestRegister& operator=(const TestRegister&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Database() const { return m_database; }
    // A login's name: "counter1", "counter2" or "reader" of this register.
    std::string Login(const std::string& who) const { return m_database + "_" + who; }
    // The URI by which a login reaches the register, its password in it
    // when `withPassword`.
    std::string UriFor(const std::string& who, bool withPassword = true) const;
    // The server's address as the connect dialog takes it: "host:port".
    std::string HostAndPort() const;
    // Runs statements in the register's database as its superuser; false,
    // with a test failure, when one fails.
    bool Exec(const std::string& sql) const;
    // The rows of a query, each value as text, NULL as "<NULL>".
    std::vector<std::vector<std::string>> Rows(const std::string& sql) const;
    // A connection of the superuser's own to the register's database, for
    // a session beside the program's (holding a lock, on another thread),
    // and the same two calls on it.
    PgConnection ConnectAsSuperuser() const;
    static bool Run(PGconn* connection, const std::string& sql);
    static std::vector<std::vector<std::string>> Rows(PGconn* connection, const std::string& sql);

private:
    bool AdminExec(const std::string& sql) const;

    std::string m_uri;       // the superuser's, to the server's own database
    std::string m_database;
    PgConnection m_admin;    // the superuser, to the server's own database
    PgConnection m_register; // the superuser, to the register's database
    bool m_ready = false;
};
