#pragma once
// The whole program on the offscreen platform, started fresh for each test
// in a temporary folder of its own, with the operator played by a script.

#include "KeyboardFocus.h"
#include "MainFrm.h"
#include "OleDateTime.h"
#include "QtWindow.h"
#include "Quorvantel.h"
#include "QuorvantelView.h"
#include "ScriptedOperator.h"
#include "TestText.h"
#include "resource.h"

#include <QTemporaryDir>

#include <functional>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Rows as SQLite gives them: UTF-8 texts, NULL as kNull.
using FileRows = std::vector<std::vector<std::string>>;
inline const std::string kNull = "<NULL>";

// Runs the event loop until File Open's records are all listed in the main
// window and its backup written; fails the test when that takes more than a
// minute.
void WaitForListComplete();

// Starts the program again with `arguments` on its command line; the result
// of its start-up.
bool Restart(std::vector<CString> arguments);

// While it lives, no file may grow past `bytes`, as on a disk that has
// filled up; a write beyond fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
};

class SystemTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CMainFrame& Frame() const;
    CQuorvantelView& View() const;
    ViewState& State() const { return ViewTestAccess(View()).State(); }
    CListCtrl& List() const { return ViewTestAccess(View()).List(); }

    // Sends a command as the menu and the shortcuts do: dropped when its
    // enabling rule is false. Returns once the list is complete: File Open's
    // records arrive after the command, while the event loop runs.
    void Command(UINT id);

    bool IsEnabled(UINT id) { return Frame().QueryCommand(id).m_bEnabled; }

    // A file in the test's folder: its CP936 path as the program has it, and
    // its UTF-8 path as the file system has it.
    CString PathOf(const char* name) const;
    std::string SystemPathOf(const char* name) const;

    // A record file written by another tool: the program's table, then the
    // given statements (UTF-8). One there already is replaced.
    void MakeRecordFile(const char* name, const std::string& utf8Statements = std::string()) const;
    // Removes a record file with its journal and log, so that nothing of an
    // earlier one reaches a file made again under its name.
    void RemoveRecordFile(const char* name) const;
    // Runs UTF-8 SQL on a file directly, as another tool would.
    void RunSql(const char* name, const std::string& utf8Sql) const;
    FileRows ReadFile(const char* name, const std::string& utf8Sql) const;
    std::string FileBytes(const char* name) const;
    // Writes the bytes as the whole file, past SQLite.
    void WriteBytes(const char* name, const std::string& bytes) const;
    bool Exists(const char* name) const;

    // A local date and time as the clock gives it.
    static Time64 LocalTime(int year, int month, int day, int hour, int minute, int second);

    // Opens a record file through File Open, expecting no message.
    void OpenRecordFile(const char* name);
    // Selects exactly these rows of the list.
    void SelectRows(std::initializer_list<int> rows);
    // Every row of the list, each cell in CP936.
    std::vector<std::vector<CString>> ListRows() const;
    // Column 0 of every row.
    std::vector<CString> ListIds() const;
    // The selected rows of the list, top down.
    std::vector<int> SelectedRows() const;

    // The record dialog, closed with Cancel; the confirmation of its OK and
    // Delete's question, answered with `answer`.
    void ExpectCancel();
    void ExpectConfirmation(int answer);
    void ExpectDeleteQuestion(int answer);

    // The real windows that wait for the operator.
    enum class RealWindow { Dialog, MessageBox, PopupMenu };
    // One answer of the operator at a real window: the kind of window it is
    // for, and what to do there (the window is passed in).
    struct RealAnswer {
        RealWindow window;
        std::function<void(QWidget* window)> act;
    };
    // Does `start` (a key press, a click) with the real operator seam in
    // place and gives the answers, in order, to the windows that open, each
    // once it is ready for the operator: a modal window once it is active
    // with the keyboard focus in it (WaitForKeyboardFocus), a pop-up menu
    // once it shows. Returns how many answers were given.
    int PlayRealWindows(const std::function<void()>& start, std::vector<RealAnswer> answers);
    // The same, started by Ctrl+`key` on the list of the active main window.
    int PlayRealWindows(Qt::Key key, std::vector<RealAnswer> answers);

    QTemporaryDir m_folder;
    ScriptedOperator m_operator;
};

// The filters of the two file dialogs.
inline const CString kNewFilter = "供水自助受理文件 | *.qv||";
inline const CString kOpenFilter = "自助供水受理文件 | *.qv||";
// Information messages: OK button, exclamation icon, the program's name.
inline constexpr UINT kInfo = MB_OK | MB_ICONEXCLAMATION;
inline const CString kAppName = "Quorvantel";
// The record dialog's confirmation and Delete's, each with its caption and
// type; Delete's makes No the default button.
inline const CString kConfirmText = "\n\n    真的确定?     \n\n";
inline const CString kDeleteText = "\n\n    真的要删除选中的用户?     \n\n";
inline const CString kWarning = "警告";
inline constexpr UINT kConfirmType = MB_YESNO | MB_ICONEXCLAMATION;
inline constexpr UINT kDeleteType = MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2;
