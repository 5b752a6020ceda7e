/*
 * Holds a query's result as two flat arrays: the cells' bytes, each cell followed by a zero byte,
 * and one offset per cell into those bytes. Rows sit one after another in the offsets, with row 0
 * as the header. Start clears the table and fixes the column count, Append adds cells in row
 * order, and Cell finds a cell by its row and column. The offset kAbsent marks a NULL cell, which
 * stores no bytes.
 */
#include "ResultTable.h"

#include "Encoding.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

template <typename T>
GrowingArray<T>::GrowingArray(GrowingArray&& other) noexcept
    : m_items(std::exchange(other.m_items, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{
}

template <typename T>
GrowingArray<T>& GrowingArray<T>::operator=(GrowingArray&& other) noexcept
{
    if (this != &other) {
        // The self-move check keeps this from freeing the buffer it would then go on to hold.
        std::free(m_items);
        m_items = std::exchange(other.m_items, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

template <typename T>
GrowingArray<T>::~GrowingArray()
{
    std::free(m_items);
}

template <typename T>
bool GrowingArray<T>::Append(const T* items, size_t count)
{
    static_assert(std::is_trivially_copyable_v<T>, "items are moved by realloc, byte for byte");
    // Comparing with the room left avoids adding m_size and count.
    if (count > m_capacity - m_size) {
        // Capacity starts at 4096 items and doubles until the new items fit; with 4000 of 4096
        // used, appending 200 grows it to 8192.
        size_t capacity = m_capacity == 0 ? 4096 : m_capacity;
        while (capacity - m_size < count)
            capacity *= 2;
        void* grown = std::realloc(m_items, capacity * sizeof(T));
        // On failure the old buffer, size and capacity stay as they were, and nothing is appended.
        if (grown == nullptr)
            return false;
        m_items = static_cast<T*>(grown);
        m_capacity = capacity;
    }
    std::memcpy(m_items + m_size, items, count * sizeof(T));
    m_size += count;
    return true;
}

// The two kinds a result table is made of.
template class GrowingArray<char>;
template class GrowingArray<uint32_t>;

int ResultTable::RowCount() const
{
    if (m_columns == 0)
        return 0;
    assert(m_offsets.Size() % static_cast<size_t>(m_columns) == 0 && "cells are read only once every row is whole");
    // The header takes one row of offsets: with 3 columns and 9 offsets, this gives 2 records.
    return static_cast<int>(m_offsets.Size() / static_cast<size_t>(m_columns)) - 1;
}

const char* ResultTable::Cell(int row, int column) const
{
    assert(row >= 0 && row <= RowCount() && "row 0 is the header, then RowCount() rows");
    assert(column >= 0 && column < m_columns && "a result row has ColumnCount() cells");
    const uint32_t offset = m_offsets.Data()[static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(column)];
    return offset == kAbsent ? nullptr : m_bytes.Data() + offset;
}

void ResultTable::Clear()
{
    // Assigning empty arrays frees both buffers rather than only emptying them.
    m_bytes = GrowingArray<char>();
    m_offsets = GrowingArray<uint32_t>();
    m_columns = 0;
}

void ResultTable::Start(int columns)
{
    assert(columns > 0 && "a statement that yields a row has at least one column");
    Clear();
    m_columns = columns;
}

bool ResultTable::Append(const char* text)
{
    assert(m_columns > 0 && "Start gives the table its columns before any cell");
    uint32_t offset = kAbsent;
    bool taken = true;

    if (text != nullptr) {
        // The size counts the zero byte, so each cell ends where Cell's pointer can read it as a C
        // string.
        const size_t size = std::strlen(text) + 1;
        // Every offset must stay below kAbsent, which marks a NULL.
        offset = static_cast<uint32_t>(m_bytes.Size());
        taken = size <= kAbsent - m_bytes.Size() && m_bytes.Append(text, size);
    }
    // A NULL adds only its offset; if either append fails, the cell is not recorded and false is
    // returned.
    return taken && m_offsets.Append(&offset, 1);
}

CString ReadValue(const ResultTable& table, int row, int column)
{
    return CString(ConvertEncoding(table.Cell(row, column), TextDirection::ToCp936));
}
