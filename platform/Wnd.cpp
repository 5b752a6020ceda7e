#include "Wnd.h"

#include "OperatorSeam.h"
#include "QtText.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
const char kOwnerProperty[] = "qv.cwnd";
const char kIdProperty[] = "qv.id";
} // namespace

struct CWnd::Impl {
    QPointer<QWidget> widget;
    bool ownsWidget = false;
    std::map<UINT_PTR, QTimer*> timers;
    // Wrappers made by GetDlgItem for controls that have no object of the
    // program's own; they live as long as this window.
    std::map<QWidget*, std::unique_ptr<CWnd>> temporaries;
};

CWnd::CWnd() : m_impl(std::make_unique<Impl>()) {}

CWnd::~CWnd()
{
    for (auto& [id, timer] : m_impl->timers)
        delete timer;
    if (QWidget* widget = m_impl->widget) {
        widget->setProperty(kOwnerProperty, QVariant());
        if (m_impl->ownsWidget)
            delete widget;
    }
}

QWidget* CWnd::GetSafeHwnd() const { return m_impl->widget; }

void CWnd::Attach(QWidget* widget, bool ownsWidget)
{
    m_impl->widget = widget;
    m_impl->ownsWidget = ownsWidget;
    widget->setProperty(kOwnerProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    if (m_nID != 0)
        widget->setProperty(kIdProperty, m_nID);
}

QWidget* CWnd::Detach()
{
    QWidget* widget = m_impl->widget;
    if (widget)
        widget->setProperty(kOwnerProperty, QVariant());
    m_impl->widget = nullptr;
    return widget;
}

CWnd* CWnd::FromHandle(QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QVariant owner = widget->property(kOwnerProperty);
    return owner.isValid() ? reinterpret_cast<CWnd*>(owner.value<quintptr>()) : nullptr;
}

void CWnd::SetWindowText(LPCTSTR text)
{
    if (QWidget* widget = m_impl->widget)
        SetWidgetText(widget, ToQString(text));
}

void CWnd::GetWindowText(CString& text) const
{
    text = m_impl->widget ? FromQString(WidgetText(m_impl->widget)) : CString();
}

CString CWnd::GetWindowText() const
{
    CString text;
    GetWindowText(text);
    return text;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    if (!m_impl->widget)
        return nullptr;
    for (QWidget* child : m_impl->widget->findChildren<QWidget*>()) {
        if (child->property(kIdProperty).toInt() != id)
            continue;
        if (CWnd* owner = FromHandle(child))
            return owner;
        // A wrapper is made again when its widget is gone and another took
        // its address.
        auto& wrapper = m_impl->temporaries[child];
        if (!wrapper || wrapper->GetSafeHwnd() != child) {
            wrapper = std::make_unique<CWnd>();
            wrapper->m_nID = id;
            wrapper->Attach(child, false);
        }
        return wrapper.get();
    }
    return nullptr;
}

void CWnd::GetClientRect(CRect* rect) const
{
    *rect = CRect{};
    if (QWidget* widget = m_impl->widget) {
        rect->right = widget->width();
        rect->bottom = widget->height();
    }
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    if (QWidget* widget = m_impl->widget) {
        widget->setGeometry(x, y, width, height);
        if (repaint)
            widget->update();
    }
}

BOOL CWnd::ShowWindow(int command)
{
    QWidget* widget = m_impl->widget;
    if (!widget)
        return FALSE;
    const BOOL wasVisible = widget->isVisible();
    switch (command) {
    case SW_HIDE: widget->hide(); break;
    case SW_SHOWMAXIMIZED: widget->showMaximized(); break;
    default: widget->show(); break;
    }
    return wasVisible;
}

void CWnd::UpdateWindow()
{
    if (QWidget* widget = m_impl->widget)
        widget->repaint();
}

BOOL CWnd::IsWindowVisible() const { return m_impl->widget && m_impl->widget->isVisible(); }

void CWnd::EnableWindow(BOOL enable)
{
    if (QWidget* widget = m_impl->widget)
        widget->setEnabled(enable != FALSE);
}

CWnd* CWnd::SetFocus()
{
    if (QWidget* widget = m_impl->widget)
        widget->setFocus(Qt::OtherFocusReason);
    return nullptr;
}

void CWnd::DragAcceptFiles(BOOL accept)
{
    if (QWidget* widget = m_impl->widget)
        widget->setAcceptDrops(accept != FALSE);
}

BOOL CWnd::DestroyWindow()
{
    QWidget* widget = m_impl->widget;
    if (!widget)
        return FALSE;
    OnDestroy();
    Detach();
    delete widget;
    return TRUE;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type)
{
    return OperatorSeam::Host().MessageBox(m_impl->widget, text, caption ? caption : "错误", type);
}

void CWnd::DoDataExchange(CDataExchange*) {}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*)
{
    QTimer*& timer = m_impl->timers[id];
    if (!timer) {
        timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [this, id] { OnTimer(id); });
    }
    timer->start(static_cast<int>(elapse));
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    auto found = m_impl->timers.find(id);
    if (found == m_impl->timers.end())
        return FALSE;
    delete found->second;
    m_impl->timers.erase(found);
    return TRUE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }
int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnDestroy() {}
