// Measures the real program on the offscreen platform against a register
// on a PostgreSQL server, command by command, each beside its bare
// reference measured in the same run:
//
//   上传 of the record file into an empty   vs  `psql \copy` of the same rows into
//   register (ServerRegister::Upload)          an empty register
//   File > Connect, from OK to the first    vs  -
//   screen of the newest records painted
//   File > Connect, to every record listed  vs  a bare libpq loop reading the nine
//                                              listed columns with COPY, newest first,
//                                              over one connection, and `psql -c` of
//                                              the same SELECT
//   Add (from OK to the record shown on     vs  a bare INSERT ... RETURNING with bound
//   top, the dialog ready for the next)        values, one after each record
//   Query (from OK to the matches listed)   vs  `psql -c` of the program's SELECT
//   Delete (100 selected rows)              vs  100 bare DELETEs, each its own transaction
//   peak resident memory of the program     vs  the program with the same records as a
//   with the register listed                   record file listed
//
//   server_benchmark <file.qv> <file holding a superuser's URI> [runs]
//
// The record file is uploaded into the database qv_bench, which then holds
// the register the window works on: the same records as the file. Every
// connection of the window and of the bare loops is a counter's login over
// the loopback port; 上传 and `psql \copy` run as the superuser, as a
// register is set up by the database's owner. Times are medians of the runs;
// Add's are of every record of a series after the first, which is shown
// apart.
//
//   server_benchmark --peak <file.qv>
//   server_benchmark --peak <host:port> <database> <user> <password>
//
// runs the program alone, opens that record file or connects to that
// register, and prints its peak resident memory in KiB once every record
// is listed, and the rows listed.

#include "BenchHarness.h"
#include "Encoding.h"
#include "MainFrm.h"
#include "Quorvantel.h"
#include "QuorvantelView.h"
#include "RecordFile.h"
#include "ServerRegister.h"

#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <sys/wait.h>

namespace {

// The database that holds the register the window works on, the one the
// reference's \copy fills, and the counter's login to it.
const char kDatabase[] = "qv_bench";
const char kCopyDatabase[] = "qv_bench_copy";
const char kCounter[] = "quorvantel_bench_counter";
const char kCounterPassword[] = "bench";

// A superuser's URI, "postgresql://user:password@host:port/database", in
// its parts.
struct ServerUri {
    std::string user, password, hostPort;

    static ServerUri Parse(const std::string& uri)
    {
        ServerUri parts;
        const size_t start = uri.find("://") + 3;
        const size_t at = uri.find('@', start);
        const size_t colon = uri.find(':', start);
        const size_t slash = uri.find('/', at);
        parts.user = uri.substr(start, colon - start);
        parts.password = uri.substr(colon + 1, at - colon - 1);
        parts.hostPort = uri.substr(at + 1, slash - at - 1);
        return parts;
    }
    std::string To(const std::string& login, const std::string& secret, const std::string& database) const
    {
        return "postgresql://" + login + ":" + secret + "@" + hostPort + "/" + database;
    }
    std::string Superuser(const std::string& database) const { return To(user, password, database); }
};

PGconn* Connect(const std::string& uri)
{
    const char* keys[] = {"dbname", "client_encoding", nullptr};
    const char* values[] = {uri.c_str(), "UTF8", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn) != CONNECTION_OK)
        std::fprintf(stderr, "cannot connect: %s", PQerrorMessage(conn));
    return conn;
}

// Runs statements (UTF-8); false, said on stderr, when one fails.
bool Exec(PGconn* conn, const std::string& sql)
{
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    const bool ran = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ran)
        std::fprintf(stderr, "%.200s: %s", sql.c_str(), PQresultErrorMessage(result));
    PQclear(result);
    return ran;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The register's table and its twenty columns (UTF-8), as the package's
// set-up file makes them.
std::string Table() { return "public." + Utf8("受理表"); }

std::string Quoted(const char* cp936) { return "\"" + Utf8(cp936) + "\""; }

std::string ColumnList(const int* columns, size_t count)
{
    std::string list;
    for (size_t i = 0; i < count; ++i)
        list += (i > 0 ? "," : "") + Quoted(kRecordColumnNames[columns[i]]);
    return list;
}

std::string AllColumns()
{
    int columns[kRecordColumnCount];
    for (int column = 0; column < kRecordColumnCount; ++column)
        columns[column] = column;
    return ColumnList(columns, kRecordColumnCount);
}

std::string ShownColumns() { return ColumnList(kShownColumns, kShownColumnCount); }

// Makes `database` anew with an empty register in it, set up by the
// package's file.
bool FreshRegister(PGconn* admin, const ServerUri& server, const std::string& database)
{
    if (!Exec(admin, "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)")
        || !Exec(admin, "CREATE DATABASE " + database + " TEMPLATE template0 ENCODING 'UTF8'"))
        return false;
    PGconn* conn = Connect(server.Superuser(database));
    const bool made = PQstatus(conn) == CONNECTION_OK && Exec(conn, ReadWhole(QV_SERVER_SETUP_FILE));
    PQfinish(conn);
    return made;
}

// Writes the records of the file, all twenty columns in the table's order,
// in the text form COPY reads, to `path`.
bool WriteCopyText(const std::string& file, const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, Utf8("select * from 受理表 order by ID").c_str(), -1, &stmt, nullptr);
    std::FILE* out = std::fopen(path.c_str(), "w");
    bool written = out != nullptr && stmt != nullptr;
    std::string line;
    while (written && sqlite3_step(stmt) == SQLITE_ROW) {
        line.clear();
        for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
            if (column > 0)
                line += '\t';
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            if (text == nullptr) {
                line += "\\N";
                continue;
            }
            for (const char* c = text; *c != '\0'; ++c) {
                switch (*c) {
                case '\\': line += "\\\\"; break;
                case '\t': line += "\\t"; break;
                case '\n': line += "\\n"; break;
                case '\r': line += "\\r"; break;
                default: line += *c;
                }
            }
        }
        line += '\n';
        written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (out != nullptr && std::fclose(out) != 0)
        written = false;
    return written;
}

// Runs a command, its output thrown away; the wall time.
double TimeCommand(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = Seconds(timer);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s failed\n", arguments.front().c_str());
    return seconds;
}

double TimePsql(const std::string& uri, const std::string& command)
{
    return TimeCommand({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", uri, "-c", command});
}

// A bare loop on one connection: connected, the nine listed columns of
// every record read newest first with COPY (text), each row taken.
double TimeBareCopy(const std::string& uri)
{
    QElapsedTimer timer;
    timer.start();
    PGconn* conn = Connect(uri);
    const std::string sql = "COPY (SELECT " + ShownColumns() + " FROM " + Table() + " ORDER BY " + Quoted("ID") + " DESC) TO STDOUT";
    PGresult* started = PQexec(conn, sql.c_str());
    const bool copying = PQresultStatus(started) == PGRES_COPY_OUT;
    PQclear(started);
    size_t bytes = 0;
    char* row = nullptr;
    for (int length; copying && (length = PQgetCopyData(conn, &row, 0)) > 0; PQfreemem(row))
        bytes += static_cast<size_t>(length);
    while (PGresult* result = PQgetResult(conn))
        PQclear(result);
    PQfinish(conn);
    const double seconds = Seconds(timer);
    if (bytes == 0)
        std::fprintf(stderr, "the bare COPY read nothing\n");
    return seconds;
}

// One bare INSERT ... RETURNING of a record like the program's, with the
// values bound as the program binds them.
double TimeBareInsert(PGconn* conn, int number)
{
    const std::string sql = "INSERT INTO " + Table() + " (" +
                            ColumnList(std::vector<int>{kColumnName, kColumnAddress, kColumnPostcode, kColumnPhone,
                                                        kColumnDocumentKind, kColumnDocumentNumber, kColumnRemarks,
                                                        kColumnSortNumber}.data(), 8) +
                            ") VALUES ($1,$2,$3,$4,$5,$6,$7,$8) RETURNING " + Quoted("ID");
    const std::string name = Utf8("基准户") + std::to_string(number);
    const std::string address = Utf8("基准路1号");
    const char* values[] = {name.c_str(), address.c_str(), "", "", "", "", "", "1"};
    QElapsedTimer timer;
    timer.start();
    PGresult* result = PQexecParams(conn, sql.c_str(), 8, nullptr, values, nullptr, nullptr, 0);
    const double seconds = Seconds(timer);
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "bare INSERT: %s", PQresultErrorMessage(result));
    PQclear(result);
    return seconds;
}

// 100 bare DELETEs of the newest records, each its own transaction, the ID
// bound.
double TimeBareDeletes(PGconn* conn)
{
    PGresult* newest = PQexec(conn, ("SELECT " + Quoted("ID") + " FROM " + Table() + " ORDER BY 1 DESC LIMIT 100").c_str());
    std::vector<std::string> ids;
    for (int row = 0; row < PQntuples(newest); ++row)
        ids.emplace_back(PQgetvalue(newest, row, 0));
    PQclear(newest);
    const std::string sql = "DELETE FROM " + Table() + " WHERE " + Quoted("ID") + " = $1";
    QElapsedTimer timer;
    timer.start();
    for (const std::string& id : ids) {
        const char* values[] = {id.c_str()};
        PGresult* result = PQexecParams(conn, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            std::fprintf(stderr, "bare DELETE: %s", PQresultErrorMessage(result));
        PQclear(result);
    }
    return Seconds(timer);
}

// The program's query of the two fragments, as it sends it, with the
// fragments written in.
std::string QueryText()
{
    const auto contains = [](const char* column, const char* fragment) {
        return " AND " + Quoted(column) + " COLLATE \"C\" ILIKE '%' || '" + Utf8(fragment) + "' || '%' ESCAPE ''";
    };
    return "SELECT " + AllColumns() + " FROM " + Table() + " WHERE true" + contains("名称", kNameFragment) +
           contains("地址", kAddressFragment) + " ORDER BY " + Quoted("ID") + " DESC NULLS LAST";
}

// The offscreen platform says of every menu opened that it cannot raise a
// window or grab the keyboard, which it need not here.
void QuietMenus()
{
    static const QtMessageHandler toolkit = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.startsWith(QLatin1String("This plugin does not support")))
            toolkit(type, context, message);
    });
}

// The connect dialog filled with a login, and confirmed.
std::function<void(CDialog&, QDialog&)> ConnectFiller(BenchOperator& op, const std::vector<std::string>& login)
{
    return [&op, login](CDialog& dialog, QDialog&) {
        const int fields[] = {IDC_SERVER_HOST, IDC_SERVER_DATABASE, IDC_SERVER_USER, IDC_SERVER_PASSWORD};
        for (size_t i = 0; i < std::size(fields); ++i)
            SetField(dialog, fields[i], QString::fromStdString(login[i]));
        Press(dialog, IDOK, &op.sinceOk);
    };
}

// The program started anew, the record file `target[0]` opened by File
// Open, or the register that the login `target` (host:port, database,
// user, password) reaches connected to by File > Connect, until every
// record is listed: its peak resident memory.
int PeakOf(int argc, char** argv, const std::vector<std::string>& target)
{
    QApplication application(argc, argv);
    BenchOperator op;
    op.real = &OperatorSeam::Host();
    OperatorSeam::Install(&op);
    theApp.SetArguments({});
    if (!theApp.InitInstance())
        return 1;
    auto& frame = *static_cast<CMainFrame*>(theApp.m_pMainWnd);
    auto& view = *static_cast<CQuorvantelView*>(frame.GetActiveView());
    if (target.size() == 1) {
        op.path = ToQString(FromQString(QString::fromStdString(target[0])));
        frame.OnCommand(ID_FILE_OPEN);
    } else {
        op.fill = ConnectFiller(op, target);
        frame.OnCommand(ID_FILE_CONNECT);
    }
    while (!ViewTestAccess(view).ListComplete())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    WidgetOf(ViewTestAccess(view).List())->repaint();
    std::printf("%ld %d\n", PeakResidentKiB(), ViewTestAccess(view).List().GetItemCount());
    frame.OnClose();
    theApp.ExitInstance();
    return 0;
}

// Runs this program with --peak on `target`: the peak in KiB, and the rows
// listed.
long PeakOfProcess(const std::string& self, const std::vector<std::string>& target, long* rows)
{
    std::string command = "'" + self + "' --peak";
    for (const std::string& argument : target)
        command += " '" + argument + "'";
    std::FILE* child = popen(command.c_str(), "r");
    long kib = 0;
    if (child == nullptr || std::fscanf(child, "%ld %ld", &kib, rows) != 2)
        std::fprintf(stderr, "the peak of %s was not measured\n", target.front().c_str());
    if (child != nullptr)
        pclose(child);
    return kib;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietMenus();
    if (argc > 2 && std::string(argv[1]) == "--peak")
        return PeakOf(argc, argv, std::vector<std::string>(argv + 2, argv + argc));
    if (argc < 3) {
        std::fprintf(stderr, "usage: server_benchmark <file.qv> <file holding a superuser's URI> [runs]\n");
        return 2;
    }
    QApplication application(argc, argv);
    const std::string original = argv[1];
    std::string superuserUri = ReadWhole(argv[2]);
    while (!superuserUri.empty() && (superuserUri.back() == '\n' || superuserUri.back() == '\r'))
        superuserUri.pop_back();
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    const ServerUri server = ServerUri::Parse(superuserUri);
    const std::string counterUri = server.To(kCounter, kCounterPassword, kDatabase);
    const std::vector<std::string> counterLogin = {server.hostPort, kDatabase, kCounter, kCounterPassword};
    setenv("PGCLIENTENCODING", "UTF8", 1);

    PGconn* admin = Connect(server.Superuser("postgres"));
    if (PQstatus(admin) != CONNECTION_OK)
        return 1;
    const std::string copyText = original + ".copy";
    if (!WriteCopyText(original, copyText))
        return 1;

    // 上传 of the whole file into an empty register, beside \copy of the
    // same rows into another; the last upload stays as the register the
    // window works on.
    std::vector<double> upload, uploadRef;
    const std::string copyCommand = "\\copy " + Table() + " (" + AllColumns() + ") FROM '" + copyText + "'";
    for (int run = 0; run < runs; ++run) {
        if (!FreshRegister(admin, server, kDatabase) || !FreshRegister(admin, server, kCopyDatabase))
            return 1;
        Exec(admin, "CHECKPOINT");
        RecordFile file;
        if (file.Open(CString(original.c_str())) != 0) {
            std::fprintf(stderr, "cannot open %s\n", original.c_str());
            return 1;
        }
        const ServerLogin login{CString(server.hostPort.c_str()), CString(kDatabase), CString(server.user.c_str()),
                                CString(server.password.c_str())};
        CString error;
        QElapsedTimer timer;
        timer.start();
        const int uploaded = ServerRegister::Upload(file, login, &error);
        upload.push_back(Seconds(timer));
        file.Close();
        if (uploaded != 0) {
            std::fprintf(stderr, "the upload failed: %s\n", ToQString(error).toUtf8().constData());
            return 1;
        }
        Exec(admin, "CHECKPOINT");
        uploadRef.push_back(TimePsql(server.Superuser(kCopyDatabase), copyCommand));
    }
    Exec(admin, std::string("DROP DATABASE ") + kCopyDatabase + " WITH (FORCE)");
    std::remove(copyText.c_str());
    Exec(admin, std::string("DROP ROLE IF EXISTS ") + kCounter);
    Exec(admin, std::string("CREATE ROLE ") + kCounter + " LOGIN PASSWORD '" + kCounterPassword + "' IN ROLE quorvantel_counter");
    {
        // As an office's server keeps it after its own maintenance.
        PGconn* conn = Connect(server.Superuser(kDatabase));
        Exec(conn, "VACUUM ANALYZE " + Table());
        PQfinish(conn);
        Exec(admin, "CHECKPOINT");
    }

    // Peak memory, each side in a process of its own, in turn: the
    // register listed, and a copy of the record file listed.
    const std::string peakCopy = original + ".bench-peak.qv";
    std::vector<double> peakServer, peakFile;
    long serverRows = 0, fileRows = 0;
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    for (int run = 0; run < 3; ++run) {
        peakServer.push_back(static_cast<double>(PeakOfProcess(self, counterLogin, &serverRows)));
        CopyFile(original, peakCopy);
        peakFile.push_back(static_cast<double>(PeakOfProcess(self, {peakCopy}, &fileRows)));
    }
    for (const std::string& file : {peakCopy, peakCopy + ".bak"})
        QFile::remove(QString::fromStdString(file));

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

    const auto fillConnect = ConnectFiller(op, counterLogin);
    const auto connectWhole = [&] {
        op.Reset();
        op.fill = fillConnect;
        frame.OnCommand(ID_FILE_CONNECT);
        while (!ViewTestAccess(view).ListComplete())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    const std::string listSql = "SELECT " + ShownColumns() + " FROM " + Table() + " ORDER BY " + Quoted("ID") + " DESC";
    const std::string querySql = QueryText();
    std::vector<double> firstScreen, whole, bareCopy, psqlList, firstAdd, firstAddRef, add, addRef, query, queryRef, remove,
        removeRef, scrollAnswer, menuAnswer;
    long listed = 0, matched = 0;

    for (int run = 0; run < runs; ++run) {
        // Each run's first screen is laid out anew, as in the file's benchmark.
        for (int column = 0; column < table->model()->columnCount(); ++column)
            table->horizontalHeader()->resizeSection(column, table->horizontalHeader()->sectionSize(column) + 1);
        QApplication::processEvents();

        // File > Connect: from OK to the first screen painted, as the event
        // loop paints it, then on to every record listed.
        op.Reset();
        op.fill = fillConnect;
        painted.Reset();
        frame.OnCommand(ID_FILE_CONNECT);
        while (!painted.screenPainted && !ViewTestAccess(view).ListComplete())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!painted.screenPainted) {
            QApplication::processEvents();
            table->repaint();
        }
        firstScreen.push_back(Seconds(op.sinceOk));
        while (!ViewTestAccess(view).ListComplete())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        table->repaint();
        whole.push_back(Seconds(op.sinceOk));
        listed = viewList.GetItemCount();
        bareCopy.push_back(TimeBareCopy(counterUri));
        psqlList.push_back(TimePsql(counterUri, listSql));

        // Add: a series of records, each from OK to the record shown on top
        // and the dialog asked for again, each followed by a bare INSERT
        // on a connection of its own.
        PGconn* bare = Connect(counterUri);
        std::vector<double> bareTimes;
        op.Reset();
        op.fills = kAddsPerRun;
        op.fill = RecordFiller(op);
        op.between = [&] { bareTimes.push_back(TimeBareInsert(bare, static_cast<int>(bareTimes.size()))); };
        viewList.SetItemState(-1, 0, LVIS_SELECTED);
        frame.OnCommand(ID_RECORD_ADD);
        if (op.untilNextDialog.size() != static_cast<size_t>(kAddsPerRun)) {
            std::fprintf(stderr, "the Add series stopped after %zu records\n", op.untilNextDialog.size());
            return 1;
        }
        firstAdd.push_back(op.untilNextDialog.front());
        firstAddRef.push_back(bareTimes.front());
        add.insert(add.end(), op.untilNextDialog.begin() + 1, op.untilNextDialog.end());
        addRef.insert(addRef.end(), bareTimes.begin() + 1, bareTimes.end());

        // Query: from OK to the matches listed and painted.
        op.Reset();
        op.fill = QueryFiller(op);
        painted.Reset();
        frame.OnCommand(ID_RECORD_QUERY);
        QApplication::processEvents();
        if (painted.paints == 0)
            list->repaint();
        query.push_back(Seconds(op.sinceOk));
        matched = viewList.GetItemCount();
        queryRef.push_back(TimePsql(counterUri, querySql));

        // Delete: the 100 newest rows of a full listing, selected; the list
        // is scrolled, and the menu opened, while it fills. The bare
        // DELETEs then take the next 100.
        answering.Start();
        connectWhole();
        const AnswerProbe::Longest answers = answering.Stop();
        scrollAnswer.push_back(answers.scroll);
        menuAnswer.push_back(answers.menu);
        table->scrollToTop();
        op.Reset();
        for (int row = 0; row < 100; ++row)
            viewList.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        QElapsedTimer timer;
        timer.start();
        frame.OnCommand(ID_RECORD_DELETE);
        list->repaint();
        remove.push_back(Seconds(timer));
        removeRef.push_back(TimeBareDeletes(bare));
        PQfinish(bare);
    }
    frame.OnClose();
    theApp.ExitInstance();
    PQfinish(admin);

    std::printf("Register: %s on %s, uploaded from %s; %ld records listed (%ld by the peak's program, %ld from the file), "
                "%ld matched by the query\n",
                kDatabase, server.hostPort.c_str(), original.c_str(), listed, serverRows, fileRows, matched);
    std::printf("Medians of %d runs, in milliseconds (memory: of 3 runs each); Add's of the records after the first of each "
                "run's series of %d.\n\n",
                runs, kAddsPerRun);
    std::printf("| Measure | Program | Reference | Ratio |\n|---|---|---|---|\n");
    const auto row = [](const char* name, const std::vector<double>& ours, const std::vector<double>& reference, const char* what) {
        const double a = Median(ours) * 1000, b = Median(reference) * 1000;
        const int digits = b < 10 ? 2 : 1;
        std::printf("| %s | %.*f | %.*f (%s) | %.2f |\n", name, digits, a, digits, b, what, a / b);
    };
    std::printf("| File > Connect, from OK to the first screen painted | %.1f | - | - |\n", Median(firstScreen) * 1000);
    row("File > Connect, to every record listed", whole, bareCopy, "bare libpq loop, nine columns by COPY, one connection");
    row("File > Connect, to every record listed", whole, psqlList, "psql -c, the same SELECT");
    row("Add one record, 2nd to 10th of a series", add, addRef, "bare INSERT ... RETURNING");
    row("First Add after File > Connect", firstAdd, firstAddRef, "the first bare INSERT");
    row("Query, name and address fragments", query, queryRef, "psql -c, the program's SELECT");
    row("Delete 100 selected rows", remove, removeRef, "100 bare DELETEs");
    row(Utf8("上传 of the record file, to every record stored").c_str(), upload, uploadRef, "psql \\copy of the same rows");
    const auto longest = [](const char* name, const std::vector<double>& answers) {
        const double most = *std::max_element(answers.begin(), answers.end());
        if (most < 0)
            std::printf("| %s | - | - | - |\n", name);
        else
            std::printf("| %s | %.1f | - | - |\n", name, most * 1000);
    };
    longest("The window's longest answer to a scroll while the register is listed, of every run", scrollAnswer);
    longest("The window's longest answer to the File menu opened while the register is listed, of every run", menuAnswer);
    std::printf("| Peak resident memory (MB), the register listed | %.1f | %.1f (the same records as a record file, listed) | %.2f |\n",
                Median(peakServer) / 1024.0, Median(peakFile) / 1024.0, Median(peakServer) / Median(peakFile));
    theApp.ExitInstance();
    return 0;
}
