#include "QuorvantelView.h"

#include "DialogConnect.h"
#include "DialogQuery.h"
#include "DialogUser.h"
#include "Encoding.h"
#include "FileDialog.h"
#include "FileWriting.h"
#include "FrameWnd.h"
#include "ListExport.h"
#include "ListImport.h"
#include "OleDateTime.h"
#include "RegisterTransfer.h"
#include "ShowMessage.h"
#include "WinApp.h"
#include "resource.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <iterator>

IMPLEMENT_DYNCREATE(CQuorvantelView, CView)

BEGIN_MESSAGE_MAP(CQuorvantelView, CView)
    ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
    ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, OnUpdateRecordAdd)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrintDirect)
    ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_DIRECT, OnUpdateRecordAdd)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
    ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, OnUpdateRecordAdd)
    ON_COMMAND(ID_FILE_NEW, OnFileNew)
    ON_UPDATE_COMMAND_UI(ID_FILE_NEW, OnUpdateFileNewOpen)
    ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
    ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, OnUpdateFileNewOpen)
    ON_COMMAND(ID_FILE_IMPORT, OnFileImport)
    ON_UPDATE_COMMAND_UI(ID_FILE_IMPORT, OnUpdateRecordWrite)
    ON_COMMAND(ID_FILE_CONNECT, OnFileConnect)
    ON_UPDATE_COMMAND_UI(ID_FILE_CONNECT, OnUpdateFileNewOpen)
    ON_COMMAND(ID_FILE_SAVE_AS_RECORD_FILE, OnFileSaveAsRecordFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS_RECORD_FILE, OnUpdateFileSaveAsRecordFile)
    ON_COMMAND(ID_FILE_UPLOAD, OnFileUpload)
    ON_UPDATE_COMMAND_UI(ID_FILE_UPLOAD, OnUpdateFileUpload)
    ON_COMMAND(ID_FILE_EXPORT, OnFileExport)
    ON_UPDATE_COMMAND_UI(ID_FILE_EXPORT, OnUpdateRecordAdd)
    ON_COMMAND(ID_RECORD_ADD, OnRecordAdd)
    ON_UPDATE_COMMAND_UI(ID_RECORD_ADD, OnUpdateRecordWrite)
    ON_COMMAND(ID_RECORD_DELETE, OnRecordDelete)
    ON_UPDATE_COMMAND_UI(ID_RECORD_DELETE, OnUpdateRecordDelete)
    ON_COMMAND(ID_RECORD_MODIFY, OnRecordModify)
    ON_UPDATE_COMMAND_UI(ID_RECORD_MODIFY, OnUpdateRecordModify)
    ON_COMMAND(ID_RECORD_QUERY, OnRecordQuery)
    ON_UPDATE_COMMAND_UI(ID_RECORD_QUERY, OnUpdateRecordAdd)
END_MESSAGE_MAP()

namespace {

// How long a query the operator typed may run before it is stopped.
constexpr int kQueryTimeLimitMs = 10000;
// The parts of the ID range a query is cut into, for each reading thread:
// the threads take them in turn, so that one slowed by other work on its
// core reads fewer.
constexpr int kQueryPartsPerThread = 8;
// More pages than this are printed or previewed only when the operator says so.
constexpr int kPagesWithoutAsking = 100;
// The progress windows of printing.
const char kPaginateText[] = "正在分页...";
const char kPrintText[] = "正在打印...";
const char kDrawPagesText[] = "正在生成页面...";

// The messages of a failed statement, each given the error text (CP936).
constexpr char kSelectErrorFormat[] = "select错误:%s";
constexpr char kInsertErrorFormat[] = "写入数据错误:%s";
constexpr char kUpdateErrorFormat[] = "修改数据错误:%s";
constexpr char kDeleteErrorFormat[] = "删除数据错误:%s";
constexpr char kCreateTableErrorFormat[] = "创建表错! MSG:%s\n";
// File Open's message of a failed backup, given the record file's path and
// the reason (CP936).
constexpr char kBackupErrorFormat[] = "不能备份文件 %s.bak：%s。\n\n记录文件没有打开，原有的备份文件保持不变。";
// The record file did not open as one, and its earlier backup, a record
// file, was kept: the path twice.
constexpr char kBackupKeptFormat[] = "文件 %s 不能作为记录文件打开，没有用它替换备份：原有的备份文件 %s.bak 保持不变。";

// The clock's timer, and the timer that looks for File Open's records as
// they arrive, with how often it looks and how often it lists them.
constexpr UINT_PTR kClockTimer = 1;
constexpr UINT_PTR kArrivalTimer = 2;
constexpr UINT kArrivalIntervalMs = 5;
constexpr std::chrono::milliseconds kArrivalBatchInterval{100};

// The record dialog's label of each field it shows.
const char* FieldLabel(int column)
{
    switch (column) {
    case kColumnName: return "名称";
    case kColumnAddress: return "地址";
    case kColumnPostcode: return "邮编";
    case kColumnPhone: return "电话";
    case kColumnDocumentKind: return "证件名称";
    case kColumnDocumentNumber: return "证件号码";
    case kColumnRemarks: return "备注";
    default: return "排序号";
    }
}

struct ListColumn {
    const char* header;
    int width;
    // Its share of a printed page's width: on paper an identity-card number
    // (18 digits) and a seven-digit ID keep to one line.
    int printShare;
    // What its cells are in an exported workbook.
    CellKind cells = CellKind::Text;
};

const ListColumn kListColumns[] = {
    {"ID", 100, 100, CellKind::WholeNumber}, {"名称", 200, 190}, {"地址", 500, 480}, {"邮编", 100, 90}, {"电话", 150, 150},
    {"证件名称", 100, 100}, {"证件号", 200, 260}, {"备注", 300, 300}, {"序号", 150, 130, CellKind::Number},
};
// The list's columns show the record's columns of the same place.
static_assert(std::size(kListColumns) == std::size(kShownColumns));

// The IDs `ids` as a message names them: the first few, each after the
// other, and how many there are in all when there are more.
CString IdList(const std::vector<CString>& ids)
{
    constexpr size_t kNamed = 10;
    CString list;
    for (size_t i = 0; i < ids.size() && i < kNamed; ++i) {
        if (i > 0)
            list += "、";
        list += ids[i];
    }
    if (ids.size() > kNamed) {
        CString more;
        more.Format(" 等 %zu 条", ids.size());
        list += more;
    }
    return list;
}

// A record changed by someone else since the operator saw it: its ID, what
// changed (DescribeChanges), and the command that was not carried out.
constexpr char kChangedFormat[] = "ID 为 %s 的记录在列出之后已被别人改动：\n\n%s\n%s没有进行，列表已改为显示这条记录现在的内容，请看过后再决定。";

// The server did not take the password, or wants one: the server, the
// user and its reason.
constexpr char kPasswordRefusedFormat[] = "服务器 %s 没有接受用户 %s 的密码：%s\n\n请重新输入密码。";

// The record dialog's values as the register stores them.
RecordEntry DialogEntry(const CDialogUser& dlg)
{
    RecordEntry entry;
    entry.name = dlg.m_strName;
    entry.address = dlg.m_strAddress;
    entry.postcode = dlg.m_strPostcode;
    entry.phone = dlg.m_strPhone;
    entry.documentKind = dlg.m_strDocType;
    entry.documentNumber = dlg.m_strDocNumber;
    entry.remarks = dlg.m_strRemarks;
    entry.sortNumber = dlg.m_dSortNumber;
    return entry;
}

// A failed change's reason as the operator reads it: the store's own error
// text, and for a register on a server, what became of the command
// (`consequence`) when the login may only read or the connection broke.
CString RegisterError(int rc, const CString& error, const char* consequence)
{
    CString reason;
    if (rc == kRegisterReadOnly)
        reason.Format("这个登录只能查看登记簿，不能改动记录，%s", consequence);
    else if (rc == kRegisterLost)
        reason.Format("%s\n\n与服务器的连接断开了，%s。下一个命令会重新连接服务器。", error.GetString(), consequence);
    else
        reason = error;
    return reason;
}


// Why a result of `columns` columns, lacking the record's column `missing`
// (as FindRecordColumns tells), is not read as records; empty when it lacks
// none.
CString NotRecordsReason(int columns, int missing)
{
    CString reason;
    if (columns < kRecordColumnCount)
        reason.Format("查询结果只有 %d 列，记录表应有 %d 列，这个文件不是记录文件", columns, kRecordColumnCount);
    else if (missing >= 0)
        reason.Format("查询结果没有“%s”列，这个文件不是记录文件", kRecordColumnNames[missing]);
    return reason;
}

// The shown columns of the record in row 1 of `table`, as the list shows
// them.
std::vector<CString> ShownTexts(const ResultTable& table, const RecordColumns& columns)
{
    std::vector<CString> texts;
    for (const int column : kShownColumns)
        texts.push_back(ReadValue(table, 1, columns.at[column]));
    return texts;
}

// What differs between two readings of a record's shown columns, a line
// for each column: its heading, the value before and the value after.
// Empty when nothing does.
CString DescribeChanges(const std::vector<CString>& before, const std::vector<CString>& after)
{
    CString changes;
    for (size_t column = 0; column < before.size() && column < after.size(); ++column) {
        if (before[column] == after[column])
            continue;
        CString line;
        line.Format("%s：“%s” → “%s”\n", kListColumns[column].header, before[column].GetString(), after[column].GetString());
        changes += line;
    }
    return changes;
}

} // namespace

CQuorvantelView::CQuorvantelView() : m_state(std::make_unique<ViewState>()) {}

// The record file closes with the state.
CQuorvantelView::~CQuorvantelView() = default;

void CQuorvantelView::OnFileNew()
{
    const CString path = AskNewRecordFilePath();
    if (path.IsEmpty())
        return;
    m_state->file.Close();
    m_state->server.reset();

    // An existing file is never overwritten. A file another program holds
    // open cannot be opened exclusively and counts as not existing; SQLite
    // then refuses to create the table in it.
    CFile existing;
    if (existing.Open(path, CFile::modeRead)) {
        existing.Close();
        AfxMessageBox("此文件已存在!");
        return;
    }

    if (const int opened = m_state->file.Open(path); opened != 0) {
        AfxMessageBox(opened == kRecordFileHeld ? "不能打开文件!" : "打开文件错!");
        return;
    }

    CString error;
    if (m_state->file.CreateTable(&error) != 0) {
        ShowMessage(kCreateTableErrorFormat, error.GetString());
        // The file the title does not name is not left open for writing.
        m_state->file.Close();
        return;
    }
    m_state->path = path;
    // The new file has no rows; the list shows only the open file's.
    m_list.DeleteAllItems();
}

void CQuorvantelView::OnFileOpen()
{
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "自助供水受理文件 | *.qv||");
    if (dialog.DoModal() != IDOK)
        return;
    OpenRecordFileAt(dialog.GetPathName());
}

BOOL CQuorvantelView::OpenRecordFileAt(const CString& path)
{
    // While a file's records still arrive no other is opened: File Open is
    // disabled, and a file dropped meanwhile is not taken.
    if (m_state->opening)
        return FALSE;
    m_state->file.Close();
    m_state->server.reset();

    // The file is taken for this copy before it is read, and stays held
    // against other copies until it is closed.
    if (m_state->file.Take(path, false) != 0) {
        AfxMessageBox("不能打开文件!");
        return FALSE;
    }
    auto opening = std::make_unique<FileOpening>();
    opening->previousPath = m_state->path;
    opening->previousLastId = m_state->lastId;
    // The backup and the reading each say when they end, so that File Open
    // ends as soon as both have, between the looks of its timer.
    const auto ended = [this] { PostTimer(kArrivalTimer); };
    auto listing = std::make_unique<RecordListing>();
    RecordListing& reading = *listing;
    opening->listing = std::move(listing);
    opening->backup.NotifyEnd(ended);
    reading.NotifyEnd(ended);
    int failure = 0;
    if (opening->backup.Start(m_state->file.Taken(), path, &failure) == BackupResult::Failed) {
        m_state->file.Close();
        ShowMessage(kBackupErrorFormat, path.GetString(), FileErrorReason(failure).GetString());
        return FALSE;
    }

    // The backup is written while the file is opened and read. A failure
    // before the reading starts waits for it: a backup that failed is what
    // the operator hears of, as it was made first.
    if (const int opened = m_state->file.Open(); opened != 0) {
        const bool backedUp = FinishBackup(*opening, path, false);
        m_state->file.Close();
        if (backedUp)
            AfxMessageBox(opened == kRecordFileHeld ? "不能打开文件!" : "打开文件错!");
        return FALSE;
    }
    m_state->path = path;

    // The highest ID and every record listed are of one state of the file,
    // held until the listing ends.
    ResultTable table;
    CString error;
    int rc = m_state->file.HoldState(&error);
    if (rc == 0)
        opening->held = &m_state->file;
    if (rc == 0)
        rc = m_state->file.Query(kSelectMaxIdText, &table, &error);
    if (rc != 0) {
        if (FinishBackup(*opening, path, false)) {
            ShowMessage(kSelectErrorFormat, error.GetString());
            // The file is no record file: the list does not go on showing
            // the rows of the one before.
            m_list.DeleteAllItems();
        }
        return FALSE;
    }
    for (int row = 1; row <= table.RowCount(); ++row)
        m_state->lastId = AtollC(ReadValue(table, row, 0));
    table.Clear();

    m_list.DeleteAllItems();
    m_state->cutIds.clear();
    // Every record, newest first, as ListRows would list them with
    // kSelectAllText, read on worker threads: the newest arrive at once,
    // the rest while the operator looks at them.
    if (reading.Start(m_state->file, &error) != 0) {
        if (FinishBackup(*opening, path, false))
            ShowMessage(kSelectErrorFormat, error.GetString());
        return FALSE;
    }
    ListArrivingRows(std::move(opening));
    return TRUE;
}

void CQuorvantelView::ListArrivingRows(std::unique_ptr<FileOpening> opening)
{
    // The newest records, read before the listing started its workers,
    // go into the list at once; the workers, below the window in priority,
    // read the rest from then on while the window paints them.
    ListFinishedRows(*opening->listing);
    opening->listing->ReadRest();
    opening->lastTaken = std::chrono::steady_clock::now();
    m_state->opening = std::move(opening);
    SetTimer(kArrivalTimer, kArrivalIntervalMs, nullptr);
}

void CQuorvantelView::OnFileConnect()
{
    CDialogConnect dlg;
    ConnectAsked(dlg, std::string());
}

BOOL CQuorvantelView::ConnectServerAt(const std::string& uri)
{
    auto server = std::make_unique<ServerRegister>();
    CString error;
    const int connected = server->Connect(uri, &error);
    if (connected != kServerPasswordNeeded)
        return OpenServer(std::move(server), connected, error, ConvertEncoding(uri.c_str(), TextDirection::ToCp936).c_str());
    // The password is asked for in the connect dialog, filled in with the
    // server, database and user the URI names.
    const ServerLogin login = ServerRegister::LoginOf(uri);
    CDialogConnect dlg;
    dlg.m_strHost = login.host;
    dlg.m_strDatabase = login.database;
    dlg.m_strUser = login.user;
    ShowMessage(kPasswordRefusedFormat, login.host.GetString(), login.user.GetString(), error.GetString());
    return ConnectAsked(dlg, uri);
}

BOOL CQuorvantelView::ConnectAsked(CDialogConnect& dlg, const std::string& uri)
{
    const CString host = dlg.m_strHost;
    const CString database = dlg.m_strDatabase;
    const CString user = dlg.m_strUser;
    for (;;) {
        if (dlg.DoModal() != IDOK)
            return FALSE;
        auto server = std::make_unique<ServerRegister>();
        CString error;
        // The URI's other settings (TLS, a service) hold while its server,
        // database and user stand as it gave them.
        const bool asGiven = !uri.empty() && dlg.m_strHost == host && dlg.m_strDatabase == database && dlg.m_strUser == user;
        const int connected = asGiven ? server->Connect(uri, &error, dlg.m_strPassword)
                                      : server->Connect(ServerLogin{dlg.m_strHost, dlg.m_strDatabase, dlg.m_strUser, dlg.m_strPassword}, &error);
        // The password is kept by the register while it is open, and by
        // nothing else.
        dlg.m_strPassword.Empty();
        if (connected != kServerPasswordNeeded)
            return OpenServer(std::move(server), connected, error, dlg.m_strHost);
        ShowMessage(kPasswordRefusedFormat, dlg.m_strHost.GetString(), dlg.m_strUser.GetString(), error.GetString());
    }
}

BOOL CQuorvantelView::OpenServer(std::unique_ptr<ServerRegister> server, int connected, const CString& error, const CString& target)
{
    if (m_state->opening)
        return FALSE;
    CString failure = error;
    if (connected == kServerNoRegister) {
        CString question;
        question.Format("\n\n    服务器 %s 的这个数据库里还没有登记簿，要在这里创建一个吗?     \n\n", target.GetString());
        if (MessageBox(question, "警告", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
            return FALSE;
        connected = server->CreateRegister(&failure);
    }
    if (connected != 0) {
        ShowMessage("不能打开服务器 %s 上的登记簿：%s\n\n原来打开的登记簿保持打开。", target.GetString(), failure.GetString());
        return FALSE;
    }
    CString reason;
    std::unique_ptr<Listing> listing = server->StartListing(&reason);
    if (!listing) {
        ShowMessage("不能读取服务器 %s 上的登记簿：%s\n\n原来打开的登记簿保持打开。", target.GetString(), reason.GetString());
        return FALSE;
    }
    // The register replaces the one open before, whose list goes with it.
    m_state->file.Close();
    m_state->server = std::move(server);
    m_state->path = m_state->server->Name();
    m_state->lastId = 0;
    m_list.DeleteAllItems();
    m_state->cutIds.clear();
    auto opening = std::make_unique<FileOpening>();
    listing->NotifyEnd([this] { PostTimer(kArrivalTimer); });
    opening->listing = std::move(listing);
    ListArrivingRows(std::move(opening));
    return TRUE;
}

bool CQuorvantelView::FinishBackup(FileOpening& opening, const CString& path, bool opened)
{
    int failure = 0;
    const BackupResult backup = opening.backup.Finish(&failure, opened);
    if (backup == BackupResult::KeptEarlier)
        ShowMessage(kBackupKeptFormat, path.GetString(), path.GetString());
    if (backup != BackupResult::Failed)
        return true;
    CString message;
    message.Format(kBackupErrorFormat, path.GetString(), FileErrorReason(failure).GetString());
    // The file is not opened, as when its backup fails before it is read.
    m_state->file.Close();
    m_state->path = opening.previousPath;
    m_state->lastId = opening.previousLastId;
    AfxMessageBox(message);
    return false;
}

void CQuorvantelView::TakeArrivedRows()
{
    FileOpening& opening = *m_state->opening;
    if (opening.listing->Ended() && opening.backup.IsFinished()) {
        EndOpening();
        return;
    }
    // The first rows go in as soon as they come; the others a few times a
    // second, as each batch has the list laid out and painted anew.
    const auto now = std::chrono::steady_clock::now();
    if (m_list.GetItemCount() > 0 && now - opening.lastTaken < kArrivalBatchInterval)
        return;
    opening.lastTaken = now;
    ListFinishedRows(*opening.listing);
}

void CQuorvantelView::ListFinishedRows(Listing& listing)
{
    for (RowBlock& rows : listing.TakeFinished())
        m_list.AppendRows(std::move(rows));
    for (std::string& id : listing.TakeCutIds())
        m_state->cutIds.insert(std::move(id));
}

bool CQuorvantelView::EndOpening()
{
    KillTimer(kArrivalTimer);
    const std::unique_ptr<FileOpening> opening = std::move(m_state->opening);
    Listing& listing = *opening->listing;
    listing.Wait();
    CString error;
    const int listed = listing.Result(&error);
    // Nothing read is kept when the backup failed, or the reading did.
    if (!FinishBackup(*opening, m_state->path, listed == 0)) {
        m_list.DeleteAllItems();
        return false;
    }
    ListFinishedRows(listing);
    if (listed != 0) {
        m_list.DeleteAllItems();
        if (listing.Refused())
            error = NotRecordsReason(listing.ColumnCount(), listing.MissingColumn());
        ShowMessage(kSelectErrorFormat, error.GetString());
        return false;
    }
    return true;
}

BOOL CQuorvantelView::CompleteOpening()
{
    return m_state->opening ? EndOpening() : m_state->Open().IsOpen();
}

void CQuorvantelView::ListRows(RowPlacement placement, int item, const std::function<int(RowSink*, CString*)>& read)
{
    ListRowSink sink(m_list, placement, item, m_state->cutIds);
    CString error;
    const int rc = read(&sink, &error);
    if (rc == 0)
        return;
    if (sink.Refused())
        error = NotRecordsReason(sink.ColumnCount(), sink.MissingColumn());
    ShowMessage(kSelectErrorFormat, error.GetString());
}

void CQuorvantelView::OnInitialUpdate()
{
    // The initial update can come again for the same view (the document
    // made new once more); the list, its rows and the timer stay as they are.
    if (m_state->initialized)
        return;
    CView::OnInitialUpdate();
    m_state->mainWindow = AfxGetMainWnd();
    CRect rect;
    GetClientRect(&rect);
    rect.left = 0;
    m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE, rect, this, IDC_RECORD_LIST);
    m_list.MoveWindow(0, rect.top, rect.right, rect.bottom - rect.top, TRUE);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (int column = 0; column < kShownColumnCount; ++column)
        m_list.InsertColumn(column, kListColumns[column].header, LVCFMT_LEFT, kListColumns[column].width);
    m_state->initialized = 1;
    SetTimer(kClockTimer, 1000, nullptr);
}

void CQuorvantelView::OnDraw(void*) {}

void CQuorvantelView::OnSize(UINT, int, int)
{
    CRect rect;
    GetClientRect(&rect);
    if (m_state->initialized == 1)
        m_list.MoveWindow(0, rect.top, rect.right, rect.bottom - rect.top, TRUE);
}

void CQuorvantelView::OnTimer(UINT_PTR id)
{
    if (id == kArrivalTimer) {
        if (m_state->opening)
            TakeArrivedRows();
        return;
    }
    const COleDateTime now(CurrentTime64());
    const int second = now.GetSecond();
    const int minute = now.GetMinute();
    const int hour = now.GetHour();
    const int day = now.GetDay();
    const int month = now.GetMonth();
    const int year = now.GetYear();
    CString title;
    title.Format("自助供水受理  - %s     %d-%02d-%02d %02d:%02d:%02d", m_state->path.GetString(), year, month, day, hour, minute, second);
    m_state->mainWindow->SetWindowText(title);

    CString count;
    count.Format("共%d户", m_list.GetItemCount());
    if (CStatusBar* bar = static_cast<CFrameWnd*>(m_state->mainWindow)->GetMessageBar())
        bar->SetPaneText(0, count, TRUE);
}

void CQuorvantelView::OnDestroy()
{
    KillTimer(kClockTimer);
    // A file still being opened is left as a failed File Open leaves it:
    // the reading stops, and a backup not yet whole is not kept.
    if (m_state->opening) {
        KillTimer(kArrivalTimer);
        m_state->opening.reset();
    }
    CView::OnDestroy();
}

bool CQuorvantelView::IsRecordFileOpen() const
{
    return m_state->initialized != 0 && m_state->Open().IsOpen() && !m_state->opening;
}

void CQuorvantelView::OnUpdateFileNewOpen(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_state->opening);
}

void CQuorvantelView::OnUpdateRecordAdd(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsRecordFileOpen());
}

void CQuorvantelView::OnUpdateFileSaveAsRecordFile(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsRecordFileOpen() && m_state->server != nullptr);
}

void CQuorvantelView::OnUpdateFileUpload(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsRecordFileOpen() && m_state->server == nullptr);
}

void CQuorvantelView::OnUpdateRecordWrite(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsRecordFileOpen() && m_state->Open().MayWrite());
}

void CQuorvantelView::OnUpdateRecordModify(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsRecordFileOpen() && m_state->Open().MayWrite() && m_list.GetSelectedCount() == 1);
}

void CQuorvantelView::OnUpdateRecordDelete(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsRecordFileOpen() && m_state->Open().MayWrite() && m_list.GetSelectedCount() != 0);
}

bool CQuorvantelView::HasRecordColumns(const ResultTable& table, RecordColumns* found)
{
    if (table.RowCount() == 0)
        return true;
    const CString reason = NotRecordsReason(table.ColumnCount(), FindRecordColumns(table, found));
    if (reason.IsEmpty())
        return true;
    ShowMessage(kSelectErrorFormat, reason.GetString());
    return false;
}

CString CQuorvantelView::RowIdText(int row, bool forDelete)
{
    const CString id = m_list.GetItemText(row, 0);
    if (IsIntegerText(id))
        return id;
    CString reason;
    // Delete stops at this row: the rows above it are already gone.
    if (forDelete) {
        reason.Format("这一行的 ID“%s”不是整数，无法确定是哪条记录，这一行和它下面选中的行都没有删除", id.GetString());
        ShowMessage(kDeleteErrorFormat, reason.GetString());
    } else {
        reason.Format("这一行的 ID“%s”不是整数，无法确定是哪条记录，文件没有改动", id.GetString());
        ShowMessage(kUpdateErrorFormat, reason.GetString());
    }
    return CString();
}

void CQuorvantelView::OnRecordAdd()
{
    CDialogUser dlg;
    int item = 0;
    POSITION position = m_list.GetFirstSelectedItemPosition();
    if (position != 0)
        item = m_list.GetNextSelectedItem(position) + 1;

    if (dlg.DoModal() != IDOK)
        return;
    Register& records = m_state->Open();
    for (;;) {
        if (m_state->lastId == LONG_MAX) {
            ShowMessage(kInsertErrorFormat, "记录 ID 已到最大值，不能再增加记录，这条记录没有保存");
            return;
        }
        m_state->lastId += 1;
        m_state->sequence += 1.0;
        long stored = 0;
        CString error;
        if (const int rc = records.AddRecord(m_state->lastId, DialogEntry(dlg), &stored, &error); rc != 0) {
            ShowMessage(kInsertErrorFormat, RegisterError(rc, error, "这条记录没有保存").GetString());
            return;
        }
        m_state->lastId = std::max(m_state->lastId, stored);
        CString id;
        id.Format("%ld", stored);
        ListRows(RowPlacement::InsertAt, item, [&](RowSink* sink, CString* failure) { return records.ListRecord(id, sink, failure); });
        dlg.m_strPrevAddress = dlg.m_strAddress;
        dlg.m_strPrevName = dlg.m_strName;
        dlg.m_dSortNumber = m_state->sequence;
        if (dlg.DoModal() != IDOK)
            return;
    }
}

void CQuorvantelView::OnRecordModify()
{
    if (m_list.GetSelectedCount() != 1)
        return;
    POSITION position = m_list.GetFirstSelectedItemPosition();
    const int item = m_list.GetNextSelectedItem(position);
    const CString id = RowIdText(item, false);
    if (id.IsEmpty())
        return;

    Register& records = m_state->Open();
    ResultTable table;
    CString error;
    if (records.ReadRecord(id, &table, &error) != 0) {
        ShowMessage(kSelectErrorFormat, error.GetString());
        return;
    }
    RecordColumns columns;
    if (!HasRecordColumns(table, &columns))
        return;
    // In a table another tool made without a primary key, several records
    // can share the ID; the UPDATE would write the one entry over each.
    if (table.RowCount() > 1) {
        CString reason;
        reason.Format("记录文件里有 %d 条 ID 为 %s 的记录，无法确定是哪一条，文件没有改动", table.RowCount(), id.GetString());
        ShowMessage(kUpdateErrorFormat, reason.GetString());
        return;
    }
    // A record another counter changed since it was listed is shown as it
    // now is before the operator changes it.
    if (records.OthersChangeRecords() && table.RowCount() == 1) {
        const CString changes = DescribeChanges(ListedTexts(item), ShownTexts(table, columns));
        if (!changes.IsEmpty()) {
            ListRows(RowPlacement::Replace, item, [&](RowSink* sink, CString* failure) { return records.ListRecord(id, sink, failure); });
            ShowMessage(kChangedFormat, id.GetString(), changes.GetString(), "修改");
            return;
        }
    }
    // A value the dialog cannot show as stored would be written back
    // changed: such a record is not opened for modification.
    int unfaithful = -1;
    if (records.UnfaithfulColumn(id, &unfaithful, &error) != 0) {
        ShowMessage(kSelectErrorFormat, error.GetString());
        return;
    }
    if (unfaithful >= 0) {
        ShowMessage("这条记录的“%s”含有本程序无法原样显示的内容（其他程序写入的数据）。\n\n为了不改坏数据，不能修改这条记录。", FieldLabel(unfaithful));
        return;
    }

    CDialogUser dlg;
    for (int row = 1; row <= table.RowCount(); ++row) {
        dlg.m_strName = ReadValue(table, row, columns.at[kColumnName]);
        dlg.m_strAddress = ReadValue(table, row, columns.at[kColumnAddress]);
        dlg.m_strPostcode = ReadValue(table, row, columns.at[kColumnPostcode]);
        dlg.m_strPhone = ReadValue(table, row, columns.at[kColumnPhone]);
        dlg.m_strDocType = ReadValue(table, row, columns.at[kColumnDocumentKind]);
        dlg.m_strDocNumber = ReadValue(table, row, columns.at[kColumnDocumentNumber]);
        dlg.m_strRemarks = ReadValue(table, row, columns.at[kColumnRemarks]);
        dlg.m_dSortNumber = AtofC(ReadValue(table, row, columns.at[kColumnSortNumber]));
    }

    if (dlg.DoModal() != IDOK)
        return;
    const int rc = records.ModifyRecord(id, DialogEntry(dlg), table, &error);
    if (rc == kRecordGone) {
        m_list.DeleteItem(item);
        ShowMessage(kUpdateErrorFormat, "已经没有这条记录（可能已被删除），修改没有保存");
        return;
    }
    if (rc == kRecordChanged) {
        const std::vector<CString> shown = ShownTexts(table, columns);
        ListRows(RowPlacement::Replace, item, [&](RowSink* sink, CString* failure) { return records.ListRecord(id, sink, failure); });
        ShowMessage(kChangedFormat, id.GetString(), DescribeChanges(shown, ListedTexts(item)).GetString(), "修改");
        return;
    }
    if (rc != 0) {
        ShowMessage(kUpdateErrorFormat, RegisterError(rc, error, "修改没有保存").GetString());
        return;
    }
    ListRows(RowPlacement::Replace, item, [&](RowSink* sink, CString* failure) { return records.ListRecord(id, sink, failure); });
}

void CQuorvantelView::OnRecordDelete()
{
    if (m_list.GetSelectedCount() == 0)
        return;
    if (MessageBox("\n\n    真的要删除选中的用户?     \n\n", "警告", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
        return;
    Register& records = m_state->Open();
    for (;;) {
        const int item = m_list.GetNextItem(-1, LVNI_SELECTED);
        if (item == -1)
            return;
        const CString id = RowIdText(item, true);
        if (id.IsEmpty())
            return;
        // In a table another tool made without a primary key, several
        // records can share the ID; the DELETE would take them all. Where
        // the ID is the rowid, none can.
        CString error;
        if (!records.HasUniqueIds()) {
            long long sharing = 0;
            if (records.CountRecords(id, &sharing, &error) != 0) {
                ShowMessage(kDeleteErrorFormat, error.GetString());
                return;
            }
            if (sharing > 1) {
                CString reason;
                reason.Format("记录文件里有 %lld 条 ID 为 %s 的记录，无法确定是哪一条，这一行和它下面选中的行都没有删除", sharing, id.GetString());
                ShowMessage(kDeleteErrorFormat, reason.GetString());
                return;
            }
        }
        const std::vector<CString> listed = ListedTexts(item);
        const int rc = records.DeleteRecord(id, listed, &error);
        if (rc == kRecordGone) {
            m_list.DeleteItem(item);
            ShowMessage(kDeleteErrorFormat, "已经没有这条记录（可能已被删除），它下面选中的行都没有删除");
            return;
        }
        if (rc == kRecordChanged) {
            ListRows(RowPlacement::Replace, item, [&](RowSink* sink, CString* failure) { return records.ListRecord(id, sink, failure); });
            ShowMessage(kChangedFormat, id.GetString(), DescribeChanges(listed, ListedTexts(item)).GetString(), "删除");
            return;
        }
        if (rc != 0) {
            ShowMessage(kDeleteErrorFormat, RegisterError(rc, error, "这一行和它下面选中的行都没有删除").GetString());
            return;
        }
        m_list.DeleteItem(item);
    }
}

void CQuorvantelView::OnRecordQuery()
{
    CDialogQuery dlg(this);
    if (dlg.DoModal() != IDOK)
        return;
    RecordQuery query;
    query.filter = dlg.m_strFilter;
    const CString* const typed[kRecordTextCount] = {
        &dlg.m_strName, &dlg.m_strAddress, &dlg.m_strPostcode, &dlg.m_strPhone,
        &dlg.m_strDocType, &dlg.m_strDocNumber, &dlg.m_strRemarks,
    };
    for (int field = 0; field < kRecordTextCount; ++field)
        query.contains[field] = *typed[field];
    query.sortColumn = dlg.m_strSortColumn;
    query.descending = dlg.m_bReverse != 0;
    Register& records = m_state->Open();
    // A statement that may not run is refused before the list is emptied.
    if (const CString refusal = records.QueryRefusal(query); !refusal.IsEmpty()) {
        ShowMessage(kSelectErrorFormat, refusal.GetString());
        return;
    }
    m_list.DeleteAllItems();
    m_state->cutIds.clear();
    ListRows(RowPlacement::Append, 0, [&](RowSink* sink, CString* error) { return records.QueryRecords(query, kQueryTimeLimitMs, sink, error); });
}

std::vector<CString> CQuorvantelView::ListedTexts(int row) const
{
    std::vector<CString> texts;
    for (int column = 0; column < kShownColumnCount; ++column)
        texts.push_back(m_list.GetItemText(row, column));
    return texts;
}

std::vector<int> CQuorvantelView::ListedRows() const
{
    std::vector<int> rows;
    if (m_list.GetSelectedCount() > 1) {
        POSITION position = m_list.GetFirstSelectedItemPosition();
        while (position != 0)
            rows.push_back(m_list.GetNextSelectedItem(position));
        return rows;
    }
    rows.resize(static_cast<size_t>(m_list.GetItemCount()));
    for (size_t row = 0; row < rows.size(); ++row)
        rows[row] = static_cast<int>(row);
    return rows;
}

PrintTable CQuorvantelView::ListTable(const std::vector<int>& rows) const
{
    PrintTable table;
    table.headLeft = m_state->path;
    const COleDateTime now(CurrentTime64());
    table.headRight.Format("%d-%02d-%02d %02d:%02d", now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute());
    table.foot = [](int page, int pages) {
        CString text;
        text.Format("第 %d 页，共 %d 页", page, pages);
        return text;
    };
    for (const ListColumn& column : kListColumns) {
        table.headings.push_back(column.header);
        table.widths.push_back(column.printShare);
    }
    table.rowCount = static_cast<int>(rows.size());
    table.cell = [this, &rows](int row, int column) { return m_list.GetItemText(rows[static_cast<size_t>(row)], column); };
    return table;
}

bool CQuorvantelView::ConfirmPages(int pages, const char* verb)
{
    if (pages <= kPagesWithoutAsking)
        return true;
    CString question;
    question.Format("\n\n    共 %d 页，真的要%s?     \n\n", pages, verb);
    return MessageBox(question, "警告", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

void CQuorvantelView::OnFileExport()
{
    CFileDialog dialog(FALSE, kExportDefaultExtension, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kExportFilter);
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    if (path.IsEmpty()) {
        AfxMessageBox("文件名为空!");
        return;
    }
    std::vector<ExportColumn> columns;
    for (const ListColumn& column : kListColumns)
        columns.push_back({column.header, column.cells});
    const ExportFormat format = ChosenExportFormat(dialog.GetFileExt(), static_cast<int>(dialog.m_ofn.nFilterIndex));
    CString reason;
    std::vector<CString> cut;
    switch (ExportRows(format, m_list, ListedRows(), columns, path, m_state->path, m_state->Open(), m_state->cutIds, &reason, &cut)) {
    case ExportResult::Failed:
        ShowMessage("不能导出到文件 %s：%s。\n\n没有写入任何内容，原有的文件保持不变。请换一个位置或文件名再导出。", path.GetString(), reason.GetString());
        break;
    case ExportResult::Refused:
        ShowMessage("不能导出到文件 %s：%s。\n\n没有写入任何内容，原有的文件保持不变。逗号分隔文件没有这个限制，可以导出为逗号分隔文件。", path.GetString(),
                    reason.GetString());
        break;
    case ExportResult::WrittenCut:
        ShowMessage("已导出到文件 %s，但 ID 为 %s 的记录没有完整写入，写入的是列表显示的部分。\n\n"
                    "这些记录含有本程序无法显示的内容（其他程序写入的数据），记录文件里读不到它们完整的文字（记录已被改动或删除，或者内容不是文字）。",
                    path.GetString(), IdList(cut).GetString());
        break;
    case ExportResult::Written:
    case ExportResult::Cancelled:
        break;
    }
}

void CQuorvantelView::OnFileSaveAsRecordFile()
{
    SaveRegisterAsRecordFile(*m_state);
}

void CQuorvantelView::OnFileUpload()
{
    UploadRecordFile(*m_state);
}

void CQuorvantelView::OnFileImport()
{
    const IdRange stored = ImportRecords(*m_state);
    if (stored.highest < stored.lowest)
        return;
    // The records stored go on top of the list, newest first, as File Open
    // lists them: read as File Open reads them into an empty list, or each
    // put on top, the oldest first, above the rows listed.
    if (m_list.GetItemCount() == 0 && m_state->file.IsOpen()) {
        ListStoredRange(stored);
        return;
    }
    Register& records = m_state->Open();
    ListRows(RowPlacement::InsertAt, 0, [&](RowSink* sink, CString* error) { return records.ListRange(stored, sink, error); });
}

void CQuorvantelView::ListStoredRange(const IdRange& range)
{
    RecordFile& file = m_state->file;
    CString error;
    int rc = file.HoldState(&error);
    if (rc == 0) {
        RecordListing listing;
        rc = listing.Start(file, &error, &range);
        if (rc == 0) {
            listing.Wait();
            ListFinishedRows(listing);
            rc = listing.Result(&error);
            // As the statement run whole, a failed reading lists nothing.
            if (rc != 0)
                m_list.DeleteAllItems();
            if (rc != 0 && listing.Refused())
                error = NotRecordsReason(listing.ColumnCount(), listing.MissingColumn());
        }
        listing.Stop();
        file.ReleaseState();
    }
    if (rc != 0)
        ShowMessage(kSelectErrorFormat, error.GetString());
}

void CQuorvantelView::OnFilePrint()
{
    PrintListed(TRUE);
}

void CQuorvantelView::OnFilePrintDirect()
{
    PrintListed(FALSE);
}

void CQuorvantelView::PrintListed(BOOL withDialog)
{
    const std::vector<int> rows = ListedRows();
    CTablePrinter printer(ListTable(rows));
    PrintWith(printer, withDialog);
}

void CQuorvantelView::PrintWith(CTablePrinter& printer, BOOL withDialog)
{
    // Printing from the command line names its printer there ("pt").
    CString printerName;
    const CCommandLineInfo* commandLine = AfxGetApp()->m_pCmdInfo;
    if (!withDialog && commandLine)
        printerName = commandLine->m_strPrinterName;
    if (printer.ChoosePrinter(withDialog, printerName) != IDOK)
        return;
    const CString file = printer.GetFileName();
    if (const CString refused = file.IsEmpty() ? CString() : RefusedFileReason(file, m_state->path); !refused.IsEmpty()) {
        ShowMessage("不能打印到文件 %s：%s。\n\n没有写入任何内容，原有的文件保持不变。请换一个位置或文件名再打印。", file.GetString(), refused.GetString());
        return;
    }
    if (!printer.Paginate(kPaginateText))
        return;
    if (!ConfirmPages(printer.GetPageCount(), "打印"))
        return;
    CString device;
    if (printer.Print(kPrintText, &device) != PrintResult::Failed)
        return;
    if (device.IsEmpty())
        AfxMessageBox("不能打印：没有可用的打印机。\n\n请先安装打印机，再打印。");
    else
        ShowMessage("不能打印到“%s”，打印没有完成。\n\n请检查打印机（或文件的位置）后再打印。", device.GetString());
}

void CQuorvantelView::OnFilePrintPreview()
{
    const std::vector<int> rows = ListedRows();
    CTablePrinter printer(ListTable(rows));
    if (!printer.Paginate(kPaginateText))
        return;
    if (!ConfirmPages(printer.GetPageCount(), "预览"))
        return;
    if (printer.Preview(kPaginateText, kDrawPagesText))
        PrintWith(printer, TRUE);
}
