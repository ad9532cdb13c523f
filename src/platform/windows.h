// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window handles for widgets, their replaceable window procedures, the stay-on-top call
// and the cursor position, over Qt.
//
// Every QWidget can have a handle (hwndOf); the handle dies with the widget and is never
// given out again. Each handle has a window procedure, the toolkit's own one until
// someone replaces it with SetWindowLongA(hwnd, GWL_WNDPROC, proc). Messages reach a
// window only through SendMessageA: the menus send their owner-draw messages that way,
// the tray its callbacks. Real input keeps going through Qt's own events.
//
// The toolkit's procedure at the bottom of the chain hands the message to the widget as
// a platform::WindowMessageEvent; if the widget does not accept it, a mouse message
// (WM_MOUSEMOVE .. WM_MBUTTONDBLCLK) becomes the matching Qt mouse event at the point
// that lParam packs (low word x, high word y, in pixels), as a mouse move or press that
// the widget's own handlers see.

#include "platform/win_types.h"

#include <QEvent>
#include <QPoint>

#include <cstddef>
#include <functional>
#include <optional>

class QWidget;

using UINT_PTR = std::uintptr_t;
using WNDPROC = LRESULT (*)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Window messages
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DRAWITEM = 0x002B;    // 43
inline constexpr UINT WM_MEASUREITEM = 0x002C; // 44
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;     // 512
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;   // 513
inline constexpr UINT WM_LBUTTONUP = 0x0202;     // 514
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203; // 515
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;   // 516
inline constexpr UINT WM_RBUTTONUP = 0x0205;     // 517
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206; // 518
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;   // 519
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_USER = 0x0400;

// SetWindowLongA / GetWindowLongA index of the window procedure
inline constexpr int GWL_WNDPROC = -4;

// SetWindowPos: the window to place this one after, and the flags
inline constexpr HWND HWND_TOP = 0;
inline constexpr HWND HWND_BOTTOM = 1;
inline constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline constexpr HWND HWND_NOTOPMOST = static_cast<HWND>(-2);

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Replaces the window procedure and returns the previous one; nullptr (and nothing
// changed) for a handle that is not a window, an index other than GWL_WNDPROC or a null
// procedure.
WNDPROC SetWindowLongA(HWND hwnd, int index, WNDPROC newProc);
// The current procedure, or nullptr.
WNDPROC GetWindowLongA(HWND hwnd, int index);
// Calls proc; 0 when proc is null. Exceptions of the procedure reach the caller.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls the window's current procedure at once and returns its result; 0 when hwnd is
// not a window.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd);

// HWND_TOPMOST gives the window the stay-on-top hint (above every window without it;
// the window manager shows it as _NET_WM_STATE_ABOVE), HWND_NOTOPMOST takes it away;
// other insert-after values leave the stacking alone. x, y place the frame corner and
// cx, cy size the client area, in pixels, unless SWP_NOMOVE / SWP_NOSIZE.
// SWP_SHOWWINDOW shows a window that has not been shown yet, without activating it under
// SWP_NOACTIVATE; a window the program has hidden stays hidden.
// FALSE for a handle that is not a window.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

// The cursor in screen pixels (Qt's device-independent ones, the unit every other
// coordinate here is in). FALSE for a null pointer.
BOOL GetCursorPos(POINTAPI* point);

// Copies the message structures in and out of lParam; overlapping ranges are fine.
void RtlMoveMemory(void* destination, const void* source, std::size_t length);

namespace platform {

// The handle of a widget, made at the first ask; 0 for nullptr.
HWND hwndOf(QWidget* widget);
// The widget of a handle, or nullptr once it is gone (or never was).
QWidget* widgetOf(HWND hwnd);

// The procedure every handle starts with (see the top of this file).
LRESULT ToolkitWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// What the toolkit's procedure sends to the widget (event filters see it too). It
// arrives ignored; a handler that calls accept() stops the translation into a Qt mouse
// event, and its result is what SendMessageA returns.
class WindowMessageEvent final : public QEvent
{
public:
    WindowMessageEvent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static QEvent::Type eventType();

    HWND hwnd = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
};

// Where GetCursorPos reads the cursor: the pointer's real place while none is set, a
// test's point otherwise. Returns the previous reader.
using CursorReader = std::function<QPoint()>;
CursorReader setCursorReader(CursorReader reader);

} // namespace platform
