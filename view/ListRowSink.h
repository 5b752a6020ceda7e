#pragma once
// The adapter that puts each row of a query into the record list as it is
// read, so that a register of any size is never held twice. A query that
// fails part-way leaves the list as it was before it.

#include "ListCtrl.h"
#include "RecordFile.h"

#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

// Where ListRows puts each row it reads.
enum class RowPlacement {
    InsertAt,  // a new row at the index, which then names it
    Replace,   // over the texts of the row at the index
    Append,    // a new row at the end
};

class ListRowSink final : public RowSink {
public:
    // `cutIds` gets the ID text (CP936, as column 0 lists it) of each row
    // listed with a value cut: a character CP936 lacks ends a value there.
    ListRowSink(CListCtrl& list, RowPlacement placement, int item, std::unordered_set<std::string>& cutIds)
        : m_list(list), m_placement(placement), m_item(item), m_cutIds(cutIds)
    {
    }

    // The result was not read as records: it has fewer columns than a
    // record (ColumnCount), or lacks the record's column MissingColumn.
    bool Refused() const { return m_refused; }
    int ColumnCount() const { return m_columns; }
    int MissingColumn() const { return m_missing; }

    bool Header(int columns, const char* const* names) override;
    bool Row(const char* const* cells) override;
    void Discard() override;

private:
    CListCtrl& m_list;
    RowPlacement m_placement;
    int m_item;
    std::unordered_set<std::string>& m_cutIds;
    bool m_refused = false;
    int m_columns = 0;
    int m_missing = -1;
    int m_shown[kShownColumnCount] = {};  // the result column of each list column
    std::string m_text;
    std::vector<int> m_placed;
    std::vector<CString> m_replaced;
};
