// Print and print preview of the listed rows, into PDF files read back with
// poppler's tools: the pages, their headings and margins, wrapping, the
// selection rule, the question before many pages, cancelling and failures,
// which leave an earlier file as it was, and the files never written over.

#include "SystemTest.h"

#include "Pdf.h"
#include "QtText.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const CString kPaginate = "正在分页...";
const CString kPrinting = "正在打印...";
const CString kDrawing = "正在生成页面...";
constexpr UINT kPagesType = MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2;
// The printable area's distance from the paper's edges, in points.
constexpr double kMarginPoints = 12 / 25.4 * 72;

const char* const kHeadings[] = {"ID", "名称", "地址", "邮编", "电话", "证件名称", "证件号", "备注", "序号"};

// Records 1 to `count` named 顾客<ID>, each with the given remarks (UTF-8).
// No character of the texts is a radical too (see pdf::PageText).
std::string Records(int count, const std::string& remarks = std::string())
{
    std::string sql = "BEGIN;";
    for (int id = 1; id <= count; ++id)
        sql += U8(u8"insert into 受理表 (ID,名称,地址,备注,序号) values (") + std::to_string(id) + U8(u8",'顾客")
             + std::to_string(id) + U8(u8"','和平街") + std::to_string(id) + U8(u8"号','") + remarks + "'," + std::to_string(id) + ".0);";
    return sql + "COMMIT;";
}

class PrintTest : public SystemTest {
protected:
    QString Pdf(const char* name) const { return QString::fromStdString(SystemPathOf(name)); }
    // The files of the test's folder.
    QStringList Files() const { return QDir(m_folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    // Print through the dialog into the PDF file `name`, nothing cancelled.
    void ExpectPrintTo(const char* name)
    {
        m_operator.ExpectPrint(true, PathOf(name));
        m_operator.ExpectProgress(kPaginate);
        m_operator.ExpectProgress(kPrinting);
    }

    // The names (顾客<ID>) printed in the file, page by page, top down.
    static std::vector<QString> PrintedNames(const QString& file)
    {
        double width = 0, height = 0;
        std::vector<pdf::Word> words = pdf::Words(file, &width, &height);
        std::erase_if(words, [](const pdf::Word& word) { return !word.text.startsWith(QStringLiteral("顾客")); });
        std::stable_sort(words.begin(), words.end(), [](const pdf::Word& a, const pdf::Word& b) {
            return a.page != b.page ? a.page < b.page : a.yMin < b.yMin;
        });
        std::vector<QString> names;
        for (const pdf::Word& word : words)
            names.push_back(word.text);
        return names;
    }

    static std::vector<QString> Names(std::initializer_list<int> ids)
    {
        std::vector<QString> names;
        for (int id : ids)
            names.push_back(QStringLiteral("顾客") + QString::number(id));
        return names;
    }
};

TEST_F(PrintTest, PrintsTheListedRowsOnA4LandscapeWithHeadingsMarginsAndWrappedTexts)
{
    MakeRecordFile("a.qv", Records(120));
    // Two thousand characters without a blank in one address, more than a
    // page holds; remarks of two lines.
    std::string longAddress;
    for (int i = 0; i < 2000; ++i)
        longAddress += U8(u8"很");
    RunSql("a.qv", U8(u8"update 受理表 set 地址='") + longAddress + U8(u8"' where ID=7; update 受理表 set 备注='上午\n下午' where ID=8;"));
    OpenRecordFile("a.qv");

    ExpectPrintTo("out.pdf");
    Command(ID_FILE_PRINT);

    const QString file = Pdf("out.pdf");
    EXPECT_EQ(pdf::Info(file, QStringLiteral("Page size")), QStringLiteral("842 x 595 pts (A4)"));
    const int pages = pdf::PageCount(file);
    ASSERT_GE(pages, 4);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const QString text = pdf::PageText(file, page);
        for (const char* heading : kHeadings)
            EXPECT_TRUE(text.contains(ToQString(heading))) << heading;
        EXPECT_TRUE(text.contains(ToQString(PathOf("a.qv"))));
        EXPECT_TRUE(text.contains(QStringLiteral("2013-05-07 08:04")));
        EXPECT_TRUE(text.contains(QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pages)));
    }

    // Every row once, in the list's order; nothing of any text lost, and
    // nothing outside the printable area.
    std::vector<QString> expected;
    for (int id = 120; id >= 1; --id)
        expected.push_back(QStringLiteral("顾客") + QString::number(id));
    EXPECT_EQ(PrintedNames(file), expected);
    double width = 0, height = 0;
    const std::vector<pdf::Word> words = pdf::Words(file, &width, &height);
    qsizetype longCharacters = 0;
    const pdf::Word* first = nullptr;
    const pdf::Word* second = nullptr;
    for (const pdf::Word& word : words) {
        EXPECT_GE(word.xMin, kMarginPoints - 1) << word.text.toStdString();
        EXPECT_LE(word.xMax, width - kMarginPoints + 1) << word.text.toStdString();
        EXPECT_GE(word.yMin, kMarginPoints - 1) << word.text.toStdString();
        EXPECT_LE(word.yMax, height - kMarginPoints + 1) << word.text.toStdString();
        longCharacters += word.text.count(QStringLiteral("很"));
        if (word.text == QStringLiteral("上午"))
            first = &word;
        if (word.text == QStringLiteral("下午"))
            second = &word;
    }
    EXPECT_EQ(longCharacters, 2000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->page, second->page);
    EXPECT_GT(second->yMin, first->yMax - 1);
}

TEST_F(PrintTest, PrintsOnlyTheSelectedRowsWhenMoreThanOneIsSelected)
{
    MakeRecordFile("a.qv", Records(4));
    OpenRecordFile("a.qv");
    const struct { std::initializer_list<int> selected; std::vector<QString> printed; } cases[] = {
        {{}, Names({4, 3, 2, 1})},
        {{2}, Names({4, 3, 2, 1})},
        {{3, 1}, Names({3, 1})},
    };
    for (const auto& c : cases) {
        SelectRows(c.selected);
        ExpectPrintTo("out.pdf");
        Command(ID_FILE_PRINT);
        EXPECT_EQ(PrintedNames(Pdf("out.pdf")), c.printed) << c.selected.size();
    }
}

TEST_F(PrintTest, MoreThanAHundredPagesArePrintedOrPreviewedOnlyOnceTheOperatorSaysSo)
{
    // Remarks of 25 lines: more than half a page, so each record takes a page.
    std::string remarks = "1";
    for (int line = 2; line <= 25; ++line)
        remarks += "\n" + std::to_string(line);
    MakeRecordFile("a.qv", Records(101, remarks));
    OpenRecordFile("a.qv");
    const CString printQuestion = "\n\n    共 101 页，真的要打印?     \n\n";

    m_operator.ExpectPrint(true, PathOf("out.pdf"));
    m_operator.ExpectProgress(kPaginate);
    m_operator.ExpectMessage(printQuestion, kWarning, kPagesType, IDNO);
    Command(ID_FILE_PRINT);
    EXPECT_FALSE(Exists("out.pdf"));

    m_operator.ExpectProgress(kPaginate);
    m_operator.ExpectMessage("\n\n    共 101 页，真的要预览?     \n\n", kWarning, kPagesType, IDNO);
    Command(ID_FILE_PRINT_PREVIEW);

    m_operator.ExpectPrint(true, PathOf("out.pdf"));
    m_operator.ExpectProgress(kPaginate);
    m_operator.ExpectMessage(printQuestion, kWarning, kPagesType, IDYES);
    m_operator.ExpectProgress(kPrinting);
    Command(ID_FILE_PRINT);
    EXPECT_EQ(pdf::PageCount(Pdf("out.pdf")), 101);

    // A hundred pages go without the question.
    SelectRows({0, 1});
    ExpectPrintTo("two.pdf");
    Command(ID_FILE_PRINT);
    EXPECT_EQ(pdf::PageCount(Pdf("two.pdf")), 2);
}

TEST_F(PrintTest, ThePreviewShowsThePagesThatPrintingGives)
{
    MakeRecordFile("a.qv", Records(70, U8(u8"备注,带\"引号\"")));
    OpenRecordFile("a.qv");
    ExpectPrintTo("printed.pdf");
    Command(ID_FILE_PRINT);

    m_operator.ExpectProgress(kPaginate);
    m_operator.ExpectPrintPreview(PathOf("preview.pdf"));
    m_operator.ExpectProgress(kDrawing);
    Command(ID_FILE_PRINT_PREVIEW);

    const int pages = pdf::PageCount(Pdf("printed.pdf"));
    ASSERT_GE(pages, 2);
    EXPECT_EQ(pdf::PageCount(Pdf("preview.pdf")), pages);
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(pdf::PageText(Pdf("preview.pdf"), page), pdf::PageText(Pdf("printed.pdf"), page)) << page;
}

TEST_F(PrintTest, CancellingLeavesNoPrintoutAndAFailureIsReported)
{
    MakeRecordFile("a.qv", Records(70));
    OpenRecordFile("a.qv");

    m_operator.ExpectPrint(true, std::nullopt);
    Command(ID_FILE_PRINT);

    m_operator.ExpectPrint(true, PathOf("out.pdf"));
    m_operator.ExpectProgress(kPaginate, 0);
    Command(ID_FILE_PRINT);
    EXPECT_FALSE(Exists("out.pdf"));

    // Cancelled after the first page: what was written of the file goes.
    m_operator.ExpectPrint(true, PathOf("out.pdf"));
    m_operator.ExpectProgress(kPaginate);
    m_operator.ExpectProgress(kPrinting, 1);
    Command(ID_FILE_PRINT);
    EXPECT_FALSE(Exists("out.pdf"));

    m_operator.ExpectProgress(kPaginate);
    m_operator.ExpectPrintPreview(PathOf("preview.pdf"));
    m_operator.ExpectProgress(kDrawing, 0);
    Command(ID_FILE_PRINT_PREVIEW);

    // No printer: the pages have nowhere to go.
    m_operator.ExpectPrint(true, CString());
    m_operator.ExpectProgress(kPaginate);
    m_operator.ExpectProgress(kPrinting);
    m_operator.ExpectMessage("不能打印：没有可用的打印机。\n\n请先安装打印机，再打印。", kAppName, kInfo, IDOK);
    Command(ID_FILE_PRINT);

    ASSERT_EQ(mkdir(SystemPathOf("folder.pdf").c_str(), 0755), 0);
    m_operator.ExpectPrint(true, PathOf("folder.pdf"));
    m_operator.ExpectProgress(kPaginate);
    m_operator.ExpectProgress(kPrinting);
    m_operator.ExpectMessage("不能打印到“" + PathOf("folder.pdf") + "”，打印没有完成。\n\n请检查打印机（或文件的位置）后再打印。",
                             kAppName, kInfo, IDOK);
    Command(ID_FILE_PRINT);
}

TEST_F(PrintTest, ACancelledOrFailedPrintoutLeavesAnEarlierFileAsItWas)
{
    MakeRecordFile("a.qv", Records(70));
    OpenRecordFile("a.qv");
    WriteBytes("out.pdf", "an earlier printout");
    // The operator's own file, named as the program once named its
    // temporaries, stays.
    WriteBytes("out.pdf.Zq81Lm", "the operator's copy");
    const QStringList before = Files();

    m_operator.ExpectPrint(true, PathOf("out.pdf"));
    m_operator.ExpectProgress(kPaginate);
    m_operator.ExpectProgress(kPrinting, 1);
    Command(ID_FILE_PRINT);
    EXPECT_TRUE(FileBytes("out.pdf") == "an earlier printout");

    // The disk fills up while the pages are written.
    {
        const FileSizeLimit full(16 * 1024);
        m_operator.ExpectPrint(true, PathOf("out.pdf"));
        m_operator.ExpectProgress(kPaginate);
        m_operator.ExpectProgress(kPrinting);
        m_operator.ExpectMessage("不能打印到“" + PathOf("out.pdf") + "”，打印没有完成。\n\n请检查打印机（或文件的位置）后再打印。",
                                 kAppName, kInfo, IDOK);
        Command(ID_FILE_PRINT);
    }
    EXPECT_TRUE(FileBytes("out.pdf") == "an earlier printout");
    EXPECT_EQ(Files(), before);

    // A whole printout takes its place.
    ExpectPrintTo("out.pdf");
    Command(ID_FILE_PRINT);
    EXPECT_GE(pdf::PageCount(Pdf("out.pdf")), 2);
    EXPECT_EQ(Files(), before);
    EXPECT_TRUE(FileBytes("out.pdf.Zq81Lm") == "the operator's copy");
}

TEST_F(PrintTest, PrintingToAFileRefusesTheRecordFileItsBackupAndAFileHeldOpen)
{
    MakeRecordFile("a.qv", Records(3));
    MakeRecordFile("held.qv", Records(1));
    OpenRecordFile("a.qv");
    // Another copy of the program has held.qv open as its record file.
    const int other = open(SystemPathOf("held.qv").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    const struct { const char* name; const char* reason; } refused[] = {
        {"a.qv", "这是正在使用的记录文件"},
        {"a.qv.bak", "这是正在使用的记录文件的备份"},
        {"held.qv", "这个文件正被另一个程序使用"},
    };
    // Printed by the command, or by the preview's own print button.
    for (const UINT command : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW})
        for (const auto& r : refused) {
            const std::string kept = FileBytes(r.name);
            if (command == ID_FILE_PRINT_PREVIEW) {
                m_operator.ExpectProgress(kPaginate);
                m_operator.ExpectPrintPreview(PathOf("preview.pdf"), true);
                m_operator.ExpectProgress(kDrawing);
            }
            m_operator.ExpectPrint(true, PathOf(r.name));
            m_operator.ExpectMessage(CString("不能打印到文件 ") + PathOf(r.name) + "：" + r.reason
                                         + "。\n\n没有写入任何内容，原有的文件保持不变。请换一个位置或文件名再打印。",
                                     kAppName, kInfo, IDOK);
            Command(command);
            EXPECT_TRUE(FileBytes(r.name) == kept) << r.name << " " << command;
        }
    close(other);
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select count(*) from 受理表")), (FileRows{{"3"}}));
}

// The real preview window, found as the operator would find it.
TEST_F(PrintTest, TheRealPreviewWindowShowsEveryPage)
{
    MakeRecordFile("a.qv", Records(70));
    OpenRecordFile("a.qv");
    ExpectPrintTo("out.pdf");
    Command(ID_FILE_PRINT);
    const int pages = pdf::PageCount(Pdf("out.pdf"));

    OperatorSeam::Install(nullptr);
    int shown = -1;
    QString title;
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialog || shown >= 0)
            return;
        shown = dialog->findChild<QPrintPreviewWidget*>()->pageCount();
        title = dialog->windowTitle();
        QTimer::singleShot(0, dialog, &QDialog::reject);
    });
    player.start(20);
    Command(ID_FILE_PRINT_PREVIEW);
    player.stop();
    OperatorSeam::Install(&m_operator);

    EXPECT_EQ(shown, pages);
    EXPECT_EQ(title, QStringLiteral("打印预览"));
}

// The real preview window's print button: the preview closes, and the pages
// are printed as the Print command prints them, through the print dialog,
// with its refusals; the toolkit's own print dialog never shows.
TEST_F(PrintTest, TheRealPreviewsPrintButtonPrintsAsPrintDoes)
{
    MakeRecordFile("a.qv", Records(3));
    OpenRecordFile("a.qv");
    const std::string kept = FileBytes("a.qv");

    // The scripted operator, but the preview the real one.
    OperatorSeam::Install(nullptr);
    OperatorHost& real = OperatorSeam::Host();
    struct RealPreview final : OperatorHost {
        RealPreview(OperatorHost& scripted, OperatorHost& preview) : m_scripted(scripted), m_preview(preview) {}
        int MessageBox(QWidget* parent, const CString& text, const CString& caption, UINT type) override
        {
            return m_scripted.MessageBox(parent, text, caption, type);
        }
        int FileDialog(FileDialogRequest& request) override { return m_scripted.FileDialog(request); }
        int DoModal(CDialog& dialog, QDialog& widget) override { return m_scripted.DoModal(dialog, widget); }
        UINT TrackPopupMenu(QMenu& menu, const QPoint& at) override { return m_scripted.TrackPopupMenu(menu, at); }
        int PrintDialog(QWidget* parent, QPrinter& printer, bool showDialog) override
        {
            return m_scripted.PrintDialog(parent, printer, showDialog);
        }
        bool PrintPreview(QWidget* parent, QPrinter& printer, const std::function<bool(QPrinter&)>& paint) override
        {
            return m_preview.PrintPreview(parent, printer, paint);
        }
        std::unique_ptr<ProgressReport> BeginProgress(QWidget* parent, const CString& text, long long total) override
        {
            return m_scripted.BeginProgress(parent, text, total);
        }
        OperatorHost& m_scripted;
        OperatorHost& m_preview;
    } host(m_operator, real);
    OperatorSeam::Install(&host);

    // Every window that waited for the operator: the preview has its print
    // button pressed, and is closed should it come back; any other is
    // closed.
    QStringList modal;
    bool pressed = false;
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!shown || shown->property("seen").toBool())
            return;
        shown->setProperty("seen", true);
        modal << QString::fromLatin1(shown->metaObject()->className());
        QAction* print = nullptr;
        if (qobject_cast<QPrintPreviewDialog*>(shown) && !pressed)
            for (QAction* action : shown->findChildren<QAction*>())
                if (action->text() == QStringLiteral("打印"))
                    print = action;
        if (print) {
            pressed = true;
            // Seen again once the press has been answered.
            QTimer::singleShot(0, print, [print, shown] {
                print->trigger();
                shown->setProperty("seen", false);
            });
        } else {
            QTimer::singleShot(0, shown, &QDialog::reject);
        }
    });
    player.start(20);
    m_operator.ExpectProgress(kPaginate);
    m_operator.ExpectProgress(kDrawing);
    m_operator.ExpectPrint(true, PathOf("a.qv"));
    m_operator.ExpectMessage(CString("不能打印到文件 ") + PathOf("a.qv") + "：这是正在使用的记录文件"
                                 + "。\n\n没有写入任何内容，原有的文件保持不变。请换一个位置或文件名再打印。",
                             kAppName, kInfo, IDOK);
    Command(ID_FILE_PRINT_PREVIEW);
    player.stop();
    OperatorSeam::Install(&m_operator);

    EXPECT_EQ(modal.join(u' ').toStdString(), "QPrintPreviewDialog");
    EXPECT_TRUE(FileBytes("a.qv") == kept);
}

} // namespace
