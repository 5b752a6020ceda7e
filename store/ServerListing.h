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
#include "Register.h"
#include "RowBlock.h"
#include "ServerRegister.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ServerListing final : public Listing {
public:
    // The register outlives the listing, and runs no other command until
    // the listing has ended or is stopped.
    explicit ServerListing(ServerRegister& owner) : m_register(owner) {}
    // Stops the reading, as Stop does.
    ~ServerListing() override;
    ServerListing(const ServerListing&) = delete;
    ServerListing& operator=(const ServerListing&) = delete;

    // Begins the register's state for the reading, reads the newest
    // screenful on the commands' connection, ready to take, and cuts the
    // rest of the ID range into parts for the workers that ReadRest starts.
    // Returns 0, or kServerFailed or kRegisterLost with the error text;
    // nothing is read then.
    int Start(CString* error);   /* out: the error text (CP936) */

    void ReadRest() override;
    void NotifyEnd(std::function<void()> notice) override { m_endNotice = std::move(notice); }
    std::vector<RowBlock> TakeFinished() override;
    std::vector<std::string> TakeCutIds() override;
    bool Ended() override;
    void Wait() override;
    void Stop() override;
    // Once ended: 0 when every record was read, else kServerFailed or
    // kRegisterLost with the server's reason. A register's table always has
    // a record's columns (Connect saw to it): never refused.
    int Result(CString* error) override;
    bool Refused() const override { return false; }
    int ColumnCount() const override { return kRecordColumnCount; }
    int MissingColumn() const override { return -1; }

private:
    // One part of the ID range, read by one worker at a time.
    struct Part {
        std::string sql;               // its COPY statement, UTF-8
        std::deque<RowBlock> finished; // blocks not yet taken, in order
        bool ended = false;
        int rc = 0;                    // the reading's result once ended
        CString error;                 // its error text
    };
    // Parts of the ID range a reading thread reads, one after another, at
    // the least, and the IDs of a part at the most: each part is a
    // statement of its own, and the last one is read alone.
    static constexpr int kPartsPerThread = 8;
    static constexpr long long kMostIdsPerPart = 65536;

    // The COPY statement of the records with IDs from `lowest` to
    // `highest`, newest first, at most `limit` of them (0: all).
    std::string CopyStatement(long long lowest, long long highest, int limit) const;
    // A worker's whole work: takes up the state, then reads parts, the next
    // unread one each time, until none is left or the reading stops.
    void Work() noexcept;
    bool TakeUnread(size_t* index);
    void EndPart(size_t index, int rc, CString&& error);
    bool Hand(size_t index, RowBlock&& block);
    // Reads part `index` on `conn`, handing over each finished block.
    // `rows` and `lastId`, when given, get how many records it read and the
    // last one's ID.
    int ReadPart(PGconn* conn, size_t index, int* rows, long long* lastId, CString* error);
    void Join();

    ServerRegister& m_register;
    ServerParameters m_parameters;     // the workers' connections
    std::string m_snapshot;            // the state the workers take up
    std::deque<Part> m_parts;          // deque: a part never moves while its worker reads
    std::vector<std::thread> m_workers;
    size_t m_next = 0;                 // the part whose blocks come next in the list
    size_t m_nextUnread = 0;           // the part the next free worker takes
    int m_working = 0;                 // workers not yet ended, started or not
    std::mutex m_mutex;                // guards m_parts, the two counts above, the cut rows and the failure
    std::atomic<bool> m_stopped{false};
    std::function<void()> m_endNotice;
    std::vector<std::string> m_cutIds; // the rows read with a value cut, not yet taken
    int m_failed = -1;                 // the part whose failure ended the reading
};
