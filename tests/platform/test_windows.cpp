// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows.h"
#include "support/fakes/cursor_override.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A widget that records what reaches it from the bottom of the procedure chain.
class Recorder final : public QWidget
{
public:
    // One message as it reached the widget, copied by value so that a test can check it after
    // SendMessageA has returned.
    struct Seen
    {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Seen> messages;
    std::vector<QPoint> moves;
    std::vector<Qt::MouseButton> presses;
    // While false, a message is recorded but not answered, so a mouse message goes on to become a
    // Qt mouse event. When true, the widget accepts the message and its result goes back to the
    // sender.
    bool acceptMessages = false;

protected:
    // Returns true for a window message in both modes, so the sender has to go by the accept flag
    // and the result. 77 is a value no other path in these tests gives, so getting it back from
    // SendMessageA shows that it came from here.
    bool event(QEvent* e) override
    {
        if (e->type() == platform::WindowMessageEvent::eventType()) {
            auto* m = static_cast<platform::WindowMessageEvent*>(e);
            messages.push_back({m->msg, m->wParam, m->lParam});
            if (acceptMessages) {
                m->result = 77;
                m->accept();
            }
            return true;
        }
        return QWidget::event(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override { moves.push_back(e->position().toPoint()); }
    void mousePressEvent(QMouseEvent* e) override { presses.push_back(e->button()); }
};

// Two hooks of the kind the tray installs: each handles one message and passes the rest
// to whatever it replaced.
WNDPROC g_savedByFirst = nullptr;
// Each hook needs a saved procedure of its own. With one shared variable the second install would
// store &firstHook there, and firstHook would then call itself without end.
WNDPROC g_savedBySecond = nullptr;
// Global because a WNDPROC is a plain function pointer and carries no state. Both hooks append
// here, so the order shows which message was handled first.
std::vector<UINT> g_handled;

// Installed first, so it sits just above the toolkit's procedure. Its answer of 1 differs from
// secondHook's 2, which lets the test tell which hook replied.
LRESULT firstHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DRAWITEM) {
        g_handled.push_back(msg);
        return 1;
    }
    return CallWindowProcA(g_savedByFirst, hwnd, msg, wParam, lParam);
}

// Installed last, so it sees a message first. WM_DRAWITEM passes through it to firstHook, while
// WM_MEASUREITEM stops here.
LRESULT secondHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MEASUREITEM) {
        g_handled.push_back(msg);
        return 2;
    }
    return CallWindowProcA(g_savedBySecond, hwnd, msg, wParam, lParam);
}

TEST(WindowHandles, AreStablePerWidgetDistinctAndDieWithIt)
{
    // Held by pointer so that it can be destroyed in mid-test while b lives on.
    auto a = std::make_unique<QWidget>();
    QWidget b;
    const HWND ha = platform::hwndOf(a.get());
    const HWND hb = platform::hwndOf(&b);
    EXPECT_NE(ha, 0u);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(platform::hwndOf(a.get()), ha);
    EXPECT_EQ(platform::widgetOf(ha), a.get());
    EXPECT_EQ(platform::hwndOf(nullptr), 0u);
    EXPECT_TRUE(IsWindow(ha));

    a.reset();
    EXPECT_FALSE(IsWindow(ha));
    EXPECT_EQ(platform::widgetOf(ha), nullptr);
    // A handle whose widget is gone gets the null or zero answer instead of reaching freed memory.
    EXPECT_EQ(SetWindowLongA(ha, GWL_WNDPROC, &firstHook), nullptr);
    EXPECT_EQ(SendMessageA(ha, WM_USER, 0, 0), 0);
    // The new widget may get the memory the first one had, so a handle tied to the address alone
    // could come back here.
    QWidget c;
    EXPECT_NE(platform::hwndOf(&c), ha); // never given out again
}

TEST(WindowProcedures, AChainInstalledTwiceKeepsTheToolkitsOwnAtTheBottom)
{
    Recorder widget;
    const HWND hwnd = platform::hwndOf(&widget);
    g_handled.clear();

    EXPECT_EQ(GetWindowLongA(hwnd, GWL_WNDPROC), &platform::ToolkitWindowProc);
    // SetWindowLongA returns the procedure it replaces, and that value is what the hook passes
    // messages on to. It must be stored before the first message is sent.
    g_savedByFirst = SetWindowLongA(hwnd, GWL_WNDPROC, &firstHook);
    g_savedBySecond = SetWindowLongA(hwnd, GWL_WNDPROC, &secondHook);
    EXPECT_EQ(g_savedByFirst, &platform::ToolkitWindowProc);
    EXPECT_EQ(g_savedBySecond, &firstHook);

    EXPECT_EQ(SendMessageA(hwnd, WM_MEASUREITEM, 0, 0), 2);
    EXPECT_EQ(SendMessageA(hwnd, WM_DRAWITEM, 0, 0), 1);
    // Handled by neither hook: it goes through secondHook, firstHook and ToolkitWindowProc to the
    // widget, which does not accept it, so the answer is 0.
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 5, 6, 7), 0);
    EXPECT_EQ(g_handled, (std::vector<UINT>{WM_MEASUREITEM, WM_DRAWITEM}));
    ASSERT_EQ(widget.messages.size(), 1u); // only the unhandled one reached the widget
    EXPECT_EQ(widget.messages[0].msg, WM_USER + 5);
    EXPECT_EQ(widget.messages[0].wParam, 6u);
    EXPECT_EQ(widget.messages[0].lParam, 7);

    // Taking the hooks off in reverse order gives the toolkit's procedure back.
    EXPECT_EQ(SetWindowLongA(hwnd, GWL_WNDPROC, g_savedBySecond), &secondHook);
    EXPECT_EQ(SetWindowLongA(hwnd, GWL_WNDPROC, g_savedByFirst), &firstHook);
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_WNDPROC), &platform::ToolkitWindowProc);
    // With the hooks off, the message secondHook used to answer with 2 falls through to the widget
    // and becomes its second record.
    EXPECT_EQ(SendMessageA(hwnd, WM_MEASUREITEM, 0, 0), 0);
    EXPECT_EQ(widget.messages.size(), 2u);
}

TEST(WindowProcedures, RefuseOtherIndicesAndNullProcedures)
{
    QWidget widget;
    const HWND hwnd = platform::hwndOf(&widget);
    // Refused sets return null and, as the check of GWL_WNDPROC below shows, leave the installed
    // procedure alone.
    EXPECT_EQ(SetWindowLongA(hwnd, -16, &firstHook), nullptr);
    EXPECT_EQ(SetWindowLongA(hwnd, GWL_WNDPROC, nullptr), nullptr);
    EXPECT_EQ(GetWindowLongA(hwnd, -16), nullptr);
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_WNDPROC), &platform::ToolkitWindowProc);
    EXPECT_EQ(CallWindowProcA(nullptr, hwnd, WM_USER, 0, 0), 0);
}

TEST(ToolkitProcedure, TurnsUnacceptedMouseMessagesIntoQtMouseEvents)
{
    Recorder widget;
    const HWND hwnd = platform::hwndOf(&widget);
    // The tray's way: its callback message is a mouse move whose x is the mouse message.
    SendMessageA(hwnd, WM_MOUSEMOVE, 1, WM_LBUTTONDOWN);
    SendMessageA(hwnd, WM_MOUSEMOVE, 1, WM_RBUTTONDOWN);
    // The low 16 bits of lParam are x and the next 16 are y: (20 << 16) | 30 arrives as the point
    // (30, 20). The message numbers sent above fit in the low half, so their y is 0.
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, (20 << 16) | 30);
    SendMessageA(hwnd, WM_RBUTTONDOWN, 0, 0);
    EXPECT_EQ(widget.moves, (std::vector<QPoint>{{513, 0}, {516, 0}, {30, 20}}));
    EXPECT_EQ(widget.presses, (std::vector<Qt::MouseButton>{Qt::RightButton}));
    // All four were offered to the widget as messages before they became three moves and one
    // press.
    EXPECT_EQ(widget.messages.size(), 4u);

    // A widget that takes the message itself answers it, and no mouse event follows.
    widget.acceptMessages = true;
    EXPECT_EQ(SendMessageA(hwnd, WM_MOUSEMOVE, 1, WM_LBUTTONDOWN), 77);
    EXPECT_EQ(widget.moves.size(), 3u);
}

TEST(SetWindowPos, TopmostGivesTheStayOnTopHintAndShowsWithoutActivating)
{
    QWidget window;
    window.resize(120, 80);
    window.move(30, 40);
    const HWND hwnd = platform::hwndOf(&window);
    constexpr UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW;
    EXPECT_EQ(flags, 0x53u);

    // The four zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE. The window was given
    // another place and size above so that using them would show.
    EXPECT_TRUE(SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, flags));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), QPoint(30, 40)); // no move, no size
    EXPECT_EQ(window.size(), QSize(120, 80));
    EXPECT_FALSE(window.testAttribute(Qt::WA_ShowWithoutActivating)); // only for that show

    // Again on the shown window: it stays shown, on top, where it was.
    EXPECT_TRUE(SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, flags));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // A widget has no QWindow until its native window is created, and the next check dereferences
    // it. The hint must be on that window too, not just in the widget's flags.
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_TRUE(window.windowHandle()->flags() & Qt::WindowStaysOnTopHint);

    // Flags of 0 leave out SWP_NOMOVE and SWP_NOSIZE, so this time the position and size count.
    EXPECT_TRUE(SetWindowPos(hwnd, HWND_NOTOPMOST, 5, 6, 70, 50, 0));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.pos(), QPoint(5, 6));
    EXPECT_EQ(window.size(), QSize(70, 50));

    EXPECT_FALSE(SetWindowPos(0x10FFFFFF, HWND_TOPMOST, 0, 0, 0, 0, flags));
}

TEST(SetWindowPos, NeverShowsAWindowTheProgramHid)
{
    QWidget window;
    window.resize(120, 80);
    const HWND hwnd = platform::hwndOf(&window);
    constexpr UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW;
    // Showing and then hiding is what makes this case: in the test above, the same call does show
    // a window that had not been shown before.
    window.show();
    window.hide();

    // The activation that can follow a hide renews the stay-on-top hint, and only that.
    EXPECT_TRUE(SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, flags));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);

    window.show();
    EXPECT_TRUE(SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, flags));
    EXPECT_TRUE(window.isVisible());
    // The show flag is taken out before the hide flag goes in, so the call asks for one thing
    // only.
    EXPECT_TRUE(SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, (flags & ~SWP_SHOWWINDOW) | SWP_HIDEWINDOW));
    EXPECT_FALSE(window.isVisible());
}

TEST(GetCursorPos, ReportsTheOverrideInnermostFirst)
{
    EXPECT_FALSE(GetCursorPos(nullptr));
    POINTAPI p;
    {
        // An override holds for its scope. Leaving the inner block makes the outer one count
        // again, and moveTo then changes the point it reports.
        platform::CursorOverride outer(QPoint(821, 600));
        ASSERT_TRUE(GetCursorPos(&p));
        EXPECT_EQ(p.x, 821);
        EXPECT_EQ(p.y, 600);
        {
            platform::CursorOverride inner(QPoint(-3, 1019));
            GetCursorPos(&p);
            EXPECT_EQ(p.x, -3);
            EXPECT_EQ(p.y, 1019);
        }
        outer.moveTo(QPoint(1018, 542));
        GetCursorPos(&p);
        EXPECT_EQ(p.x, 1018);
        EXPECT_EQ(p.y, 542);
    }
    // Without an override, the real cursor.
    const QPoint real = QCursor::pos();
    GetCursorPos(&p);
    EXPECT_EQ(QPoint(p.x, p.y), real);
}

} // namespace
