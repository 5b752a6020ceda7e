// The list's pop-up menu: real mouse presses on the real list, the Edit
// menu's items under the Edit menu's rules, and a list that the right
// button leaves exactly as it was.

#include "SystemTest.h"

#include "OleDateTime.h"
#include "QtText.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

const std::string kFiveRecords = U8(
    u8"insert into 受理表 (ID,名称,地址) values (1,'甲','一路'),(2,'乙','二路'),(3,'丙','三路'),(4,'丁','四路'),(5,'戊','五路');");

std::vector<ExpectedMenuItem> EditItems(bool add, bool modify, bool remove, bool query)
{
    return {
        {"新增(&A)\tCtrl+A", ID_RECORD_ADD, add},
        {"修改(&E)\tCtrl+E", ID_RECORD_MODIFY, modify},
        {"删除(&D)\tCtrl+D", ID_RECORD_DELETE, remove},
        {"查询(&Q)\tCtrl+Q", ID_RECORD_QUERY, query},
    };
}

class PopupMenuTest : public SystemTest {
protected:
    QTableView& Table() const { return *qobject_cast<QTableView*>(WidgetOf(List())); }

    // The middle of a row's second cell, in the rows area's coordinates.
    QPoint RowPoint(int row) const
    {
        List().EnsureVisible(row, FALSE);
        return Table().visualRect(Table().model()->index(row, 1)).center();
    }

    void Click(Qt::MouseButton button, QPoint at, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(Table().viewport(), button, modifiers, at);
    }

    int FocusRow() const { return List().GetNextItem(-1, LVNI_FOCUSED); }
};

TEST_F(PopupMenuTest, ARightClickOpensTheEditMenuAndLeavesTheListAsItWas)
{
    MakeRecordFile("a.qv", kFiveRecords);
    OpenRecordFile("a.qv");
    // Rows 0 and 2 selected with the mouse; row 2 is the focus row.
    Click(Qt::LeftButton, RowPoint(0));
    Click(Qt::LeftButton, RowPoint(2), Qt::ControlModifier);
    ASSERT_EQ(SelectedRows(), (std::vector<int>{0, 2}));
    ASSERT_EQ(FocusRow(), 2);
    // The keyboard focus is elsewhere: the right button does not take it.
    Table().clearFocus();
    QWidget* const focus = QApplication::focusWidget();
    ASSERT_NE(focus, &Table());

    const struct { const char* where; QPoint at; } places[] = {
        {"an unselected row", RowPoint(3)},
        {"a selected row", RowPoint(0)},
        {"below the last row", RowPoint(4) + QPoint(0, 5 * Table().verticalHeader()->defaultSectionSize())},
    };
    for (const auto& place : places) {
        m_operator.ExpectPopupMenu(EditItems(true, false, true, true), 0);
        Click(Qt::RightButton, place.at);
        EXPECT_EQ(m_operator.Pending(), 0u) << place.where;
        EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 2})) << place.where;
        EXPECT_EQ(FocusRow(), 2) << place.where;
        EXPECT_EQ(QApplication::focusWidget(), focus) << place.where;
    }
    // The left button selects and takes the keyboard focus as ever.
    Click(Qt::LeftButton, RowPoint(4));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{4}));
    EXPECT_EQ(QApplication::focusWidget(), &Table());
}

TEST_F(PopupMenuTest, DeleteFromTheMenuDeletesTheRowsSelectedBefore)
{
    MakeRecordFile("a.qv", kFiveRecords);
    OpenRecordFile("a.qv");
    SelectRows({0, 2});

    // Two rows selected: Modify grey. The click is on row 3, which stays.
    m_operator.ExpectPopupMenu(EditItems(true, false, true, true), ID_RECORD_DELETE);
    ExpectDeleteQuestion(IDYES);
    Click(Qt::RightButton, RowPoint(3));

    EXPECT_EQ(ListIds(), (std::vector<CString>{"4", "2", "1"}));
    EXPECT_EQ(ReadFile("a.qv", "select ID from " + U8(u8"受理表") + " order by ID"), (FileRows{{"1"}, {"2"}, {"4"}}));
}

// The enabling rules run each time the menu opens, on a menu loaded afresh.
TEST_F(PopupMenuTest, EachOpeningFollowsTheRulesOfTheMoment)
{
    // No file: every item grey, on the empty list.
    m_operator.ExpectPopupMenu(EditItems(false, false, false, false), 0);
    Click(Qt::RightButton, QPoint(20, 20));

    MakeRecordFile("a.qv", kFiveRecords);
    OpenRecordFile("a.qv");
    const struct { std::initializer_list<int> selected; bool modify; bool remove; } cases[] = {
        {{}, false, false},
        {{1}, true, true},
        {{1, 3}, false, true},
        {{1}, true, true},
    };
    for (const auto& c : cases) {
        SelectRows(c.selected);
        m_operator.ExpectPopupMenu(EditItems(true, c.modify, c.remove, true), 0);
        Click(Qt::RightButton, RowPoint(4));
        EXPECT_EQ(m_operator.Pending(), 0u);
    }

    // Modify chosen from the menu works on the row selected before.
    m_operator.ExpectPopupMenu(EditItems(true, true, true, true), ID_RECORD_MODIFY);
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_NAME), "丁");
        d.Click(IDCANCEL);
    });
    Click(Qt::RightButton, RowPoint(0));
}

// Nothing but a right press over the rows opens the menu. Any menu, dialog
// or message shown here fails the test through the scripted operator; a
// menu shown around it would be the active pop-up.
TEST_F(PopupMenuTest, TheHeaderADoubleClickAndTheKeyboardOpenNothing)
{
    MakeRecordFile("a.qv", kFiveRecords);
    OpenRecordFile("a.qv");
    SelectRows({1});

    QHeaderView* header = Table().horizontalHeader();
    const QPoint onHeader(header->sectionViewportPosition(1) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::RightButton, {}, onHeader);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));

    // A double click selects as a click does, and opens no record.
    QTest::mouseDClick(Table().viewport(), Qt::LeftButton, {}, RowPoint(3));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{3}));
    EXPECT_EQ(FocusRow(), 3);

    Table().setFocus();
    QTest::keyClick(&Table(), Qt::Key_Menu);
    QTest::keyClick(&Table(), Qt::Key_F10, Qt::ShiftModifier);
    // What the platform makes of those keys where it has a context-menu key.
    const QPoint at = RowPoint(3);
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, at, Table().viewport()->mapToGlobal(at));
    QApplication::sendEvent(&Table(), &fromKeyboard);
    QContextMenuEvent onRows(QContextMenuEvent::Keyboard, at, Table().viewport()->mapToGlobal(at));
    QApplication::sendEvent(Table().viewport(), &onRows);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{3}));
}

// The real menu and the real query dialog, played as the operator plays
// them: the menu opens at the pointer with the rules applied, the clock goes
// on while it is open, and its mnemonic chooses Query.
TEST_F(PopupMenuTest, TheRealMenuRunsTheQueryAndTheClockGoesOnWhileItIsOpen)
{
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称,地址) values (1,'Zhang San','a'),(2,'Li Si','b'),(3,'Wang Wu','c');"));
    OpenRecordFile("a.qv");
    // Shared with the clock, which may outlive this test's locals.
    const auto now = std::make_shared<Time64>(CurrentTime64());
    SetClockForTests([now] { return *now; });
    const CString ticked = "自助供水受理  - " + PathOf("a.qv") + "     2013-05-07 08:05:09";

    std::vector<CString> shown;
    const int answered = PlayRealWindows([&] { Click(Qt::RightButton, RowPoint(1)); }, {
        {RealWindow::PopupMenu, [&](QWidget* menu) {
             for (const QAction* action : menu->actions())
                 if (!action->isSeparator())
                     shown.push_back(FromQString(action->text()) + (action->isEnabled() ? "" : " (grey)"));
             *now += 60;
             EXPECT_TRUE(QTest::qWaitFor([&] { return FromQString(WidgetOf(Frame())->windowTitle()) == ticked; }, kWaitMs));
             QTest::keyClick(menu, Qt::Key_Q);
         }},
        {RealWindow::Dialog, [](QWidget* dialog) {
             QTest::keyClicks(WaitForKeyboardFocus(dialog), QStringLiteral("an"));
             QTest::keyClick(WaitForKeyboardFocus(dialog), Qt::Key_Return);
         }},
    });

    EXPECT_EQ(answered, 2);
    EXPECT_EQ(shown, (std::vector<CString>{"新增(&A)\tCtrl+A", "修改(&E)\tCtrl+E (grey)", "删除(&D)\tCtrl+D (grey)", "查询(&Q)\tCtrl+Q"}));
    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "1"}));
}

} // namespace
