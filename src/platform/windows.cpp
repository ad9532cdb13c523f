// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstring>

namespace {

// Handles count up from a base of their own, so that a menu or context handle given
// where a window is expected is refused rather than taken for some window.
constexpr HWND FirstWindowHandle = 0x10000001;

struct WindowEntry
{
    QPointer<QWidget> widget;
    WNDPROC proc = &platform::ToolkitWindowProc;
};

// The one table of window handles of the process: handles must mean the same window to
// everyone who holds them.
class WindowRegistry final
{
public:
    static WindowRegistry& instance()
    {
        static WindowRegistry registry;
        return registry;
    }

    HWND handleOf(QWidget* widget)
    {
        if (auto it = m_handles.constFind(widget); it != m_handles.cend())
            return it.value();
        const HWND hwnd = m_next++;
        m_windows.insert(hwnd, WindowEntry{widget});
        m_handles.insert(widget, hwnd);
        const QObject* key = widget;
        QObject::connect(widget, &QObject::destroyed, &m_context, [this, key, hwnd] {
            m_windows.remove(hwnd);
            m_handles.remove(key);
        });
        return hwnd;
    }

    WindowEntry* find(HWND hwnd)
    {
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end() || it->widget.isNull())
            return nullptr;
        return &it.value();
    }

private:
    WindowRegistry() = default;

    QObject m_context; // receives the widgets' destroyed signals
    QHash<HWND, WindowEntry> m_windows;
    QHash<const QObject*, HWND> m_handles;
    HWND m_next = FirstWindowHandle;
};

platform::CursorReader& cursorReader()
{
    static platform::CursorReader reader;
    return reader;
}

// lParam of a mouse message: x in the low word, y in the high word, both signed.
QPoint pointFromLParam(LPARAM lParam)
{
    const auto bits = static_cast<std::uint32_t>(lParam);
    return {static_cast<std::int16_t>(bits & 0xFFFF), static_cast<std::int16_t>(bits >> 16)};
}

void deliverAsMouseEvent(QWidget* widget, UINT msg, LPARAM lParam)
{
    QEvent::Type type = QEvent::None;
    Qt::MouseButton button = Qt::NoButton;
    switch (msg) {
    case WM_MOUSEMOVE:
        type = QEvent::MouseMove;
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        type = QEvent::MouseButtonPress;
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        type = QEvent::MouseButtonRelease;
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        type = QEvent::MouseButtonDblClick;
        break;
    default:
        return;
    }
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        button = Qt::LeftButton;
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        button = Qt::RightButton;
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        button = Qt::MiddleButton;
        break;
    default:
        break;
    }
    const QPointF local = pointFromLParam(lParam);
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    // Qt drops a move without buttons on a widget that does not track the mouse; this
    // move was asked for, so it must arrive.
    const bool tracking = widget->hasMouseTracking();
    widget->setMouseTracking(true);
    QPointer<QWidget> guard = widget;
    QCoreApplication::sendEvent(widget, &event);
    if (guard)
        guard->setMouseTracking(tracking);
}

// Hidden by the program itself, as against not shown yet. The stay-on-top call runs on
// every activation, and an activation can still arrive for a window just hidden (the one
// the user was in when a menu hid it): showing it then would undo the hide.
bool hiddenOnPurpose(const QWidget& widget)
{
    return widget.isHidden() && widget.testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace

WNDPROC SetWindowLongA(HWND hwnd, int index, WNDPROC newProc)
{
    WindowEntry* entry = WindowRegistry::instance().find(hwnd);
    if (!entry || index != GWL_WNDPROC || !newProc)
        return nullptr;
    const WNDPROC previous = entry->proc;
    entry->proc = newProc;
    return previous;
}

WNDPROC GetWindowLongA(HWND hwnd, int index)
{
    WindowEntry* entry = WindowRegistry::instance().find(hwnd);
    if (!entry || index != GWL_WNDPROC)
        return nullptr;
    return entry->proc;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!proc)
        return 0;
    return proc(hwnd, msg, wParam, lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowEntry* entry = WindowRegistry::instance().find(hwnd);
    if (!entry)
        return 0;
    // The procedure may replace itself or destroy the window while it runs: read it once.
    const WNDPROC proc = entry->proc;
    return proc(hwnd, msg, wParam, lParam);
}

BOOL IsWindow(HWND hwnd)
{
    return WindowRegistry::instance().find(hwnd) ? TRUE_ : FALSE_;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    QWidget* widget = platform::widgetOf(hwnd);
    if (!widget)
        return FALSE_;

    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        const Qt::WindowFlags before = widget->windowFlags();
        const Qt::WindowFlags after
            = insertAfter == HWND_TOPMOST ? before | Qt::WindowStaysOnTopHint : before & ~Qt::WindowStaysOnTopHint;
        if (after != before) {
            // setWindowFlags would hide and re-create the window; a live window takes the
            // hint in place.
            widget->overrideWindowFlags(after);
            if (QWindow* window = widget->windowHandle())
                window->setFlags(after);
        }
    }
    if (insertAfter != HWND_NOTOPMOST && !(flags & SWP_NOZORDER) && widget->isVisible())
        widget->raise();
    if (!(flags & SWP_NOMOVE))
        widget->move(x, y);
    if (!(flags & SWP_NOSIZE))
        widget->resize(cx, cy);
    if (flags & SWP_HIDEWINDOW) {
        widget->hide();
    } else if ((flags & SWP_SHOWWINDOW) && !widget->isVisible() && !hiddenOnPurpose(*widget)) {
        const bool quiet = widget->testAttribute(Qt::WA_ShowWithoutActivating);
        if (flags & SWP_NOACTIVATE)
            widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        widget->show();
        widget->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    }
    return TRUE_;
}

BOOL GetCursorPos(POINTAPI* point)
{
    if (!point)
        return FALSE_;
    const QPoint at = cursorReader() ? cursorReader()() : QCursor::pos();
    point->x = at.x();
    point->y = at.y();
    return TRUE_;
}

void RtlMoveMemory(void* destination, const void* source, std::size_t length)
{
    std::memmove(destination, source, length);
}

namespace platform {

HWND hwndOf(QWidget* widget)
{
    if (!widget)
        return 0;
    return WindowRegistry::instance().handleOf(widget);
}

QWidget* widgetOf(HWND hwnd)
{
    WindowEntry* entry = WindowRegistry::instance().find(hwnd);
    return entry ? entry->widget.data() : nullptr;
}

LRESULT ToolkitWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    QWidget* widget = widgetOf(hwnd);
    if (!widget)
        return 0;
    WindowMessageEvent event(hwnd, msg, wParam, lParam);
    event.ignore();
    QPointer<QWidget> guard = widget;
    QCoreApplication::sendEvent(widget, &event);
    if (event.isAccepted())
        return event.result;
    if (guard)
        deliverAsMouseEvent(widget, msg, lParam);
    return 0;
}

WindowMessageEvent::WindowMessageEvent(HWND hwnd_, UINT msg_, WPARAM wParam_, LPARAM lParam_)
    : QEvent(eventType())
    , hwnd(hwnd_)
    , msg(msg_)
    , wParam(wParam_)
    , lParam(lParam_)
{
}

QEvent::Type WindowMessageEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CursorReader setCursorReader(CursorReader reader)
{
    CursorReader previous = std::move(cursorReader());
    cursorReader() = std::move(reader);
    return previous;
}

} // namespace platform
