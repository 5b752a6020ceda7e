#include "ListCtrl.h"

#include "QtText.h"
#include "QtWindow.h"
#include "RowBlock.h"
#include "ThreadPriority.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QStaticText>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The texts of every row, packed: a row is one record "cell0\0cell1\0...\0"
// holding exactly Cells() texts in CP936, and the list keeps one 64-bit handle
// a row (the chunk's slot in the high half, the record's offset in the low).
// Records lie in chunks of kChunkSize bytes and never span two; a record
// longer than a chunk gets a chunk of its own.
//
// The row loader inserts a row with the text of column 0 and then sets
// columns 1 to 8 one after another, so the record being filled is nearly
// always the last one written: it grows in place at the end of its chunk. Any
// other change writes the record anew at the end and leaves its old bytes as
// garbage. A chunk whose records are all gone is freed at once; when the
// bytes holding no text still outweigh the texts, the rows are packed into
// fresh chunks in list order.
class RowStore {
public:
    static constexpr size_t kChunkSize = size_t{1} << 20;

    explicit RowStore(int cells) : m_cells(cells) {}

    int Count() const { return static_cast<int>(m_rows.size()); }
    int Cells() const { return m_cells; }

    // The bytes the chunks hold, garbage and unwritten ends included.
    size_t Bytes() const { return m_held; }

    const char* Texts(int row) const { return Record(m_rows[static_cast<size_t>(row)]); }

    const char* Cell(int row, int column) const
    {
        if (column < 0 || column >= m_cells)
            return "";
        return Skip(Texts(row), column);
    }

    // A new row at `row` (0 to Count()) with `text` in column 0 and the other
    // cells empty.
    void Insert(int row, const char* text)
    {
        const size_t textLength = std::strlen(text);
        const size_t length = textLength + static_cast<size_t>(m_cells);
        const Handle handle = Allocate(length);
        char* record = Record(handle);
        std::memcpy(record, text, textLength);
        std::memset(record + textLength, 0, static_cast<size_t>(m_cells));
        m_rows.insert(m_rows.begin() + row, handle);
        m_next = {handle, 1, textLength + 1, length};
    }

    void SetCell(int row, int column, const char* text)
    {
        const Handle handle = m_rows[static_cast<size_t>(row)];
        char* record = Record(handle);
        char* cell;
        size_t length;
        if (handle == m_next.handle && column == m_next.column) {
            cell = record + m_next.offset;
            length = m_next.length;
        } else {
            cell = Skip(record, column);
            length = RecordLength(record);
        }
        const size_t head = static_cast<size_t>(cell - record);
        const size_t oldCell = *cell == '\0' ? 0 : std::strlen(cell);
        const size_t tail = length - head - oldCell;  // the cell's zero byte and the cells after it
        const size_t newCell = std::strlen(text);
        const size_t newLength = length - oldCell + newCell;

        Chunk& chunk = m_chunks[Slot(handle)];
        const size_t offset = Offset(handle);
        if (chunk.block.Size() == kChunkSize && offset + length == chunk.used && offset + newLength <= kChunkSize) {
            std::memmove(cell + newCell, cell + oldCell, tail);
            std::memcpy(cell, text, newCell);
            chunk.used = offset + newLength;
            chunk.live = chunk.live + newLength - length;
            m_live = m_live + newLength - length;
            m_next = {handle, column + 1, head + newCell + 1, newLength};
            return;
        }
        // Chunks never move, so the old record stays readable while the new
        // one is written.
        const Handle fresh = Allocate(newLength);
        char* target = Record(fresh);
        std::memcpy(target, record, head);
        std::memcpy(target + head, text, newCell);
        std::memcpy(target + head + newCell, cell + oldCell, tail);
        m_rows[static_cast<size_t>(row)] = fresh;
        Release(handle, length);
        m_next = {fresh, column + 1, head + newCell + 1, newLength};
        CompactIfWasteful();
    }

    void Remove(int row)
    {
        const Handle handle = m_rows[static_cast<size_t>(row)];
        Release(handle, RecordLength(Record(handle)));
        m_rows.erase(m_rows.begin() + row);
        CompactIfWasteful();
    }

    // Appends the block's rows, keeping its memory as a chunk of their own.
    // No record is ever written into its unwritten end, which the system
    // therefore never gives a page: it counts as held only what was written.
    void Append(RowBlock& rows)
    {
        const size_t used = rows.Used();
        const std::uint32_t slot = AdoptChunk(rows.TakeMemory(), used);
        Chunk& chunk = m_chunks[slot];
        chunk.used = used;
        chunk.live = used;
        m_live += used;
        for (const std::uint32_t offset : rows.Offsets())
            m_rows.push_back(MakeHandle(slot, offset));
    }

    // Removes every row; the rows after it have `cells` cells.
    void Clear(int cells) { *this = RowStore(cells); }

private:
    using Handle = std::uint64_t;
    static constexpr std::uint32_t kNoChunk = UINT32_MAX;

    static constexpr Handle kNoRecord = UINT64_MAX;

    struct Chunk {
        MappedBytes block;
        size_t held = 0;  // what the chunk counts as held (m_held)
        size_t used = 0;  // bytes written from the start, garbage included
        size_t live = 0;  // bytes of the records rows point to
    };

    // The record last written and where its next cell begins, so that the
    // row loader's next text finds its place without walking the record.
    // Every record written sets it, so the place of a removed row's record,
    // once reused, is never read with the removed record's layout.
    struct Cursor {
        Handle handle = kNoRecord;
        int column = 0;
        size_t offset = 0;  // of the cell `column` in the record
        size_t length = 0;  // of the whole record
    };

    static Handle MakeHandle(std::uint32_t slot, size_t offset) { return (Handle{slot} << 32) | offset; }
    static std::uint32_t Slot(Handle handle) { return static_cast<std::uint32_t>(handle >> 32); }
    static size_t Offset(Handle handle) { return static_cast<size_t>(handle & UINT32_MAX); }

    char* Record(Handle handle) const { return m_chunks[Slot(handle)].block.Bytes() + Offset(handle); }

    // The place just past `count` texts starting at `text`. Most cells past
    // the one being set are still empty while a row is filled.
    static char* Skip(char* text, int count)
    {
        for (int i = 0; i < count; ++i)
            text += *text == '\0' ? 1 : std::strlen(text) + 1;
        return text;
    }
    static const char* Skip(const char* text, int count) { return Skip(const_cast<char*>(text), count); }

    size_t RecordLength(const char* record) const { return static_cast<size_t>(Skip(record, m_cells) - record); }

    std::uint32_t NewChunk(size_t size) { return AdoptChunk(MappedBytes(size), size); }

    std::uint32_t AdoptChunk(MappedBytes memory, size_t held)
    {
        std::uint32_t slot;
        if (!m_freeSlots.empty()) {
            slot = m_freeSlots.back();
            m_freeSlots.pop_back();
        } else {
            slot = static_cast<std::uint32_t>(m_chunks.size());
            m_chunks.emplace_back();
        }
        m_held += held;
        m_chunks[slot].block = std::move(memory);
        m_chunks[slot].held = held;
        return slot;
    }

    void FreeChunk(std::uint32_t slot)
    {
        m_held -= m_chunks[slot].held;
        m_chunks[slot] = Chunk();
        m_freeSlots.push_back(slot);
    }

    // Room for a record of `length` bytes, counted as live.
    Handle Allocate(size_t length)
    {
        std::uint32_t slot;
        if (length > kChunkSize) {
            slot = NewChunk(length);
        } else {
            // A current chunk whose records are all gone is empty again
            // (Release), so a new one is taken only when this one is full.
            if (m_current == kNoChunk || kChunkSize - m_chunks[m_current].used < length)
                m_current = NewChunk(kChunkSize);
            slot = m_current;
        }
        Chunk& chunk = m_chunks[slot];
        const Handle handle = MakeHandle(slot, chunk.used);
        chunk.used += length;
        chunk.live += length;
        m_live += length;
        return handle;
    }

    // No row points to the record at `handle` any more. The last record of a
    // chunk gives its bytes back; any other leaves garbage.
    void Release(Handle handle, size_t length)
    {
        const std::uint32_t slot = Slot(handle);
        Chunk& chunk = m_chunks[slot];
        chunk.live -= length;
        m_live -= length;
        if (Offset(handle) + length == chunk.used)
            chunk.used -= length;
        if (chunk.live == 0) {
            if (slot != m_current)
                FreeChunk(slot);
            else
                chunk.used = 0;
        }
    }

    // Packs the rows once the bytes that hold no text (old records and the
    // unwritten ends of chunks other than the one being filled) outweigh
    // the texts.
    void CompactIfWasteful()
    {
        const size_t unwritten = m_current == kNoChunk ? 0 : kChunkSize - m_chunks[m_current].used;
        const size_t waste = m_held - m_live - unwritten;
        if (waste > m_live && waste >= kChunkSize)
            Repack();
    }

    // Writes every row's record into fresh chunks in list order.
    void Repack()
    {
        RowStore packed(m_cells);
        for (const Handle handle : m_rows) {
            const char* record = Record(handle);
            const size_t length = RecordLength(record);
            const Handle fresh = packed.Allocate(length);
            std::memcpy(packed.Record(fresh), record, length);
            packed.m_rows.push_back(fresh);
        }
        *this = std::move(packed);
    }

    // One handle per row. A double-ended queue: a row inserted at the top
    // or deleted near it moves only the handles on its short side.
    std::deque<Handle> m_rows;
    Cursor m_next;
    std::vector<Chunk> m_chunks;
    std::vector<std::uint32_t> m_freeSlots;
    std::uint32_t m_current = kNoChunk;  // the chunk new records go into
    size_t m_held = 0;                   // the chunks' sizes together, of blocks handed over whole their written bytes
    size_t m_live = 0;                   // the records' bytes together
    int m_cells;
};

// Gives the memory of emptied lists back to the system on a thread of its
// own, below the window's in priority. Unmapping the chunks of a million
// rows (150 MB) takes tens of milliseconds, which the list, already empty,
// need not wait for: the rows that fill it next go into chunks of their own
// meanwhile. One release runs at a time; the next one, and the destructor,
// wait for it to end.
class RowReleaser {
public:
    RowReleaser() = default;
    RowReleaser(const RowReleaser&) = delete;
    RowReleaser& operator=(const RowReleaser&) = delete;
    ~RowReleaser() { Wait(); }

    void Release(RowStore&& rows)
    {
        Wait();
        if (rows.Bytes() == 0)
            return;
        // Moved here, so that the thread only frees: it allocates nothing,
        // and cannot run out of memory.
        auto released = std::make_unique<RowStore>(std::move(rows));
        try {
            m_thread = std::thread([released = std::move(released)]() mutable {
                LowerThreadPriority();
                released.reset();
            });
        } catch (const std::system_error&) {
            // No thread to be had: the rows, handed to none, were freed here.
        }
    }

private:
    void Wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    std::thread m_thread;
};

// The rows as the view sees them. Rows appended at the end are not announced
// one by one: they wait, and the view hears of all of them in one insertion
// when control returns to the event loop, or sooner when a call needs the
// view to know every row (selecting, deleting, inserting elsewhere, scrolling
// to a row). Texts are read and set on waiting rows without the view.
// Likewise, rows deleted one after another at the same place (the delete
// command works down from the topmost selected row) leave the view in one
// removal; until then the view still counts them, and the list's own
// questions about the selection are answered without them. rowCount() thus
// changes only inside an insertion's or a removal's begin and end.
class RowModel final : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_shown; }

    // A row as the list counts it, from a row as the view counts it; -1 for
    // a row that is gone but not yet taken from the view.
    int ToRow(int viewRow) const
    {
        if (viewRow < m_goneAt)
            return viewRow;
        return viewRow < m_goneAt + m_gone ? -1 : viewRow - m_gone;
    }
    int ToViewRow(int row) const { return row < m_goneAt ? row : row + m_gone; }

    // Selected [first, last] runs of view rows as runs of the list's rows.
    std::vector<std::pair<int, int>> ToRows(const std::vector<std::pair<int, int>>& viewRuns) const
    {
        std::vector<std::pair<int, int>> runs;
        for (auto [first, last] : viewRuns) {
            if (m_gone > 0 && first < m_goneAt + m_gone && last >= m_goneAt) {
                // The part before the gone rows, and the part after them.
                if (first < m_goneAt)
                    runs.emplace_back(first, m_goneAt - 1);
                if (last >= m_goneAt + m_gone)
                    runs.emplace_back(m_goneAt, last - m_gone);
                continue;
            }
            runs.emplace_back(ToRow(first), ToRow(last));
        }
        return runs;
    }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
            return QVariant();
        const int row = ToRow(index.row());
        if (row < 0)
            return QVariant();
        const char* text = m_rows.Cell(row, index.column());
        if (role == Qt::ToolTipRole && std::strlen(text) < 40)
            return QVariant();
        return ToQString(text);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < static_cast<int>(m_headers.size()))
            return m_headers[static_cast<size_t>(section)];
        return QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled | Qt::ItemIsSelectable; }

    // Every row, the ones still waiting to be announced included.
    int Count() const { return m_rows.Count(); }
    // Grows with every change of the rows, or of what the view knows of them.
    std::uint64_t Changes() const { return m_changes; }
    size_t Bytes() const { return m_rows.Bytes(); }

    // Tells the view of every change it has not heard of: gone rows, then
    // appended ones.
    void ShowPending()
    {
        ShowGone();
        if (m_shown == m_rows.Count())
            return;
        ++m_changes;
        beginInsertRows(QModelIndex(), m_shown, m_rows.Count() - 1);
        m_shown = m_rows.Count();
        endInsertRows();
    }

    // Takes the rows deleted since the view last heard of them out of the
    // view, in one removal.
    void ShowGone()
    {
        if (m_gone == 0)
            return;
        ++m_changes;
        beginRemoveRows(QModelIndex(), m_goneAt, m_goneAt + m_gone - 1);
        m_shown -= m_gone;
        m_gone = 0;
        endRemoveRows();
    }

    // Announces the held-back changes once control is back in the event loop.
    void PostShow()
    {
        if (m_showPosted)
            return;
        m_showPosted = true;
        QMetaObject::invokeMethod(this, [this] {
            m_showPosted = false;
            ShowPending();
        }, Qt::QueuedConnection);
    }

    // The columns come before the rows: a row has a cell for each column
    // there is when it is made, and a list with rows refuses a column that
    // would need a cell more (-1).
    int InsertColumn(int column, const QString& heading)
    {
        const int cells = static_cast<int>(m_headers.size()) + 1;
        if (cells > m_rows.Cells()) {
            if (m_rows.Count() > 0)
                return -1;
            m_rows.Clear(cells);
        }
        column = std::clamp(column, 0, static_cast<int>(m_headers.size()));
        ++m_changes;
        beginInsertColumns(QModelIndex(), column, column);
        m_headers.insert(m_headers.begin() + column, heading);
        endInsertColumns();
        return column;
    }

    int InsertRow(int index, const char* text)
    {
        if (index < 0)
            return -1;
        ++m_changes;
        const int count = m_rows.Count();
        if (index >= count && m_gone == 0) {
            m_rows.Insert(count, text);
            PostShow();
            return count;
        }
        index = std::min(index, count);
        ShowPending();
        beginInsertRows(QModelIndex(), index, index);
        m_rows.Insert(index, text);
        ++m_shown;
        endInsertRows();
        return index;
    }

    // Appends finished rows, announced as rows inserted at the end are.
    bool AppendRows(RowBlock& rows)
    {
        if (rows.RowCount() == 0)
            return true;
        if (rows.Cells() != m_rows.Cells())
            return false;
        ++m_changes;
        ShowGone();
        m_rows.Append(rows);
        PostShow();
        return true;
    }

    bool SetText(int item, int column, const char* text)
    {
        if (item < 0 || item >= m_rows.Count() || column < 0 || column >= m_rows.Cells())
            return false;
        m_rows.SetCell(item, column, text);
        if (ToViewRow(item) < m_shown) {
            const QModelIndex cell = index(ToViewRow(item), column);
            emit dataChanged(cell, cell, {Qt::DisplayRole});
        }
        return true;
    }

    const char* Texts(int item) const
    {
        if (item < 0 || item >= m_rows.Count())
            return nullptr;
        return m_rows.Texts(item);
    }

    const char* Text(int item, int column) const
    {
        if (item < 0 || item >= m_rows.Count())
            return "";
        return m_rows.Cell(item, column);
    }

    bool RemoveRow(int item)
    {
        if (item < 0 || item >= m_rows.Count())
            return false;
        ++m_changes;
        // Only a row the view knows, at the place of the rows already gone,
        // joins them.
        if (m_gone > 0 && item != m_goneAt)
            ShowGone();
        if (m_shown != m_rows.Count() + m_gone)
            ShowPending();
        m_rows.Remove(item);
        if (m_gone == 0)
            m_goneAt = item;
        ++m_gone;
        PostShow();
        return true;
    }

    void RemoveAll()
    {
        ++m_changes;
        beginResetModel();
        m_releaser.Release(std::exchange(m_rows, RowStore(m_rows.Cells())));
        m_shown = 0;
        m_gone = 0;
        endResetModel();
    }

private:
    std::vector<QString> m_headers;
    RowStore m_rows{1};
    int m_shown = 0;            // rows the view has heard of, gone ones included
    int m_goneAt = 0;           // where the rows gone from the list but not yet from the view begin
    int m_gone = 0;             // how many there are
    bool m_showPosted = false;  // an announcement waits in the event queue
    std::uint64_t m_changes = 0;
    RowReleaser m_releaser;
};

// Paints a cell as the style does, its text from texts laid out once and
// kept between paints. Laying out Chinese text is a large share of a
// paint's work, the style lays each text out three times at every paint,
// and a paint mostly shows the texts the one before it showed.
class CellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        QString text = std::exchange(cell.text, QString());
        // A text of several lines (an address read in from a spreadsheet)
        // shows on the row's one line, each line break a space; drawn as
        // lines it would cover the rows above and below. The style has made
        // each LF a line separator by now.
        static const QRegularExpression kLineBreaks(QStringLiteral("\r\u2028|[\r\n\u2028]"));
        if (text.contains(QChar::LineSeparator) || text.contains(u'\r') || text.contains(u'\n'))
            text.replace(kLineBreaks, QStringLiteral(" "));
        const QWidget* widget = cell.widget;
        const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        // Background, selection and focus, as for the cell with its text.
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        if (text.isEmpty())
            return;
        // The text where the style puts it, in the style's colours.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = cell.rect.adjusted(margin, 0, -margin, 0);
        QPalette::ColorGroup group = (cell.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(cell.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->save();
        painter->setFont(cell.font);
        const QStaticText& laid = LaidOut(text, area.width(), painter->font());
        painter->setPen(cell.palette.color(group, (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        painter->drawStaticText(QPointF(area.left(), std::floor(area.top() + (area.height() - laid.size().height()) / 2)), laid);
        painter->restore();
    }

private:
    // The texts of a few screens.
    static constexpr qsizetype kKept = 4096;

    // `text` laid out in `font`, the painter's, cut to `width` with an
    // ellipsis as the style would. Laid out here for the painter it is
    // drawn with, it is not laid out again at its first draw.
    const QStaticText& LaidOut(const QString& text, int width, const QFont& font) const
    {
        if (!m_font || font != *m_font) {
            m_laid.clear();
            m_font = font;
        }
        const std::pair<int, QString> key(width, text);
        if (const auto found = m_laid.constFind(key); found != m_laid.constEnd())
            return *found;
        if (m_laid.size() >= kKept)
            m_laid.clear();
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.prepare(QTransform(), font);
        if (laid.size().width() > width) {
            laid.setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
            laid.prepare(QTransform(), font);
        }
        return *m_laid.insert(key, laid);
    }

    mutable QHash<std::pair<int, QString>, QStaticText> m_laid;  // by width and text
    mutable std::optional<QFont> m_font;  // the font of the texts kept
};

class ListWidget final : public QTableView {
public:
    // The toolkit would hand the keyboard focus to the list at any press;
    // the list takes it only from a press it handles itself, below.
    ListWidget() { setFocusPolicy(Qt::TabFocus); }

    // Lays the view out now if rows came or went since it last was, rather
    // than at its next turn in the event loop: the paint that follows then
    // shows them with their scroll bar, instead of one paint before the
    // layout and another after it.
    void LayOutNow() { executeDelayedItemsLayout(); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The list object, while one stands for this widget.
        auto* owner = dynamic_cast<CListCtrl*>(WndOf(this));
        if (event->button() == Qt::RightButton && owner) {
            const QPoint at = event->position().toPoint();
            owner->OnRButtonDown(0, CPoint{at.x(), at.y()});
            if (!owner->TakeDefaultRequested())
                return;
        }
        setFocus(Qt::MouseFocusReason);
        QTableView::mousePressEvent(event);
    }
};

} // namespace

struct CListCtrl::Impl {
    RowModel model;
    QPointer<ListWidget> view;

    // The view's selection, once the view knows every row; null before the
    // list is created.
    QItemSelectionModel* Selection()
    {
        model.ShowPending();
        return view ? view->selectionModel() : nullptr;
    }

    // The selected rows as sorted, disjoint [first, last] runs of the list's
    // rows, whatever order they were selected in. Rows gone but not yet
    // taken from the view are left out without telling the view. Kept until
    // the selection or the rows change, so that walking the selection one
    // row after another does not gather it anew at each step.
    const std::vector<std::pair<int, int>>& SelectedRuns()
    {
        if (runsValid && runsAt == model.Changes())
            return runs;
        runs.clear();
        if (view && view->selectionModel()) {
            std::vector<std::pair<int, int>> viewRuns;
            for (const QItemSelectionRange& range : view->selectionModel()->selection())
                viewRuns.emplace_back(range.top(), range.bottom());
            std::vector<std::pair<int, int>> unsorted = model.ToRows(viewRuns);
            std::sort(unsorted.begin(), unsorted.end());
            for (const auto& run : unsorted) {
                if (!runs.empty() && run.first <= runs.back().second + 1)
                    runs.back().second = std::max(runs.back().second, run.second);
                else
                    runs.push_back(run);
            }
        }
        runsValid = true;
        runsAt = model.Changes();
        return runs;
    }

    // Deletes the list's row `item` and keeps the runs current, so that
    // they walk as runs gathered anew would: the delete command asks for
    // the first selected row after every row it deletes.
    bool DeleteRow(int item)
    {
        const bool current = runsValid && runsAt == model.Changes();
        if (!model.RemoveRow(item))
            return false;
        // Telling the view of rows gone before may have changed the
        // selection, which clears runsValid.
        if (!current || !runsValid)
            return true;
        auto run = std::partition_point(runs.begin(), runs.end(), [item](const std::pair<int, int>& r) { return r.second < item; });
        if (run != runs.end() && run->first <= item) {
            if (run->first == run->second)
                run = runs.erase(run);
            else
                (run++)->second -= 1;
        }
        // Runs the row kept apart may now touch; walking them, that makes
        // no difference.
        for (auto later = run; later != runs.end(); ++later) {
            later->first -= 1;
            later->second -= 1;
        }
        runsAt = model.Changes();
        return true;
    }

    std::vector<std::pair<int, int>> runs;
    bool runsValid = false;      // cleared by every change of the selection
    std::uint64_t runsAt = 0;    // the rows' changes the runs were gathered at
};

CListCtrl::CListCtrl() : m_impl(std::make_unique<Impl>()) {}

CListCtrl::~CListCtrl() = default;

BOOL CListCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    auto* view = new ListWidget;
    view->setParent(WidgetOf(parent));
    view->setItemDelegate(new CellDelegate(view));
    view->setModel(&m_impl->model);
    // The runs go with the model, which the list owns.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, &m_impl->model,
                     [impl = m_impl.get()] { impl->runsValid = false; });
    // Rows that arrive at the end, after the view's and its header's own
    // handling of them. A row put in above lays the view out at its turn:
    // at once, that would cost each Add the layout of a long list again.
    QObject::connect(&m_impl->model, &QAbstractItemModel::rowsInserted, view, [view](const QModelIndex&, int, int last) {
        if (last == view->model()->rowCount() - 1)
            view->LayOutNow();
    });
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
    Attach(HandleOf(view));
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
    if (index >= 0 && m_impl->view && width >= 0)
        m_impl->view->horizontalHeader()->resizeSection(index, width);
    return index;
}

int CListCtrl::GetItemCount() const { return m_impl->model.Count(); }

int CListCtrl::InsertItem(int index, LPCTSTR text) { return m_impl->model.InsertRow(index, text); }

BOOL CListCtrl::AppendRows(RowBlock&& rows) { return m_impl->model.AppendRows(rows); }

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) { return m_impl->model.SetText(item, subItem, text); }

CString CListCtrl::GetItemText(int item, int subItem) const { return CString(m_impl->model.Text(item, subItem)); }

const char* CListCtrl::GetItemTexts(int item) const { return m_impl->model.Texts(item); }

BOOL CListCtrl::DeleteItem(int item) { return m_impl->DeleteRow(item); }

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
    if (flags & LVNI_SELECTED) {
        const std::vector<std::pair<int, int>>& runs = m_impl->SelectedRuns();
        const auto run = std::partition_point(runs.begin(), runs.end(), [start](const std::pair<int, int>& r) { return r.second <= start; });
        return run == runs.end() ? -1 : std::max(run->first, start + 1);
    }
    if (flags & LVNI_FOCUSED) {
        QItemSelectionModel* selection = m_impl->Selection();
        const QModelIndex current = selection ? selection->currentIndex() : QModelIndex();
        return current.isValid() && current.row() > start ? current.row() : -1;
    }
    return start + 1 < GetItemCount() ? start + 1 : -1;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    QItemSelectionModel* selection = m_impl->Selection();
    const int count = GetItemCount();
    if (!selection || item < -1 || item >= count)
        return FALSE;
    const RowModel& model = m_impl->model;
    if (mask & LVIS_SELECTED) {
        const QItemSelectionModel::SelectionFlags how = ((state & LVIS_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
        if (item == -1) {
            if (count > 0)
                selection->select(QItemSelection(model.index(0, 0), model.index(count - 1, 0)), how);
        } else {
            selection->select(model.index(item, 0), how);
        }
    }
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED) && item >= 0)
        selection->setCurrentIndex(model.index(item, 0), QItemSelectionModel::NoUpdate);
    return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const
{
    QItemSelectionModel* selection = m_impl->Selection();
    if (!selection || item < 0 || item >= GetItemCount())
        return 0;
    UINT state = 0;
    if ((mask & LVIS_SELECTED) && selection->isRowSelected(item, QModelIndex()))
        state |= LVIS_SELECTED;
    if ((mask & LVIS_FOCUSED) && selection->currentIndex().row() == item)
        state |= LVIS_FOCUSED;
    return state;
}

BOOL CListCtrl::EnsureVisible(int item, BOOL)
{
    m_impl->model.ShowPending();
    if (!m_impl->view || item < 0 || item >= GetItemCount())
        return FALSE;
    m_impl->view->scrollTo(m_impl->model.index(item, 0));
    return TRUE;
}

size_t CListCtrl::RowBytes() const { return m_impl->model.Bytes(); }

void CListCtrl::OnRButtonDown(UINT, CPoint) { Default(); }

bool CListCtrl::TakeDefaultRequested()
{
    const bool requested = m_bDefaultRequested;
    m_bDefaultRequested = false;
    return requested;
}
