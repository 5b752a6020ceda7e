#include "QuorvantelView.h"

#include "Encoding.h"
#include "FileDialog.h"
#include "FrameWnd.h"
#include "OleDateTime.h"
#include "RecordBackup.h"
#include "RecordFile.h"
#include "Statement.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CQuorvantelView, CView)

BEGIN_MESSAGE_MAP(CQuorvantelView, CView)
    ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
    ON_COMMAND(ID_FILE_NEW, OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
    ON_UPDATE_COMMAND_UI(ID_RECORD_ADD, OnUpdateRecordAdd)
    ON_UPDATE_COMMAND_UI(ID_RECORD_DELETE, OnUpdateRecordDelete)
    ON_UPDATE_COMMAND_UI(ID_RECORD_MODIFY, OnUpdateRecordModify)
    ON_UPDATE_COMMAND_UI(ID_RECORD_QUERY, OnUpdateRecordAdd)
END_MESSAGE_MAP()

namespace {

struct ListColumn {
    const char* header;
    int width;
};

const ListColumn kListColumns[] = {
    {"ID", 100}, {"名称", 200}, {"地址", 500}, {"邮编", 100}, {"电话", 150},
    {"证件名称", 100}, {"证件号", 200}, {"备注", 300}, {"序号", 150},
};

} // namespace

CQuorvantelView::CQuorvantelView() : m_state(std::make_unique<ViewState>()) {}

CQuorvantelView::~CQuorvantelView()
{
    CloseRecordFile();
}

int CQuorvantelView::OpenRecordFile(const CString& path)
{
    std::string utf8Path;
    int result = kStatementRefused;
    if (PathToSystem(path, utf8Path))
        result = OpenDatabase(utf8Path.c_str(), &m_state->db);
    if (result != 0) {
        m_state->db = nullptr;
        return result;
    }
    m_recordLock.Open(path, CFile::modeRead | CFile::shareDenyWrite);
    return 0;
}

void CQuorvantelView::CloseRecordFile()
{
    if (m_state->db != nullptr)
        CloseDatabase(m_state->db);
    m_state->db = nullptr;
    m_recordLock.Close();
}

void CQuorvantelView::OnFileNew()
{
    CFileDialog dialog(TRUE, "qv", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "供水自助受理文件 | *.qv||");
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    if (path.IsEmpty()) {
        AfxMessageBox("文件名为空!");
        return;
    }
    CloseRecordFile();

    // An existing file is never overwritten. A file another program holds
    // open cannot be opened exclusively and counts as not existing; SQLite
    // then refuses to create the table in it.
    CFile existing;
    if (existing.Open(path, CFile::modeRead)) {
        existing.Close();
        AfxMessageBox("此文件已存在!");
        return;
    }

    if (OpenRecordFile(path) != 0) {
        AfxMessageBox("打开文件错!");
        return;
    }

    CString error;
    if (ExecuteStatement(m_state->db, ConvertCreateText(), &error) != 0) {
        CString message;
        message.Format(kCreateTableErrorFormat, error.GetString());
        AfxMessageBox(message);
        // The file the title does not name is not left open for writing.
        CloseRecordFile();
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
    const CString path = dialog.GetPathName();
    CloseRecordFile();

    CFile source;
    if (!source.Open(path, CFile::modeRead)) {
        AfxMessageBox("不能打开文件!");
        return;
    }
    CString reason;
    if (CopyToBackup(source.Handle(), path + ".bak", &reason) == BackupResult::Failed) {
        CString message;
        message.Format("不能备份文件 %s.bak：%s。\n\n记录文件没有打开，原有的备份文件保持不变。", path.GetString(), reason.GetString());
        AfxMessageBox(message);
        return;
    }
    source.Close();

    if (OpenRecordFile(path) != 0) {
        AfxMessageBox("打开文件错!");
        return;
    }
    m_state->path = path;

    ResultTable table;
    CString error;
    if (QueryTable(m_state->db, kSelectMaxIdText, &table, &error) != 0) {
        CString message;
        message.Format(kSelectErrorFormat, error.GetString());
        AfxMessageBox(message);
        // The file is no record file: the list does not go on showing the
        // rows of the one before.
        m_list.DeleteAllItems();
        return;
    }
    for (int row = 1; row <= table.RowCount(); ++row)
        m_state->lastId = AtollC(ReadValue(table, row, 0));
    table.Clear();

    m_list.DeleteAllItems();
    LoadRows(kSelectAllText, PlaceAppend, 0);
}

void CQuorvantelView::LoadRows(const CString& sql, int placement, int item)
{
    if (m_state->db == nullptr)
        return;
    ResultTable table;
    CString error;
    if (QueryTable(m_state->db, sql, &table, &error) != 0) {
        CString message;
        message.Format(kSelectErrorFormat, error.GetString());
        AfxMessageBox(message);
        return;
    }
    // A table made by another tool with fewer columns is not read past its
    // rows' ends.
    if (table.RowCount() > 0 && table.ColumnCount() < kRecordColumnCount) {
        CString reason, message;
        reason.Format("查询结果只有 %d 列，记录表应有 %d 列，无法列出", table.ColumnCount(), kRecordColumnCount);
        message.Format(kSelectErrorFormat, reason.GetString());
        AfxMessageBox(message);
        return;
    }
    for (int row = 1; row <= table.RowCount(); ++row) {
        const CString id = ReadValue(table, row, kShownColumns[0]);
        if (placement == PlaceInsertAt)
            item = m_list.InsertItem(item, id);
        else if (placement == PlaceAppend)
            item = m_list.InsertItem(m_list.GetItemCount(), id);
        else
            m_list.SetItemText(item, 0, id);
        for (int column = 1; column < 9; ++column)
            m_list.SetItemText(item, column, ReadValue(table, row, kShownColumns[column]));
    }
}

void CQuorvantelView::OnInitialUpdate()
{
    // A document the framework opens itself (a dropped file) brings the
    // initial update again; the list, its rows and the timer stay as they are.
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
    for (int column = 0; column < 9; ++column)
        m_list.InsertColumn(column, kListColumns[column].header, LVCFMT_LEFT, kListColumns[column].width);
    m_state->initialized = 1;
    SetTimer(1, 1000, nullptr);
}

void CQuorvantelView::OnDraw(void*) {}

void CQuorvantelView::OnSize(UINT, int, int)
{
    CRect rect;
    GetClientRect(&rect);
    if (m_state->initialized == 1)
        m_list.MoveWindow(0, rect.top, rect.right, rect.bottom - rect.top, TRUE);
}

void CQuorvantelView::OnTimer(UINT_PTR)
{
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
    KillTimer(1);
    CView::OnDestroy();
}

void CQuorvantelView::OnUpdateRecordAdd(CCmdUI* pCmdUI)
{
    if (m_state->initialized == 0 || m_state->db == nullptr) {
        pCmdUI->Enable(FALSE);
        return;
    }
    pCmdUI->Enable(TRUE);
}

void CQuorvantelView::OnUpdateRecordModify(CCmdUI* pCmdUI)
{
    if (m_state->initialized == 0 || m_state->db == nullptr) {
        pCmdUI->Enable(FALSE);
        return;
    }
    pCmdUI->Enable(m_list.GetSelectedCount() == 1);
}

void CQuorvantelView::OnUpdateRecordDelete(CCmdUI* pCmdUI)
{
    if (m_state->initialized == 0 || m_state->db == nullptr) {
        pCmdUI->Enable(FALSE);
        return;
    }
    pCmdUI->Enable(m_list.GetSelectedCount() != 0);
}
