#pragma once
// What the server register's commands and its listing share in talking to
// the server through libpq: results freed by their owner, statements run
// with their values bound, and the server's answers read as the program
// reads a record file's.

#include "CString.h"

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

struct ServerResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ServerResult = std::unique_ptr<PGresult, ServerResultClear>;

// The register's table, schema-qualified and quoted for a statement, and
// its bare name as the catalog has it; both UTF-8.
std::string ServerTableName();
std::string ServerTableBareName();
// A name (UTF-8) quoted for a statement.
std::string QuoteServerName(const std::string& name);

// Runs `sql` with $1, $2 ... bound to `values`, as texts.
PGresult* ExecBound(PGconn* conn,                              /* the connection */
                    const char* sql,                           /* one statement, UTF-8 */
                    const std::vector<std::string>& values);   /* its values, UTF-8 */
inline PGresult* ExecBound(PGconn* conn, const std::string& sql, const std::vector<std::string>& values)
{
    return ExecBound(conn, sql.c_str(), values);
}

// Whether a failure lost the connection: libpq lost it, or the server
// ended the session (shut down, or ended by an administrator).
bool IsLost(PGconn* conn, const PGresult* result);
// The reason for a failure, in one line of CP936: the server's own message,
// or libpq's when the server gave none; a character CP936 lacks shows as
// '?'.
CString ServerError(PGconn* conn, const PGresult* result);
// 0 when the result has the status wanted; otherwise kRegisterLost or
// kServerFailed, with the reason.
int CheckResult(PGconn* conn, const PGresult* result, ExecStatusType wanted, CString* error);

// The sort number read from the server (its text of a double, or the
// double itself) written as SQLite writes a REAL, as a record file's
// listing gives it: "3.0", "2.5", "1.0e+20", "Inf".
void FormatServerReal(const char* text, std::string& out);
void FormatServerReal(double value, std::string& out);
