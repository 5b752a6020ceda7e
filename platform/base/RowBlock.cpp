/*
 * Gets row memory from the system with mmap, either as small pages or as large pages aligned to
 * kLargePage, and keeps given-back large pages in one process-wide list guarded by a mutex. A
 * large MappedBytes puts its page on that list when it ends, instead of unmapping it, while a
 * KeptRowMemory exists or while fewer than kLastingPages are kept. RowBlock fills one MappedBytes:
 * Room points past the last row, the caller writes a row there, Commit records where it begins,
 * and TakeMemory moves the memory out.
 */
#include "RowBlock.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr size_t kSmallPage = 4096;

// The large pages kept for the rows made next.
struct Kept {
    std::mutex lock;
    int keepers = 0;
    std::vector<char*> pages;
};

Kept& TheKept()
{
    // A function-local static is built on first use, and that building is thread-safe.
    static Kept kept;
    return kept;
}

} // namespace

KeptRowMemory::KeptRowMemory()
{
    Kept& kept = TheKept();
    const std::lock_guard<std::mutex> hold(kept.lock);
    ++kept.keepers;
}

KeptRowMemory::~KeptRowMemory()
{
    std::vector<char*> pages;
    {
        Kept& kept = TheKept();
        const std::lock_guard<std::mutex> hold(kept.lock);
        // Only the last keeper to end trims the list: the first kLastingPages pages stay and the
        // rest are unmapped.
        if (--kept.keepers == 0 && kept.pages.size() > KeptRowMemory::kLastingPages) {
            pages.assign(kept.pages.begin() + KeptRowMemory::kLastingPages, kept.pages.end());
            kept.pages.resize(KeptRowMemory::kLastingPages);
        }
    }
    // Unmapping happens after the lock is released, so other threads are not held up by it.
    for (char* page : pages)
        munmap(page, MappedBytes::kLargePage);
}

size_t KeptRowMemory::PagesForTests()
{
    Kept& kept = TheKept();
    const std::lock_guard<std::mutex> hold(kept.lock);
    return kept.pages.size();
}

// Only a large request of exactly kLargePage can reuse or keep a page; a large request of any
// other size is still aligned below, but it is unmapped when it ends.
MappedBytes::MappedBytes(size_t size, bool large) : m_size(size), m_large(large && size == kLargePage)
{
    if (m_large) {
        Kept& kept = TheKept();
        const std::lock_guard<std::mutex> hold(kept.lock);
        if (!kept.pages.empty()) {
            // A reused page is not cleared here.
            m_bytes = kept.pages.back();
            kept.pages.pop_back();
            return;
        }
    }
    // Large pages lie on their own boundaries: the room for one more is
    // taken, and what lies before and after the aligned bytes given back.
    const size_t room = large ? size + kLargePage : size;
    void* bytes = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED) {
        m_size = 0;
        throw std::bad_alloc();
    }
    m_bytes = static_cast<char*>(bytes);
    if (!large)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(bytes);
    // For example, a mapping that starts 1 MiB past a 2 MiB boundary drops 1 MiB before it and 1
    // MiB after; an aligned start drops nothing before it and 2 MiB after.
    const size_t before = (kLargePage - start % kLargePage) % kLargePage;
    if (before > 0)
        munmap(m_bytes, before);
    m_bytes += before;
    const size_t after = room - before - size;
    if (after > 0)
        munmap(m_bytes + size, after);
    // Without large pages (switched off, or too old a system) the memory
    // is had as small pages.
    madvise(m_bytes, size, MADV_HUGEPAGE);
}

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_large(std::exchange(other.m_large, false))
{
}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept
{
    // Swapping hands this object's old mapping to `other`, which releases it when it ends.
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_size, other.m_size);
    std::swap(m_large, other.m_large);
    return *this;
}

MappedBytes::~MappedBytes()
{
    if (!m_bytes)
        return;
    if (m_large) {
        Kept& kept = TheKept();
        const std::lock_guard<std::mutex> hold(kept.lock);
        // If push_back throws, the page falls through to munmap.
        if (kept.keepers > 0 || kept.pages.size() < KeptRowMemory::kLastingPages) {
            try {
                kept.pages.push_back(m_bytes);
                return;
            } catch (const std::bad_alloc&) {
                // Not kept, then.
            }
        }
    }
    munmap(m_bytes, m_size);
}

void MappedBytes::Trim(size_t used)
{
    // Used is rounded up to whole small pages: 5000 gives 8192, and 0 discards everything;
    // discarded pages read back as zeros.
    const size_t kept = (used + kSmallPage - 1) / kSmallPage * kSmallPage;
    if (m_bytes != nullptr && kept < m_size)
        madvise(m_bytes + kept, m_size - kept, MADV_DONTNEED);
}

char* RowBlock::Room(size_t most)
{
    assert((m_offsets.empty() || m_memory.Bytes() != nullptr) && "a block whose memory was taken takes no more rows");
    // The first row maps max(kSize, most) bytes, so a row of more than 2 MiB gets a block of its
    // own size, in small pages.
    if (m_memory.Bytes() == nullptr)
        m_memory = MappedBytes(std::max(kSize, most), m_large && most <= kSize);
    else if (m_memory.Size() - m_used < most)
        return nullptr;
    return m_memory.Bytes() + m_used;
}

void RowBlock::Commit(const char* end, int count)
{
    assert((m_offsets.empty() || count == m_cells) && "a record of the block has as many texts as every other");
    assert(end >= m_memory.Bytes() + m_used && end <= m_memory.Bytes() + m_memory.Size() && "the row lies in the room made for it");
    m_cells = count;
    // The row's start is recorded before m_used moves past it.
    m_offsets.push_back(static_cast<std::uint32_t>(m_used));
    m_used = static_cast<size_t>(end - m_memory.Bytes());
}

MappedBytes RowBlock::TakeMemory()
{
    // Only a large page is had whole before it is written.
    if (m_large)
        m_memory.Trim(m_used);
    // Moving leaves m_memory with null bytes, so the assertion in Room stops any further rows.
    return std::move(m_memory);
}
