#include "FrameWnd.h"

#include "FrameMenus.h"
#include "KeyState.h"
#include "QtResources.h"
#include "QtText.h"
#include "QtWindow.h"
#include "WinApp.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QLabel>
#include <QMainWindow>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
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
        Post([frame = &m_frame] { frame->OnClose(); });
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
        Post([frame = &m_frame, paths] { frame->OnDropFiles(paths); });
    }

private:
    // Runs a request on the frame once the event that asked for it is over.
    // Several may wait at once (the close box clicked twice while a command
    // was busy): one whose turn comes after the frame is gone is dropped with
    // this widget, which the frame deletes. One whose turn comes while a
    // window that waits for the operator is open (a message, a dialog, a
    // pop-up menu, opened after it was asked for) is refused, as the window
    // refuses the close box and drops then: closing would delete that
    // window under its own loop.
    template <typename Request>
    void Post(Request request)
    {
        QTimer::singleShot(0, this, [request] {
            if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget())
                request();
        });
    }

    CFrameWnd& m_frame;
};

} // namespace

// ---------------------------------------------------------------- status bar

namespace {
// The timer that has the lock-key panes follow the keys.
constexpr UINT_PTR kKeyIndicatorTimer = 1;
} // namespace

struct CStatusBar::Impl {
    struct Pane {
        UINT id;
        QPointer<QLabel> label;  // gone with the bar's widget
        QString text;            // a lock-key pane's text while its key is on
    };
    std::vector<Pane> panes;

    QLabel* Label(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < panes.size() ? panes[static_cast<size_t>(index)].label.data() : nullptr;
    }
};

CStatusBar::CStatusBar() : m_impl(std::make_unique<Impl>()) {}

CStatusBar::~CStatusBar() = default;

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    auto* frame = qobject_cast<QMainWindow*>(WidgetOf(parent));
    if (!frame)
        return FALSE;
    auto* bar = new QStatusBar;
    bar->setSizeGripEnabled(true);
    SetDlgCtrlID(static_cast<int>(id));
    Attach(HandleOf(bar));
    frame->setStatusBar(bar);
    bar->setVisible((style & WS_VISIBLE) != 0);
    SetTimer(kKeyIndicatorTimer, 250, nullptr);
    return TRUE;
}

void CStatusBar::OnTimer(UINT_PTR) { UpdateKeyIndicators(); }

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    auto* bar = qobject_cast<QStatusBar*>(WidgetOf(this));
    if (!bar)
        return FALSE;
    BOOL complete = TRUE;
    std::vector<Impl::Pane>& panes = m_impl->panes;
    panes.clear();
    for (int index = 0; index < count; ++index) {
        auto* pane = new QLabel;
        panes.push_back({ids[index], pane, QString()});
        if (ids[index] == ID_SEPARATOR) {
            pane->setMinimumWidth(1);
            bar->addWidget(pane, 1);
            continue;
        }
        const char* text = AfxFindString(ids[index]);
        if (!text)
            complete = FALSE;
        const QString paneText = ToQString(text ? text : "");
        panes.back().text = paneText;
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
    QLabel* pane = m_impl->Label(index);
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
    const QLabel* pane = m_impl->Label(index);
    return pane ? FromQString(pane->text()) : CString();
}

void CStatusBar::UpdateKeyIndicators()
{
    for (const Impl::Pane& pane : m_impl->panes) {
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
        std::unique_ptr<CView> view(dynamic_cast<CView*>(context->m_pNewViewClass->CreateObject()));
        if (!view || !view->Create(this, AFX_IDW_PANE_FIRST, context))
            return -1;
        m_pActiveView = std::move(view);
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
    Attach(HandleOf(widget));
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
    auto* frame = static_cast<QMainWindow*>(WidgetOf(this));
    const MenuResource* menu = AfxFindMenu(id);
    if (!menu)
        return;
    for (const MenuItemResource& popup : menu->popups) {
        QMenu* qmenu = BuildPopupMenu(popup, frame->menuBar());
        ConnectCommandUI(*qmenu, *this);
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
        auto* shortcut = new QShortcut(KeySequenceOf(entry), WidgetOf(this));
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        QObject::connect(shortcut, &QShortcut::activated, WidgetOf(this), [this, command = entry.command] { OnCommand(command); });
    }
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL makeVisible)
{
    if (m_pActiveView)
        m_pActiveView->OnInitialUpdate();
    OnUpdateFrameTitle();
    if (QWidget* widget = WidgetOf(this); makeVisible && widget)
        widget->setVisible(true);
}

CStatusBar* CFrameWnd::GetMessageBar() const
{
    auto* frame = qobject_cast<QMainWindow*>(WidgetOf(this));
    if (!frame)
        return nullptr;
    return dynamic_cast<CStatusBar*>(WndOf(frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)));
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
    // The main window closes the documents, and its template destroys and
    // deletes this frame with them.
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this)
        app->CloseAllDocuments();
    else
        DestroyWindow();
}

BOOL CFrameWnd::DestroyWindow()
{
    QWidget* widget = WidgetOf(this);
    if (!widget)
        return FALSE;
    // The view goes first, as a child window does.
    if (const std::unique_ptr<CView> view = std::move(m_pActiveView))
        view->OnDestroy();
    OnDestroy();
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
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
    if (QWidget* bar = WidgetOf(GetMessageBar()))
        bar->setVisible(!bar->isVisible());
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* ui)
{
    QWidget* bar = WidgetOf(GetMessageBar());
    ui->SetCheck(bar && bar->isVisibleTo(WidgetOf(this)) ? 1 : 0);
    ui->Enable(bar != nullptr);
}

// ---------------------------------------------------------- menus' command UI

void ConnectCommandUI(QMenu& menu, CFrameWnd& frame)
{
    for (QAction* action : menu.actions()) {
        if (QMenu* inner = action->menu())
            ConnectCommandUI(*inner, frame);
        else if (!action->isSeparator())
            QObject::connect(action, &QAction::hovered, &menu, [&frame, id = action->data().toUInt()] { frame.SetMessageText(id); });
    }
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&frame, &menu] {
        for (QAction* action : menu.actions()) {
            const UINT id = action->data().toUInt();
            if (id == 0)
                continue;
            const CCmdUI ui = frame.QueryCommand(id);
            action->setEnabled(ui.m_bEnabled);
            action->setCheckable(ui.m_nCheck != 0 || action->isCheckable());
            action->setChecked(ui.m_nCheck != 0);
        }
    });
    QObject::connect(&menu, &QMenu::aboutToHide, &menu, [&frame] { frame.SetMessageText(AFX_IDS_IDLEMESSAGE); });
}
