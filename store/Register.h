#pragma once
// The open register: what the view and its commands do with the records,
// whichever store holds them: a record file (RecordFile) or the office's
// register on a PostgreSQL server (ServerRegister). Each command is one
// call here, and each call is one transaction of the store: it is done
// whole or not at all.
//
// Rows come back as a query's rows: a header with the record's column
// names, then each record as UTF-8 cells (null for NULL), the sort number
// written as SQLite writes a REAL ("3.0"), so that the list, the
// faithfulness checks and export read a server's records exactly as a
// file's.
//
// Results are 0 for success, a store's error code with its error text
// (CP936) otherwise, or one of the outcomes below.

#include "CString.h"
#include "ResultTable.h"
#include "RowBlock.h"
#include "Statement.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The seven texts of a record in the INSERT's order: 名称, 地址, 邮政编码,
// 电话, 证件名称, 证件号, 备注.
inline constexpr int kRecordTextCount = 7;

// One record for InsertRecords: its texts in UTF-8, each with its length in
// bytes, a null text standing for NULL; and its sort number.
struct NewRecord {
    const char* texts[kRecordTextCount];
    int lengths[kRecordTextCount];
    double sortNumber;
};

// InsertRecords' result when the operator stopped it: nothing was written.
inline constexpr int kInsertStopped = -2;

// A part of the ID range, both ends included.
struct IdRange {
    long long lowest;
    long long highest;
};

// No record has the ID any more (another counter deleted it): nothing was
// written.
inline constexpr int kRecordGone = -3;
// The record is no longer as the operator saw it (another counter changed
// it): nothing was written.
inline constexpr int kRecordChanged = -4;
// The register may only be read by this login: nothing was written.
inline constexpr int kRegisterReadOnly = -5;
// The connection to the register broke during the call: nothing of the
// call was stored, and the next call connects again.
inline constexpr int kRegisterLost = -6;

// A record as the record dialog gives it: its seven texts, CP936, as typed,
// and its sort number.
struct RecordEntry {
    CString name;
    CString address;
    CString postcode;
    CString phone;
    CString documentKind;
    CString documentNumber;
    CString remarks;
    double sortNumber = 0.0;
};

// A query from the query dialog: the WHERE text it builds (its condition
// and order, which a record file runs as typed), and the same request as
// values: the text each of the record's seven text fields must contain
// (empty: any), the column it sorts by and the direction.
struct RecordQuery {
    CString filter;                      // "1=1 and 名称 like '%...%' order by ID desc"
    CString contains[kRecordTextCount];  // 名称, 地址, 邮政编码, 电话, 证件名称, 证件号, 备注, as typed
    CString sortColumn;                  // one of the record's column names, "ID" by default
    bool descending = true;
};

// File Open's reading of every record, newest first, off the list's thread:
// finished blocks of list rows, in list order, as they are read. A failure
// ends it as the one listing statement run whole would.
class Listing {
public:
    virtual ~Listing() = default;
    // Starts the workers that read the rest, once the first rows are taken.
    virtual void ReadRest() = 0;
    // Has the worker that ends the reading call `notice` on its way out.
    // Given before ReadRest.
    virtual void NotifyEnd(std::function<void()> notice) = 0;
    // Takes the blocks finished so far that come next in the list's order.
    virtual std::vector<RowBlock> TakeFinished() = 0;
    // Takes the ID texts (CP936) of the rows read so far with a value cut.
    virtual std::vector<std::string> TakeCutIds() = 0;
    // True once every record is read, or a failure stopped the reading.
    virtual bool Ended() = 0;
    // Waits until the reading has ended, its rest started first if need be.
    virtual void Wait() = 0;
    // Stops the reading and waits for its workers; rows not taken are dropped.
    virtual void Stop() = 0;
    // Once ended: 0 when every record was read, else the failure's code and
    // error text. A result that is no record fails with Refused() true.
    virtual int Result(CString* error) = 0;
    virtual bool Refused() const = 0;
    virtual int ColumnCount() const = 0;
    virtual int MissingColumn() const = 0;
};

class Register {
public:
    virtual ~Register() = default;

    virtual bool IsOpen() const = 0;
    // Whether no two records can share an ID.
    virtual bool HasUniqueIds() const = 0;
    // False when this login may only read the register.
    virtual bool MayWrite() const = 0;
    // Whether others (other counters) change its records while it is open,
    // so that a record listed may no longer be as listed.
    virtual bool OthersChangeRecords() const = 0;

    // Add: stores a new record. A record file stores it under `id`, the
    // next one the view counts; a server gives it the next of its own.
    // `*stored` gets the ID it is stored under.
    virtual int AddRecord(long id,                   /* the ID a record file gives it */
                          const RecordEntry& entry,  /* the dialog's values */
                          long* stored,              /* out: the record's ID */
                          CString* error) = 0;
    // Every record with the ID text (as list column 0 shows it), every
    // column with its header row.
    virtual int ReadRecord(const CString& idText, ResultTable* table, CString* error) = 0;
    // The same records, handed to a sink as a query's rows.
    virtual int ListRecord(const CString& idText, RowSink* sink, CString* error) = 0;
    // The records of a range of IDs, handed to a sink, oldest first.
    virtual int ListRange(const IdRange& range, RowSink* sink, CString* error) = 0;
    // The first field of the record that the record dialog could not show as
    // stored, in RecordColumn order, or -1 (RecordFile::UnfaithfulColumn).
    virtual int UnfaithfulColumn(const CString& idText, int* column, CString* error) = 0;
    // Modify: writes the dialog's values over the record with the ID text,
    // provided it still is as `read` (ReadRecord's result when the dialog
    // opened) shows it; kRecordChanged or kRecordGone, with nothing
    // written, otherwise. A record file, which no other counter changes,
    // writes without looking.
    virtual int ModifyRecord(const CString& idText,     /* the record's ID as listed */
                             const RecordEntry& entry,  /* the dialog's values */
                             const ResultTable& read,   /* the record as the dialog showed it */
                             CString* error) = 0;
    // Delete's check where IDs may be shared: how many records have the ID.
    virtual int CountRecords(const CString& idText, long long* count, CString* error) = 0;
    // Delete: removes the record with the ID text, provided its shown
    // columns still read as `listed` (the list row's nine texts, CP936);
    // kRecordChanged or kRecordGone, with nothing removed, otherwise. A
    // record file removes without looking.
    virtual int DeleteRecord(const CString& idText, const std::vector<CString>& listed, CString* error) = 0;
    // Why the query may not run at all, said before anything is read or
    // the list emptied; empty when it may.
    virtual CString QueryRefusal(const RecordQuery& query) const
    {
        static_cast<void>(query);
        return CString();
    }
    // Query: the records the query asks for, in its order, handed to the
    // sink as they are read; read only, stopped after `timeLimitMs`.
    virtual int QueryRecords(const RecordQuery& query, int timeLimitMs, RowSink* sink, CString* error) = 0;
    // Import: stores `count` records in one transaction, all or none, as
    // RecordFile::InsertRecords does. A record file numbers them from
    // `firstId`; a server numbers them itself. `*stored` gets the IDs they
    // have, which follow each other.
    virtual int InsertRecords(long firstId,
                              size_t count,
                              const std::function<void(size_t, NewRecord*)>& record,
                              const std::function<bool(size_t)>& progress,
                              IdRange* stored,
                              CString* error) = 0;
};
