/*
 * Fills the record list from table rows handed in one at a time. Header finds the shown columns by
 * name; then each Row converts its cells to CP936 and, as m_placement says, inserts a new item,
 * appends one at the end, or overwrites the current item's texts. A row with any cell whose
 * conversion stops short has its listed ID kept in m_cutIds. Discard undoes the rows: it deletes
 * the items placed, or puts back the texts saved before the first overwrite.
 */
#include "ListRowSink.h"

#include "Encoding.h"

bool ListRowSink::Header(int columns, const char* const* names)
{
    // A table made by another tool is read by its columns' names, and not
    // at all when it lacks one.
    m_columns = columns;
    m_refused = !FindShownColumns(columns, names, m_shown, &m_missing);
    return !m_refused;
}

bool ListRowSink::Row(const char* const* cells)
{
    ConvertOutcome outcome;
    ConvertEncodingInto(cells[m_shown[0]], TextDirection::ToCp936, m_text, &outcome);
    // Stays true only while every cell of the row converts completely.
    bool whole = outcome.stop == ConvertStop::Complete;
    if (m_placement == RowPlacement::InsertAt) {
        m_item = m_list.InsertItem(m_item, m_text.c_str());
        m_placed.push_back(m_item);
    } else if (m_placement == RowPlacement::Append) {
        m_item = m_list.InsertItem(m_list.GetItemCount(), m_text.c_str());
        // Append keeps only the first new index; Discard deletes from it to the list's end.
        if (m_placed.empty())
            m_placed.push_back(m_item);
    } else {
        // Saved before the first overwrite only, so Discard restores what the item showed before
        // any row of this sink.
        if (m_replaced.empty())
            for (int column = 0; column < kShownColumnCount; ++column)
                m_replaced.push_back(m_list.GetItemText(m_item, column));
        m_list.SetItemText(m_item, 0, m_text.c_str());
    }
    for (int column = 1; column < kShownColumnCount; ++column) {
        ConvertEncodingInto(cells[m_shown[column]], TextDirection::ToCp936, m_text, &outcome);
        whole = whole && outcome.stop == ConvertStop::Complete;
        m_list.SetItemText(m_item, column, m_text.c_str());
    }
    // The ID is read back from the list, so it is the CP936 text as listed, which may be cut.
    if (!whole)
        m_cutIds.insert(m_list.GetItemText(m_item, 0).Str());
    return true;
}

void ListRowSink::Discard()
{
    if (m_placement == RowPlacement::Append && !m_placed.empty()) {
        // Example: with 5 items before, the first append sits at index 5, and items go from the
        // end until 5 remain.
        while (m_list.GetItemCount() > m_placed.front())
            m_list.DeleteItem(m_list.GetItemCount() - 1);
    } else if (m_placement == RowPlacement::InsertAt) {
        // Each row went in at the same index, pushing the one before down.
        for (auto placed = m_placed.rbegin(); placed != m_placed.rend(); ++placed)
            m_list.DeleteItem(*placed);
    } else {
        for (int column = 0; column < static_cast<int>(m_replaced.size()); ++column)
            m_list.SetItemText(m_item, column, m_replaced[static_cast<size_t>(column)]);
    }
}
