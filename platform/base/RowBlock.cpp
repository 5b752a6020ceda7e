#include "RowBlock.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

MappedBytes::MappedBytes(size_t size) : m_size(size)
{
    void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED)
        throw std::bad_alloc();
    m_bytes = static_cast<char*>(bytes);
}

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept
{
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_size, other.m_size);
    return *this;
}

MappedBytes::~MappedBytes()
{
    if (m_bytes)
        munmap(m_bytes, m_size);
}

bool RowBlock::Add(const std::string* cells, int count)
{
    assert((m_offsets.empty() || count == m_cells) && "a record of the block has as many texts as every other");
    assert((m_offsets.empty() || m_memory.Bytes() != nullptr) && "a block whose memory was taken takes no more rows");
    size_t length = 0;
    for (int i = 0; i < count; ++i)
        length += cells[i].size() + 1;
    if (m_memory.Bytes() == nullptr)
        m_memory = MappedBytes(std::max(kSize, length));
    else if (m_memory.Size() - m_used < length)
        return false;
    m_cells = count;
    m_offsets.push_back(static_cast<std::uint32_t>(m_used));
    char* at = m_memory.Bytes() + m_used;
    for (int i = 0; i < count; ++i) {
        std::memcpy(at, cells[i].data(), cells[i].size());
        at += cells[i].size();
        *at++ = '\0';
    }
    m_used += length;
    return true;
}

MappedBytes RowBlock::TakeMemory()
{
    return std::move(m_memory);
}
