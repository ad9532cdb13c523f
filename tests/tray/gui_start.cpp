// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the tray icon and its callbacks, the window set and its end.

#include "shell_fixture.h"

#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

using namespace traytest;

namespace {

// The parameter is the number of scripted adapters. ShellTest::SetUp() has already scripted two,
// so a test must call setAdaptorCount(GetParam()) before start(), or its parameter has no effect.
class StartUpTest : public ShellTest, public ::testing::WithParamInterface<int>
{ };

// start() runs modStart::Main() to its end, so the windows, counters and menu are checked straight
// after it, without processing events. With 0 adapters the host must still come up, and the loop
// over the windows does nothing.
TEST_P(StartUpTest, OpensOneWindowPerAdapterNumberedFromOne)
{
    const int adapters = GetParam();
    setAdaptorCount(adapters);
    frmMenu& host = start();

    EXPECT_EQ(shared().AdaptorCount, adapters);
    EXPECT_EQ(shared().LoadedWindowCount, adapters);
    EXPECT_EQ(shared().ShownWindowCount, adapters);
    // Slot 0 stays in the list without belonging to an adapter, so that a window's index is its
    // number. Three adapters give size 4, and none still gives size 1.
    ASSERT_EQ(shared().AdaptorWindows.size(), static_cast<std::size_t>(adapters) + 1);
    for (int n = 1; n <= adapters; ++n) {
        frmMain* w = window(n);
        ASSERT_NE(w, nullptr) << "window " << n;
        EXPECT_TRUE(w->isLoaded());
        EXPECT_TRUE(w->Visible());
        EXPECT_EQ(w->AdaptorNumber(), n);
        EXPECT_TRUE(w->Caption().contains(addressOf(n))) << w->Caption().toStdString();
    }
    EXPECT_EQ(host.Caption(), QStringLiteral(" Kelparo V2.1"));
    EXPECT_EQ(modStart::AppTitle, QStringLiteral(" Kelparo V2.1"));
    // The host form stays hidden although it is loaded. It owns the tray icon and the shared
    // state, and the monitor windows are what the user sees.
    EXPECT_FALSE(host.Visible());
    EXPECT_FALSE(host.tmrPopup().Enabled());
    EXPECT_EQ(host.tmrPopup().Interval(), 2000);

    // First run: the notice, then the file.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].icon, forms::MsgIcon::Information);
    // The settings file is looked for in the fixture's temporary directory, which starts without
    // one. That is why each of these runs counts as a first run.
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("SettingsNet.INI"))));

    // The menu: sidebar, About, a group of five per window, separator, Exit.
    EXPECT_EQ(menu().size(), static_cast<std::size_t>(2 + 5 * adapters + 2));
}

// One run per count, from no adapter up to three.
INSTANTIATE_TEST_SUITE_P(Adapters, StartUpTest, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The suffix becomes part of the test's name, such as "2Adapters".
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must differ within the suite.
                             return std::to_string(info.param) + "Adapters";
                         });

// ReloadMe() is called from inside the build, where it must only be noted. The caption tells the
// two stages apart: it gains "By Quorrin" once the reload has run.
TEST_F(ShellTest, AReloadAskedForWhileTheSetIsBuiltWaitsForIt)
{
    // The first-run notice is modal: windows made before it could tick and ask for a
    // reload in the middle of the build.
    int asked = 0;
    boxes.onBox = [&asked](const forms::MsgBoxRecorder::Box&) {
        ++asked;
        // The host is looked up here because start() has not returned yet, so the reference below
        // does not exist while the box is open.
        existingFrmMenu()->ReloadMe();
    };
    frmMenu& host = start();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(host.Caption(), QStringLiteral(" Kelparo V2.1"));
    // The postponed reload runs from the event queue. The deferred deletes need the separate flush
    // after it, since processEvents() outside a running event loop leaves them posted.
    QCoreApplication::processEvents();
    flushDeletes();
    EXPECT_EQ(host.Caption(), QStringLiteral(" Kelparo V2.1 By Quorrin")) << "the reload ran afterwards";
    EXPECT_EQ(shared().AdaptorCount, 2);
    EXPECT_EQ(shared().LoadedWindowCount, 2);
    EXPECT_EQ(window(1)->AdaptorNumber(), 1);
    EXPECT_EQ(window(2)->AdaptorNumber(), 2);
    // The host and two windows. A higher number would mean that forms of the first set were still
    // loaded beside the new ones.
    EXPECT_EQ(forms::loadedFormCount(), 3);
}

TEST_F(ShellTest, AnAdapterLostWhileAWindowLoadsClosesThatWindowAndReloadsOnce)
{
    // The host counted two adapters; one goes while the first-run notice is open, so
    // window 2 finds its number above the count in the middle of its own load.
    boxes.onBox = [this](const forms::MsgBoxRecorder::Box&) { setAdaptorCount(1); };
    frmMenu& host = start();
    // Reloads are counted by their trace in the tray's log: a reload takes the icon out with
    // NIM_DELETE before adding it again. The log covers the whole test, so the count can be taken
    // at any point.
    const auto reloads = [this] {
        return std::count_if(tray.calls().begin(), tray.calls().end(),
                             [](const platform::TestTray::Call& call) { return call.message == NIM_DELETE; });
    };

    // Both outcomes are right: the slot's guarded pointer is null once the form is deleted, but
    // until then it may still lead to the unloaded form.
    EXPECT_TRUE(window(2) == nullptr || !window(2)->isLoaded()) << "the window that lost its adapter stayed";
    EXPECT_EQ(shared().LoadedWindowCount, 1);
    // One round would be enough for a single reload. The further rounds give a reload that wrongly
    // asks for another the chance to show up as a count above 1.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents();
        flushDeletes();
    }
    EXPECT_EQ(reloads(), 1);
    EXPECT_EQ(host.Caption(), QStringLiteral(" Kelparo V2.1 By Quorrin"));
    EXPECT_EQ(shared().AdaptorCount, 1);
    EXPECT_EQ(shared().LoadedWindowCount, 1);
    EXPECT_EQ(shared().ShownWindowCount, 1);
    ASSERT_NE(window(1), nullptr);
    EXPECT_EQ(window(1)->AdaptorNumber(), 1);
    EXPECT_EQ(forms::loadedFormCount(), 2) << "the host and one window";
    EXPECT_EQ(menu().size(), 2u + 5u + 2u);

    // The next window to load still takes the next number.
    setAdaptorCount(2);
    // No build is in progress now, so ReloadMe() does its work before it returns, and window 2 can
    // be checked without processing events.
    host.ReloadMe();
    ASSERT_NE(window(2), nullptr);
    EXPECT_EQ(window(2)->AdaptorNumber(), 2);
}

TEST_F(ShellTest, PutsTheIconIntoTheTrayWithItsRecord)
{
    frmMenu& host = start();
    ASSERT_EQ(tray.icons().size(), 1u);
    const platform::TestTray::Icon& icon = tray.icons()[0];
    // The pair of window handle and uID identifies the icon. The fixture's clickIcon() uses the
    // same pair, picture1Handle() and 1, so a change here must be made there too.
    EXPECT_EQ(icon.hWnd, host.picture1Handle());
    EXPECT_EQ(icon.uID, 1u);
    EXPECT_EQ(icon.uFlags, 7u);
    EXPECT_EQ(icon.uCallbackMessage, 512u);
    EXPECT_NE(icon.hIcon, 0u);
    EXPECT_FALSE(platform::iconOf(icon.hIcon).isNull()) << "the application icon is missing";
    EXPECT_EQ(icon.tip, QStringLiteral("Kelparo V2.1   By Quorrin"));

    ASSERT_FALSE(tray.calls().empty());
    // The raw record of the first call is examined as well, because the test tray's icon list
    // holds the tip as a string and cannot show the bytes after its end.
    const NOTIFYICONDATA& added = tray.calls().front().data;
    EXPECT_EQ(tray.calls().front().message, NIM_ADD);
    EXPECT_EQ(added.cbSize, 88u);
    // After the tip and its NUL, the field is filled with blanks.
    const std::string tip(added.szTip, sizeof added.szTip);
    // The tip has 25 characters, and its NUL makes 26. The length is passed explicitly because
    // std::string would otherwise stop at the NUL and leave it out of the comparison.
    EXPECT_EQ(tip.substr(0, 26), std::string("Kelparo V2.1   By Quorrin\0", 26));
    // The remaining 64 - 26 = 38 bytes are compared as blanks, so a field padded with zeros fails.
    EXPECT_EQ(tip.substr(26), std::string(64 - 26, ' '));
}

TEST_F(ShellTest, TheIconIsInTheTrayWhileAMessageBoxOfTheStartIsOpen)
{
    // The icon comes after the window set, but never after a box the user has to answer:
    // the first-run notice, then "ERROR reading IP Table" (the table of six addresses
    // does not fit), counted while the window set is built.
    std::vector<std::size_t> iconsAtBox;
    boxes.onBox = [this, &iconsAtBox](const forms::MsgBoxRecorder::Box&) { iconsAtBox.push_back(tray.icons().size()); };
    start();
    // The braces make a list with the single element 1: exactly one box was shown, and one icon
    // was in the tray at that moment.
    EXPECT_EQ(iconsAtBox, std::vector<std::size_t>{1}) << "the first-run notice";
    existingFrmMenu()->Unload();
    flushDeletes();

    // The settings file from the first start is still there, so the second start has no first-run
    // notice and the boxes recorded from here on are about the address table.
    iconsAtBox.clear();
    setAdaptorCount(6);
    start();
    ASSERT_FALSE(iconsAtBox.empty()) << "no box for a table of six addresses";
    // The number of boxes is left open. Parentheses build as many entries of value 1 as there were
    // boxes, so a single box without the icon fails.
    EXPECT_EQ(iconsAtBox, std::vector<std::size_t>(iconsAtBox.size(), 1u));
    EXPECT_EQ(tray.icons().size(), 1u);
    EXPECT_EQ(std::count_if(tray.calls().begin(), tray.calls().end(),
                            [](const platform::TestTray::Call& call) { return call.message == NIM_ADD; }),
              2);
}

// A button press has a down and an up message, and opening on both would show the menu twice for
// one click.
TEST_F(ShellTest, OpensTheMenuOnButtonDownOnly)
{
    frmMenu& host = start();
    struct Case
    {
        UINT message;
        bool opens;
    };
    const Case cases[]
        = {{WM_LBUTTONDOWN, true}, {WM_RBUTTONDOWN, true},    {WM_MOUSEMOVE, false},  {WM_LBUTTONUP, false},
           {WM_RBUTTONUP, false},  {WM_LBUTTONDBLCLK, false}, {WM_MBUTTONDOWN, false}};
    for (const Case& c : cases) {
        // The chooser answers 0, which closes the menu without a command. A new one is made for
        // each message, so calls() starts from zero every time.
        platform::MenuChooser chooser([](HMENU, QPoint) { return 0u; });
        // The click has to reach the icon for the messages that open nothing too. Otherwise their
        // count of 0 would prove nothing.
        ASSERT_TRUE(tray.click(host.picture1Handle(), 1, c.message));
        EXPECT_EQ(chooser.calls(), c.opens ? 1 : 0) << "mouse message " << c.message;
    }
}

TEST_F(ShellTest, OpensTheMenuAtTheCursorAndRemembersThePoint)
{
    frmMenu& host = start();
    cursor.moveTo(QPoint(1000, 740));
    QPoint openedAt;
    HMENU opened = 0;
    {
        platform::MenuChooser chooser([&](HMENU m, QPoint at) {
            opened = m;
            openedAt = at;
            // This has to be checked inside the callback, the one moment in the test at which the
            // menu is open.
            EXPECT_TRUE(existingFrmMenu()->tmrPopup().Enabled()) << "the dismiss timer runs while the menu is open";
            return 0u;
        });
        tray.click(host.picture1Handle(), 1, WM_RBUTTONDOWN);
    }
    EXPECT_EQ(opened, shared().TrayMenuHandle);
    EXPECT_EQ(openedAt, QPoint(1000, 740));
    EXPECT_EQ(shared().PopupPoint.x, 1000);
    EXPECT_EQ(shared().PopupPoint.y, 740);
    // Closed without a choice: the timer is left to find the cursor outside.
    EXPECT_TRUE(host.tmrPopup().Enabled());
}

TEST_F(ShellTest, KeepsRunningWithoutANotificationArea)
{
    tray.setAvailable(false);
    frmMenu& host = start();
    EXPECT_TRUE(host.isLoaded());
    EXPECT_EQ(shared().AdaptorCount, 2);
    ASSERT_FALSE(tray.calls().empty());
    EXPECT_EQ(tray.calls().front().message, NIM_ADD);
    EXPECT_EQ(tray.calls().front().result, FALSE_);
    EXPECT_TRUE(boxes.boxes().size() == 1u) << "only the first-run notice, nothing about the tray";

    // The same menu from a right button on a monitor window, without the dismiss timer.
    host.tmrPopup().setEnabled(true); // as a tray menu closed with Escape would leave it
    cursor.moveTo(QPoint(300, 200));
    QPoint openedAt;
    // It starts as true so that the check for false below fails if the callback never runs.
    bool timerWhileOpen = true;
    {
        platform::MenuChooser chooser([&](HMENU, QPoint at) {
            openedAt = at;
            timerWhileOpen = existingFrmMenu()->tmrPopup().Enabled();
            // A window command is the base plus 100 times the window's number plus the item, here
            // window 2, item 2. The click goes to window 1, so the test also shows that the
            // command picks the target, not the window clicked.
            return ShellState::CmdWindowBase + 100 * 2 + 2;
        });
        frmMain* w = window(1);
        ASSERT_NE(w, nullptr);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(310, 210), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        EXPECT_EQ(chooser.calls(), 1);
    }
    // The menu opens at the cursor's position, (300, 200), and not at the global position (310,
    // 210) carried by the mouse event. The two differ on purpose.
    EXPECT_EQ(openedAt, QPoint(300, 200));
    EXPECT_FALSE(timerWhileOpen);
    EXPECT_FALSE(host.tmrPopup().Enabled());
    // Dispatched as from the tray: window 2's detail panel.
    QWidget* details = window(2)->findChild<QWidget*>(QStringLiteral("fraInfo"));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(forms::Visible(*details));
}

TEST_F(ShellTest, AddsTheIconAgainOnAReloadOnceATrayHostIsThere)
{
    tray.setAvailable(false);
    frmMenu& host = start();
    // The start tried to add the icon and was refused, which must not stop the later reload from
    // trying again.
    ASSERT_EQ(tray.calls().back().result, FALSE_);
    tray.setAvailable(true);
    host.ReloadMe();
    EXPECT_EQ(tray.calls().back().message, NIM_ADD);
    EXPECT_EQ(tray.calls().back().result, TRUE_);
    ASSERT_EQ(tray.icons().size(), 1u);
    EXPECT_EQ(tray.icons()[0].tip, QStringLiteral("Kelparo V2.1   By Quorrin"));
}

// The two windows start with different settings, so a save that mixed up their sections would be
// noticed. Window 1 is shown and changes its skin, while window 2 is hidden and already has
// DIGITAL.
TEST_F(ShellTest, ExitUnloadsEverythingAndSavesEachWindow)
{
    writeSettings(1, "ShowWindow", "1");
    writeSettings(2, "ShowWindow", "0");
    writeSettings(2, "Skin", "DIGITAL");
    frmMenu& host = start();
    // Both handles are copied now, because after the exit they serve to check that the menu is
    // destroyed and the window procedure restored.
    const HWND hostHandle = host.hWnd();
    const HMENU menuHandle = shared().TrayMenuHandle;
    // Window 1 to the LED bars, so that the save shows the change.
    clickIcon(host, 3103);
    ASSERT_EQ(forms::loadedFormCount(), 3);

    clickIcon(host, ShellState::CmdExit);
    EXPECT_EQ(existingFrmMenu(), nullptr);
    EXPECT_EQ(forms::loadedFormCount(), 0);
    EXPECT_TRUE(tray.icons().empty());
    EXPECT_FALSE(platform::isMenu(menuHandle));
    // The host's window procedure must be the toolkit's again, so that no message to this handle
    // still goes through the shell's hook.
    EXPECT_EQ(GetWindowLongA(hostHandle, GWL_WNDPROC), &platform::ToolkitWindowProc);

    EXPECT_EQ(setting(1, "ShowWindow"), QStringLiteral("1"));
    EXPECT_EQ(setting(1, "Skin"), QStringLiteral("DIGITAL"));
    EXPECT_EQ(setting(2, "ShowWindow"), QStringLiteral("0"));
    EXPECT_EQ(setting(2, "Skin"), QStringLiteral("DIGITAL"));
}

// The saved ShowWindow must follow what the user chose, not Visible(), which is false for a
// minimised window just as for a hidden one. Windows 1 and 3 make that difference visible.
TEST_F(ShellTest, ExitSavesAMinimisedWindowAsShownAndTheNextStartShowsIt)
{
    setAdaptorCount(3);
    writeSettings(1, "ShowWindow", "0");
    writeSettings(2, "ShowWindow", "1");
    writeSettings(3, "ShowWindow", "1");
    frmMenu& host = start();
    // The window manager's minimise button, behind the program's back.
    window(3)->setWindowState(Qt::WindowMinimized);
    ASSERT_FALSE(window(3)->Visible()) << "the menu's check mark tells it cannot be seen now";

    clickIcon(host, ShellState::CmdExit);
    ASSERT_EQ(existingFrmMenu(), nullptr);
    EXPECT_EQ(setting(1, "ShowWindow"), QStringLiteral("0")) << "hidden";
    EXPECT_EQ(setting(2, "ShowWindow"), QStringLiteral("1")) << "shown";
    EXPECT_EQ(setting(3, "ShowWindow"), QStringLiteral("1")) << "minimised";
    // The first host is deleted here, before the second start. From then on window() reads the
    // state of the new host, since start() stores it in m_host.
    flushDeletes();

    start();
    ASSERT_NE(window(3), nullptr);
    EXPECT_TRUE(window(3)->Visible()) << "the minimised window was lost at the next start";
    EXPECT_FALSE(window(1)->Visible());
}

TEST_F(ShellTest, AnOpenAboutBoxOutlivesExitAndClosingWindowsDoesNotEndTheProgram)
{
    frmMenu& host = start();
    // Unloading every monitor window leaves the host, so the program goes on.
    window(1)->Unload();
    window(2)->Unload();
    // The one form left is the hidden host.
    EXPECT_EQ(forms::loadedFormCount(), 1);
    EXPECT_TRUE(host.isLoaded());

    clickIcon(host, ShellState::CmdAbout);
    frmAbout* about = existingFrmAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->Visible());
    // Choosing a command stops the dismiss timer. Closing the menu without a choice leaves it
    // running.
    EXPECT_FALSE(host.tmrPopup().Enabled());

    clickIcon(host, ShellState::CmdExit);
    EXPECT_EQ(existingFrmMenu(), nullptr);
    EXPECT_EQ(forms::loadedFormCount(), 1) << "the About box keeps the program alive";
    about->Unload();
    EXPECT_EQ(forms::loadedFormCount(), 0);
}

TEST_F(ShellTest, AboutBoxClosesOnEscape)
{
    frmMenu& host = start();
    clickIcon(host, ShellState::CmdAbout);
    // A guarded pointer, because closing the box may also delete it. The check after Escape
    // accepts a deleted form as well as an unloaded one.
    const QPointer<frmAbout> about = existingFrmAbout();
    ASSERT_NE(about, nullptr);
    const int loaded = forms::loadedFormCount();

    // sendEvent() delivers the key at once, so the box's state can be checked right after each
    // press.
    const auto press = [&about](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(about.data(), &event);
    };
    press(Qt::Key_A);
    press(Qt::Key_Escape, Qt::ControlModifier);
    ASSERT_TRUE(about && about->isLoaded()) << "only a plain Escape closes it";
    press(Qt::Key_Escape);
    EXPECT_TRUE(!about || !about->isLoaded());
    EXPECT_EQ(forms::loadedFormCount(), loaded - 1);
    EXPECT_TRUE(host.isLoaded()) << "the rest of the program goes on";
}

TEST_F(ShellTest, AboutBoxShowsTheTitleAndItsLabels)
{
    frmMenu& host = start();
    clickIcon(host, ShellState::CmdAbout);
    frmAbout* about = existingFrmAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->Caption(), QStringLiteral("About Kelparo ....By Quorrin"));
    EXPECT_EQ(about->borderStyle(), forms::FormBorder::FixedDialog);
    // Form sizes are in twips, 1440 to the inch. At 96 dots per inch that is 15 to a pixel, so
    // 4680 by 3195 comes to 312 by 213 pixels.
    EXPECT_EQ(about->Width(), 4680);
    EXPECT_EQ(about->Height(), 3195);
    EXPECT_FALSE(about->windowIcon().isNull());

    auto label = [about](const char* name) {
        auto* found = about->findChild<forms::Label*>(QString::fromLatin1(name));
        // A missing label ends the test with its name in the message, where a null pointer would
        // crash the whole test program at the next call.
        if (!found)
            throw std::runtime_error(std::string("no label ") + name);
        return found;
    };
    EXPECT_EQ(label("lblVersion")->Caption(), QStringLiteral(" Kelparo V2.1"));
    EXPECT_EQ(label("lblVersion")->ForeColor(), QColor(255, 0, 0));
    EXPECT_TRUE(label("lblVersion")->font().bold());
    EXPECT_EQ(label("Label1")->Caption(),
              QStringLiteral("Measure the speed of your network connection by analoge/digital meters.      "
                             "Look at the information about your connection.."));
    EXPECT_EQ(label("Label2")->Caption(), QStringLiteral("Questions ?"));
    EXPECT_EQ(label("Label2")->ForeColor(), QColor(0, 0, 192));
    EXPECT_EQ(label("Label3")->Caption(), QStringLiteral("quorrin@example.org"));
    EXPECT_TRUE(label("Label3")->font().bold());
    EXPECT_EQ(forms::Left(*label("Label2")), 1200);
    EXPECT_EQ(forms::Top(*label("Label2")), 1560);

    // The picture is kept for looking at. Nothing compares it, and a failed save does not fail the
    // test.
    about->grab().save(testsupport::artifactPath(QStringLiteral("tray_about.png")));
}

} // namespace
