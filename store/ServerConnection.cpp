/*
 * Gives the server register's commands and its listing what they share with libpq: the register
 * table's quoted name, identifier quoting, statements run with their values bound as texts, a
 * failed result turned into a one-line reason plus a return code, and the server's doubles written
 * for the list. CheckResult joins ServerError and IsLost, so a caller only names the status it
 * wanted.
 */
#include "ServerConnection.h"

#include "RecordListing.h"
#include "ServerRegister.h"
#include "Statement.h"

#include <sqlite3.h>

#include <charconv>
#include <cstring>

std::string ServerTableBareName()
{
    return reinterpret_cast<const char*>(u8"受理表");
}

std::string ServerTableName()
{
    return "public." + QuoteServerName(ServerTableBareName());
}

std::string QuoteServerName(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        // A quote inside the name is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

PGresult* ExecBound(PGconn* conn, const char* sql, const std::vector<std::string>& values)
{
    std::vector<const char*> texts;
    texts.reserve(values.size());
    for (const std::string& value : values)
        texts.push_back(value.c_str());
    // Null types let the server infer each parameter's type; null lengths and formats send every
    // value as zero-terminated text, and the result comes back as text.
    return PQexecParams(conn, sql, static_cast<int>(texts.size()), nullptr, texts.data(), nullptr, nullptr, 0);
}

bool IsLost(PGconn* conn, const PGresult* result)
{
    // A connection libpq already marks bad counts as lost whatever the result holds, a null result
    // included.
    if (PQstatus(conn) != CONNECTION_OK)
        return true;
    // Class 08 (connection exceptions) and the server's ending of the
    // session: shut down, crashed, not yet accepting, database dropped.
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr && (std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57P", 3) == 0);
}

CString ServerError(PGconn* conn, const PGresult* result)
{
    const char* primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* message = result != nullptr ? PQresultErrorMessage(result) : "";
    // The server's primary message comes first, then the result's whole message, then the
    // connection's own for a null or empty result.
    const char* given = primary != nullptr ? primary : message[0] != '\0' ? message : PQerrorMessage(conn);
    // libpq's own messages run over several lines, the later ones
    // indented: they are joined into one.
    std::string line;
    bool blank = false;
    for (const char* at = given; *at != '\0'; ++at) {
        const bool space = *at == '\n' || *at == '\t' || *at == ' ';
        // Leading whitespace is dropped and each run of spaces, tabs and newlines becomes one
        // space: "a\n\tb" gives "a b"; the trailing space is trimmed below.
        if (space && (blank || line.empty()))
            continue;
        line += space ? ' ' : *at;
        blank = space;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    if (line.empty())
        line = sqlite3_errstr(SQLITE_ERROR);
    return ReadableError(line.c_str());
}

int CheckResult(PGconn* conn, const PGresult* result, ExecStatusType wanted, CString* error)
{
    if (result != nullptr && PQresultStatus(result) == wanted)
        return 0;
    *error = ServerError(conn, result);
    // Any other status, or a null result, fills the reason; the code tells whether the connection
    // itself is gone.
    return IsLost(conn, result) ? kRegisterLost : kServerFailed;
}

void FormatServerReal(double value, std::string& out)
{
    if (FormatPlainReal(value, out))
        return;
    // Where FormatPlainReal declines the value, SQLite's %!.15g form writes it; a failed
    // allocation leaves out empty.
    char* text = sqlite3_mprintf("%!.15g", value);
    out = text != nullptr ? text : "";
    sqlite3_free(text);
}

void FormatServerReal(const char* text, std::string& out)
{
    // The server writes the shortest text that reads back as its double
    // ("Infinity", "NaN" included), which reads back here exactly.
    double value = 0;
    const auto read = std::from_chars(text, text + std::strlen(text), value);
    // A text from_chars rejects (no number at its start, or out of range) is given as the server
    // wrote it.
    if (read.ec != std::errc()) {
        out = text;
        return;
    }
    FormatServerReal(value, out);
}
