#pragma once
// The report-style list: rows of texts in columns. The rows' CP936 texts are
// packed a row to a record in large blocks behind a standard table view, and
// become the toolkit's text only when a row is drawn, so a list of a million
// rows takes little more memory than its texts and is as quick to change and
// to scroll as an empty one.

#include "RowBlock.h"
#include "Wnd.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// List styles the program sets.
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_AUTOARRANGE = 0x0100;
inline constexpr DWORD LVS_NOSORTHEADER = 0x8000;
inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr UINT LVNI_FOCUSED = 0x0001;
inline constexpr UINT LVNI_SELECTED = 0x0002;
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;

// A place in the walk over the selected rows: the row's index plus one; 0
// ends the walk.
using POSITION = std::intptr_t;

class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;

    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    DWORD GetExtendedStyle() const { return m_extendedStyle; }
    DWORD SetExtendedStyle(DWORD style);
    // Columns come before rows: a list that has rows refuses another column
    // (-1).
    int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);

    int GetItemCount() const;
    // Inserts a row with `text` in column 0 and the other cells empty; an
    // index past the end appends. Returns the row's index, or -1.
    int InsertItem(int index, LPCTSTR text);
    // Appends rows made elsewhere (a block of as many cells a row as the list
    // has columns), as InsertItem and SetItemText would one after another;
    // FALSE, with nothing appended, for rows of another width.
    BOOL AppendRows(RowBlock&& rows);
    BOOL SetItemText(int item, int subItem, LPCTSTR text);
    CString GetItemText(int item, int subItem) const;
    // Every text of the row, column by column, each ended by its zero byte
    // (as AppendRows takes them); null for no such row. Valid until the
    // list next changes.
    const char* GetItemTexts(int item) const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();

    UINT GetSelectedCount() const;
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& position) const;
    // The next row after `start` (-1: from the top) with the state `flags`.
    int GetNextItem(int start, UINT flags) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    BOOL EnsureVisible(int item, BOOL partialOK);

    // A right button press over the rows. The default passes it to the
    // list, which selects the row under the pointer.
    virtual void OnRButtonDown(UINT flags, CPoint point);
    // Platform internal: whether the last OnRButtonDown passed the press on.
    bool TakeDefaultRequested();
    // Platform internal, for tests and measuring: the bytes held for the
    // rows' texts, including space freed by changes and not yet reused.
    size_t RowBytes() const;

protected:
    // Lets the current message go on to the list's own handling.
    void Default() { m_bDefaultRequested = true; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    DWORD m_extendedStyle = 0;
    bool m_bDefaultRequested = false;
};
