#include "QuorvantelView.h"

#include "FrameWnd.h"
#include "OleDateTime.h"
#include "RecordFile.h"
#include "Statement.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CQuorvantelView, CView)

BEGIN_MESSAGE_MAP(CQuorvantelView, CView)
    ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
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
    if (m_state->db != nullptr)
        CloseDatabase(m_state->db);
    m_state->db = nullptr;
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
