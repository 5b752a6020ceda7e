#include "DocView.h"

#include "FrameWnd.h"

#include <QMainWindow>
#include <QWidget>

namespace {

// The view's widget: hands its size to the view.
class ViewWidget final : public QWidget {
public:
    explicit ViewWidget(CView& view) : m_view(view) {}

protected:
    void resizeEvent(QResizeEvent*) override { m_view.OnSize(0, width(), height()); }

private:
    CView& m_view;
};

} // namespace

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    return TRUE;
}

void CDocument::Serialize(CArchive&) {}

void CDocument::SetTitle(LPCTSTR title)
{
    m_strTitle = title;
    if (m_pView)
        if (CFrameWnd* frame = m_pView->GetParentFrame())
            frame->OnUpdateFrameTitle();
}

void CDocument::AddView(CView* view)
{
    m_pView = view;
    view->SetDocument(this);
}

BOOL CView::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui)
{
    if (CWnd::OnCmdMsg(id, code, ui))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(id, code, ui);
}

CFrameWnd* CView::GetParentFrame() const
{
    QWidget* widget = GetSafeHwnd();
    return widget ? dynamic_cast<CFrameWnd*>(CWnd::FromHandle(widget->window())) : nullptr;
}

BOOL CView::Create(CWnd* parent, UINT id, CCreateContext* context)
{
    auto* frame = qobject_cast<QMainWindow*>(parent->GetSafeHwnd());
    if (!frame)
        return FALSE;
    CREATESTRUCT cs;
    cs.style = WS_CHILD | WS_VISIBLE;
    cs.dwExStyle = WS_EX_CLIENTEDGE;
    cs.lpCreateParams = context;
    if (!PreCreateWindow(cs))
        return FALSE;
    auto* widget = new ViewWidget(*this);
    SetDlgCtrlID(static_cast<int>(id));
    Attach(widget, false);
    frame->setCentralWidget(widget);
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    return OnCreate(&cs) != -1;
}

void CView::OnInitialUpdate()
{
    if (QWidget* widget = GetSafeHwnd())
        widget->update();
}
