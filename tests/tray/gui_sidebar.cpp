// SPDX-License-Identifier: GPL-3.0-or-later
// The owner-drawn sidebar, the window-procedure hook, and reloads of the window set.

#include "shell_fixture.h"
#include "support/run_out.h"

#include "platform/gdi.h"

#include <QImage>
#include <QPainter>

using namespace traytest;

namespace {

struct Rendered
{
    float length = 0;
    RECT rect;
    QImage surface;  // what the sidebar handler painted on the open menu
    QImage menu;     // the whole popup as the user sees it
    QRect menuItem1; // "About", in screen pixels
};

// Opens the real popup from the tray, takes what it shows, and closes it.
Rendered renderOpenMenu(frmMenu& host, platform::TestTray& tray)
{
    Rendered r;
    whenMenuOpen([&](QMenu* open) {
        r.length = host.sharedState().SidebarLength;
        r.rect = host.sharedState().SidebarRect;
        if (const QImage* surface = platform::openMenuOwnerDrawSurface())
            r.surface = surface->copy();
        r.menu = open->grab().toImage();
        RECT about;
        if (GetMenuItemRect(host.hWnd(), host.sharedState().TrayMenuHandle, 1, &about))
            r.menuItem1 = QRect(QPoint(about.left, about.top), QPoint(about.right - 1, about.bottom - 1));
        pressKey(open, Qt::Key_Escape);
    });
    tray.click(host.picture1Handle(), 1, WM_LBUTTONDOWN);
    return r;
}

// The host's caption strip as DrawCaption makes it, on a surface like the host's.
QImage captionStrip(frmMenu& host, int length)
{
    QImage strip(length + 1, 18, host.surface().format());
    strip.fill(host.BackColor());
    platform::DeviceContext dc(&strip);
    RECT r;
    SetRect(&r, 0, 0, length, 18);
    DrawCaption(host.hWnd(), dc.hdc(), &r, DC_ACTIVE | DC_SMALLCAP | DC_TEXT | DC_GRADIENT);
    return strip;
}

// Pixels of the caption text colour in column range [from, to) of the strip.
int textPixels(const QImage& strip, int from, int to)
{
    const QRgb text = platform::captionColours(true).text.rgb();
    int count = 0;
    for (int x = from; x < to && x < strip.width(); ++x)
        for (int y = 0; y < strip.height(); ++y)
            count += (strip.pixel(x, y) & 0xFFFFFF) == (text & 0xFFFFFF) ? 1 : 0;
    return count;
}

class SidebarTest : public ShellTest, public ::testing::WithParamInterface<int>
{ };

TEST_P(SidebarTest, IsAsLongAsTheFormulaAndShowsTheStripTurnedUpright)
{
    const int windows = GetParam();
    setAdaptorCount(windows);
    frmMenu& host = start();
    const Rendered r = renderOpenMenu(host, tray);

    // Rows of 17 pixels: 17 x (4S + 2) + 17 x (S + 1) - 12S.
    const int expected = windows == 2 ? 197 : 51;
    ASSERT_EQ(r.menuItem1.height(), 17) << "the menu rows are not 17 pixels high";
    EXPECT_FLOAT_EQ(r.length, static_cast<float>(expected));
    EXPECT_EQ(r.rect.left, 0);
    EXPECT_EQ(r.rect.top, 0);
    EXPECT_EQ(r.rect.right, expected);
    EXPECT_EQ(r.rect.bottom, 18);

    r.menu.save(testsupport::artifactPath(QStringLiteral("tray_menu_%1_windows.png").arg(windows)));

    // Column y, row L - x of the sidebar is the strip's pixel (x, y): its top edge on the
    // left, its left end at the bottom.
    const QImage strip = captionStrip(host, expected);
    ASSERT_FALSE(r.surface.isNull());
    int compared = 0;
    for (int x = 0; x <= expected; ++x) {
        const int row = expected - x;
        if (row >= r.surface.height())
            continue;
        for (int y = 0; y < 18; ++y) {
            ASSERT_EQ(r.surface.pixel(y, row) & 0xFFFFFF, strip.pixel(x, y) & 0xFFFFFF)
                << "strip (" << x << ", " << y << ")";
            ++compared;
        }
    }
    EXPECT_GT(compared, 18 * 40);
    // Nothing right of the 18 columns.
    for (int row = 0; row < std::min(r.surface.height(), expected); ++row)
        EXPECT_EQ(qAlpha(r.surface.pixel(18, row)), 0) << "row " << row;

    // The text begins at the strip's left end, so it sits at the bottom and reads upward.
    ASSERT_GT(textPixels(strip, 0, 60), 20) << "the strip has no caption text near its left end";
    if (expected > 150) { // a short strip is all text, elided
        EXPECT_EQ(textPixels(strip, expected - 30, expected), 0);
    }

    // The menu shows the sidebar: the host surface has been cleared again.
    EXPECT_EQ(host.surface().pixel(5, 5), host.BackColor().rgb());
}

INSTANTIATE_TEST_SUITE_P(Windows, SidebarTest, ::testing::Values(0, 2), [](const ::testing::TestParamInfo<int>& info) {
    return std::to_string(info.param) + "Windows";
});

TEST_F(ShellTest, SidebarCountsOnlyWindowsWithAUsableAddress)
{
    // Window 2 has no usable address: it is hidden and the sidebar is sized for one window.
    source.addresses()[1] = ScriptedNetworkSource::addressRow("0.0.0.0", interfaceIndex(2));
    frmMenu& host = start();
    EXPECT_EQ(shared().ShownWindowCount, 1);
    EXPECT_EQ(shared().LoadedWindowCount, 2);
    EXPECT_EQ(menu().size(), 14u) << "still a group for each loaded window";
    const Rendered r = renderOpenMenu(host, tray);
    EXPECT_FLOAT_EQ(r.length, 17.0f * 6 + 17.0f * 2 - 12);
}

TEST_F(ShellTest, SidebarHandlersFailQuietly)
{
    frmMenu& host = start();
    // No menu on screen: the rectangles cannot be had, the draw gives up, the message is handled.
    DRAWITEMSTRUCT draw;
    EXPECT_EQ(SendMessageA(host.hWnd(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)), 0);
    EXPECT_EQ(SendMessageA(host.hWnd(), WM_DRAWITEM, 0, 0), 0);
    EXPECT_EQ(SendMessageA(host.hWnd(), WM_MEASUREITEM, 0, 0), 0);
    MEASUREITEMSTRUCT measure;
    measure.itemHeight = 17;
    EXPECT_EQ(SendMessageA(host.hWnd(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)), 0);
    EXPECT_EQ(measure.itemWidth, 5u);
    EXPECT_EQ(measure.itemHeight, 17u);
}

// Answers a message of its own on the host, as the host's own procedure would.
class OwnMessage final : public QObject
{
public:
    static constexpr UINT Message = WM_USER + 7;
    int seen = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != platform::WindowMessageEvent::eventType())
            return false;
        auto* message = static_cast<platform::WindowMessageEvent*>(event);
        if (message->msg == Message) {
            ++seen;
            message->result = 4242;
            message->accept();
            return true;
        }
        return false;
    }
};

TEST_F(ShellTest, HookIsInstalledOnceAndPassesOtherMessagesOnAfterReloads)
{
    frmMenu& host = start();
    OwnMessage own;
    host.installEventFilter(&own);
    EXPECT_EQ(GetWindowLongA(host.hWnd(), GWL_WNDPROC), &modHook::MenuWindowProc);
    EXPECT_EQ(modHook::SavedWindowProc, &platform::ToolkitWindowProc);
    for (int reload = 0; reload < 3; ++reload)
        host.ReloadMe();
    EXPECT_EQ(modHook::SavedWindowProc, &platform::ToolkitWindowProc) << "a reload hooked the hook";
    EXPECT_EQ(SendMessageA(host.hWnd(), OwnMessage::Message, 0, 0), 4242);
    EXPECT_EQ(own.seen, 1);
    host.removeEventFilter(&own);
}

TEST_F(ShellTest, ReloadBuildsAFreshSetNumberedFromOne)
{
    frmMenu& host = start();
    const QPointer<frmMain> old1 = window(1);
    const HMENU oldMenu = shared().TrayMenuHandle;
    shared().ShownWindowCount = 7; // whatever it was, it starts again

    host.ReloadMe();
    flushDeletes();
    EXPECT_TRUE(old1.isNull());
    EXPECT_FALSE(platform::isMenu(oldMenu)) << "the menu the reload replaced is released";
    EXPECT_NE(shared().TrayMenuHandle, oldMenu);
    EXPECT_EQ(shared().AdaptorCount, 2);
    EXPECT_EQ(shared().ShownWindowCount, 2);
    EXPECT_EQ(window(1)->AdaptorNumber(), 1);
    EXPECT_EQ(window(2)->AdaptorNumber(), 2);
    EXPECT_EQ(host.Caption(), QStringLiteral(" Kelparo V2.1 By Quorrin"));
    EXPECT_FALSE(host.Visible());
    EXPECT_EQ(tray.icons().size(), 1u);
    EXPECT_EQ(menu().size(), 14u);
}

TEST_F(ShellTest, FollowsAnAdapterThatGoesAndOneThatComes)
{
    frmMenu& host = start();
    ASSERT_EQ(shared().AdaptorCount, 2);

    // Adapter 2 goes: its window finds itself beyond the count and asks for a reload.
    setAdaptorCount(1);
    // The host's one tick for its windows.
    const auto tickTheSet = [&host] { testsupport::tickOf(*host.findChild<Sampler*>()); };
    for (int tick = 0; tick < 3 && shared().AdaptorCount != 1; ++tick) {
        tickTheSet();
        flushDeletes();
    }
    EXPECT_EQ(shared().AdaptorCount, 1);
    EXPECT_EQ(shared().LoadedWindowCount, 1);
    ASSERT_NE(window(1), nullptr);
    EXPECT_EQ(window(1)->AdaptorNumber(), 1);
    EXPECT_TRUE(window(1)->Caption().contains(addressOf(1)));
    EXPECT_EQ(menu().size(), 9u);
    EXPECT_EQ(host.Caption(), QStringLiteral(" Kelparo V2.1 By Quorrin"));

    // Two come: the idle tick of window 1 sees more adapters than at its load.
    setAdaptorCount(3);
    for (int tick = 0; tick < 3 && shared().AdaptorCount != 3; ++tick) {
        tickTheSet();
        flushDeletes();
    }
    EXPECT_EQ(shared().AdaptorCount, 3);
    for (int n = 1; n <= 3; ++n) {
        ASSERT_NE(window(n), nullptr) << n;
        EXPECT_EQ(window(n)->AdaptorNumber(), n);
        EXPECT_TRUE(window(n)->Caption().contains(addressOf(n)));
    }
    EXPECT_EQ(menu().size(), 19u);

    // The sidebar now carries the reload's title.
    const Rendered r = renderOpenMenu(host, tray);
    const int length = static_cast<int>(r.length);
    ASSERT_GT(length, 51);
    const QImage strip = captionStrip(host, length);
    ASSERT_FALSE(r.surface.isNull());
    for (int x = 0; x < length && length - x < r.surface.height(); x += 7)
        EXPECT_EQ(r.surface.pixel(9, length - x) & 0xFFFFFF, strip.pixel(x, 9) & 0xFFFFFF) << x;
    r.menu.save(testsupport::artifactPath(QStringLiteral("tray_menu_after_reload.png")));
}

// Reloads inside the open menu's loop, then chooses window 2's caption item in it.
class ReloadWhileOpenTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Hidden windows, so that the new set's windows do not take the input from the menu.
        writeSettings(1, "ShowWindow", "0");
        writeSettings(2, "ShowWindow", "0");
        host = &start();
    }

    void reloadInsideTheMenuAndChooseWindow2()
    {
        const HMENU openHandle = shared().TrayMenuHandle;
        whenMenuOpen([this, openHandle](QMenu* open) {
            const QString caption2 = item(3200).text;
            host->ReloadMe();
            stillOpen = platform::openMenuWidget() == open && open->isVisible();
            oldReleasedWhileOpen = !platform::isMenu(openHandle);
            for (QAction* action : open->actions()) {
                if (action->text() == caption2)
                    open->setActiveAction(action);
            }
            pressKey(open, Qt::Key_Return);
        });
        tray.click(host->picture1Handle(), 1, WM_LBUTTONDOWN);
        flushDeletes();
    }

    frmMenu* host = nullptr;
    bool stillOpen = false;
    bool oldReleasedWhileOpen = false;
};

TEST_F(ReloadWhileOpenTest, KeepsTheMenuUsableAndActsOnTheNewSet)
{
    const QPointer<frmMain> old2 = window(2);
    reloadInsideTheMenuAndChooseWindow2();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(oldReleasedWhileOpen) << "the replaced menu is no longer reachable";
    EXPECT_TRUE(old2.isNull()) << "the window the reload replaced is gone";
    ASSERT_NE(window(2), nullptr);
    EXPECT_TRUE(window(2)->Visible()) << "the command went to the new window 2";
    EXPECT_EQ(item(3200).flags, MF_CHECKED) << "and its group in the new menu follows";
    EXPECT_EQ(item(3201).flags, MF_STRING);
    EXPECT_FALSE(window(1)->Visible());
}

TEST_F(ReloadWhileOpenTest, ACommandForAWindowTheNewSetLacksDoesNothing)
{
    setAdaptorCount(1);
    reloadInsideTheMenuAndChooseWindow2();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(shared().AdaptorCount, 1);
    EXPECT_EQ(window(2), nullptr);
    EXPECT_FALSE(window(1)->Visible());
    EXPECT_EQ(menu().size(), 9u);
}

} // namespace
