#pragma once
// The whole result of a query as QueryTable hands it back: a header row with
// the column names, then every result row, each cell a zero-terminated UTF-8
// text or absent where the value is NULL. An absent value counts as the empty
// text everywhere in the program; ReadValue gives it so.
//
// All texts lie one after another in a single block of bytes and a cell is an
// offset into it, so a register of a million records costs little more than
// its texts.

#include "CString.h"

#include <cstddef>
#include <cstdint>

// An array of plain items that grows at its end, in memory from realloc: the
// C library moves a large block by remapping its pages, so a growing result
// is neither copied nor held twice on its way up.
template <typename T>
class GrowingArray {
public:
    GrowingArray() = default;
    GrowingArray(GrowingArray&& other) noexcept;
    GrowingArray& operator=(GrowingArray&& other) noexcept;
    ~GrowingArray();

    const T* Data() const { return m_items; }
    size_t Size() const { return m_size; }
    // Adds `count` items at the end. False when memory ran out; the array is
    // then unchanged.
    bool Append(const T* items, size_t count);

private:
    T* m_items = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

class ResultTable {
public:
    // Result rows, the header row not counted.
    int RowCount() const;
    int ColumnCount() const { return m_columns; }

    // Row 0 is the header, rows 1 to RowCount() the values. Null where the
    // value is NULL. The text stays valid until the table is filled again.
    const char* Cell(int row,            /* 0 for the header, 1 to RowCount() */
                     int column) const;  /* 0 to ColumnCount() - 1 */

    // Filling, as QueryTable does: Start, then the header's cells and every
    // row's, one after another.

    // Back to no rows and no columns, with the memory given back.
    void Clear();
    // Begins an empty table of `columns` columns; the header row comes next.
    void Start(int columns);
    // Adds the next cell: a text (copied up to its zero) or null for NULL.
    // False when memory ran out or the block of texts, which offsets of 32
    // bits address, would pass 4 GiB; the table then holds no such cell.
    bool Append(const char* text);

private:
    static constexpr uint32_t kAbsent = UINT32_MAX;  // the offset of a NULL cell

    GrowingArray<char> m_bytes;        // every text with its zero, in cell order
    GrowingArray<uint32_t> m_offsets;  // one per cell, row after row, header first
    int m_columns = 0;
};

// A value as the program uses it: the cell converted to CP936, an absent one
// as the empty text. A character CP936 lacks ends the value there.
CString ReadValue(const ResultTable& table,  /* a table QueryTable filled */
                  int row,                   /* 1 to RowCount() */
                  int column);               /* 0 to ColumnCount() - 1 */
