/*
 * Backs each CWnd with a Qt widget and delivers its timers. Impl holds a guarded pointer to the
 * widget, the QTimers keyed by id and a TimerPoster. Attach stores the CWnd's address as a widget
 * property so FromHandle can map a widget back to its object, and Detach clears it. Window calls
 * forward to the widget when there is one and otherwise do nothing. SetTimer timers call OnTimer
 * from the event loop, and PostTimer queues an OnTimer call from any thread through the poster.
 */
#include "Wnd.h"

#include "OperatorSeam.h"
#include "QtText.h"
#include "QtWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The name of the widget property that holds the address of its CWnd.
const char kOwnerProperty[] = "qv.cwnd";

// The news that timers were posted from other threads.
constexpr auto kTimersPosted = static_cast<QEvent::Type>(QEvent::User + 1);

// Takes timers posted from any thread to the program's one thread, where it
// lives. The ids travel under a lock of its own, which the delivery takes
// before it looks at an event at all: the event, made under that lock too,
// carries nothing but the news, and everything the two threads share is
// ordered by the lock. The news still waiting goes with this object.
class TimerPoster : public QObject {
public:
    explicit TimerPoster(std::function<void(UINT_PTR)> deliver) : m_deliver(std::move(deliver)) {}

    void Post(UINT_PTR id)
    {
        std::unique_ptr<QEvent> news;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            // Both allocations happen before postEvent. If either throws, the unique_ptr frees the
            // event and nothing is posted.
            news = std::make_unique<QEvent>(kTimersPosted);
            m_ids.push_back(id);
        }
        // Qt takes ownership of the event. Three posts queue three events: the first delivery
        // takes all three ids, and the other two find the list empty.
        QCoreApplication::postEvent(this, news.release());
    }

protected:
    bool event(QEvent* event) override
    {
        std::vector<UINT_PTR> ids;
        bool news = false;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            // The type is checked under the lock, so the swap takes every id posted before this
            // event was made.
            news = event->type() == kTimersPosted;
            if (news)
                ids.swap(m_ids);
        }
        // Events other than the news go to QObject's handling.
        if (!news)
            return QObject::event(event);
        for (const UINT_PTR id : ids)
            m_deliver(id);
        return true;
    }

private:
    std::function<void(UINT_PTR)> m_deliver;
    std::mutex m_lock;
    std::vector<UINT_PTR> m_ids;  // posted, not yet delivered
};

} // namespace

struct CWnd::Impl {
    // The poster is a member of Impl, so Qt discards its queued events when the CWnd goes, and the
    // captured owner is not called after that.
    explicit Impl(CWnd& owner) : posted([&owner](UINT_PTR id) { owner.OnTimer(id); }) {}

    // The QPointer turns null when the widget is deleted, so later calls see no widget.
    QPointer<QWidget> widget;
    // Each id has at most one QTimer, and erasing an entry deletes that timer.
    std::map<UINT_PTR, std::unique_ptr<QTimer>> timers;
    TimerPoster posted;
};

QWidget* WidgetOf(const CWnd* wnd) { return wnd ? WidgetOf(*wnd) : nullptr; }
QWidget* WidgetOf(const CWnd& wnd) { return WidgetOf(wnd.GetSafeHwnd()); }
CWnd* WndOf(QWidget* widget) { return CWnd::FromHandle(HandleOf(widget)); }

CWnd::CWnd() : m_impl(std::make_unique<Impl>(*this)) {}

CWnd::~CWnd()
{
    // A window of its own goes with this object; a widget inside a window
    // stays with its parent.
    if (QWidget* widget = WidgetOf(Detach()); widget && widget->isWindow())
        delete widget;
}

HWND CWnd::GetSafeHwnd() const { return HandleOf(m_impl->widget); }

void CWnd::Attach(HWND window)
{
    QWidget* widget = WidgetOf(window);
    m_impl->widget = widget;
    // The widget must not be null. It keeps this object's address as an integer property.
    widget->setProperty(kOwnerProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
}

HWND CWnd::Detach()
{
    QWidget* widget = m_impl->widget;
    // Clearing the property stops FromHandle from finding this object.
    if (widget)
        widget->setProperty(kOwnerProperty, QVariant());
    m_impl->widget = nullptr;
    return HandleOf(widget);
}

CWnd* CWnd::FromHandle(HWND window)
{
    QWidget* widget = WidgetOf(window);
    if (!widget)
        return nullptr;
    const QVariant owner = widget->property(kOwnerProperty);
    // A widget that was never attached, or was detached, yields nullptr.
    return owner.isValid() ? reinterpret_cast<CWnd*>(owner.value<quintptr>()) : nullptr;
}

void CWnd::SetWindowText(LPCTSTR text)
{
    if (QWidget* widget = m_impl->widget)
        SetWidgetText(widget, ToQString(text));
}

CString CWnd::GetWindowText() const
{
    return m_impl->widget ? FromQString(WidgetText(m_impl->widget)) : CString();
}

CWnd* CWnd::GetDlgItem(int) const { return nullptr; }

void CWnd::GetClientRect(CRect* rect) const
{
    *rect = CRect{};
    // The client rectangle starts at 0,0 and spans the widget's size; without a widget it is all
    // zeros.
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
    // The widget's visibility before the change is returned: hiding a shown widget returns TRUE.
    const BOOL wasVisible = widget->isVisible();
    switch (command) {
    case SW_HIDE: widget->hide(); break;
    case SW_SHOWMAXIMIZED: widget->showMaximized(); break;
    // Any other command shows the widget normally.
    default: widget->show(); break;
    }
    return wasVisible;
}

void CWnd::UpdateWindow()
{
    if (QWidget* widget = m_impl->widget)
        widget->repaint();
}

CWnd* CWnd::SetFocus()
{
    if (QWidget* widget = m_impl->widget)
        widget->setFocus(Qt::OtherFocusReason);
    // Always nullptr, not the window that had the focus before.
    return nullptr;
}

void CWnd::DragAcceptFiles(BOOL accept)
{
    if (QWidget* widget = m_impl->widget)
        widget->setAcceptDrops(accept != FALSE);
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type)
{
    return OperatorSeam::Host().MessageBox(m_impl->widget, text, caption ? caption : "错误", type);
}

void CWnd::DoDataExchange(CDataExchange*) {}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*)
{
    // operator[] makes an empty slot the first time an id is used, and only then is a QTimer made
    // and connected. Calling again with the same id restarts that timer with the new interval.
    std::unique_ptr<QTimer>& timer = m_impl->timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // The timer is the connection's context, so the connection ends when KillTimer deletes it.
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id] { OnTimer(id); });
    }
    timer->start(static_cast<int>(elapse));
    return id;
}

void CWnd::PostTimer(UINT_PTR id) noexcept
{
    // The function is noexcept: a failed allocation in Post is absorbed, and that call of OnTimer
    // never happens.
    try {
        m_impl->posted.Post(id);
    } catch (const std::bad_alloc&) {
        // Not delivered, then.
    }
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    auto found = m_impl->timers.find(id);
    // An unknown id returns FALSE and changes nothing.
    if (found == m_impl->timers.end())
        return FALSE;
    m_impl->timers.erase(found);
    return TRUE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }
int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnDestroy() {}
