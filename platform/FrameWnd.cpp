#include "FrameWnd.h"

#include "KeyState.h"
#include "QtResources.h"
#include "QtText.h"
#include "WinApp.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QLabel>
#include <QMainWindow>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

namespace {

// The first line of a string resource (its other lines are for other uses);
// empty for none.
CString FirstLine(const char* text)
{
    const CString whole(text ? text : "");
    const int end = whole.Find("\n");
    return end < 0 ? whole : whole.Left(end);
}

// The frame's widget: hands the close box to the frame.
class FrameWidget final : public QMainWindow {
public:
    explicit FrameWidget(CFrameWnd& frame) : m_frame(frame) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        // The frame deletes this widget; let the close event finish first.
        QTimer::singleShot(0, [frame = &m_frame] { frame->OnClose(); });
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }

    // The dropped files go to the frame (OnDropFiles), which hands them on
    // as a file named on the command line is handed on.
    void dropEvent(QDropEvent* event) override
    {
        std::vector<CString> paths;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                paths.push_back(PathFromQString(url.toLocalFile()));
        event->acceptProposedAction();
        QTimer::singleShot(0, [frame = &m_frame, paths] { frame->OnDropFiles(paths); });
    }

private:
    CFrameWnd& m_frame;
};

} // namespace

// ---------------------------------------------------------------- status bar

QLabel* CStatusBar::PaneLabel(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].label.data() : nullptr;
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    auto* frame = parent ? qobject_cast<QMainWindow*>(parent->GetSafeHwnd()) : nullptr;
    if (!frame)
        return FALSE;
    auto* bar = new QStatusBar;
    bar->setSizeGripEnabled(true);
    SetDlgCtrlID(static_cast<int>(id));
    Attach(bar, false);
    frame->setStatusBar(bar);
    bar->setVisible((style & WS_VISIBLE) != 0);
    // The lock-key panes follow the keys while the program is idle.
    auto* poll = new QTimer(bar);
    QObject::connect(poll, &QTimer::timeout, bar, [this] { UpdateKeyIndicators(); });
    poll->start(250);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    auto* bar = qobject_cast<QStatusBar*>(GetSafeHwnd());
    if (!bar)
        return FALSE;
    BOOL complete = TRUE;
    m_panes.clear();
    for (int index = 0; index < count; ++index) {
        auto* pane = new QLabel;
        m_panes.push_back({ids[index], pane, QString()});
        if (ids[index] == ID_SEPARATOR) {
            pane->setMinimumWidth(1);
            bar->addWidget(pane, 1);
            continue;
        }
        const char* text = AfxFindString(ids[index]);
        if (!text)
            complete = FALSE;
        const QString paneText = ToQString(text ? text : "");
        m_panes.back().text = paneText;
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(paneText) + 12);
        bar->addPermanentWidget(pane);
    }
    UpdateKeyIndicators();
    return complete;
}

BOOL CStatusBar::SetPaneText(int index, LPCTSTR text, BOOL update)
{
    QLabel* pane = PaneLabel(index);
    if (!pane)
        return FALSE;
    const QString newText = ToQString(text);
    if (pane->text() != newText) {
        pane->setText(newText);
        if (update)
            pane->repaint();
    }
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const
{
    const QLabel* pane = PaneLabel(index);
    return pane ? FromQString(pane->text()) : CString();
}

void CStatusBar::UpdateKeyIndicators()
{
    for (const Pane& pane : m_panes) {
        LockKey key;
        switch (pane.id) {
        case ID_INDICATOR_CAPS: key = LockKey::Caps; break;
        case ID_INDICATOR_NUM: key = LockKey::Num; break;
        case ID_INDICATOR_SCRL: key = LockKey::Scroll; break;
        default: continue;
        }
        if (pane.label) {
            const QString text = IsLockKeyOn(key) ? pane.text : QString();
            if (pane.label->text() != text)
                pane.label->setText(text);
        }
    }
}

// --------------------------------------------------------------------- frame

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_COMMAND(AFX_IDW_STATUS_BAR, OnBarCheck)
    ON_UPDATE_COMMAND_UI(AFX_IDW_STATUS_BAR, OnUpdateControlBarMenu)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (cs.style & FWS_ADDTOTITLE)
        cs.style |= FWS_PREFIXTITLE;
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    CCreateContext* context = lpCreateStruct->lpCreateParams;
    if (context && context->m_pNewViewClass) {
        auto* view = dynamic_cast<CView*>(context->m_pNewViewClass->CreateObject());
        if (!view || !view->Create(this, AFX_IDW_PANE_FIRST, context)) {
            delete view;
            return -1;
        }
        SetActiveView(view);
    }
    return 0;
}

BOOL CFrameWnd::LoadFrame(UINT id, CCreateContext* context)
{
    CREATESTRUCT cs;
    cs.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | FWS_ADDTOTITLE;
    cs.lpCreateParams = context;
    if (!PreCreateWindow(cs))
        return FALSE;
    m_style = cs.style;
    if (const char* title = AfxFindString(id))
        m_strTitle = FirstLine(title);

    auto* widget = new FrameWidget(*this);
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    // The size the window has when it is not maximised, as the desktop
    // would give a new window: three quarters of the screen, centred.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        QRect normal(0, 0, available.width() * 3 / 4, available.height() * 3 / 4);
        normal.moveCenter(available.center());
        widget->setGeometry(normal);
    }
    Attach(widget);
    widget->setWindowIcon(LoadIconResource(id));
    BuildMenuBar(id);
    BuildShortcuts(id);
    if (OnCreate(&cs) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // The message pane starts with the idle text.
    SetMessageText(AFX_IDS_IDLEMESSAGE);
    return TRUE;
}

void CFrameWnd::BuildMenuBar(UINT id)
{
    auto* frame = static_cast<QMainWindow*>(GetSafeHwnd());
    const MenuResource* menu = AfxFindMenu(id);
    if (!menu)
        return;
    for (const MenuItemResource& popup : menu->popups) {
        QMenu* qmenu = BuildPopupMenu(popup, this, frame->menuBar());
        frame->menuBar()->addMenu(qmenu);
        for (QAction* action : qmenu->actions())
            if (action->data().toUInt() != 0)
                QObject::connect(action, &QAction::triggered, frame, [this, command = action->data().toUInt()] { OnCommand(command); });
    }
}

void CFrameWnd::BuildShortcuts(UINT id)
{
    const AcceleratorResource* table = AfxFindAccelerators(id);
    if (!table)
        return;
    for (const AccelEntry& entry : table->entries) {
        auto* shortcut = new QShortcut(KeySequenceOf(entry), GetSafeHwnd());
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        QObject::connect(shortcut, &QShortcut::activated, GetSafeHwnd(), [this, command = entry.command] { OnCommand(command); });
    }
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL makeVisible)
{
    if (m_pActiveView)
        m_pActiveView->OnInitialUpdate();
    OnUpdateFrameTitle();
    if (makeVisible && GetSafeHwnd())
        GetSafeHwnd()->setVisible(true);
}

CStatusBar* CFrameWnd::GetMessageBar() const
{
    auto* frame = qobject_cast<QMainWindow*>(GetSafeHwnd());
    if (!frame)
        return nullptr;
    return dynamic_cast<CStatusBar*>(CWnd::FromHandle(frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)));
}

void CFrameWnd::SetMessageText(LPCTSTR text)
{
    if (CStatusBar* bar = GetMessageBar())
        bar->SetPaneText(0, text);
}

void CFrameWnd::SetMessageText(UINT stringId)
{
    SetMessageText(FirstLine(AfxFindString(stringId)));
}

void CFrameWnd::OnUpdateFrameTitle()
{
    CString title = m_strTitle;
    if (m_style & FWS_ADDTOTITLE) {
        CDocument* document = m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
        if (document) {
            if (m_style & FWS_PREFIXTITLE)
                title = document->GetTitle() + " - " + m_strTitle;
            else
                title = m_strTitle + " - " + document->GetTitle();
        }
    }
    SetWindowText(title);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui)
{
    if (m_pActiveView && m_pActiveView->OnCmdMsg(id, code, ui))
        return TRUE;
    if (CCmdTarget::OnCmdMsg(id, code, ui))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, ui);
}

CCmdUI CFrameWnd::QueryCommand(UINT id)
{
    CCmdUI ui(id);
    OnCmdMsg(id, CmdCode::UpdateUI, &ui);
    if (!ui.m_bHandled)
        ui.m_bEnabled = false;
    return ui;
}

void CFrameWnd::OnCommand(UINT id)
{
    if (!QueryCommand(id).m_bEnabled)
        return;
    OnCmdMsg(id, CmdCode::Command, nullptr);
}

void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    DestroyWindow();
    if (app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    delete this;
}

BOOL CFrameWnd::DestroyWindow()
{
    QWidget* widget = GetSafeHwnd();
    if (!widget)
        return FALSE;
    // The view goes first, as a child window does; its document with it.
    if (CView* view = m_pActiveView) {
        m_pActiveView = nullptr;
        view->OnDestroy();
        CDocument* document = view->GetDocument();
        delete view;
        if (document && document->GetDocTemplate())
            static_cast<CSingleDocTemplate*>(document->GetDocTemplate())->CloseAllDocuments();
    }
    OnDestroy();
    Detach();
    // Gone at once, with its menus, shortcuts and status bar, so that none
    // of their signals reaches the frame object after it is deleted.
    delete widget;
    return TRUE;
}

void CFrameWnd::OnDropFiles(const std::vector<CString>& paths)
{
    CWinApp* app = AfxGetApp();
    if (app && !paths.empty())
        app->OpenDocumentFile(paths.front());
}

void CFrameWnd::OnBarCheck()
{
    if (CStatusBar* bar = GetMessageBar())
        bar->GetSafeHwnd()->setVisible(!bar->GetSafeHwnd()->isVisible());
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* ui)
{
    CStatusBar* bar = GetMessageBar();
    ui->SetCheck(bar && bar->GetSafeHwnd()->isVisibleTo(GetSafeHwnd()) ? 1 : 0);
    ui->Enable(bar != nullptr);
}
