#include "ListRowPacker.h"

#include "Cp936.h"

#include <cstring>
#include <utility>

ListRowPacker::ListRowPacker(int screenfulRows, Hand hand)
    // Every block but the first screenful's is had in large pages: giving a
    // thread its memory a small page at a time costs more than reading the
    // rows that fill it. The pages a block leaves unwritten are given back
    // as the list takes it.
    : m_screenfulRows(screenfulRows), m_hand(std::move(hand)), m_block(screenfulRows == 0)
{
}

bool ListRowPacker::Add(const ListCell* cells, std::string* cutId)
{
    cutId->clear();
    size_t most = kShownColumnCount;
    for (int column = 0; column < kShownColumnCount; ++column)
        most += cells[column].length;
    // The cells go straight into the block, converted on the way: no CP936
    // form is longer than its UTF-8.
    char* at = m_block.Room(most);
    if (at == nullptr) {
        if (!m_hand(std::exchange(m_block, RowBlock(true))))
            return false;
        at = m_block.Room(most);
    }
    const char* const row = at;
    bool whole = true;
    for (int column = 0; column < kShownColumnCount; ++column) {
        const ListCell& cell = cells[column];
        if (cell.utf8) {
            bool converted = true;
            at += ConvertToCp936(cell.text, cell.length, at, &converted);
            whole = whole && converted;
        } else {
            std::memcpy(at, cell.text, cell.length);
            at += cell.length;
        }
        *at++ = '\0';
    }
    // A row listed cut is told by its ID, the row's first text, so that an
    // export can write it whole from the register.
    if (!whole)
        cutId->assign(row);
    m_block.Commit(at, kShownColumnCount);
    // The newest records are handed over at once: they fill the screen.
    if (m_screenfulRows > 0 && m_block.RowCount() == m_screenfulRows) {
        m_screenfulRows = 0;
        return m_hand(std::exchange(m_block, RowBlock(true)));
    }
    return true;
}

bool ListRowPacker::Finish()
{
    return m_block.RowCount() == 0 || m_hand(std::exchange(m_block, RowBlock(true)));
}
