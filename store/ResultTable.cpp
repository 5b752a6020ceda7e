#include "ResultTable.h"

#include "Encoding.h"

#include <cassert>
#include <cstring>

int ResultTable::RowCount() const
{
    if (m_columns == 0)
        return 0;
    assert(m_offsets.size() % static_cast<size_t>(m_columns) == 0 && "cells are read only once every row is whole");
    return static_cast<int>(m_offsets.size() / static_cast<size_t>(m_columns)) - 1;
}

const char* ResultTable::Cell(int row, int column) const
{
    assert(row >= 0 && row <= RowCount() && "row 0 is the header, then RowCount() rows");
    assert(column >= 0 && column < m_columns && "a result row has ColumnCount() cells");
    const uint32_t offset = m_offsets[static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(column)];
    return offset == kAbsent ? nullptr : m_bytes.data() + offset;
}

void ResultTable::Clear()
{
    m_bytes = {};
    m_offsets = {};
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
    if (text == nullptr) {
        m_offsets.push_back(kAbsent);
        return true;
    }
    const size_t size = std::strlen(text) + 1;
    // Every offset must stay below kAbsent, which marks a NULL.
    if (size > kAbsent - m_bytes.size())
        return false;
    m_offsets.push_back(static_cast<uint32_t>(m_bytes.size()));
    m_bytes.insert(m_bytes.end(), text, text + size);
    return true;
}

CString ReadValue(const ResultTable& table, int row, int column)
{
    return CString(ConvertEncoding(table.Cell(row, column), TextDirection::ToCp936));
}
