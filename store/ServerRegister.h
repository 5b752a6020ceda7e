#pragma once
// The office's register on a PostgreSQL server (the table 受理表 that
// package/quorvantel-server.sql makes), reached through libpq: one
// connection of its own for the commands, and connections of the listing's
// workers beside it. Every value goes to the server as a bound parameter;
// every command is one transaction; the server gives the IDs; a change is
// written only over the record as the operator saw it.
//
// Texts come and go as CP936, converted to and from UTF-8 here. Error texts
// are the server's or libpq's own, in CP936, a character CP936 lacks shown
// as '?'.

#include "CString.h"
#include "RecordFile.h"
#include "Register.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct pg_conn PGconn;

// Connect's outcomes beside 0 (the register is open).
// The server wants a password, or refused the one given: ask for it again.
inline constexpr int kServerPasswordNeeded = 101;
// The database was reached but holds no register (no table public.受理表):
// CreateRegister can make one there. The connection stays open for that.
inline constexpr int kServerNoRegister = 102;
// The database has a table 受理表 that is not a register: a column of the
// record is missing or of another type; the error text names it.
inline constexpr int kServerNotRegister = 103;
// Anything else: an unknown host, a refused connection, a missing database,
// and every command the server refused; the error text is its reason.
inline constexpr int kServerFailed = 104;

// Upload's outcome when the register there already holds records.
inline constexpr int kServerNotEmpty = 105;
inline constexpr char kServerNotEmptyText[] = "服务器上的 受理表 已经有记录，没有上传";

// SaveAsRecordFile's outcomes: a file has the name chosen, and nothing was
// written; the file could not be written (the file system's errno, or
// SQLite's error text), and nothing of it was left.
inline constexpr int kSaveTargetExists = 106;
inline constexpr int kSaveNotWritten = 107;

// What the texts of a register that is not one say (the column's name, its
// type on the server, the type it should have).
inline constexpr char kNotRegisterMissingFormat[] = "表 受理表 没有列 %s";
inline constexpr char kNotRegisterTypeFormat[] = "表 受理表 的列 %s 是 %s 类型，应为 %s";
inline constexpr char kNotRegisterIdsText[] = "表 受理表 的列 ID 不由服务器编号，或者不是唯一的";
inline constexpr char kNotRegisterTableText[] = "受理表 不是一个表";
inline constexpr char kNotReadableText[] = "没有读取 受理表 的权限";
// InsertRecords' failure when the IDs it took do not follow each other
// (something beside the program took IDs from the sequence meanwhile).
inline constexpr char kIdsNotConsecutiveText[] = "未能取得连续的 ID，没有导入记录";

// libpq's parameters of a connection: keywords and values, UTF-8; with
// `expand`, the first dbname is a connection text.
struct ServerParameters {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    bool expand = false;
};

// A login as the connect dialog takes it, CP936 as typed.
struct ServerLogin {
    CString host;      // a host name or address, optionally ":port"; empty: libpq's default
    CString database;  // empty: libpq's default (the user's name)
    CString user;      // empty: libpq's default (the system user's name)
    CString password;  // empty: none given (libpq's password file may give one)
};

class ServerRegister final : public Register {
public:
    ServerRegister() = default;
    // Closes the connection; the password kept for reconnecting is wiped.
    ~ServerRegister() override;
    ServerRegister(const ServerRegister&) = delete;
    ServerRegister& operator=(const ServerRegister&) = delete;

    // Connects to a register. `conninfo` is a libpq URI
    // ("postgresql://user@host:port/database?...") or key=value string,
    // UTF-8; `password`, when not empty, is the one the operator typed
    // (CP936) and wins over one the text gives. Connections wait at most
    // ten seconds to connect, use TLS where the server offers it (unless
    // the text asks for another sslmode) and TCP keepalives. Returns 0, or
    // one of the kServer outcomes above with `error` (CP936). The object is
    // changed only by 0 and kServerNoRegister; until then, whatever it had
    // open stays as it was.
    int Connect(const std::string& conninfo,   /* libpq URI or key=value text, UTF-8 */
                CString* error,                /* out: why it failed (CP936) */
                const CString& password = CString());  /* typed by the operator, or empty */
    int Connect(const ServerLogin& login,      /* the dialog's fields */
                CString* error);               /* out: why it failed (CP936) */
    // Creates the register in the database Connect found without one, with
    // the package's set-up text (package/quorvantel-server.sql), as one
    // transaction. Returns 0 with the register open, or kServerFailed (or
    // kRegisterLost) with the server's reason, nothing made.
    int CreateRegister(CString* error);
    // 上传: copies every record of the open record file, all twenty
    // columns, IDs kept, into the database the login reaches, which holds
    // no register or an empty one: the register is made there first when
    // there is none (with the set-up text, a transaction of its own), then
    // the records go in one transaction, all or none, and the sequence is
    // set past the highest ID, so that the next record the server numbers
    // meets none of them. The file is read on the calling thread while a
    // thread of its own sends what was read before. `progress`, when given,
    // is told how many records are read of how many, every so often; false
    // from it stops the work, and nothing goes in. Returns 0, one of
    // Connect's outcomes, or kServerFailed or kRegisterLost with the
    // reason; kServerNotEmpty when the register there already holds
    // records; kInsertStopped; or SQLite's result code with its error text
    // when the file could not be read.
    static int Upload(RecordFile& file,               /* the open record file */
                      const ServerLogin& login,       /* where to */
                      CString* error,                 /* out: why it failed (CP936) */
                      size_t* uploaded = nullptr,     /* out: how many records went up */
                      const std::function<bool(size_t, size_t)>& progress = {});  /* records read, of all; false stops */
    // The server, database and user a libpq URI or key=value text names,
    // as the connect dialog shows them (CP936; the host with ":port" when
    // the text gives one); empty where it names none. No password.
    static ServerLogin LoginOf(const std::string& conninfo);
    // 另存为记录文件: writes every record of the register, all twenty
    // columns with their IDs, as they all stood at one moment (one
    // read-only transaction that sees one state), into a new record file
    // at `path`, which this program opens as any other. Nothing may have
    // that name: the file is made beside it under a temporary name and
    // takes the name only once it is whole and on the disk, and only where
    // nothing has taken it meanwhile. `progress` is told how many records
    // are written of how many, every so often; false from it stops the
    // work. Returns 0 with `*saved` the records written; kInsertStopped;
    // kSaveTargetExists; kSaveNotWritten, with the file system's errno in
    // `*fileError`, or 0 there and SQLite's error text; or kServerFailed or
    // kRegisterLost with the server's reason. Whatever fails, nothing of
    // the file is left.
    int SaveAsRecordFile(const CString& path,                                   /* the new file, CP936 */
                         const std::function<bool(size_t, size_t)>& progress,   /* records written, of all; false stops */
                         size_t* saved,                                         /* out: the records written */
                         int* fileError,                                        /* out: errno of a failure to write */
                         CString* error);                                       /* out: why it failed (CP936) */
    // "user@host/database" (CP936); a connection over a Unix socket shows
    // its host as "localhost".
    CString Name() const;
    // Closes the connection; the register is no longer open.
    void Close();

    // File Open's reading of every record, newest first, all of one state
    // of the register: the newest screenful is read before this returns,
    // the rest by workers, each on a connection of its own, from ReadRest
    // on. Null, with the error text, when the reading could not start. The
    // register outlives the listing, and runs no other command until the
    // listing has ended (or is stopped).
    std::unique_ptr<Listing> StartListing(CString* error);

    bool IsOpen() const override { return m_open; }
    bool HasUniqueIds() const override { return true; }
    bool MayWrite() const override { return m_mayWrite; }
    bool OthersChangeRecords() const override { return true; }
    int AddRecord(long id, const RecordEntry& entry, long* stored, CString* error) override;
    int ReadRecord(const CString& idText, ResultTable* table, CString* error) override;
    int ListRecord(const CString& idText, RowSink* sink, CString* error) override;
    int ListRange(const IdRange& range, RowSink* sink, CString* error) override;
    int UnfaithfulColumn(const CString& idText, int* column, CString* error) override;
    int ModifyRecord(const CString& idText, const RecordEntry& entry, const ResultTable& read, CString* error) override;
    int CountRecords(const CString& idText, long long* count, CString* error) override;
    int DeleteRecord(const CString& idText, const std::vector<CString>& listed, CString* error) override;
    CString QueryRefusal(const RecordQuery& query) const override;
    int QueryRecords(const RecordQuery& query, int timeLimitMs, RowSink* sink, CString* error) override;
    int InsertRecords(long firstId,
                      size_t count,
                      const std::function<void(size_t, NewRecord*)>& record,
                      const std::function<bool(size_t)>& progress,
                      IdRange* stored,
                      CString* error) override;

private:
    friend class ServerListing;

    // Connects with libpq's parameters (keywords and values, UTF-8; with
    // `expand`, the first dbname is a connection text), and learns the
    // register.
    int Connect(std::vector<std::string> keys, std::vector<std::string> values, bool expand, CString* error);
    // Learns the table on the connection: its columns' names, its sequence,
    // what this login may do. 0, kServerNoRegister, kServerNotRegister, or
    // kServerFailed / kRegisterLost with the error text.
    int LearnRegister(CString* error);
    // Makes the connection ready for a command: ends the state a listing
    // held, and connects again when the connection was lost. 0, or
    // kRegisterLost with libpq's reason.
    int Ready(CString* error);
    // The parameters of another connection to the server that the
    // commands' connection reached, for a listing's worker.
    ServerParameters AnotherConnection() const;
    // Opens such a connection, on any thread. Null, with the error text, on
    // failure.
    static PGconn* ConnectAnother(const ServerParameters& parameters, CString* error);
    // Ends the transaction StartListing left open for its workers.
    void EndListingState();
    // What every command that writes does first: refuses a login that may
    // only read (kRegisterReadOnly, no text), converts the entry's texts,
    // when there is one, into `values` (kStatementRefused when one has no
    // UTF-8 form), and makes the connection ready (Ready).
    int ReadyToWrite(const RecordEntry* entry, std::vector<std::string>* values, CString* error);
    // Reads the record with the ID text in the transaction begun, locked
    // against every other change until it ends. kRecordGone when there is
    // none; a failure's code with its error text.
    int LockRecord(const CString& idText, ResultTable* now, CString* error);
    // Runs a query of the records, its rows handed to `sink` as a
    // file's: $1... bound to `values` (UTF-8).
    int QueryRecordRows(const std::string& sql, const std::vector<std::string>& values, RowSink* sink, CString* error);
    // The texts of `entry` in UTF-8, in the order of the INSERT's seven
    // texts, then its sort number; false when one has no UTF-8 form.
    static bool EntryTexts(const RecordEntry& entry, std::vector<std::string>* texts);
    // A column's name as the server has it, quoted for a statement.
    std::string Column(int column) const;
    // The twenty columns so, in the record's order.
    std::string ColumnList() const;

    PGconn* m_conn = nullptr;
    std::vector<std::string> m_keys;    // the parameters connected with, the password among them
    std::vector<std::string> m_values;
    bool m_expand = false;              // the first dbname is a connection text
    bool m_open = false;                // the register is learnt
    bool m_mayWrite = false;            // the login may insert, update and delete records
    bool m_listingState = false;        // a listing's transaction is open on m_conn
    // The record the last Add stored, as its INSERT returned it, with its ID
    // text: Add's listing of it needs no second round trip. Emptied by the
    // next command.
    ResultTable m_added;
    std::string m_addedId;
    std::string m_columnNames[kRecordColumnCount];  // UTF-8, as the server names them
    std::string m_sequence;             // the ID's sequence, as the server names it
};
