#include "PartedListing.h"

#include "ThreadPriority.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

int ReadingThreads()
{
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

int PartedListing::PartCount(const IdRange& range, int partsPerThread)
{
    const auto span = static_cast<unsigned long long>(range.highest) - static_cast<unsigned long long>(range.lowest);
    const unsigned long long fewest = static_cast<unsigned long long>(ReadingThreads()) * static_cast<unsigned>(partsPerThread);
    // Each part is a statement of its own, which costs as much as reading
    // tens of records even where its range holds none (IDs far apart):
    // a few hundred at the most.
    return static_cast<int>(std::clamp(span / kMostIdsPerPart + 1, fewest, 256ull));
}

void PartedListing::AddPart(std::string sql)
{
    m_parts.emplace_back();
    m_parts.back().sql = std::move(sql);
}

void PartedListing::ReadyWorkers(size_t firstUnread)
{
    m_nextUnread = firstUnread;
    m_working = static_cast<int>(std::min(m_parts.size() - firstUnread, static_cast<size_t>(ReadingThreads())));
}

void PartedListing::ReadRest()
{
    if (!m_workers.empty())
        return;
    // Counted before any starts: a worker that ends at once counts itself out.
    int workers = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        workers = m_working;
    }
    for (int worker = 0; worker < workers; ++worker) {
        try {
            m_workers.emplace_back(&PartedListing::Work, this);
        } catch (const std::system_error&) {
            // The workers that cannot be had count themselves out; the
            // others read every part. With none at all, the reading fails
            // as a machine out of memory fails it.
            const bool none = m_workers.empty();
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_working -= workers - worker;
            }
            size_t index;
            if (none && TakeUnread(&index)) {
                CString error;
                const int rc = OutOfMemory(&error);
                EndPart(index, rc, std::move(error));
            }
            return;
        }
    }
}

void PartedListing::Work() noexcept
{
    LowerThreadPriority();
    CString error;
    std::unique_ptr<Reader> reader;
    int opened = 0;
    try {
        opened = OpenReader(&reader, &error);
    } catch (const std::bad_alloc&) {
        opened = OutOfMemory(&error);
    }
    // The parts are taken in list order, each by the first worker free: a
    // worker slowed by others' work on its core reads fewer.
    for (size_t index; TakeUnread(&index);) {
        // A worker without a connection fails the part it would read.
        int rc = opened;
        if (rc == 0) {
            try {
                rc = reader->ReadPart(index, &error);
            } catch (const std::bad_alloc&) {
                rc = OutOfMemory(&error);
            }
        }
        EndPart(index, rc, std::move(error));
        if (rc != 0)
            break;
    }
    // Ends whatever the connection was doing, a part stopped half-way
    // included.
    reader.reset();
    bool last = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        last = --m_working == 0;
    }
    // The listing waits for this thread before it goes.
    if (last && m_endNotice)
        m_endNotice();
}

bool PartedListing::TakeUnread(size_t* index)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped.load() || m_nextUnread >= m_parts.size())
        return false;
    *index = m_nextUnread++;
    return true;
}

void PartedListing::EndPart(size_t index, int rc, CString&& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Part& part = m_parts[index];
    part.ended = true;
    part.rc = rc;
    part.error = std::move(error);
    // The first failure is the reading's; it stops the other parts, whose
    // own ends then say nothing.
    if (rc != 0 && !m_stopped.exchange(true))
        m_failed = static_cast<int>(index);
}

bool PartedListing::Hand(size_t index, RowBlock&& block)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped.load())
        return false;
    m_parts[index].finished.push_back(std::move(block));
    return true;
}

void PartedListing::AddCutId(std::string&& id)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_cutIds.push_back(std::move(id));
}

std::vector<RowBlock> PartedListing::TakeFinished()
{
    std::vector<RowBlock> blocks;
    const std::lock_guard<std::mutex> lock(m_mutex);
    while (m_next < m_parts.size()) {
        Part& part = m_parts[m_next];
        for (RowBlock& block : part.finished)
            blocks.push_back(std::move(block));
        part.finished.clear();
        if (!part.ended)
            break;
        ++m_next;
    }
    return blocks;
}

std::vector<std::string> PartedListing::TakeCutIds()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_cutIds, {});
}

bool PartedListing::Ended()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_working == 0;
}

void PartedListing::Wait()
{
    ReadRest();
    Join();
}

void PartedListing::Join()
{
    for (std::thread& worker : m_workers)
        if (worker.joinable())
            worker.join();
    WorkersJoined();
}

void PartedListing::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        // Workers never started never end.
        if (m_workers.empty())
            m_working = 0;
    }
    Join();
    m_parts.clear();
}

int PartedListing::Result(CString* error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failed < 0)
        return 0;
    const Part& part = m_parts[static_cast<size_t>(m_failed)];
    *error = part.error;
    return part.rc;
}
