/*
 * Carries a document and its view. The view's Create finds the frame's main-window widget, runs
 * PreCreateWindow, attaches a new widget as the frame's central widget, ties the view to the
 * context's document and then runs OnCreate. A command the view's own map leaves unhandled goes on
 * to its document. The widget's resizes reach the view as OnSize calls.
 */
#include "DocView.h"

#include "QtWindow.h"

#include <QMainWindow>
#include <QWidget>

namespace {

// The view's widget: hands its size to the view, while there is one.
class ViewWidget final : public QWidget {
protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (CWnd* view = WndOf(this))
            view->OnSize(0, width(), height());
    }
};

} // namespace

BOOL CDocument::OnNewDocument() { return TRUE; }

void CDocument::SetTitle(LPCTSTR title) { m_strTitle = title; }

void CDocument::AddView(CView* view) { view->SetDocument(this); }

BOOL CView::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui)
{
    if (CWnd::OnCmdMsg(id, code, ui))
        return TRUE;
    // A view with no document reports the command as unhandled.
    return m_pDocument && m_pDocument->OnCmdMsg(id, code, ui);
}

BOOL CView::Create(CWnd* parent, UINT id, CCreateContext* context)
{
    // Fails when the parent has no widget, or its widget is not a main window.
    auto* frame = qobject_cast<QMainWindow*>(WidgetOf(parent));
    if (!frame)
        return FALSE;
    CREATESTRUCT cs;
    cs.style = WS_CHILD | WS_VISIBLE;
    cs.dwExStyle = WS_EX_CLIENTEDGE;
    cs.lpCreateParams = context;
    if (!PreCreateWindow(cs))
        return FALSE;
    auto* widget = new ViewWidget;
    SetDlgCtrlID(static_cast<int>(id));
    Attach(HandleOf(widget));
    frame->setCentralWidget(widget);
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    // Only OnCreate's -1 counts as failure. By then the widget is already attached and set in the
    // frame.
    return OnCreate(&cs) != -1;
}

void CView::OnInitialUpdate()
{
    if (QWidget* widget = WidgetOf(this))
        widget->update();
}
