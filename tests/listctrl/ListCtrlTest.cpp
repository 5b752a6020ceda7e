// The record list: its rows and texts, its selection, what the view hears of
// appended rows, and the packed texts through rewrites, long texts and
// emptying.

#include "ListCtrl.h"
#include "QtWindow.h"
#include "RowBlock.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Adds a row of `count` cells to `block`, as File Open writes one; false
// when the block has no room for it and already holds rows.
bool AddRow(RowBlock& block, const std::string* cells, int count)
{
    size_t length = 0;
    for (int i = 0; i < count; ++i)
        length += cells[i].size() + 1;
    char* at = block.Room(length);
    if (at == nullptr)
        return false;
    for (int i = 0; i < count; ++i) {
        std::memcpy(at, cells[i].data(), cells[i].size());
        at += cells[i].size();
        *at++ = '\0';
    }
    block.Commit(at, count);
    return true;
}

constexpr int kColumns = 9;
constexpr size_t kBlock = size_t{1} << 20;

// What the list should hold, row by row, kept beside it.
using Grid = std::vector<std::vector<std::string>>;

class ListCtrlTest : public testing::Test {
protected:
    void SetUp() override
    {
        list.Create(WS_CHILD | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE, CRect{0, 0, 800, 600}, nullptr, 101);
        list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        for (int column = 0; column < kColumns; ++column)
            list.InsertColumn(column, "列", LVCFMT_LEFT, 80);
    }

    // The model the view draws from.
    QAbstractItemModel& Model() { return *static_cast<QAbstractItemView*>(WidgetOf(list))->model(); }

    // Control returns to the event loop, as after every command.
    static void ReturnToEventLoop() { QCoreApplication::processEvents(); }

    // Appends a row the way the row loader does: InsertItem at the end with
    // column 0, then columns 1 to 8 in order.
    void AppendRow(Grid& grid, std::vector<std::string> cells)
    {
        cells.resize(kColumns);
        const int item = list.InsertItem(list.GetItemCount(), cells[0].c_str());
        ASSERT_EQ(item, static_cast<int>(grid.size()));
        for (int column = 1; column < kColumns; ++column)
            ASSERT_TRUE(list.SetItemText(item, column, cells[static_cast<size_t>(column)].c_str()));
        grid.push_back(std::move(cells));
    }

    // Each cell as GetItemText gives it, and as the row's texts together.
    void ExpectGrid(const Grid& grid)
    {
        ASSERT_EQ(list.GetItemCount(), static_cast<int>(grid.size()));
        for (size_t row = 0; row < grid.size(); ++row) {
            const char* texts = list.GetItemTexts(static_cast<int>(row));
            ASSERT_NE(texts, nullptr);
            for (int column = 0; column < kColumns; ++column) {
                const std::string& cell = grid[row][static_cast<size_t>(column)];
                if (list.GetItemText(static_cast<int>(row), column) != cell.c_str() || texts != cell) {
                    ADD_FAILURE() << "row " << row << " column " << column << " differs";
                    return;
                }
                texts += cell.size() + 1;
            }
        }
        EXPECT_EQ(list.GetItemTexts(static_cast<int>(grid.size())), nullptr);
        EXPECT_EQ(list.GetItemTexts(-1), nullptr);
    }

    std::vector<std::string> Column0()
    {
        std::vector<std::string> texts;
        for (int row = 0; row < list.GetItemCount(); ++row)
            texts.emplace_back(list.GetItemText(row, 0).GetString());
        return texts;
    }

    // The selected rows as the commands walk them.
    std::vector<int> Selected()
    {
        std::vector<int> rows;
        for (POSITION position = list.GetFirstSelectedItemPosition(); position != 0;)
            rows.push_back(list.GetNextSelectedItem(position));
        return rows;
    }

    CListCtrl list;
};

TEST_F(ListCtrlTest, InsertItemPlacesRowsWhereAskedAndRefusesNegativeIndexes)
{
    struct Case {
        int index;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {0, "a", 0}, {7, "b", 1},  {-1, "x", -1}, {0, "c", 0},       {2, "d", 2},
        {4, "e", 4}, {INT_MAX, "王", 5}, {INT_MIN, "y", -1}, {5, "", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.InsertItem(c.index, c.text), c.expected) << c.text;
    EXPECT_EQ(Column0(), (std::vector<std::string>{"c", "a", "d", "b", "e", "", "王"}));
    for (int row = 0; row < list.GetItemCount(); ++row)
        for (int column = 1; column < kColumns; ++column)
            EXPECT_EQ(list.GetItemText(row, column), "");
    ReturnToEventLoop();
    EXPECT_EQ(Model().rowCount(), 7);
}

TEST_F(ListCtrlTest, TextsOfMissingRowsAndColumnsAreRefusedOrEmpty)
{
    Grid grid;
    AppendRow(grid, {"1", "王伟"});
    AppendRow(grid, {"2", "李芳"});
    struct Case {
        int item;
        int subItem;
        BOOL set;
    };
    const Case cases[] = {{0, 0, TRUE}, {1, 8, TRUE}, {-1, 0, FALSE}, {2, 0, FALSE}, {0, -1, FALSE}, {0, kColumns, FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.item << " column " << c.subItem);
        EXPECT_EQ(list.SetItemText(c.item, c.subItem, "新"), c.set);
        EXPECT_EQ(list.GetItemText(c.item, c.subItem), c.set ? "新" : "");
        if (c.set)
            grid[static_cast<size_t>(c.item)][static_cast<size_t>(c.subItem)] = "新";
    }
    ExpectGrid(grid);
}

TEST_F(ListCtrlTest, ACellChangesAloneWhereverItsRowLies)
{
    Grid grid;
    for (const char* id : {"1", "2", "3"})
        AppendRow(grid, {id, "王伟", "江苏省南京市玄武区中山路12号", "210000", "13800000000", "身份证", "320102199001011234", "过户", "3.0"});
    ReturnToEventLoop();
    struct Edit {
        int row;
        int column;
        std::string text;
    };
    const Edit edits[] = {
        {1, 2, "浙江省杭州市西湖区文化路小区12栋3单元1201室（新地址比原来的长得多）"},
        {1, 0, ""},
        {1, 8, "x"},
        {2, 3, ""},
        {0, 0, std::string(300, 'z')},
        {1, 2, "短"},
        {2, 8, "9999.5"},
        {0, 4, ""},
        {0, 5, "户口本"},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(testing::Message() << "row " << edit.row << " column " << edit.column);
        EXPECT_TRUE(list.SetItemText(edit.row, edit.column, edit.text.c_str()));
        grid[static_cast<size_t>(edit.row)][static_cast<size_t>(edit.column)] = edit.text;
        ExpectGrid(grid);
    }
}

TEST_F(ListCtrlTest, AppendedRowsReachTheViewBeforeAnythingElseTouchesIt)
{
    auto agree = [this] { EXPECT_EQ(Model().rowCount(), list.GetItemCount()); };
    for (const char* id : {"1", "2", "3"})
        list.InsertItem(list.GetItemCount(), id);
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(2, 0), "3");

    EXPECT_TRUE(list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    agree();
    EXPECT_EQ(list.InsertItem(0, "0"), 0);
    agree();
    EXPECT_EQ(Selected(), std::vector<int>{2});

    EXPECT_EQ(list.InsertItem(list.GetItemCount(), "4"), 4);
    EXPECT_TRUE(list.DeleteItem(0));
    ReturnToEventLoop();
    agree();
    EXPECT_EQ(Column0(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Selected(), std::vector<int>{1});

    EXPECT_EQ(list.InsertItem(list.GetItemCount(), "5"), 4);
    EXPECT_TRUE(list.EnsureVisible(4, FALSE));
    agree();

    // A row the view has not heard of yet can be deleted, and is never
    // selected until it is selected.
    EXPECT_EQ(list.InsertItem(list.GetItemCount(), "6"), 5);
    EXPECT_TRUE(list.DeleteItem(5));
    ReturnToEventLoop();
    agree();
    EXPECT_EQ(list.InsertItem(list.GetItemCount(), "7"), 5);
    EXPECT_EQ(list.GetItemState(5, LVIS_SELECTED), 0u);
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    EXPECT_TRUE(list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED));
    agree();
    EXPECT_EQ(list.GetSelectedCount(), 6u);
    EXPECT_EQ(Column0(), (std::vector<std::string>{"1", "2", "3", "4", "5", "7"}));

    EXPECT_EQ(list.InsertItem(list.GetItemCount(), "8"), 6);
    ReturnToEventLoop();
    agree();
    EXPECT_EQ(Model().data(Model().index(6, 0), Qt::DisplayRole).toString(), "8");
}

TEST_F(ListCtrlTest, AppendingRowsTellsTheViewOnceAndNotPerRowOrCell)
{
    std::vector<std::pair<int, int>> insertions;
    int changes = 0;
    QObject::connect(&Model(), &QAbstractItemModel::rowsInserted,
                     [&insertions](const QModelIndex&, int first, int last) { insertions.emplace_back(first, last); });
    QObject::connect(&Model(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    Grid grid;
    for (int row = 0; row < 1000; ++row)
        AppendRow(grid, {std::to_string(row), "王伟", "地址"});
    EXPECT_TRUE(insertions.empty());
    ReturnToEventLoop();
    for (int row = 1000; row < 1500; ++row)
        AppendRow(grid, {std::to_string(row), "李芳", "地址"});
    ReturnToEventLoop();
    EXPECT_EQ(insertions, (std::vector<std::pair<int, int>>{{0, 999}, {1000, 1499}}));
    EXPECT_EQ(changes, 0);
    ExpectGrid(grid);

    // A shown row's text is redrawn.
    EXPECT_TRUE(list.SetItemText(10, 3, "210000"));
    EXPECT_EQ(changes, 1);
}

TEST_F(ListCtrlTest, RowsDeletedOneAfterAnotherAtOnePlaceLeaveTheViewTogether)
{
    std::vector<std::pair<int, int>> removals;
    QObject::connect(&Model(), &QAbstractItemModel::rowsRemoved,
                     [&removals](const QModelIndex&, int first, int last) { removals.emplace_back(first, last); });
    Grid grid;
    for (int row = 0; row < 20; ++row)
        AppendRow(grid, {std::to_string(row)});
    ReturnToEventLoop();
    // Rows 2 to 6 and 10 selected, deleted as the delete command does: the
    // topmost selected row, again and again.
    for (int row : {2, 3, 4, 5, 6, 10})
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    std::vector<std::string> deleted;
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row != -1; row = list.GetNextItem(-1, LVNI_SELECTED)) {
        EXPECT_EQ(list.GetSelectedCount(), static_cast<UINT>(6 - deleted.size()));
        deleted.push_back(list.GetItemText(row, 0).GetString());
        EXPECT_TRUE(list.DeleteItem(row));
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"2", "3", "4", "5", "6", "10"}));
    EXPECT_EQ(list.GetItemCount(), 14);
    EXPECT_EQ(list.GetItemText(2, 0), "7");
    ReturnToEventLoop();
    // The run of five left together, the row further down on its own.
    EXPECT_EQ(removals, (std::vector<std::pair<int, int>>{{2, 6}, {5, 5}}));
    EXPECT_EQ(Model().rowCount(), 14);
    EXPECT_EQ(Model().data(Model().index(2, 0), Qt::DisplayRole).toString(), "7");
    EXPECT_EQ(list.GetSelectedCount(), 0u);
}

TEST_F(ListCtrlTest, SelectionFollowsItsRowsAndIsWalkedFromTheTop)
{
    for (const char* id : {"0", "1", "2", "3", "4", "5"})
        list.InsertItem(list.GetItemCount(), id);
    for (int row : {4, 1, 3})
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(list.GetNextItem(1, LVNI_SELECTED), 3);
    EXPECT_EQ(list.GetNextItem(4, LVNI_SELECTED), -1);
    EXPECT_EQ(list.GetItemState(3, LVIS_SELECTED), LVIS_SELECTED);
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED), 0u);

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<int> selected;
        std::vector<std::string> ids;
    };
    const Step steps[] = {
        {"delete a row above the selection", [this] { list.DeleteItem(0); }, {0, 2, 3}, {"1", "2", "3", "4", "5"}},
        {"delete a selected row", [this] { list.DeleteItem(2); }, {0, 2}, {"1", "2", "4", "5"}},
        {"insert between selected rows", [this] { list.InsertItem(1, "new"); }, {0, 3}, {"1", "new", "2", "4", "5"}},
        {"append a row", [this] { list.InsertItem(99, "6"); }, {0, 3}, {"1", "new", "2", "4", "5", "6"}},
        {"deselect the first", [this] { list.SetItemState(0, 0, LVIS_SELECTED); }, {3}, {"1", "new", "2", "4", "5", "6"}},
        {"select every row", [this] { list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED); }, {0, 1, 2, 3, 4, 5},
         {"1", "new", "2", "4", "5", "6"}},
        {"delete the last selected row", [this] { list.DeleteItem(5); }, {0, 1, 2, 3, 4}, {"1", "new", "2", "4", "5"}},
        {"deselect every row", [this] { list.SetItemState(-1, 0, LVIS_SELECTED); }, {}, {"1", "new", "2", "4", "5"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(Selected(), step.selected);
        EXPECT_EQ(list.GetSelectedCount(), step.selected.size());
        EXPECT_EQ(Column0(), step.ids);
    }
}

// The selection a deletion leaves, asked for right before it and right
// after, as the delete command asks.
TEST_F(ListCtrlTest, ASelectionWalkedWhileRowsGoFollowsEveryDeletion)
{
    const struct { const char* what; std::vector<int> selected; int deleted; std::vector<int> after; } cases[] = {
        {"a row between two runs joins them", {1, 2, 4, 5}, 3, {1, 2, 3, 4}},
        {"the last row of a run", {1, 2, 4}, 2, {1, 3}},
        {"a run of one row", {1, 3, 5}, 3, {1, 4}},
        {"a row inside a run", {2, 3, 4}, 3, {2, 3}},
        {"a row above every run", {3, 4, 7}, 0, {2, 3, 6}},
        {"a row below every run", {1, 2}, 5, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.DeleteAllItems();
        for (const char* id : {"0", "1", "2", "3", "4", "5", "6", "7", "8"})
            list.InsertItem(list.GetItemCount(), id);
        for (int row : c.selected)
            list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        ASSERT_EQ(Selected(), c.selected);
        ASSERT_TRUE(list.DeleteItem(c.deleted));
        EXPECT_EQ(Selected(), c.after);
        EXPECT_EQ(list.GetSelectedCount(), c.after.size());
        ReturnToEventLoop();
        EXPECT_EQ(Selected(), c.after);
    }
}

TEST_F(ListCtrlTest, RewrittenRowsKeepEveryTextAndTheirOldBytesAreReclaimed)
{
    // About 1.2 MB of rows; every other row is modified again and again, so
    // no block ever empties by itself and only packing reclaims the old texts.
    Grid grid;
    for (int row = 0; row < 4000; ++row)
        AppendRow(grid, {std::to_string(row), "王伟", "江苏省南京市玄武区中山路" + std::to_string(row) + "号", "210000",
                         "13800000000", "身份证", "320102199001011234", "过户", "3.0"});
    ReturnToEventLoop();
    for (int round = 0; round < 60; ++round) {
        for (size_t row = 0; row < grid.size(); row += 2) {
            for (int column = 0; column < kColumns; ++column) {
                std::string text = grid[row][static_cast<size_t>(column)];
                text = round % 3 == 2 ? text.substr(0, text.size() / 2) : text + "改";
                ASSERT_TRUE(list.SetItemText(static_cast<int>(row), column, text.c_str()));
                grid[row][static_cast<size_t>(column)] = text;
            }
        }
        const size_t gone = static_cast<size_t>(round) * 37 % grid.size();
        ASSERT_TRUE(list.DeleteItem(static_cast<int>(gone)));
        grid.erase(grid.begin() + static_cast<std::ptrdiff_t>(gone));
    }
    ExpectGrid(grid);

    size_t live = 0;
    for (const auto& cells : grid)
        for (const std::string& text : cells)
            live += text.size() + 1;
    EXPECT_LE(list.RowBytes(), 2 * live + 2 * kBlock);
}

TEST_F(ListCtrlTest, TextsLongerThanABlockAreKeptWhole)
{
    for (const size_t length : {kBlock - 16, kBlock, kBlock + 1, 3 * kBlock}) {
        SCOPED_TRACE(length);
        list.DeleteAllItems();
        std::string big(length, ' ');
        for (size_t i = 0; i < length; ++i)
            big[i] = static_cast<char>('a' + i % 26);
        Grid grid;
        for (const char* id : {"1", "2", "3"})
            AppendRow(grid, {id, "王伟", "地址", "210000"});

        EXPECT_TRUE(list.SetItemText(1, 2, big.c_str()));
        EXPECT_TRUE(list.SetItemText(1, 3, "后"));
        grid[1][2] = big;
        grid[1][3] = "后";
        ExpectGrid(grid);

        EXPECT_EQ(list.InsertItem(3, big.c_str()), 3);
        grid.insert(grid.begin() + 3, std::vector<std::string>(kColumns));
        grid[3][0] = big;
        AppendRow(grid, {"4", "李芳"});
        EXPECT_TRUE(list.SetItemText(3, 8, big.c_str()));
        grid[3][8] = big;
        ExpectGrid(grid);

        EXPECT_TRUE(list.SetItemText(1, 2, "短"));
        grid[1][2] = "短";
        EXPECT_TRUE(list.DeleteItem(3));
        grid.erase(grid.begin() + 3);
        ExpectGrid(grid);
        // The long texts' blocks went with them.
        EXPECT_LE(list.RowBytes(), 2 * kBlock);
    }
}

TEST_F(ListCtrlTest, DeleteAllItemsEmptiesTheListAndGivesItsMemoryBack)
{
    Grid grid;
    for (int row = 0; row < 20000; ++row)
        AppendRow(grid, {std::to_string(row), "江苏省南京市自来水有限公司", "江苏省南京市玄武区中山路12号"});
    ReturnToEventLoop();
    list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    list.InsertItem(list.GetItemCount(), "waiting");
    EXPECT_GT(list.RowBytes(), kBlock);

    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(Model().rowCount(), 0);
    EXPECT_EQ(list.RowBytes(), 0u);
    EXPECT_EQ(list.GetSelectedCount(), 0u);
    EXPECT_EQ(list.GetFirstSelectedItemPosition(), 0);
    EXPECT_EQ(list.GetItemText(0, 0), "");
    ReturnToEventLoop();
    EXPECT_EQ(Model().rowCount(), 0);

    EXPECT_EQ(list.InsertItem(list.GetItemCount(), "1"), 0);
    ReturnToEventLoop();
    EXPECT_EQ(Model().rowCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 0), "1");
}

// Blocks of rows handed over whole hold only what was written in them:
// deleting a row from many barely filled blocks packs nothing anew, and
// every row stays as it came.
TEST_F(ListCtrlTest, BlocksOfRowsHandedOverWholeCountOnlyTheirTexts)
{
    Grid grid;
    for (int block = 0; block < 40; ++block) {
        RowBlock rows;
        for (int row = 0; row < 10; ++row) {
            std::string cells[kColumns] = {std::to_string(block * 10 + row), "王伟", "中山路1号"};
            ASSERT_TRUE(AddRow(rows, cells, kColumns));
            grid.emplace_back(std::begin(cells), std::end(cells));
        }
        list.AppendRows(std::move(rows));
    }
    EXPECT_LT(list.RowBytes(), kBlock);
    const size_t held = list.RowBytes();

    ASSERT_TRUE(list.DeleteItem(0));
    grid.erase(grid.begin());
    ExpectGrid(grid);
    EXPECT_EQ(list.RowBytes(), held);
}

// An emptied list gives its memory back while it fills again; lists
// emptied one right after another keep their new rows whole.
TEST_F(ListCtrlTest, AListEmptiedAgainAndAgainKeepsTheRowsItIsGiven)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Grid grid;
        for (int row = 0; row < 20000; ++row)
            AppendRow(grid, {std::to_string(round) + "-" + std::to_string(row), "江苏省南京市自来水有限公司", "江苏省南京市玄武区中山路12号"});
        EXPECT_GT(list.RowBytes(), kBlock);
        ExpectGrid(grid);
        EXPECT_TRUE(list.DeleteAllItems());
        EXPECT_EQ(list.RowBytes(), 0u);
    }
    Grid grid;
    AppendRow(grid, {"1", "王伟"});
    ExpectGrid(grid);
}

// While memory is kept, the blocks of an emptied list go to the rows made
// next, which read as they were written; what no row took goes back when
// the keeping ends, but for a few pages, which are kept at any time.
TEST_F(ListCtrlTest, AnEmptiedListsMemoryIsKeptForTheRowsMadeNext)
{
    // Pages kept by earlier tests are held apart.
    std::vector<MappedBytes> earlier;
    while (KeptRowMemory::PagesForTests() > 0)
        earlier.emplace_back(MappedBytes::kLargePage, true);
    const auto fill = [this](const std::string& tag, Grid& grid) {
        for (int block = 0; block < 3; ++block) {
            RowBlock rows(true);
            for (int row = 0;; ++row) {
                std::string cells[kColumns] = {tag + std::to_string(block) + "-" + std::to_string(row), std::string(200000, 'a' + row % 26), "中山路1号"};
                if (!AddRow(rows, cells, kColumns))
                    break;
                grid.emplace_back(std::begin(cells), std::end(cells));
            }
            list.AppendRows(std::move(rows));
        }
    };
    // The list gives an emptied list's memory back on a thread of its own;
    // emptying it again waits for that.
    const auto empty = [this] {
        ASSERT_TRUE(list.DeleteAllItems());
        ASSERT_TRUE(list.DeleteAllItems());
    };
    const size_t lasting = KeptRowMemory::kLastingPages;
    {
        KeptRowMemory kept;
        Grid before;
        fill("a", before);
        empty();
        EXPECT_EQ(KeptRowMemory::PagesForTests(), 3u);

        Grid after;
        fill("b", after);
        EXPECT_EQ(KeptRowMemory::PagesForTests(), 0u);
        ExpectGrid(after);
        empty();
        RowBlock one(true);
        const std::string cells[kColumns] = {"1", "王伟", "中山路1号"};
        ASSERT_TRUE(AddRow(one, cells, kColumns));
        EXPECT_EQ(KeptRowMemory::PagesForTests(), 2u);
    }
    EXPECT_EQ(KeptRowMemory::PagesForTests(), 3u);
    Grid grid;
    fill("c", grid);
    EXPECT_EQ(KeptRowMemory::PagesForTests(), 0u);
    ExpectGrid(grid);
    empty();
    EXPECT_EQ(KeptRowMemory::PagesForTests(), 3u);

    // Pages given back beyond the few go back to the system, while no
    // memory is kept and when the keeping ends.
    std::vector<MappedBytes> pages;
    for (size_t page = 0; page < lasting + 5; ++page)
        pages.emplace_back(MappedBytes::kLargePage, true);
    pages.clear();
    EXPECT_EQ(KeptRowMemory::PagesForTests(), lasting);
    {
        KeptRowMemory kept;
        for (size_t page = 0; page < lasting + 5; ++page)
            pages.emplace_back(MappedBytes::kLargePage, true);
        pages.clear();
        EXPECT_EQ(KeptRowMemory::PagesForTests(), lasting + 5);
    }
    EXPECT_EQ(KeptRowMemory::PagesForTests(), lasting);
}

// The list draws its texts itself, and keeps them: what it paints is what
// the style paints for the same cells, plain or selected, a text too wide
// for its column cut with an ellipsis, before a change of width and after.
TEST_F(ListCtrlTest, CellsArePaintedAsTheStylePaintsThem)
{
    Grid grid;
    AppendRow(grid, {"100000", "王伟", "江苏省南京市玄武区中山路12号", "210000", "025-84561234", "身份证", "32010219800101123X", "新装水表", "1.0"});
    AppendRow(grid, {"99999", "江苏省南京市自来水有限公司", "中山路1号", "", "13912345678", "户口本", "", "", "2.5"});
    AppendRow(grid, {"7", "Li Fang", "Zhongshan Road 3, Room 1201, Building 5", "100003", "", "护照", "E12345678", "过户", "-3.0"});
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    auto& view = *static_cast<QTableView*>(WidgetOf(list));
    view.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    view.resize(800, 200);
    ReturnToEventLoop();

    const auto grab = [&view] { return view.grab().toImage(); };
    const auto styles = [&view, &grab] {
        QAbstractItemDelegate* own = view.itemDelegate();
        QStyledItemDelegate plain;
        view.setItemDelegate(&plain);
        const QImage image = grab();
        view.setItemDelegate(own);
        return image;
    };
    grab();
    EXPECT_TRUE(grab() == styles()) << "with the texts kept";
    view.horizontalHeader()->resizeSection(2, 90);
    ReturnToEventLoop();
    EXPECT_TRUE(grab() == styles()) << "narrowed";
}

// A text of several lines shows on its row's one line, as with spaces for
// its line breaks, and stays as it is.
TEST_F(ListCtrlTest, ATextOfSeveralLinesIsPaintedOnItsRowsLine)
{
    Grid grid;
    AppendRow(grid, {"1", "王伟", "中山路1号"});
    AppendRow(grid, {"2", "李芳", "中山路2号"});
    AppendRow(grid, {"3", "张英", "中山路3号"});
    auto& view = *static_cast<QTableView*>(WidgetOf(list));
    view.resize(600, 150);
    ReturnToEventLoop();
    const auto painted = [&](const char* address) {
        list.SetItemText(1, 2, address);
        ReturnToEventLoop();
        return view.grab().toImage();
    };
    const QImage spaced = painted("中山路2号 二单元 三楼 东");
    EXPECT_TRUE(painted("中山路2号\r\n二单元\r三楼\n东") == spaced);
    EXPECT_EQ(list.GetItemText(1, 2), "中山路2号\r\n二单元\r三楼\n东");
}

TEST(ListCtrlColumns, ColumnsComeBeforeRowsAndAListWithRowsRefusesAnother)
{
    CListCtrl list;
    list.Create(WS_CHILD | LVS_REPORT, CRect{0, 0, 400, 300}, nullptr, 101);
    EXPECT_EQ(list.InsertColumn(0, "ID", LVCFMT_LEFT, 100), 0);
    EXPECT_EQ(list.InsertColumn(1, "名称", LVCFMT_LEFT, 100), 1);
    EXPECT_EQ(list.InsertItem(0, "id"), 0);
    EXPECT_TRUE(list.SetItemText(0, 1, "王伟"));
    EXPECT_EQ(list.InsertColumn(1, "地址", LVCFMT_LEFT, 100), -1);
    EXPECT_EQ(list.GetItemText(0, 0), "id");
    EXPECT_EQ(list.GetItemText(0, 1), "王伟");
    EXPECT_FALSE(list.SetItemText(0, 2, "中山路"));
}

} // namespace
