// The main window as the operator meets it: start-up, menus, shortcuts,
// enabling rules, status bar, About box and exit.

#include "SystemTest.h"

#include "FileWatch.h"
#include "KeyState.h"
#include "Pdf.h"
#include "QtText.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

class ShellTest : public SystemTest {
protected:
    QMainWindow& Window() const { return *static_cast<QMainWindow*>(WidgetOf(Frame())); }

    // The popup of the menu bar at `index`, opened as the operator opens it.
    QMenu& OpenPopup(int index) const
    {
        QMenu* menu = Window().menuBar()->actions().at(index)->menu();
        emit menu->aboutToShow();
        return *menu;
    }

    // Each item of a popup as "text" or "text (grey)" or "text (checked)".
    static std::vector<CString> Items(const QMenu& menu)
    {
        std::vector<CString> items;
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator())
                continue;
            CString item = FromQString(action->text());
            if (!action->isEnabled())
                item += " (grey)";
            if (action->isChecked())
                item += " (checked)";
            items.push_back(item);
        }
        return items;
    }

    CString Pane(int index) const { return Frame().m_wndStatusBar.GetPaneText(index); }
};

TEST_F(ShellTest, StartsMaximisedWithTheEmptyListAndNoRecordFile)
{
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(Window().windowState() & Qt::WindowMaximized);
    EXPECT_EQ(FromQString(Window().windowTitle()), "自助供水受理 - 无标题");
    EXPECT_EQ(Pane(0), "就绪");
    EXPECT_FALSE(State().file.IsOpen());
    EXPECT_EQ(State().initialized, 1);

    auto* table = qobject_cast<QTableView*>(WidgetOf(List()));
    ASSERT_NE(table, nullptr);
    const struct { const char* header; int width; } columns[] = {
        {"ID", 100}, {"名称", 200}, {"地址", 500}, {"邮编", 100}, {"电话", 150},
        {"证件名称", 100}, {"证件号", 200}, {"备注", 300}, {"序号", 150},
    };
    ASSERT_EQ(table->model()->columnCount(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(FromQString(table->model()->headerData(i, Qt::Horizontal).toString()), columns[i].header);
        EXPECT_EQ(table->horizontalHeader()->sectionSize(i), columns[i].width);
    }
    EXPECT_TRUE(table->showGrid());
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(table->isSortingEnabled());
    // The list covers the view.
    EXPECT_EQ(table->geometry(), WidgetOf(View())->rect());
}

TEST_F(ShellTest, MenusHaveTheirTextsAndFollowTheEnablingRules)
{
    EXPECT_EQ(Items(OpenPopup(0)), (std::vector<CString>{"新建(&N)\tCtrl+N", "打开(&O)...\tCtrl+O", "连接服务器(&S)...",
                                                         "另存为记录文件(&A)... (grey)", "上传到服务器(&U)... (grey)",
                                                         "导入(&I)... (grey)", "导出(&E)... (grey)",
                                                         "打印(&P)...\tCtrl+P (grey)", "打印预览(&V)... (grey)", "退出(&X)"}));
    EXPECT_EQ(Items(OpenPopup(1)), (std::vector<CString>{"新增(&A)\tCtrl+A (grey)", "修改(&E)\tCtrl+E (grey)", "删除(&D)\tCtrl+D (grey)", "查询(&Q)\tCtrl+Q (grey)"}));
    EXPECT_EQ(Items(OpenPopup(2)), (std::vector<CString>{"状态栏(&S) (checked)"}));
    EXPECT_EQ(Items(OpenPopup(3)), (std::vector<CString>{"关于 Quorvantel(&A)..."}));

    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称) values (1,'a'),(2,'b'),(3,'c');"));
    OpenRecordFile("a.qv");
    EXPECT_EQ(Items(OpenPopup(0)), (std::vector<CString>{"新建(&N)\tCtrl+N", "打开(&O)...\tCtrl+O", "连接服务器(&S)...",
                                                         "另存为记录文件(&A)... (grey)", "上传到服务器(&U)...",
                                                         "导入(&I)...", "导出(&E)...",
                                                         "打印(&P)...\tCtrl+P", "打印预览(&V)...", "退出(&X)"}));
    const struct { std::initializer_list<int> selected; const char* modify; const char* remove; } cases[] = {
        {{}, " (grey)", " (grey)"},
        {{1}, "", ""},
        {{0, 2}, " (grey)", ""},
    };
    for (const auto& c : cases) {
        SelectRows(c.selected);
        EXPECT_EQ(Items(OpenPopup(1)), (std::vector<CString>{
            "新增(&A)\tCtrl+A", CString("修改(&E)\tCtrl+E") + c.modify, CString("删除(&D)\tCtrl+D") + c.remove, "查询(&Q)\tCtrl+Q"}));
    }
}

TEST_F(ShellTest, DisabledShortcutsDoNothingAndCtrlAIsAddNotSelectAll)
{
    // No file open: the record shortcuts are dropped; nothing is asked.
    List().SetFocus();
    for (Qt::Key key : {Qt::Key_A, Qt::Key_E, Qt::Key_D, Qt::Key_Q, Qt::Key_P})
        QTest::keyClick(WidgetOf(List()), key, Qt::ControlModifier);

    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称) values (1,'a'),(2,'b');"));
    OpenRecordFile("a.qv");
    SelectRows({1});
    ExpectCancel();
    QTest::keyClick(WidgetOf(List()), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m_operator.Pending(), 0u);
    EXPECT_EQ(List().GetSelectedCount(), 1u);
}

TEST_F(ShellTest, StatusBarShowsPromptsLockKeysAndCanBeHidden)
{
    QMenu& file = OpenPopup(0);
    emit file.actions().at(0)->hovered();
    EXPECT_EQ(Pane(0), "创建新文档");
    const std::pair<int, const char*> filePrompts[] = {
        {2, "连接办公室服务器上的登记簿"}, {4, "把服务器上的整个登记簿另存为一个记录文件"},
        {5, "把打开的记录文件上传到服务器上还没有登记簿的数据库"},
        {7, "从逗号分隔文件导入记录"}, {8, "将列出的记录导出为 Excel 工作簿或逗号分隔文件"}, {9, "打印列出的记录"},
        {10, "显示列出的记录打印出来的样子"},
    };
    for (const auto& [index, prompt] : filePrompts) {
        emit file.actions().at(index)->hovered();
        EXPECT_EQ(Pane(0), prompt) << index;
    }
    QMenu& edit = OpenPopup(1);
    emit edit.actions().at(0)->hovered();
    EXPECT_EQ(Pane(0), "");
    emit edit.aboutToHide();
    EXPECT_EQ(Pane(0), "就绪");

    bool caps = false;
    SetLockKeyProvider([&caps](LockKey key) { return key == LockKey::Caps ? caps : key == LockKey::Scroll; });
    Frame().m_wndStatusBar.UpdateKeyIndicators();
    EXPECT_EQ(Pane(1), "");
    EXPECT_EQ(Pane(3), "SCRL");
    caps = true;
    Frame().m_wndStatusBar.UpdateKeyIndicators();
    EXPECT_EQ(Pane(1), "大写");
    EXPECT_EQ(Pane(2), "");
    SetLockKeyProvider(nullptr);

    Frame().SetMessageText("共5户");
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(Window().statusBar()->isVisible());
    EXPECT_EQ(Items(OpenPopup(2)), (std::vector<CString>{"状态栏(&S)"}));
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(Window().statusBar()->isVisible());
    EXPECT_EQ(Pane(0), "共5户");
}

TEST_F(ShellTest, AboutBoxShowsTheProgramAndItsVersion)
{
    m_operator.ExpectDialog(IDD_ABOUTBOX, [](DialogDriver& d) {
        EXPECT_EQ(FromQString(d.Widget().windowTitle()), "关于 Quorvantel");
        EXPECT_EQ(d.Text(IDOK), "确定");
        d.Click(IDOK);
    });
    Command(ID_APP_ABOUT);
}

TEST_F(ShellTest, ExitClosesTheWindowAndTheRecordFile)
{
    MakeRecordFile("a.qv");
    OpenRecordFile("a.qv");
    Command(ID_APP_EXIT);
    // The window closes once the close event has run its course.
    EXPECT_TRUE(QTest::qWaitFor([] { return theApp.m_pMainWnd == nullptr; }, kWaitMs));
    // The file is no longer held: an exclusive open succeeds.
    CFile file;
    EXPECT_TRUE(file.Open(PathOf("a.qv"), CFile::modeRead));
}

// What reaches the main window from outside: the close box, and files
// dropped on it.
enum class Request { Close, Drop };

void Send(QWidget* window, Request request, const CString& droppedPath = CString())
{
    if (request == Request::Close) {
        QCloseEvent close;
        QApplication::sendEvent(window, &close);
        return;
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(ToQString(droppedPath))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
}

// Requests that reach the window before the program gets to them, as when
// the close box is clicked twice during a long File Open: the window closes
// once, and nothing asked for after the close runs on the closed window.
TEST_F(ShellTest, RequestsQueuedBehindACloseEndWithTheWindow)
{
    MakeRecordFile("a.qv");
    RunSql("dropped.txt", "create table x(a);");
    const std::vector<Request> plays[] = {{Request::Close, Request::Close}, {Request::Close, Request::Drop}};
    for (const std::vector<Request>& play : plays) {
        OpenRecordFile("a.qv");
        for (const Request request : play)
            Send(WidgetOf(Frame()), request, PathOf("dropped.txt"));
        EXPECT_TRUE(QTest::qWaitFor([] { return theApp.m_pMainWnd == nullptr; }));
        QCoreApplication::sendPostedEvents();
        CFile file;
        EXPECT_TRUE(file.Open(PathOf("a.qv"), CFile::modeRead));
        theApp.ExitInstance();
        ASSERT_TRUE(theApp.InitInstance());
    }
}

// A request asked for before a window that waits for the operator opened
// (a message, a pop-up menu) is refused while that window is open, as the
// close box is then: closing would delete the window under it.
TEST_F(ShellTest, ACloseQueuedBehindAWaitingWindowIsRefusedWhileItIsOpen)
{
    QWidget* const rows = qobject_cast<QTableView*>(WidgetOf(List()))->viewport();
    const struct { const char* name; std::function<void(QWidget*)> send; } plays[] = {
        {"a dropped file that cannot be opened, reported in a message", [&](QWidget* window) {
             Send(window, Request::Drop, PathOf("missing.txt"));
             Send(window, Request::Close);
         }},
        {"a right click on the list, which opens its menu", [&](QWidget* window) {
             Send(window, Request::Close);
             QTest::mouseClick(rows, Qt::RightButton);
         }},
    };
    OperatorSeam::Install(nullptr);
    for (const auto& play : plays) {
        bool answered = false;
        QTimer player;
        QObject::connect(&player, &QTimer::timeout, [&] {
            QWidget* waiting = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activePopupWidget();
            if (waiting) {
                answered = true;
                QTest::keyClick(waiting, Qt::Key_Escape);
            }
        });
        player.start(20);
        play.send(WidgetOf(Frame()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered && !QApplication::activeModalWidget() && !QApplication::activePopupWidget(); })) << play.name;
        player.stop();
        EXPECT_NE(theApp.m_pMainWnd, nullptr) << play.name;
        if (!theApp.m_pMainWnd)
            break;
    }
    OperatorSeam::Install(&m_operator);
}

// A file handed to the program from the desktop opens as a record file, as
// File Open would open it; it used to become the empty document's name only,
// leaving the operator with no records.
TEST_F(ShellTest, AFileOnTheCommandLineOpensAsARecordFile)
{
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称) values (1,'a'),(2,'b');"));
    const std::string before = FileBytes("a.qv");
    // A name given from the folder it lies in is taken as its full path.
    const QString folder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
    const bool started = Restart({"a.qv"});
    QDir::setCurrent(folder);
    ASSERT_TRUE(started);

    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(Window().windowState() & Qt::WindowMaximized);
    EXPECT_EQ(ListIds(), (std::vector<CString>{"2", "1"}));
    EXPECT_EQ(State().path, PathOf("a.qv"));
    EXPECT_EQ(State().lastId, 2);
    EXPECT_TRUE(IsEnabled(ID_RECORD_ADD));
    EXPECT_TRUE(FileBytes("a.qv.bak") == before);
    EXPECT_TRUE(FileBytes("a.qv") == before);
}

TEST_F(ShellTest, AFileOnTheCommandLineThatIsNoRecordFileGetsFileOpensMessagesAndTheProgramStaysUp)
{
    WriteBytes("text.qv", "not a register\n");
    const struct { const char* name; CString message; bool open; } cases[] = {
        {"missing.qv", "不能打开文件!", false},
        {"text.qv", "select错误:file is not a database", true},
    };
    for (const auto& c : cases) {
        m_operator.ExpectMessage(c.message, kAppName, kInfo, IDOK);
        ASSERT_TRUE(Restart({PathOf(c.name)})) << c.name;
        EXPECT_TRUE(Window().isVisible()) << c.name;
        EXPECT_EQ(State().file.IsOpen(), c.open) << c.name;
        EXPECT_EQ(List().GetItemCount(), 0) << c.name;
    }
    EXPECT_TRUE(FileBytes("text.qv.bak") == "not a register\n");
}

// Dropping a file is File Open without the dialog: the first file dropped is
// opened, however often; it used to rename the document only.
TEST_F(ShellTest, ADroppedFileOpensAsARecordFileAndTheOthersDroppedWithItAreLeft)
{
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称) values (1,'a'),(2,'b');"));
    MakeRecordFile("b.qv", U8(u8"insert into 受理表 (ID,名称) values (7,'x');"));
    MakeRecordFile("c.qv");
    OpenRecordFile("c.qv");

    Frame().OnDropFiles({PathOf("a.qv"), PathOf("b.qv")});
    WaitForListComplete();
    EXPECT_EQ(ListIds(), (std::vector<CString>{"2", "1"}));
    EXPECT_EQ(State().path, PathOf("a.qv"));
    EXPECT_TRUE(Exists("a.qv.bak"));
    EXPECT_FALSE(Exists("b.qv.bak"));

    RunSql("a.qv", U8(u8"insert into 受理表 (ID,名称) values (3,'c');"));
    Frame().OnDropFiles({PathOf("a.qv")});
    WaitForListComplete();
    EXPECT_EQ(ListIds(), (std::vector<CString>{"3", "2", "1"}));
    EXPECT_TRUE(FileBytes("a.qv.bak") == FileBytes("a.qv"));

    m_operator.ExpectMessage("不能打开文件!", kAppName, kInfo, IDOK);
    Frame().OnDropFiles({PathOf("missing.qv")});
    EXPECT_FALSE(State().file.IsOpen());
    EXPECT_FALSE(IsEnabled(ID_RECORD_ADD));
}

// With a print switch the window stays hidden: the record file is opened
// and its list printed unasked, and the start ends.
TEST_F(ShellTest, APrintSwitchOpensTheRecordFilePrintsItsListAndEnds)
{
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称) values (1,'顾客1'),(2,'顾客2');"));
    for (const std::vector<CString>& arguments : {std::vector<CString>{"-p", PathOf("a.qv")},
                                                  std::vector<CString>{"/pt", PathOf("a.qv"), "printer", "driver", "port"}}) {
        QFile::remove(QString::fromStdString(SystemPathOf("a.qv.bak")));
        m_operator.ExpectPrint(false, PathOf("out.pdf"));
        m_operator.ExpectProgress("正在分页...");
        m_operator.ExpectProgress("正在打印...");
        EXPECT_FALSE(Restart(arguments));
        EXPECT_FALSE(Window().isVisible());
        EXPECT_TRUE(Exists("a.qv.bak"));
        const QString text = pdf::PageText(QString::fromStdString(SystemPathOf("out.pdf")), 1);
        EXPECT_TRUE(text.contains(QStringLiteral("顾客2")) && text.contains(QStringLiteral("顾客1"))) << text.toStdString();
    }

    // A file that does not open as a record file is reported, and nothing
    // printed.
    WriteBytes("text.qv", "not a register\n");
    m_operator.ExpectMessage("不能打开文件!", kAppName, kInfo, IDOK);
    EXPECT_FALSE(Restart({"-p", PathOf("missing.qv")}));
    m_operator.ExpectMessage("select错误:file is not a database", kAppName, kInfo, IDOK);
    EXPECT_FALSE(Restart({"-p", PathOf("text.qv")}));
    // Nor is a file whose records could not all be listed.
    RunSql("narrow.qv", U8(u8"create table 受理表(ID INTEGER PRIMARY KEY,名称,地址);insert into 受理表 values (1,'顾客1','一路');"));
    m_operator.ExpectMessage("select错误:查询结果只有 3 列，记录表应有 20 列，这个文件不是记录文件", kAppName, kInfo, IDOK);
    EXPECT_FALSE(Restart({"-p", PathOf("narrow.qv")}));
}

TEST_F(ShellTest, CommandLineSwitchesAreReadAsTheirCaseRulesSay)
{
    const struct { std::vector<CString> arguments; CCommandLineInfo::Shell shell; const char* file; } cases[] = {
        {{}, CCommandLineInfo::FileNew, ""},
        {{"/home/user/a.qv"}, CCommandLineInfo::FileOpen, "/home/user/a.qv"},
        {{"-p", "a.qv"}, CCommandLineInfo::FilePrint, "a.qv"},
        {{"/P", "a.qv"}, CCommandLineInfo::FileOpen, "a.qv"},
        {{"-pt", "a.qv", "printer", "driver", "port"}, CCommandLineInfo::FilePrintTo, "a.qv"},
        {{"/unregister"}, CCommandLineInfo::AppUnregister, ""},
        {{"-RegServer"}, CCommandLineInfo::AppRegister, ""},
        {{"-dde"}, CCommandLineInfo::FileDDE, ""},
        {{"-Embedding", "a.qv", "b.qv"}, CCommandLineInfo::FileOpen, "a.qv"},
    };
    for (const auto& c : cases) {
        theApp.SetArguments(c.arguments);
        CCommandLineInfo info;
        theApp.ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, c.shell) << c.arguments.size();
        EXPECT_EQ(info.m_strFileName, c.file);
    }
}

// The real operator seam: real key presses on the real main window and the
// real modal dialogs, found as the operator would find them.
TEST_F(ShellTest, AddsARecordWithTheKeyboardAloneThroughTheRealDialogs)
{
    MakeRecordFile("a.qv");
    OpenRecordFile("a.qv");
    const int answered = PlayRealWindows(Qt::Key_A, {
        {RealWindow::Dialog, [](QWidget* dialog) {
             QTest::keyClicks(WaitForKeyboardFocus(dialog), QStringLiteral("Zhang San"));
             QTest::keyClick(WaitForKeyboardFocus(dialog), Qt::Key_Tab);
             QTest::keyClicks(WaitForKeyboardFocus(dialog), QStringLiteral("1 Renmin Road"));
             QTest::keyClick(WaitForKeyboardFocus(dialog), Qt::Key_Return);
         }},
        // Yes is the default button of the confirmation.
        {RealWindow::MessageBox, [](QWidget* box) { QTest::keyClick(WaitForKeyboardFocus(box), Qt::Key_Return); }},
        // The dialog comes back for the next record: closed with Esc.
        {RealWindow::Dialog, [](QWidget* dialog) { QTest::keyClick(WaitForKeyboardFocus(dialog), Qt::Key_Escape); }},
    });

    EXPECT_EQ(answered, 3);
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select ID, 名称, 地址, 序号 from 受理表")),
              (FileRows{{"1", "Zhang San", "1 Renmin Road", "0.0"}}));
    EXPECT_EQ(ListIds(), (std::vector<CString>{"1"}));
}

// A full path typed into the real file dialog, or pasted there, names that
// file whatever folder the dialog shows, even one whose name is one letter.
TEST_F(ShellTest, OpensAFullPathTypedIntoTheRealFileDialog)
{
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("t")));
    MakeRecordFile("t/a.qv", U8(u8"insert into 受理表 (ID,名称) values (1,'a');"));
    const QString typed = ToQString(PathOf("t/a.qv"));
    const int answered = PlayRealWindows(Qt::Key_O, {
        {RealWindow::Dialog, [&](QWidget* window) {
             auto* dialog = qobject_cast<QFileDialog*>(window);
             auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
             auto* view = dialog ? dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")) : nullptr;
             if (!edit || !view) {
                 ADD_FAILURE() << "no file dialog with its name field and list";
                 window->close();
                 return;
             }
             // The folder is shown with its file before the operator types.
             dialog->setDirectory(m_folder.path() + QStringLiteral("/t"));
             EXPECT_TRUE(QTest::qWaitFor([view] { return view->model()->rowCount(view->rootIndex()) == 1; }));
             QTest::keyClicks(edit, typed);
             QAbstractItemView* popup = edit->completer()->popup();
             EXPECT_TRUE(QTest::qWaitFor([popup] { return popup->isVisible(); }));
             QTest::keyClick(edit, Qt::Key_Return);
             if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); })) {
                 ADD_FAILURE() << "the dialog did not take the typed path";
                 dialog->reject();
             }
         }},
    });

    EXPECT_EQ(answered, 1);
    EXPECT_EQ(State().path, PathOf("t/a.qv"));
    EXPECT_EQ(ListIds(), (std::vector<CString>{"1"}));
}

// File Export's real file dialog: the workbook type shown first, another
// type chosen in its list as the operator does, a name typed without an
// extension given the chosen type's, and the extension typed deciding the
// format.
TEST_F(ShellTest, ExportsInTheFileTypeChosenInTheRealFileDialog)
{
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称) values (1,'a');"));
    OpenRecordFile("a.qv");
    const QStringList types = {ToQString(CString("Excel 工作簿 (*.xlsx)")), ToQString(CString("逗号分隔文件 (*.csv)"))};
    const std::string workbook = "PK\x03\x04", csv = "\xEF\xBB\xBF";
    const struct { bool chooseCsv; const char* typed; const char* written; const std::string& starts; } cases[] = {
        {false, "b", "b.xlsx", workbook},
        {true, "c", "c.csv", csv},
        {true, "d.xlsx", "d.xlsx", workbook},
    };
    for (const auto& c : cases) {
        const int answered = PlayRealWindows([this] { Command(ID_FILE_EXPORT); }, {
            {RealWindow::Dialog, [&](QWidget* window) {
                 auto* dialog = qobject_cast<QFileDialog*>(window);
                 auto* type = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
                 auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
                 if (!type || !edit) {
                     ADD_FAILURE() << "no file dialog with its list of types and name field";
                     window->close();
                     return;
                 }
                 EXPECT_EQ(dialog->nameFilters(), types);
                 EXPECT_EQ(type->currentIndex(), 0);
                 dialog->setDirectory(m_folder.path());
                 if (c.chooseCsv) {
                     type->setFocus();
                     QTest::keyClick(type, Qt::Key_Down);
                     EXPECT_EQ(type->currentIndex(), 1);
                 }
                 edit->setFocus();
                 QTest::keyClicks(edit, QString::fromLatin1(c.typed));
                 QTest::keyClick(edit, Qt::Key_Return);
                 if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); })) {
                     ADD_FAILURE() << "the dialog did not take the typed name";
                     dialog->reject();
                 }
             }},
        });
        EXPECT_EQ(answered, 1) << c.typed;
        EXPECT_EQ(FileBytes(c.written).substr(0, c.starts.size()), c.starts) << c.typed;
    }
}

// A file dialog shown on the folder of the open record file learns each
// file's type from its name alone: it never opens the record file or its
// side files, whose closing would drop SQLite's locks, even where the
// record file's type is unknown to the desktop. Another program's record,
// committed between the commands, is still there after the file is closed.
TEST_F(ShellTest, TheRealFileDialogsNeverOpenTheRecordFileOrItsSideFiles)
{
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        const std::string name = std::string(mode) + ".qv";
        MakeRecordFile(name.c_str(), "pragma journal_mode=" + std::string(mode) + U8(u8"; insert into 受理表 (ID,名称) values (1,'a');"));
        OpenRecordFile(name.c_str());
        const std::string path = SystemPathOf(name.c_str());
        std::vector<std::string> files;
        QStringList names;
        for (const char* end : {"", "-wal", "-shm", "-journal"})
            if (Exists((name + end).c_str())) {
                files.push_back(path + end);
                names << QString::fromStdString(name + end);
            }
        ASSERT_EQ(names.size(), mode == std::string("wal") ? 3 : 1);
        const std::multiset<std::string> held = LocksOn(files);

        int id = 100;
        for (const UINT command : {ID_FILE_OPEN, ID_FILE_IMPORT, ID_FILE_EXPORT}) {
            OpensWatch opens(m_folder.path().toStdString());
            ASSERT_TRUE(opens.Watching());
            const int answered = PlayRealWindows([this, command] { Command(command); }, {
                {RealWindow::Dialog, [&](QWidget* window) {
                     auto* dialog = qobject_cast<QFileDialog*>(window);
                     auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
                     if (!model) {
                         ADD_FAILURE() << "no file dialog with its model of the folder";
                         window->close();
                         return;
                     }
                     dialog->setDirectory(m_folder.path());
                     // Every file shown, as when the operator types "*".
                     dialog->setNameFilter(QStringLiteral("*"));
                     // Shown as the operator sees them: each with its type.
                     EXPECT_TRUE(QTest::qWaitFor([&] {
                         return std::all_of(names.begin(), names.end(), [&](const QString& shown) {
                             return !model->type(model->index(m_folder.filePath(shown))).isEmpty();
                         });
                     })) << command;
                     dialog->reject();
                 }},
            });
            EXPECT_EQ(answered, 1) << command;
            for (const std::string& opened : opens.Opened())
                EXPECT_TRUE(opened.rfind(name, 0) != 0) << opened << " opened by the dialog of " << command;
            // Every lock held before is held still: a dialog that closed a
            // descriptor of the file would have dropped one.
            const std::multiset<std::string> now = LocksOn(files);
            EXPECT_TRUE(std::includes(now.begin(), now.end(), held.begin(), held.end())) << command;

            const std::string insert = "sqlite3 '" + path + "' \"" + U8(u8"insert into 受理表 (ID,名称) values (") + std::to_string(++id) + ",'x')\"";
            EXPECT_EQ(std::system(insert.c_str()), 0);
        }
        State().file.Close();
        EXPECT_EQ(ReadFile(name.c_str(), U8(u8"select count(*) from 受理表 where ID > 100")), (FileRows{{"3"}}));
    }
}

} // namespace
