#include "DocView.h"

#include "File.h"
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
    m_strPathName.Empty();
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR pathName)
{
    CFile file;
    CFileException error;
    if (!file.Open(pathName, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        CString message;
        message.Format("无法打开文档 %s。", pathName);
        AfxMessageBox(message);
        return FALSE;
    }
    DeleteContents();
    if (file.GetLength() != 0) {
        CArchive archive(false);
        Serialize(archive);
    }
    file.Close();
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

void CDocument::SetPathName(LPCTSTR pathName)
{
    m_strPathName = pathName;
    // The title is the file's name without its folder.
    CString title(pathName);
    for (int slash = title.Find("/"); slash >= 0; slash = title.Find("/"))
        title = title.Mid(slash + 1);
    SetTitle(title);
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
