// The scripted operator itself: it must fail a test on every prompt it did
// not expect and on every expectation left unused, and answer as the real
// dialogs would.

#include "TestDialog.h"

#include "QtText.h"
#include "ScriptedOperator.h"
#include "TestText.h"

#include <gtest/gtest-spi.h>

#include "FileDialog.h"
#include "ProgressDialog.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

namespace {

using ScriptedOperatorTest = DialogFixture;

// Each play builds its own ScriptedOperator inside a captureless lambda, so any expectation still
// unused is reported when that operator goes out of scope at the lambda's end.
TEST_F(ScriptedOperatorTest, FailsOnEveryPromptItDidNotExpectAndOnEveryExpectationLeftUnused)
{
    // The name labels the failure through SCOPED_TRACE, and the failure text need only be
    // contained in the reported message.
    const struct {
        const char* name;
        void (*play)();
        std::string failure;
    } plays[] = {
        {"a message when nothing more was expected",
         [] {
             ScriptedOperator op;
             // The caption in the expected text is the fixture's application name.
             AfxMessageBox("请输入一个数字。");
         },
         U8(u8"unexpected message box \"请输入一个数字。\", caption \"Quorvantel\", type 0x30: nothing more was expected")},
        {"a message with another text",
         [] {
             ScriptedOperator op;
             op.ExpectMessage("   名称不能为空!     \n\n", "Quorvantel", MB_ICONEXCLAMATION, IDOK);
             AfxMessageBox("   地址不能为空!     \n\n");
         },
         U8(u8"expected: message box \"   名称不能为空!     \\n\\n\"")},
        {"a question with another default button",
         [] {
             ScriptedOperator op;
             // Expected type is MB_YESNO 0x4 plus MB_ICONEXCLAMATION 0x30 plus MB_DEFBUTTON2
             // 0x100, which is 0x134; the box shown lacks the default button flag, so the types
             // differ.
             op.ExpectMessage("真的确定?", "警告", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDYES);
             CWnd().MessageBox("真的确定?", "警告", MB_YESNO | MB_ICONEXCLAMATION);
         },
         "type 0x134"},
        {"a message where a dialog was expected",
         [] {
             ScriptedOperator op;
             // Dialog 900 in the failure text is IDD_TEST, the template the fixture installs.
             op.ExpectDialog(IDD_TEST, [](DialogDriver& d) { d.Click(IDCANCEL); });
             AfxMessageBox("请输入一个数字。");
             TestDialog().DoModal();
         },
         "the next expected was dialog 900"},
        {"a dialog its actions leave open",
         [] {
             ScriptedOperator op;
             // The actions neither click nor close, so the operator cancels the dialog itself:
             // DoModal returns IDCANCEL and one failure is reported.
             op.ExpectDialog(IDD_TEST, [](DialogDriver&) {});
             EXPECT_EQ(TestDialog().DoModal(), IDCANCEL);
         },
         "dialog 900 is still open after its actions; it is cancelled"},
        {"a progress window with another text",
         [] {
             ScriptedOperator op;
             op.ExpectProgress("正在导出...");
             // A temporary is enough: constructing the progress window is what shows it to the
             // operator.
             CProgressDialog("正在打印...", 10);
         },
         U8(u8"expected: progress window \"正在导出...\"")},
        {"a print dialog where printing without one was expected",
         [] {
             ScriptedOperator op;
             op.ExpectPrint(false, std::nullopt);
             QPrinter printer;
             OperatorSeam::Host().PrintDialog(nullptr, printer, true);
         },
         "expected: printing without a dialog"},
        {"an open dialog where a save dialog was expected",
         [] {
             ScriptedOperator op;
             // The script asks for a save dialog, but TRUE as the first argument of CFileDialog
             // makes an open dialog.
             op.ExpectSaveDialog("逗号分隔文件 | *.csv||", "csv", std::nullopt);
             CFileDialog(TRUE, "csv", nullptr, 0, "逗号分隔文件 | *.csv||").DoModal();
         },
         U8(u8"expected: save dialog with filter")},
        {"an expectation never used",
         [] {
             ScriptedOperator op;
             // Nothing is shown, so the only failure comes when the operator ends with this
             // expectation still waiting.
             op.ExpectMessage("请输入一个数字。", "Quorvantel", MB_ICONEXCLAMATION, IDOK);
         },
         U8(u8"expected but never shown: message box \"请输入一个数字。\"")},
    };
    for (const auto& p : plays) {
        SCOPED_TRACE(p.name);
        // EXPECT_NONFATAL_FAILURE passes only when the play raises exactly one nonfatal failure
        // whose message contains the given text.
        EXPECT_NONFATAL_FAILURE(p.play(), p.failure);
    }
}

// Three answers are consumed in order: a name without extension, one with another extension, and a
// cancel.
TEST_F(ScriptedOperatorTest, AnswersFileDialogsAsTheRealDialogDoes)
{
    const CString filter = "记录文件 (*.qv)|*.qv||";
    ScriptedOperator op;
    // Typed without extension, "/tmp/新记录" comes back as "/tmp/新记录.qv", the default extension
    // appended; "/tmp/新记录.db" keeps its own.
    op.ExpectFileDialog(filter, "qv", CString("/tmp/新记录"));
    op.ExpectFileDialog(filter, "qv", CString("/tmp/新记录.db"));
    op.ExpectFileDialog(filter, "qv", std::nullopt);
    const QString chosen[] = {QStringLiteral("/tmp/新记录.qv"), QStringLiteral("/tmp/新记录.db")};
    for (const QString& path : chosen) {
        FileDialogRequest request;
        request.filter = filter;
        request.defaultExtension = "qv";
        EXPECT_EQ(OperatorSeam::Host().FileDialog(request), IDOK);
        EXPECT_EQ(request.chosenPath, path);
    }
    FileDialogRequest request;
    request.filter = filter;
    request.defaultExtension = "qv";
    // The third, empty answer makes the dialog return IDCANCEL.
    EXPECT_EQ(OperatorSeam::Host().FileDialog(request), IDCANCEL);
}

TEST(FileTypes, GiveTheExtensionANameTypedWithoutOneGets)
{
    // Types are counted from 1 over the filter's pairs; each description has spaces around its
    // bar.
    const CString filter = "Excel 工作簿 | *.xlsx|逗号分隔文件 | *.csv;*.txt|所有文件 | *.*|无扩展名 | *||";
    // Type 1 gives xlsx, and type 2 gives csv, the first pattern of "*.csv;*.txt". Types 3 and 4,
    // whose patterns are "*.*" and "*", fall back to the default extension, as do types 0 and 5,
    // which name no pair. With no default extension, even type 2 gives nothing.
    const struct { const char* defaultExtension; int type; const char* extension; } cases[] = {
        {"xlsx", 1, "xlsx"}, {"xlsx", 2, "csv"}, {"xlsx", 3, "xlsx"}, {"xlsx", 4, "xlsx"},
        {"xlsx", 0, "xlsx"}, {"xlsx", 5, "xlsx"}, {"", 2, ""},
    };
    for (const auto& c : cases) {
        FileDialogRequest request;
        request.filter = filter;
        request.defaultExtension = c.defaultExtension;
        EXPECT_EQ(ExtensionOfFileType(request, c.type), c.extension) << c.defaultExtension << " " << c.type;
    }
}

// CFileDialog hands the type shown first to the operator and gives back the
// type chosen and the chosen name's extension.
TEST_F(ScriptedOperatorTest, TellsTheFileTypeChosenAndTheExtension)
{
    const CString filter = "Excel 工作簿 | *.xlsx|逗号分隔文件 | *.csv||";
    ScriptedOperator op;
    // "/tmp/a" takes the chosen type's extension. "/tmp/a.b/c.XLSX" keeps its own, in its own
    // case, and the dot in the folder name does not count. Type 0 leaves the shown type 2, so
    // "/tmp/a.b/c" gets .csv.
    const struct { const char* typed; int type; const char* path; const char* extension; } cases[] = {
        {"/tmp/a", 1, "/tmp/a.xlsx", "xlsx"},
        {"/tmp/a", 2, "/tmp/a.csv", "csv"},
        {"/tmp/a.b/c.XLSX", 2, "/tmp/a.b/c.XLSX", "XLSX"},
        {"/tmp/a.b/c", 0, "/tmp/a.b/c.csv", "csv"},
    };
    for (const auto& c : cases) {
        op.ExpectSaveDialog(filter, "xlsx", CString(c.typed), c.type);
        CFileDialog dialog(FALSE, "xlsx", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
        // Shown first: the type chosen the time before, as a caller may keep it.
        dialog.m_ofn.nFilterIndex = 2;
        ASSERT_EQ(dialog.DoModal(), IDOK) << c.typed;
        EXPECT_EQ(dialog.GetPathName(), c.path);
        // A chosen type of 0 leaves nFilterIndex at the 2 set before DoModal.
        EXPECT_EQ(dialog.m_ofn.nFilterIndex, static_cast<DWORD>(c.type == 0 ? 2 : c.type)) << c.typed;
        EXPECT_EQ(dialog.GetFileExt(), c.extension) << c.typed;
    }
}

TEST_F(ScriptedOperatorTest, CancelsLongWorkWhereTheScriptSaysAndForGood)
{
    ScriptedOperator op;
    // The script cancels at position 3: positions 0 to 2 go on, 3 stops.
    op.ExpectProgress("正在导出...", 3);
    CProgressDialog progress("正在导出...", 10);
    for (long long done = 0; done < 3; ++done)
        EXPECT_TRUE(progress.SetPos(done)) << done;
    EXPECT_FALSE(progress.SetPos(3));
    // Once cancelled, the work stays cancelled, even when it reports a lower position.
    EXPECT_FALSE(progress.SetPos(1));
}

// The real progress window: it comes up for work that goes on, and its
// cancel button stops the work.
TEST_F(ScriptedOperatorTest, TheRealProgressWindowAppearsForLongWorkAndItsCancelButtonStopsIt)
{
    // No ScriptedOperator is in scope here, so the progress window comes up on screen.
    CProgressDialog progress("正在导出...", 1000);
    QProgressDialog* shown = nullptr;
    QElapsedTimer waited;
    waited.start();
    long long done = 0;
    // Work is advanced every 10 ms, with events processed, until a visible QProgressDialog is
    // among the top-level widgets, for at most 10 seconds.
    while (!shown && waited.elapsed() < 10000) {
        ASSERT_TRUE(progress.SetPos(++done));
        QTest::qWait(10);
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(window); dialog && dialog->isVisible())
                shown = dialog;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(FromQString(shown->labelText()), "正在导出...");
    QPushButton* cancel = shown->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(FromQString(cancel->text()), "取消");
    QTest::mouseClick(cancel, Qt::LeftButton);
    // After the click, the next position reports the work as stopped.
    EXPECT_FALSE(progress.SetPos(done + 1));
}

TEST_F(ScriptedOperatorTest, SeesAPopupMenuAsItsUpdateHandlersLeaveIt)
{
    QMenu menu;
    QAction* add = menu.addAction(ToQString("添加(&A)\tCtrl+A"));
    add->setData(32771);
    menu.addSeparator();
    QAction* remove = menu.addAction(ToQString("删除(&D)\tCtrl+D"));
    remove->setData(32773);
    // Disabling "删除" only as the menu is about to show checks that the operator sees the menu
    // after its update handlers have run.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [remove] { remove->setEnabled(false); });
    // Each action's data holds its command id; the separator is absent from the expected items.
    const std::vector<ExpectedMenuItem> items = {{"添加(&A)\tCtrl+A", 32771, true}, {"删除(&D)\tCtrl+D", 32773, false}};

    ScriptedOperator op;
    op.ExpectPopupMenu(items, 32771);
    // An answer of 0 means no command is chosen and the menu is dismissed.
    op.ExpectPopupMenu(items, 0);
    EXPECT_EQ(OperatorSeam::Host().TrackPopupMenu(menu, QPoint()), 32771u);
    EXPECT_EQ(OperatorSeam::Host().TrackPopupMenu(menu, QPoint()), 0u);
    // 32773 was disabled by the update handler, so choosing it is refused with a failure.
    op.ExpectPopupMenu(items, 32773);
    EXPECT_NONFATAL_FAILURE(OperatorSeam::Host().TrackPopupMenu(menu, QPoint()), "command 32773 cannot be chosen");
}

} // namespace
