// Measures the real program on the offscreen platform, command by command,
// on a record file of N records, each beside the nearest bare reference
// measured in the same run:
//
//   File Open, to the first screen of the       vs  the sqlite3 command printing every record
//   newest records painted
//   File Open, to every record listed and the   vs  the sqlite3 command printing every record,
//   backup written and flushed                      and a bare loop stepping the listing
//                                                   statement on one core
//   Add (from OK to the record shown on top,    vs  a bare INSERT and SELECT by ID, one pair
//   the dialog ready for the next record)           after each record, on a copy of the file
//                                                   read whole through the same connection
//   Query (from OK to the matches listed)       vs  the sqlite3 command running the same SELECT
//   Delete (100 selected rows)                  vs  100 bare DELETEs, each its own transaction
//   Export (every listed record to a CSV file)  vs  the sqlite3 command printing the same
//                                                   columns as CSV
//   Export (the same to an Excel workbook)      vs  a bare loop stepping the export's
//                                                   statement, each value written as a
//                                                   text with libxlsxwriter (constant memory)
//   Import (that CSV file into a new record     vs  the sqlite3 command's .import of the
//   file, to every record stored and listed)        same file into a table of the same nine
//                                                   columns
//   Print preview (the query's matches, to the  vs  -
//   preview window shown with its pages)
//   peak resident memory of File Open, Add,     vs  the file's size
//   Query and Delete, run once more alone
//   the window's answer to a scroll, and to the vs  -
//   File menu opened, while File Open reads
//   (the longest of each, in turn every 50 ms)
//
//   quorvantel_benchmark <file.qv> [runs] [spreadsheet runs]
//
// The Excel export and the import, the longest measures by far, run
// `spreadsheet runs` times (default: `runs`; 0 leaves them out).
//
// The file is copied before every run that changes it, so each run starts
// from the same records. Times are medians of the runs; Add's are of every
// record of a series the operator adds in one go, the first one after File
// Open, which also pays for the first write to the file, reported apart.

#include "BenchHarness.h"
#include "MainFrm.h"
#include "Quorvantel.h"
#include "QuorvantelView.h"
#include "resource.h"

#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <sys/wait.h>

namespace {

// Runs the sqlite3 command on the file with the statement, its output (in
// the command's `mode`) thrown away; the wall time.
double TimeSqliteCommand(const std::string& file, const std::string& sql, const char* mode = "-list")
{
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        freopen("/dev/null", "w", stdout);
        execlp("sqlite3", "sqlite3", mode, file.c_str(), sql.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "the sqlite3 command failed\n");
    return Seconds(timer);
}

// A bare loop: the statement stepped to its end and each value of every
// row written as a text into a workbook at `path` by libxlsxwriter in
// constant-memory mode, its scratch files beside it; the file is removed.
double TimeBareWorkbook(const std::string& file, const std::string& sql, const std::string& path)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    std::string folder = path.substr(0, path.rfind('/') + 1);
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder.data();
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_row_t row = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            if (text != nullptr)
                worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column), text, nullptr);
        }
        ++row;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (workbook_close(workbook) != LXW_NO_ERROR)
        std::fprintf(stderr, "the bare workbook was not written\n");
    const double seconds = Seconds(timer);
    std::remove(path.c_str());
    return seconds;
}

// A bare loop on one core: the listing statement stepped to its end, the
// nine listed columns of every record taken as text.
double TimeBareListing(const std::string& file)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, Utf8("select * from 受理表 order by ID desc").c_str(), -1, &stmt, nullptr);
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (const int column : {0, 2, 3, 4, 5, 7, 8, 18, 19})
            if (sqlite3_column_text(stmt, column))
                bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, column));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    const double seconds = Seconds(timer);
    if (bytes == 0)
        std::fprintf(stderr, "the bare listing read nothing\n");
    return seconds;
}

// One bare autocommit INSERT of a record like the benchmark's, with the ID
// given, and the SELECT of it by its ID.
double TimeBareInsert(sqlite3* db, long long id)
{
    const std::string text = std::to_string(id);
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, (Utf8("insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values (") + text
                      + Utf8(",'基准户','基准路1号','','','','','',1.000000)")).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, (Utf8("select * from 受理表 where ID=") + text).c_str(), [](void*, int, char**, char**) { return 0; }, nullptr, nullptr);
    return Seconds(timer);
}

// 100 bare DELETEs of the newest records, each its own transaction.
double TimeBareDeletes(const std::string& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* newest = nullptr;
    sqlite3_prepare_v2(db, Utf8("select ID from 受理表 order by ID desc limit 100").c_str(), -1, &newest, nullptr);
    std::vector<long long> ids;
    while (sqlite3_step(newest) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(newest, 0));
    sqlite3_finalize(newest);
    QElapsedTimer timer;
    timer.start();
    for (long long id : ids)
        sqlite3_exec(db, (Utf8("delete from 受理表 where ID=") + std::to_string(id)).c_str(), nullptr, nullptr, nullptr);
    const double seconds = Seconds(timer);
    sqlite3_close(db);
    return seconds;
}


} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: quorvantel_benchmark <file.qv> [runs]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says of every menu opened that it cannot raise
    // a window or grab the keyboard, which it need not here.
    static const QtMessageHandler toolkit = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.startsWith(QLatin1String("This plugin does not support")))
            toolkit(type, context, message);
    });
    QApplication application(argc, argv);
    const std::string original = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const int spreadsheetRuns = argc > 3 ? std::atoi(argv[3]) : runs;
    // The program works on fresh copies of the file, under two names in
    // turn: a copy replaces the one the program does not hold open. A file
    // replaced while open would be freed only when the program lets go of
    // it, inside the next File Open's measure, which no operator's File
    // Open pays.
    const std::string works[2] = {original + ".bench.qv", original + ".bench-2.qv"};
    std::string work;
    const std::string referenceCopy = original + ".reference.qv";
    const long fileKiB = static_cast<long>(QFile(QString::fromStdString(original)).size() / 1024);

    BenchOperator op;
    op.real = &OperatorSeam::Host();
    OperatorSeam::Install(&op);
    theApp.SetArguments({});
    if (!theApp.InitInstance())
        return 1;
    auto& frame = *static_cast<CMainFrame*>(theApp.m_pMainWnd);
    auto& view = *static_cast<CQuorvantelView*>(frame.GetActiveView());
    CListCtrl& viewList = ViewTestAccess(view).List();
    QWidget* list = WidgetOf(viewList);
    auto* table = qobject_cast<QTableView*>(list);
    PaintWatch painted(*table);
    QMenu& fileMenu = *static_cast<QMainWindow*>(WidgetOf(frame))->menuBar()->actions().front()->menu();
    AnswerProbe answering(*table, fileMenu);
    const auto freshWork = [&] {
        work = works[work == works[0] ? 1 : 0];
        CopyFile(original, work);
        op.path = ToQString(FromQString(QString::fromStdString(work)));
    };
    // The extension chooses the format.
    const std::string exported = original + ".bench.csv";
    const std::string exportedWorkbook = original + ".bench.xlsx";
    // Import reads the CSV export back into a record file made anew by File
    // New for each run; the sqlite3 command's goes to a file of its own.
    op.importPath = ToQString(FromQString(QString::fromStdString(exported)));
    const std::string imported = original + ".bench-import.qv";
    const std::string importedRef = original + ".bench-import-reference.qv";
    long importedRows = 0;

    std::vector<double> firstScreen, open, openRef, bareListing, firstAdd, firstAddRef, add, addRef, query, queryRef, remove, removeRef;
    std::vector<double> exporting, exportRef, exportingWorkbook, exportWorkbookRef, importing, importRef, preview;
    std::vector<double> scrollAnswer, menuAnswer;
    int previewPages = 0;
    const std::string exportSql = Utf8("select ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号 from 受理表 order by ID desc");
    const CString querySql = CString("select * from 受理表 where 1=1 and 名称 like '%") + kNameFragment
                           + "%' and 地址 like '%" + kAddressFragment + "%' order by ID desc";
    const std::string querySqlUtf8 = Utf8(querySql);
    long listed = 0, matched = 0;

    const auto fillRecord = RecordFiller(op);
    const auto fillQuery = QueryFiller(op);

    // File Open, on to every record listed.
    const auto openWhole = [&] {
        frame.OnCommand(ID_FILE_OPEN);
        while (!ViewTestAccess(view).ListComplete())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };

    for (int run = 0; run < runs; ++run) {
        freshWork();
        // The list keeps the texts it has laid out. Each run widens the
        // columns by a pixel, so that its first screen is laid out anew, as
        // at the first File Open after the program starts.
        for (int column = 0; column < table->model()->columnCount(); ++column)
            table->horizontalHeader()->resizeSection(column, table->horizontalHeader()->sectionSize(column) + 1);
        // The view takes in the widths before the command, at the turn of
        // the event loop an operator's own resizing would have.
        QApplication::processEvents();
        QElapsedTimer timer;

        // File Open: to the first screen of records painted, as the event
        // loop paints it, then on to every record listed and the backup on
        // disk.
        op.Reset();
        painted.Reset();
        timer.start();
        frame.OnCommand(ID_FILE_OPEN);
        while (!painted.screenPainted && !ViewTestAccess(view).ListComplete())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!painted.screenPainted) {
            QApplication::processEvents();
            table->repaint();
        }
        firstScreen.push_back(Seconds(timer));
        while (!ViewTestAccess(view).ListComplete())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        table->repaint();
        open.push_back(Seconds(timer));
        listed = viewList.GetItemCount();
        openRef.push_back(TimeSqliteCommand(work, Utf8("select * from 受理表 order by ID desc")));
        bareListing.push_back(TimeBareListing(work));

        // Add: a series of records, each from OK to the record stored and
        // shown at the top and the dialog asked for again. After each one a
        // bare pair of statements runs on a copy of the file, through a
        // connection that, like the program's, has listed every record.
        CopyFile(original, referenceCopy);
        sqlite3* bare = nullptr;
        sqlite3_open(referenceCopy.c_str(), &bare);
        std::vector<double> bareTimes;
        op.Reset();
        op.fills = kAddsPerRun;
        op.fill = fillRecord;
        op.between = [&] {
            // The program's first record is its first write after reading
            // every record, with the caches full of the reading; so is the
            // first bare pair.
            if (bareTimes.empty())
                sqlite3_exec(bare, Utf8("select * from 受理表 order by ID desc").c_str(), [](void*, int, char**, char**) { return 0; }, nullptr, nullptr);
            bareTimes.push_back(TimeBareInsert(bare, 99999999 + static_cast<long long>(bareTimes.size())));
        };
        viewList.SetItemState(-1, 0, LVIS_SELECTED);
        frame.OnCommand(ID_RECORD_ADD);
        sqlite3_close(bare);
        if (op.untilNextDialog.size() != static_cast<size_t>(kAddsPerRun)) {
            std::fprintf(stderr, "the Add series stopped after %zu records\n", op.untilNextDialog.size());
            return 1;
        }
        firstAdd.push_back(op.untilNextDialog.front());
        firstAddRef.push_back(bareTimes.front());
        add.insert(add.end(), op.untilNextDialog.begin() + 1, op.untilNextDialog.end());
        addRef.insert(addRef.end(), bareTimes.begin() + 1, bareTimes.end());

        // Query: from OK to the matching records listed and painted, at
        // the event loop's turn after the dialog closed.
        op.Reset();
        op.fill = fillQuery;
        painted.Reset();
        frame.OnCommand(ID_RECORD_QUERY);
        QApplication::processEvents();
        if (painted.paints == 0)
            list->repaint();
        query.push_back(Seconds(op.sinceOk));
        matched = viewList.GetItemCount();
        queryRef.push_back(TimeSqliteCommand(work, querySqlUtf8));


        // Delete: the 100 newest rows of a full listing, selected. The
        // list is scrolled, and the menu opened, while it fills.
        op.Reset();
        answering.Start();
        openWhole();
        const AnswerProbe::Longest answers = answering.Stop();
        scrollAnswer.push_back(answers.scroll);
        menuAnswer.push_back(answers.menu);
        table->scrollToTop();
        for (int row = 0; row < 100; ++row)
            viewList.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        timer.start();
        frame.OnCommand(ID_RECORD_DELETE);
        list->repaint();
        remove.push_back(Seconds(timer));
        CopyFile(original, referenceCopy);
        removeRef.push_back(TimeBareDeletes(referenceCopy));
    }
    // The peak memory of those commands, run once more with no bare
    // reference among them.
    freshWork();
    StartPeak();
    openWhole();
    op.Reset();
    op.fills = kAddsPerRun;
    op.fill = fillRecord;
    viewList.SetItemState(-1, 0, LVIS_SELECTED);
    frame.OnCommand(ID_RECORD_ADD);
    op.Reset();
    op.fill = fillQuery;
    frame.OnCommand(ID_RECORD_QUERY);
    op.Reset();
    openWhole();
    for (int row = 0; row < 100; ++row)
        viewList.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    frame.OnCommand(ID_RECORD_DELETE);
    const long peakKiB = PeakResidentKiB();

    // The commands that only read the list, after the peak memory of the
    // others is taken: a preview holds its pages while it is shown.
    for (int run = 0; run < runs; ++run) {
        freshWork();
        op.Reset();
        openWhole();

        // Export: every listed record, to the CSV file written and renamed
        // into place.
        op.exportPath = ToQString(FromQString(QString::fromStdString(exported)));
        QElapsedTimer timer;
        timer.start();
        frame.OnCommand(ID_FILE_EXPORT);
        exporting.push_back(Seconds(timer));
        exportRef.push_back(TimeSqliteCommand(work, exportSql, "-csv"));

        // The same rows to an Excel workbook, and the CSV file imported,
        // in the runs that measure them.
        if (run < spreadsheetRuns) {
            // A sheet holds 1,048,576 rows, the heading one of them; Export
            // refuses more.
            if (viewList.GetItemCount() < 1048576) {
                op.exportPath = ToQString(FromQString(QString::fromStdString(exportedWorkbook)));
                timer.start();
                frame.OnCommand(ID_FILE_EXPORT);
                exportingWorkbook.push_back(Seconds(timer));
                exportWorkbookRef.push_back(TimeBareWorkbook(work, exportSql, original + ".bare.xlsx"));
            }

            // Import: that file into a new record file, to every record stored
            // and listed; beside the sqlite3 command importing it into a table
            // of the nine columns the file has.
            for (const std::string& file : {imported, importedRef}) {
                QFile::remove(QString::fromStdString(file));
                QFile::remove(QString::fromStdString(file + "-journal"));
            }
            op.path = ToQString(FromQString(QString::fromStdString(imported)));
            frame.OnCommand(ID_FILE_NEW);
            timer.start();
            frame.OnCommand(ID_FILE_IMPORT);
            QApplication::processEvents();
            table->repaint();
            importing.push_back(Seconds(timer));
            importedRows = viewList.GetItemCount();
            sqlite3* reference = nullptr;
            sqlite3_open(importedRef.c_str(), &reference);
            sqlite3_exec(reference, Utf8("CREATE TABLE 受理表(ID INTEGER PRIMARY KEY,名称 VARCHAR(100),地址 VARCHAR(250),邮政编码 VARCHAR(50),"
                                         "电话 VARCHAR(50),证件名称 VARCHAR(50),证件号 VARCHAR(50),备注 VARCHAR(50),序号 float)").c_str(),
                         nullptr, nullptr, nullptr);
            sqlite3_close(reference);
            importRef.push_back(TimeSqliteCommand(importedRef, ".import --csv --skip 1 " + exported + " " + Utf8("受理表")));
        }

        // Print preview of the query's matches, to the preview window shown
        // with its pages.
        op.Reset();
        op.fill = fillQuery;
        frame.OnCommand(ID_RECORD_QUERY);
        op.Reset();
        op.sincePreview.start();
        frame.OnCommand(ID_FILE_PRINT_PREVIEW);
        preview.push_back(op.previewShown);
        previewPages = op.previewPages;
    }
    frame.OnClose();
    theApp.ExitInstance();
    for (const std::string& copy : works) {
        QFile::remove(QString::fromStdString(copy));
        QFile::remove(QString::fromStdString(copy + ".bak"));
    }
    QFile::remove(QString::fromStdString(exported));
    QFile::remove(QString::fromStdString(exportedWorkbook));
    for (const std::string& file : {imported, imported + ".bak", importedRef})
        QFile::remove(QString::fromStdString(file));
    QFile::remove(QString::fromStdString(referenceCopy));

    std::printf("File: %s, %ld records listed, %ld matched by the query, %.1f MB\n", original.c_str(), listed, matched, fileKiB / 1024.0);
    std::printf("Medians of %d runs (the Excel export and the import: %d), in milliseconds; Add's of the records after the first of each run's series of %d.\n\n",
                runs, std::min(runs, spreadsheetRuns), kAddsPerRun);
    std::printf("| Measure | Program | Reference | Ratio |\n|---|---|---|---|\n");
    const auto row = [](const char* name, const std::vector<double>& ours, const std::vector<double>& reference, const char* what) {
        const double a = Median(ours) * 1000, b = Median(reference) * 1000;
        // Hundredths where a tenth would hide the difference.
        const int digits = b < 10 ? 2 : 1;
        std::printf("| %s | %.*f | %.*f (%s) | %.2f |\n", name, digits, a, digits, b, what, a / b);
    };
    row("File Open to the first screen painted", firstScreen, openRef, "sqlite3 command, all records");
    row("File Open to every record listed, backup on disk", open, openRef, "sqlite3 command, all records");
    row("File Open to every record listed, backup on disk", open, bareListing, "bare loop stepping the listing, one core");
    row("Add one record, 2nd to 10th of a series", add, addRef, "bare INSERT + SELECT by ID");
    row("First Add after File Open", firstAdd, firstAddRef, "the first bare pair after reading every record");
    row("Query, name and address fragments", query, queryRef, "sqlite3 command, same SELECT");
    row("Delete 100 selected rows", remove, removeRef, "100 bare DELETEs");
    row("Export every listed record to CSV", exporting, exportRef, "sqlite3 command, same columns as CSV");
    if (!exportingWorkbook.empty())
        row("Export every listed record to an Excel workbook", exportingWorkbook, exportWorkbookRef,
            "bare loop, same columns as texts through libxlsxwriter");
    if (spreadsheetRuns > 0) {
        std::printf("| Import %ld rows of that CSV into a new file, stored and listed | %.1f | %.1f (sqlite3 command, .import into the nine columns) | %.2f |\n",
                    importedRows, Median(importing) * 1000, Median(importRef) * 1000, Median(importing) / Median(importRef));
    }
    std::printf("| Print preview of the %ld matches, %d pages, to the window shown | %.1f | - | - |\n", matched, previewPages,
                Median(preview) * 1000);
    // "-" where the list was whole before the first was due.
    const auto longest = [](const char* name, const std::vector<double>& answers) {
        const double most = *std::max_element(answers.begin(), answers.end());
        if (most < 0)
            std::printf("| %s | - | - | - |\n", name);
        else
            std::printf("| %s | %.1f | - | - |\n", name, most * 1000);
    };
    longest("The window's longest answer to a scroll while File Open reads, of every run", scrollAnswer);
    longest("The window's longest answer to the File menu opened while File Open reads, of every run", menuAnswer);
    std::printf("| Peak resident memory (MB) | %.1f | %.1f (file size) | %.2f |\n", peakKiB / 1024.0, fileKiB / 1024.0,
                static_cast<double>(peakKiB) / static_cast<double>(fileKiB));
    // The window and its document close while the toolkit still runs.
    theApp.ExitInstance();
    return 0;
}
