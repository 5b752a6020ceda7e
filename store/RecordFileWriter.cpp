/*
 * Writes a new record file from nothing, in three steps taken in order: Create opens the file,
 * turns off its journal and flushes, creates the table, begins one transaction and prepares an
 * insert naming all twenty columns. Store binds one record's fields and steps that insert, and
 * Finish commits and closes. Any failure sets the error text and closes everything through Failed,
 * so a writer serves one file only.
 */
#include "RecordFileWriter.h"

#include "Statement.h"

#include <sqlite3.h>

#include <cassert>

RecordFileWriter::~RecordFileWriter()
{
    Close();
}

// Finalizes the statement before closing the database and nulls both, so Close may run again, as
// the destructor does after Finish or a failure.
void RecordFileWriter::Close()
{
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    CloseDatabase(m_db);
    m_db = nullptr;
}

// Takes the connection's own message while it is still open, or the code's generic text when
// opening left none, and then closes.
int RecordFileWriter::Failed(int rc, CString* error)
{
    *error = ReadableError(m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    Close();
    return rc;
}

int RecordFileWriter::Create(const std::string& utf8Path, CString* error)
{
    assert(m_db == nullptr && "a writer writes one file");
    error->Empty();
    int rc = OpenDatabase(utf8Path.c_str(), &m_db);
    if (rc != SQLITE_OK)
        return Failed(rc, error);
    // The file counts only once it is whole and in its place, which its
    // commit there sees to, flushing it first: a journal of its own and
    // flushes of its own would only slow it.
    rc = sqlite3_exec(m_db, "pragma journal_mode=off; pragma synchronous=off", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return Failed(rc, error);
    // ExecuteStatement has already set the error text, so this closes directly instead of through
    // Failed, which would overwrite it.
    if (rc = ExecuteStatement(m_db, ConvertCreateText(), error); rc != SQLITE_OK) {
        Close();
        return rc;
    }
    // Every column by its name, in the record's order.
    CString insert("insert into 受理表 (");
    CString places;
    // Builds, for example with three columns, "(ID,用户编号,名称) values (?,?,?)", so parameter c + 1 is
    // column c.
    for (int column = 0; column < kRecordColumnCount; ++column) {
        insert += column > 0 ? "," : "";
        insert += kRecordColumnNames[column];
        places += column > 0 ? ",?" : "?";
    }
    insert += ") values (" + places + ")";
    const StatementText text = ConvertStatement(insert);
    assert(!text.IsRefused() && "the program's own statement is short and converts");
    rc = sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(m_db, text.utf8.c_str(), static_cast<int>(text.utf8.size()), &m_insert, nullptr);
    return rc == SQLITE_OK ? rc : Failed(rc, error);
}

int RecordFileWriter::Store(const WholeRecord& record, CString* error)
{
    assert(m_insert != nullptr && "records are stored between Create and Finish");
    int rc = record.idNull ? sqlite3_bind_null(m_insert, kColumnId + 1) : sqlite3_bind_int64(m_insert, kColumnId + 1, record.id);
    for (int column = 0; rc == SQLITE_OK && column < kRecordColumnCount; ++column) {
        if (column == kColumnId)
            continue;
        if (column == kColumnSortNumber)
            // SQLite keeps no NaN: one is stored as NULL.
            rc = record.sortNumberNull ? sqlite3_bind_null(m_insert, column + 1)
                                       : sqlite3_bind_double(m_insert, column + 1, record.sortNumber);
        else
            rc = record.texts[column] == nullptr
                     ? sqlite3_bind_null(m_insert, column + 1)
                     : sqlite3_bind_text(m_insert, column + 1, record.texts[column], record.lengths[column], SQLITE_STATIC);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(m_insert);
        // Reset readies the insert for the next record; every parameter is bound anew on each
        // call.
        if (rc == SQLITE_DONE)
            rc = sqlite3_reset(m_insert);
    }
    return rc == SQLITE_OK ? rc : Failed(rc, error);
}

int RecordFileWriter::Finish(CString* error)
{
    assert(m_insert != nullptr && "a file created is finished once");
    error->Empty();
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        return Failed(rc, error);
    // The connection is gone after this, so only the code's generic text can describe a failure.
    const int rc = sqlite3_close(m_db);
    m_db = nullptr;
    if (rc != SQLITE_OK)
        *error = ReadableError(sqlite3_errstr(rc));
    return rc;
}
