#pragma once
// File Open's listing of a server register, every record newest first, of
// one state of the register: the commands' connection opens a read-only
// transaction, exports its snapshot and reads the newest screenful; worker
// threads, each on a connection of its own that takes up the same
// snapshot, read the rest of the ID range in parts with COPY, convert the
// list's nine columns of each record to CP936 and pack them into finished
// blocks of list rows, as a record file's listing does. The list's thread
// takes the blocks in list order as they are finished.

#include "CString.h"
#include "PartedListing.h"
#include "ServerRegister.h"

#include <cstddef>
#include <memory>
#include <string>

class ServerListing final : public PartedListing {
public:
    // The register outlives the listing, and runs no other command until
    // the listing has ended or is stopped.
    explicit ServerListing(ServerRegister& owner) : m_register(owner) {}
    // Stops the reading, as Stop does.
    ~ServerListing() override;

    // Begins the register's state for the reading, reads the newest
    // screenful on the commands' connection, ready to take, and cuts the
    // rest of the ID range into parts for the workers that ReadRest starts.
    // Returns 0, or kServerFailed or kRegisterLost with the error text;
    // nothing is read then.
    int Start(CString* error);   /* out: the error text (CP936) */

    // Once ended (Result): 0 when every record was read, else kServerFailed
    // or kRegisterLost with the server's reason. A register's table always
    // has a record's columns (Connect saw to it): never refused.
    bool Refused() const override { return false; }
    int ColumnCount() const override { return kRecordColumnCount; }
    int MissingColumn() const override { return -1; }

private:
    // A worker's connection, in the state the commands' connection exported.
    class ServerReader;

    // Parts of the ID range a reading thread reads, one after another, at
    // the least.
    static constexpr int kPartsPerThread = 8;

    // The COPY statement of the records with IDs from `lowest` to
    // `highest`, newest first, at most `limit` of them (0: all).
    std::string CopyStatement(long long lowest, long long highest, int limit) const;
    int OpenReader(std::unique_ptr<Reader>* reader, CString* error) override;
    int OutOfMemory(CString* error) const override;
    // Every worker took up the state, or never will: the commands'
    // connection lets it go.
    void WorkersJoined() override;
    // Reads part `index` on `conn`, handing over each finished block.
    // `rows` and `lastId`, when given, get how many records it read and the
    // last one's ID.
    int ReadPart(PGconn* conn, size_t index, int* rows, long long* lastId, CString* error);

    ServerRegister& m_register;
    ServerParameters m_parameters;     // the workers' connections
    std::string m_snapshot;            // the state the workers take up
};
