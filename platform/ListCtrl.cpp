#include "ListCtrl.h"

#include "QtText.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPalette>
#include <QTableView>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// One row: the CP936 texts of its cells, one after another, each ending with
// a zero byte. Texts become the toolkit's only when a row is drawn.
class Row {
public:
    Row() = default;
    explicit Row(int columns) : m_bytes(static_cast<size_t>(columns), '\0') {}

    const char* Cell(int column) const
    {
        const char* cell = m_bytes.data();
        for (int i = 0; i < column && cell < m_bytes.data() + m_bytes.size(); ++i)
            cell += std::strlen(cell) + 1;
        return cell < m_bytes.data() + m_bytes.size() ? cell : "";
    }

    void SetCell(int column, int columns, const char* text)
    {
        const char* begin = Cell(column);
        if (column >= columns)
            return;
        const size_t offset = static_cast<size_t>(begin - m_bytes.data());
        const size_t oldLength = std::strlen(begin);
        m_bytes.replace(offset, oldLength, text);
        m_bytes.shrink_to_fit();
    }

private:
    std::string m_bytes;
};

class RowModel final : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
            return QVariant();
        const char* text = m_rows[static_cast<size_t>(index.row())].Cell(index.column());
        if (role == Qt::ToolTipRole && std::strlen(text) < 40)
            return QVariant();
        return ToQString(text);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < static_cast<int>(m_headers.size()))
            return m_headers[static_cast<size_t>(section)];
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled | Qt::ItemIsSelectable; }

    int InsertColumn(int column, const QString& heading)
    {
        column = std::clamp(column, 0, static_cast<int>(m_headers.size()));
        beginInsertColumns(QModelIndex(), column, column);
        m_headers.insert(m_headers.begin() + column, heading);
        // Rows made before the column existed get an empty cell there.
        for (Row& row : m_rows) {
            std::vector<std::string> cells;
            for (int i = 0; i + 1 < static_cast<int>(m_headers.size()); ++i)
                cells.emplace_back(row.Cell(i));
            cells.insert(cells.begin() + column, std::string());
            Row fresh(static_cast<int>(m_headers.size()));
            for (int i = 0; i < static_cast<int>(cells.size()); ++i)
                fresh.SetCell(i, static_cast<int>(m_headers.size()), cells[static_cast<size_t>(i)].c_str());
            row = std::move(fresh);
        }
        endInsertColumns();
        return column;
    }

    int InsertRow(int index, const char* text)
    {
        const int count = static_cast<int>(m_rows.size());
        if (index < 0)
            return -1;
        index = std::min(index, count);
        const int columns = std::max(1, static_cast<int>(m_headers.size()));
        Row row(columns);
        row.SetCell(0, columns, text);
        beginInsertRows(QModelIndex(), index, index);
        m_rows.insert(m_rows.begin() + index, std::move(row));
        endInsertRows();
        return index;
    }

    bool SetText(int item, int column, const char* text)
    {
        if (item < 0 || item >= static_cast<int>(m_rows.size()) || column < 0 || column >= std::max(1, static_cast<int>(m_headers.size())))
            return false;
        m_rows[static_cast<size_t>(item)].SetCell(column, std::max(1, static_cast<int>(m_headers.size())), text);
        const QModelIndex cell = index(item, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
        return true;
    }

    const char* Text(int item, int column) const
    {
        if (item < 0 || item >= static_cast<int>(m_rows.size()) || column < 0)
            return "";
        return m_rows[static_cast<size_t>(item)].Cell(column);
    }

    bool RemoveRow(int item)
    {
        if (item < 0 || item >= static_cast<int>(m_rows.size()))
            return false;
        beginRemoveRows(QModelIndex(), item, item);
        m_rows.erase(m_rows.begin() + item);
        endRemoveRows();
        return true;
    }

    void RemoveAll()
    {
        beginResetModel();
        std::vector<Row>().swap(m_rows);
        endResetModel();
    }

private:
    std::vector<QString> m_headers;
    std::vector<Row> m_rows;
};

class ListWidget final : public QTableView {
public:
    explicit ListWidget(CListCtrl& owner) : m_owner(owner) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton) {
            const QPoint at = event->position().toPoint();
            m_owner.OnRButtonDown(0, CPoint{at.x(), at.y()});
            if (!m_owner.TakeDefaultRequested())
                return;
        }
        QTableView::mousePressEvent(event);
    }

private:
    CListCtrl& m_owner;
};

} // namespace

struct CListCtrl::Impl {
    RowModel model;
    ListWidget* view = nullptr;

    // The selected rows as sorted, disjoint [first, last] runs.
    std::vector<std::pair<int, int>> SelectedRuns() const
    {
        std::vector<std::pair<int, int>> runs;
        if (!view || !view->selectionModel())
            return runs;
        for (const QItemSelectionRange& range : view->selectionModel()->selection())
            runs.emplace_back(range.top(), range.bottom());
        std::sort(runs.begin(), runs.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto& run : runs) {
            if (!merged.empty() && run.first <= merged.back().second + 1)
                merged.back().second = std::max(merged.back().second, run.second);
            else
                merged.push_back(run);
        }
        return merged;
    }
};

CListCtrl::CListCtrl() : m_impl(new Impl) {}

CListCtrl::~CListCtrl()
{
    if (QWidget* widget = Detach())
        delete widget;
    delete m_impl;
}

BOOL CListCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    QWidget* parentWidget = parent ? parent->GetSafeHwnd() : nullptr;
    auto* view = new ListWidget(*this);
    view->setParent(parentWidget);
    view->setModel(&m_impl->model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->setTabKeyNavigation(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setFrameShape(QFrame::NoFrame);
    view->verticalHeader()->hide();
    // Every row has the same height, so the view never measures rows.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setSectionsClickable((style & LVS_NOSORTHEADER) == 0);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setSortIndicatorShown(false);
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (style & LVS_SHOWSELALWAYS) {
        // The selection stays as visible as with the focus when the list loses it.
        QPalette palette = view->palette();
        palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::HighlightedText));
        view->setPalette(palette);
    }
    view->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    view->setVisible((style & WS_VISIBLE) != 0);
    m_impl->view = view;
    SetDlgCtrlID(static_cast<int>(id));
    Attach(view, false);
    return TRUE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style)
{
    const DWORD previous = m_extendedStyle;
    m_extendedStyle = style;
    if (ListWidget* view = m_impl->view) {
        view->setShowGrid((style & LVS_EX_GRIDLINES) != 0);
        view->setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    }
    return previous;
}

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int, int width, int)
{
    const int index = m_impl->model.InsertColumn(column, ToQString(heading));
    if (m_impl->view && width >= 0)
        m_impl->view->horizontalHeader()->resizeSection(index, width);
    return index;
}

int CListCtrl::GetItemCount() const { return m_impl->model.rowCount(); }

int CListCtrl::InsertItem(int index, LPCTSTR text) { return m_impl->model.InsertRow(index, text); }

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) { return m_impl->model.SetText(item, subItem, text); }

CString CListCtrl::GetItemText(int item, int subItem) const { return CString(m_impl->model.Text(item, subItem)); }

BOOL CListCtrl::DeleteItem(int item) { return m_impl->model.RemoveRow(item); }

BOOL CListCtrl::DeleteAllItems()
{
    m_impl->model.RemoveAll();
    return TRUE;
}

UINT CListCtrl::GetSelectedCount() const
{
    UINT count = 0;
    for (const auto& [first, last] : m_impl->SelectedRuns())
        count += static_cast<UINT>(last - first + 1);
    return count;
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    return GetNextItem(-1, LVNI_SELECTED) + 1;
}

int CListCtrl::GetNextSelectedItem(POSITION& position) const
{
    const int item = static_cast<int>(position) - 1;
    position = GetNextItem(item, LVNI_SELECTED) + 1;
    return item;
}

int CListCtrl::GetNextItem(int start, UINT flags) const
{
    const int count = GetItemCount();
    if (flags & LVNI_SELECTED) {
        for (const auto& [first, last] : m_impl->SelectedRuns()) {
            if (last <= start)
                continue;
            const int candidate = std::max(first, start + 1);
            if ((flags & LVNI_FOCUSED) && !(GetItemState(candidate, LVIS_FOCUSED) & LVIS_FOCUSED))
                continue;
            return candidate;
        }
        return -1;
    }
    if (flags & LVNI_FOCUSED) {
        const QModelIndex current = m_impl->view ? m_impl->view->selectionModel()->currentIndex() : QModelIndex();
        return current.isValid() && current.row() > start ? current.row() : -1;
    }
    return start + 1 < count ? start + 1 : -1;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    ListWidget* view = m_impl->view;
    if (!view || item < -1 || item >= GetItemCount())
        return FALSE;
    QItemSelectionModel* selection = view->selectionModel();
    if (mask & LVIS_SELECTED) {
        const QItemSelectionModel::SelectionFlags how = ((state & LVIS_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
        if (item == -1) {
            if (GetItemCount() > 0)
                selection->select(QItemSelection(m_impl->model.index(0, 0), m_impl->model.index(GetItemCount() - 1, 0)), how);
        } else {
            selection->select(m_impl->model.index(item, 0), how);
        }
    }
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED) && item >= 0)
        selection->setCurrentIndex(m_impl->model.index(item, 0), QItemSelectionModel::NoUpdate);
    return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const
{
    ListWidget* view = m_impl->view;
    if (!view || item < 0 || item >= GetItemCount())
        return 0;
    UINT state = 0;
    if ((mask & LVIS_SELECTED) && view->selectionModel()->isRowSelected(item, QModelIndex()))
        state |= LVIS_SELECTED;
    if ((mask & LVIS_FOCUSED) && view->selectionModel()->currentIndex().row() == item)
        state |= LVIS_FOCUSED;
    return state;
}

BOOL CListCtrl::EnsureVisible(int item, BOOL)
{
    if (!m_impl->view || item < 0 || item >= GetItemCount())
        return FALSE;
    m_impl->view->scrollTo(m_impl->model.index(item, 0));
    return TRUE;
}

void CListCtrl::OnRButtonDown(UINT, CPoint) { Default(); }

bool CListCtrl::TakeDefaultRequested()
{
    const bool requested = m_bDefaultRequested;
    m_bDefaultRequested = false;
    return requested;
}
