#pragma once
// File Open's listing read in parts on worker threads, whichever store holds
// the records: the parts of the ID range in list order, the workers that
// take the next unread part each time they are free, the finished blocks
// handed to the list's thread in list order, the first failure that ends
// the reading, and the notice of its end. A store says how a worker
// connects to it and how a part is read there.

#include "CString.h"
#include "Register.h"
#include "RowBlock.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How many threads read a register's parts at once: one a core, eight at the
// most.
int ReadingThreads();

class PartedListing : public Listing {
public:
    // The rows of the first block: a screenful, so that the newest records
    // show at once while the rest are read.
    static constexpr int kFirstBlockRows = 256;

    PartedListing() = default;
    // A store's listing stops the reading (Stop) in its own destructor:
    // its workers use what it holds.
    ~PartedListing() override = default;
    PartedListing(const PartedListing&) = delete;
    PartedListing& operator=(const PartedListing&) = delete;

    // Starts the workers that read the rest, once; does nothing after.
    void ReadRest() override;
    // Has the worker that ends the reading call `notice` on its way out,
    // so that whoever waits for the end needs not look for it. Given
    // before ReadRest.
    void NotifyEnd(std::function<void()> notice) override { m_endNotice = std::move(notice); }

    // Takes the blocks finished so far that come next in the list's order.
    std::vector<RowBlock> TakeFinished() override;
    // Takes the ID texts (CP936, as list column 0 shows them) of the rows
    // read so far whose values are cut: a value with a character CP936
    // lacks is listed up to that character.
    std::vector<std::string> TakeCutIds() override;
    // True once the reading has ended: every part read, or a failure
    // stopped it.
    bool Ended() override;
    // Waits until the reading has ended, its rest started first if it was
    // not yet.
    void Wait() override;
    // Stops the reading at the workers' next step and waits for them; the
    // rows not yet taken are dropped.
    void Stop() override;
    // Once ended: 0 when every part was read, else the result code of the
    // part whose failure ended the reading, with its error text.
    int Result(CString* error) override;

protected:
    // The IDs of a part at the most: the thread that reads the last part
    // reads it alone, which in a large register leaves the other cores
    // idle for as long as it takes, unless it is short.
    static constexpr long long kMostIdsPerPart = 65536;

    // How many parts `range` is read in: `partsPerThread` for each reading
    // thread at the least, each one a statement of its own.
    static int PartCount(const IdRange& range, int partsPerThread);

    // A worker's connection to the store, on which it reads parts one after
    // another; closed when it goes.
    class Reader {
    public:
        virtual ~Reader() = default;
        // Reads part `index`, handing over each finished block. Returns 0 or
        // the store's result code, with its error text.
        virtual int ReadPart(size_t index, CString* error) = 0;
    };

    // Opens a worker's connection, on the worker's thread, into `*reader`,
    // which holds whatever was opened even when opening fails. Returns 0 or
    // the store's result code, with its error text; the worker then fails
    // the part it would read with it.
    virtual int OpenReader(std::unique_ptr<Reader>* reader, CString* error) = 0;
    // How the store ends a part when memory runs out: its result code, with
    // its error text.
    virtual int OutOfMemory(CString* error) const = 0;
    // Called on the list's thread once every worker started has ended.
    virtual void WorkersJoined() {}

    // Adds a part read by `sql`, in the store's own language (UTF-8).
    void AddPart(std::string sql);
    bool HasParts() const { return !m_parts.empty(); }
    // The part's statement, which stays as added while the workers read.
    const std::string& PartStatement(size_t index) const { return m_parts[index].sql; }
    // Readies the workers for the parts from `firstUnread` on, those before
    // it being read already: one a core, no more than there are parts.
    void ReadyWorkers(size_t firstUnread);
    // Records how part `index` ended. The first failure is the reading's.
    void EndPart(size_t index, int rc, CString&& error);
    // Hands a finished block of part `index` over. False once the reading
    // is stopped.
    bool Hand(size_t index, RowBlock&& block);
    // Keeps the ID text of a row read with a value cut, for TakeCutIds.
    void AddCutId(std::string&& id);
    // Set once the reading is stopped, by Stop or a failure.
    std::atomic<bool>* StopFlag() { return &m_stopped; }
    // Guards the parts, the workers' counts, the cut rows and the failure,
    // and what a store's reading records beside them.
    std::mutex& Mutex() { return m_mutex; }

private:
    // One part of the ID range, read by one worker at a time.
    struct Part {
        std::string sql;               // its statement, UTF-8
        std::deque<RowBlock> finished; // blocks not yet taken, in order
        bool ended = false;
        int rc = 0;                    // the reading's result once ended
        CString error;                 // its error text
    };

    // A worker's whole work: connects, then reads parts, the next unread
    // one each time, until none is left or the reading stops.
    void Work() noexcept;
    // The next part no worker has taken yet; false when none is left, or
    // the reading is stopped.
    bool TakeUnread(size_t* index);
    // Waits for the workers started.
    void Join();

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
