/*
 * Drives the whole program for system tests. SetUp pins the clock to a fixed local time, starts
 * the application with no arguments and waits for its main window to take the keyboard focus;
 * TearDown closes it and clears the clock. Record files in the test folder are made, read and
 * changed directly through SQLite and Qt, bypassing the program. Command, OpenRecordFile and
 * PlayRealWindows act as the operator, and each waits on WaitForListComplete before the test
 * checks the list. The scripted operator answers windows expected in advance; PlayRealWindows
 * removes it while real windows are answered, then puts it back.
 */
#include "SystemTest.h"

#include "File.h"
#include "QtText.h"

#include <QFile>
#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <QTest>
#include <QWidget>

#include <sqlite3.h>

#include <csignal>
#include <ctime>

namespace {

// The record table as the program creates it, in UTF-8.
const std::string kCreateTable = U8(
    u8"CREATE TABLE 受理表(ID INTEGER PRIMARY KEY,用户编号 VARCHAR(8),名称 VARCHAR(100),地址 VARCHAR(250),"
    u8"邮政编码 VARCHAR(50),电话 VARCHAR(50),联系方式 VARCHAR(100),证件名称 VARCHAR(50),证件号 VARCHAR(50),"
    u8"受理类型 VARCHAR(50),用水类型 VARCHAR(50),用户类型 VARCHAR(50),单位名称 VARCHAR(50),备1 VARCHAR(50),"
    u8"备2 VARCHAR(50),备3 VARCHAR(50),备4 VARCHAR(50),备5 VARCHAR(50),备注 VARCHAR(50),序号 float);");

} // namespace

void SystemTest::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    // A fixed clock makes every date and time the program writes the same on each run.
    const Time64 time = LocalTime(2013, 5, 7, 8, 4, 9);
    SetClockForTests([time] { return time; });
    theApp.SetArguments({});
    ASSERT_TRUE(theApp.InitInstance());
    ASSERT_NE(theApp.m_pMainWnd, nullptr);
    // The operator works in the program's window: its shortcuts apply there.
    QWidget* window = WidgetOf(theApp.m_pMainWnd);
    window->activateWindow();
    ASSERT_NE(WaitForKeyboardFocus(window), nullptr);
}

void SystemTest::TearDown()
{
    // The main window may be gone here, so its close is guarded; ExitInstance runs either way.
    if (theApp.m_pMainWnd)
        static_cast<CFrameWnd*>(theApp.m_pMainWnd)->OnClose();
    theApp.ExitInstance();
    // Clearing the clock gives a later test the real clock unless it sets one.
    SetClockForTests(nullptr);
}

Time64 SystemTest::LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // With -1, mktime decides whether daylight saving applies on that date. For example,
    // 2013-05-07 08:04:09 becomes tm_year 113 and tm_mon 4.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // Ignoring SIGXFSZ matters because otherwise a write past the limit would kill the test
    // process. Ignored, the write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    // Only the soft limit changes, and the hard limit stays as it was, so the destructor can
    // restore m_old.
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_old);
}

void WaitForListComplete()
{
    const auto complete = [] {
        auto* frame = static_cast<CMainFrame*>(theApp.m_pMainWnd);
        auto* view = frame ? static_cast<CQuorvantelView*>(frame->GetActiveView()) : nullptr;
        // A missing frame or view counts as complete, so a closed program does not hold the wait
        // for the full minute.
        return !view || ViewTestAccess(*view).ListComplete();
    };
    if (!QTest::qWaitFor(complete, 60000))
        ADD_FAILURE() << "File Open's records did not all arrive within a minute";
}

bool Restart(std::vector<CString> arguments)
{
    // Restart expects a main window to exist; it does not check for a null one.
    static_cast<CFrameWnd*>(theApp.m_pMainWnd)->OnClose();
    theApp.ExitInstance();
    theApp.SetArguments(std::move(arguments));
    const bool started = theApp.InitInstance() != FALSE;
    // The wait runs even when start-up failed; with no view it returns at once.
    WaitForListComplete();
    return started;
}

CMainFrame& SystemTest::Frame() const { return *static_cast<CMainFrame*>(theApp.m_pMainWnd); }
CQuorvantelView& SystemTest::View() const { return *static_cast<CQuorvantelView*>(Frame().GetActiveView()); }

CString SystemTest::PathOf(const char* name) const
{
    return FromQString(m_folder.path()) + "/" + name;
}

std::string SystemTest::SystemPathOf(const char* name) const
{
    std::string path;
    // When the path has no UTF-8 form, the test is marked failed and an empty path is returned.
    EXPECT_TRUE(PathToSystem(PathOf(name), path));
    return path;
}

void SystemTest::RunSql(const char* name, const std::string& utf8Sql) const
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(SystemPathOf(name).c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, utf8Sql.c_str(), nullptr, nullptr, &error);
    // SQLite's message, when there is one, is printed with the failure. sqlite3_free accepts a
    // null pointer.
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

void SystemTest::MakeRecordFile(const char* name, const std::string& utf8Statements) const
{
    // Removing first keeps a leftover journal or log from being applied to the new file.
    RemoveRecordFile(name);
    RunSql(name, kCreateTable + utf8Statements);
}

void SystemTest::RemoveRecordFile(const char* name) const
{
    const std::string path = SystemPathOf(name);
    // Removing a side file that does not exist simply fails, which is ignored.
    for (const char* suffix : {"", "-journal", "-wal"})
        QFile::remove(QString::fromStdString(path + suffix));
}

FileRows SystemTest::ReadFile(const char* name, const std::string& utf8Sql) const
{
    FileRows rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(SystemPathOf(name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, utf8Sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // A failed prepare leaves stmt null, so no rows are read and an empty result is returned.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* text = sqlite3_column_text(stmt, i);
            // SQL NULL gives a null pointer here and is stored as kNull. Numbers come back as
            // their text form.
            row.push_back(text ? reinterpret_cast<const char*>(text) : kNull);
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::string SystemTest::FileBytes(const char* name) const
{
    QFile file(QString::fromStdString(SystemPathOf(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

void SystemTest::WriteBytes(const char* name, const std::string& bytes) const
{
    QFile file(QString::fromStdString(SystemPathOf(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name;
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

bool SystemTest::Exists(const char* name) const
{
    return QFileInfo::exists(QString::fromStdString(SystemPathOf(name)));
}

void SystemTest::Command(UINT id)
{
    Frame().OnCommand(id);
    WaitForListComplete();
}


void SystemTest::OpenRecordFile(const char* name)
{
    m_operator.ExpectFileDialog(kOpenFilter, "", PathOf(name));
    Command(ID_FILE_OPEN);
    // Zero pending means the file dialog was shown and answered with the path.
    ASSERT_EQ(m_operator.Pending(), 0u);
    ASSERT_TRUE(State().file.IsOpen());
}

void SystemTest::SelectRows(std::initializer_list<int> rows)
{
    // Item -1 applies the state to every row, so this clears the whole selection first.
    List().SetItemState(-1, 0, LVIS_SELECTED);
    for (int row : rows)
        List().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

std::vector<std::vector<CString>> SystemTest::ListRows() const
{
    std::vector<std::vector<CString>> rows;
    for (int row = 0; row < List().GetItemCount(); ++row) {
        std::vector<CString> cells;
        // Only the first nine columns are read.
        for (int column = 0; column < 9; ++column)
            cells.push_back(List().GetItemText(row, column));
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::vector<CString> SystemTest::ListIds() const
{
    std::vector<CString> ids;
    for (int row = 0; row < List().GetItemCount(); ++row)
        ids.push_back(List().GetItemText(row, 0));
    return ids;
}

std::vector<int> SystemTest::SelectedRows() const
{
    std::vector<int> rows;
    for (int row = List().GetNextItem(-1, LVNI_SELECTED); row != -1; row = List().GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

void SystemTest::ExpectCancel()
{
    m_operator.ExpectDialog(IDD_USER, [](DialogDriver& d) { d.Click(IDCANCEL); });
}

void SystemTest::ExpectConfirmation(int answer)
{
    m_operator.ExpectMessage(kConfirmText, kWarning, kConfirmType, answer);
}

void SystemTest::ExpectDeleteQuestion(int answer)
{
    m_operator.ExpectMessage(kDeleteText, kWarning, kDeleteType, answer);
}

int SystemTest::PlayRealWindows(const std::function<void()>& start, std::vector<RealAnswer> answers)
{
    // With no seam installed, the program shows its real windows.
    OperatorSeam::Install(nullptr);
    size_t given = 0;
    // An answer is taken when its kind of window shows and given once that
    // window is ready; no other is taken in between.
    bool readying = false;
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&] {
        // While one answer is still waiting for its window to be ready, or once all answers are
        // given, a tick does nothing.
        if (readying || given == answers.size())
            return;
        const RealAnswer& answer = answers[given];
        QWidget* window = answer.window == RealWindow::PopupMenu ? QApplication::activePopupWidget()
                                                                 : QApplication::activeModalWidget();
        // A MessageBox answer needs a QMessageBox, and a Dialog answer needs any other modal
        // widget. A mismatch waits for a later tick.
        if (!window || (answer.window == RealWindow::MessageBox) != window->inherits("QMessageBox"))
            return;
        ++given;
        readying = true;
        // Each answer opens the next window and waits there, so each is
        // given from a timer of its own.
        QTimer::singleShot(0, window, [&answer, &readying, window] {
            const bool ready = answer.window == RealWindow::PopupMenu || WaitForKeyboardFocus(window);
            readying = false;
            if (ready)
                answer.act(window);
            else
                window->close();
        });
    });
    player.start(20);
    // The timer keeps firing inside the nested event loops that the opened windows run.
    start();
    player.stop();
    OperatorSeam::Install(&m_operator);
    WaitForListComplete();
    // A count below the number of answers means some expected windows never appeared.
    return static_cast<int>(given);
}

int SystemTest::PlayRealWindows(Qt::Key key, std::vector<RealAnswer> answers)
{
    return PlayRealWindows([this, key] {
        List().SetFocus();
        // The shortcut reaches the list only when the main window holds the focus; otherwise no
        // key is sent and no answer is given.
        if (WaitForKeyboardFocus(WidgetOf(Frame())))
            QTest::keyClick(WidgetOf(List()), key, Qt::ControlModifier);
    }, std::move(answers));
}
