#pragma once
// Finished rows of the record list, made off the list's thread and handed to
// it whole. A row is one record "cell0\0cell1\0...\0" of exactly as many
// texts (CP936) as the list has columns; records lie one after another in
// one block of memory from the system, which the list then keeps as it is:
// no row is copied on its way in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Memory taken from the system and given back whole, so that emptied rows
// return their memory at once. Pages are committed as they are first
// written: one small page at a time, or, for memory that is filled whole,
// a large page at a time where the system has them, which spares it most
// of the work of giving a process its memory.
class MappedBytes {
public:
    // The size of a large page.
    static constexpr size_t kLargePage = size_t{2} << 20;

    MappedBytes() = default;
    // Throws std::bad_alloc when the system has no room.
    explicit MappedBytes(size_t size, bool large = false);
    MappedBytes(MappedBytes&& other) noexcept;
    MappedBytes& operator=(MappedBytes&& other) noexcept;
    ~MappedBytes();

    char* Bytes() const { return m_bytes; }
    size_t Size() const { return m_size; }
    // Gives the pages past the first `used` bytes back to the system.
    void Trim(size_t used);

private:
    char* m_bytes = nullptr;
    size_t m_size = 0;
    bool m_large = false;
};

// While one exists, the memory of large pages that rows give back (a list
// emptied) is kept for the rows made next, instead of being returned to
// the system: a list emptied to be filled anew then refills memory that it
// already has, which costs the system nothing to give, where fresh memory
// is found and cleared page by page (and on a virtual machine first had
// from its host). When the last one ends, what no rows took goes back to
// the system but for a few pages, which stay for the rows made next at any
// time, as do the first pages given back while none exists: a short list
// (a query's matches) that replaces a long one leaves them for the next
// file's rows. Any thread may make rows meanwhile.
class KeptRowMemory {
public:
    // The large pages kept while none exists.
    static constexpr size_t kLastingPages = 32;

    KeptRowMemory();
    ~KeptRowMemory();
    KeptRowMemory(const KeptRowMemory&) = delete;
    KeptRowMemory& operator=(const KeptRowMemory&) = delete;

    // For tests: how many large pages are kept now.
    static size_t PagesForTests();
};

class RowBlock {
public:
    // The size of a block: one large page.
    static constexpr size_t kSize = MappedBytes::kLargePage;

    RowBlock() = default;
    // A block in large pages (MappedBytes), for one of many rows that will
    // most likely be filled.
    explicit RowBlock(bool large) : m_large(large) {}

    // Room at the end of the block for a row of at most `most` bytes, which
    // the caller writes and then adds with Commit; null when the block has
    // no room for it and already holds rows. An empty block makes room for
    // a row of any size.
    char* Room(size_t most);
    // Adds the row of `count` cells written into the room, its last cell's
    // zero byte just before `end`: as many cells as every row of the block
    // has, each a text and its zero byte.
    void Commit(const char* end, int count);

    int RowCount() const { return static_cast<int>(m_offsets.size()); }
    // The cells of every row; 0 while the block is empty.
    int Cells() const { return m_cells; }
    size_t Used() const { return m_used; }
    // Where each row's record begins.
    const std::vector<std::uint32_t>& Offsets() const { return m_offsets; }
    const char* Bytes() const { return m_memory.Bytes(); }
    // The memory, for the list to keep, the pages past the rows given back.
    // The block then holds no bytes; its offsets stay for the taker to
    // read, and it takes no more rows.
    MappedBytes TakeMemory();

private:
    bool m_large = false;
    MappedBytes m_memory;
    size_t m_used = 0;
    int m_cells = 0;
    std::vector<std::uint32_t> m_offsets;
};
