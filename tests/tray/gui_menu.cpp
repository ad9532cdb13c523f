// SPDX-License-Identifier: GPL-3.0-or-later
// The tray menu: its items, the commands, and the dismiss timer.

#include "shell_fixture.h"

#include "platform/exported_menu.h"

#include <QAction>
#include <QMenu>

#include <QGuiApplication>
#include <QScreen>

#include <vector>

using namespace traytest;

namespace {

// Drives the tray menu the way a user does and checks the outcome in three places: the items read
// back from the menu, the windows and the shared state. TwoWindowMenuTest sets up one visible and
// one hidden window and sends commands by id. DrawnByTheTrayTest takes the same setup but goes
// through the copy of the menu that is handed to the tray, which has to match ours row for row.
// DismissTest opens the real popup in the corners of the screen and tests the timer that closes
// it. A callback for the open menu is registered before the click, because the click returns only
// after the menu has closed.
constexpr UINT Grayed = MF_GRAYED;
constexpr UINT Checked = MF_CHECKED;

// Window 1 visible with the speedometers, window 2 hidden with the LED bars.
class TwoWindowMenuTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The settings must be written before start(), which loads the windows that read them.
        writeSettings(1, "ShowWindow", "1");
        writeSettings(1, "Skin", "ANALOGE");
        writeSettings(2, "ShowWindow", "0");
        writeSettings(2, "Skin", "DIGITAL");
        host = &start();
    }

    struct Row
    {
        UINT flags;
        UINT id;
        QString text;
    };
    void expectMenu(const std::vector<Row>& expected)
    {
        const std::vector<platform::MenuItemInfo> items = menu();
        // A wrong size has to stop here, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(items.size(), expected.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].flags, expected[i].flags) << "position " << i;
            EXPECT_EQ(items[i].id, expected[i].id) << "position " << i;
            // Separators and owner-drawn items are compared by flags and id only, because they
            // carry no text worth comparing.
            if (!(expected[i].flags & (MF_SEPARATOR | MF_OWNERDRAW))) {
                EXPECT_EQ(items[i].text, expected[i].text) << "position " << i;
            }
        }
    }

    // Points at the form start() returned. After Exit has been chosen the form is gone, so take
    // what you need from it before that.
    frmMenu* host = nullptr;
};

// The mode texts as a freshly built menu holds them: "Show Digital" has 12 characters and gets 8
// blanks. A longer text would come back uncut.
QString padded(const char* text)
{
    return QString::fromLatin1(text).leftJustified(20, u' ');
}

TEST_F(TwoWindowMenuTest, ReadsBackItemByItem)
{
    const QString caption1 = window(1)->Caption();
    const QString caption2 = window(2)->Caption();
    ASSERT_TRUE(caption1.contains(addressOf(1)));
    // Four items stand outside the groups (sidebar, About, its separator, Exit) and each window
    // adds five, its separator included: 4 + 2 x 5 = 14. An entry's id is 3000 + 100 x window +
    // entry, so 3203 is entry 3 of window 2. MF_STRING is 0, so a row with it is neither checked
    // nor gray.
    expectMenu({
        {MF_OWNERDRAW | MF_DISABLED, 1000, {}},
        {MF_MENUBARBREAK, 1000, QStringLiteral("About")},
        {MF_SEPARATOR, 0, {}},
        {Checked, 3100, caption1},
        {MF_STRING, 3101, QStringLiteral("Change Scale")},
        {MF_STRING, 3102, QStringLiteral("View More")},
        {MF_STRING, 3103, padded("Show Digital")},
        {MF_SEPARATOR, 0, {}},
        {MF_STRING, 3200, caption2},
        {Grayed, 3201, QStringLiteral("Change Scale")},
        {Grayed, 3202, QStringLiteral("View More")},
        {Grayed, 3203, padded("Show Analog")},
        {MF_SEPARATOR, 0, {}},
        {MF_STRING, 2000, QStringLiteral("Exit")},
    });
    // The mode texts keep all twenty characters.
    EXPECT_EQ(item(3103).text.size(), 20);
}

TEST_F(TwoWindowMenuTest, ShowAndHideFollowTheWindow)
{
    // Switched on by hand so that the check below proves the command switched it off.
    host->tmrPopup().setEnabled(true);
    clickIcon(*host, 3100);
    EXPECT_FALSE(window(1)->Visible());
    EXPECT_FALSE(host->tmrPopup().Enabled());
    EXPECT_EQ(item(3100).flags, MF_STRING);
    EXPECT_EQ(item(3100).text, window(1)->Caption());
    EXPECT_EQ(item(3101).flags, Grayed);
    EXPECT_EQ(item(3102).flags, Grayed);
    EXPECT_EQ(item(3103).flags, Grayed);
    // The comparison is exact, so the blanks of the freshly built menu must be gone once showing
    // or hiding has rewritten the text.
    EXPECT_EQ(item(3103).text, QStringLiteral("Show Digital"));

    clickIcon(*host, 3100);
    EXPECT_TRUE(window(1)->Visible());
    EXPECT_EQ(item(3100).flags, Checked);
    EXPECT_EQ(item(3101).flags, MF_STRING);
    EXPECT_EQ(item(3101).text, QStringLiteral("Change Scale"));
    EXPECT_EQ(item(3102).text, QStringLiteral("View More"));

    // The hidden LED window comes up; its mode item reads "Show Digital" whatever its mode.
    clickIcon(*host, 3200);
    EXPECT_TRUE(window(2)->Visible());
    EXPECT_EQ(item(3200).flags, Checked);
    EXPECT_EQ(item(3203).flags, MF_STRING);
    EXPECT_EQ(item(3203).text, QStringLiteral("Show Digital"));
}

TEST_F(TwoWindowMenuTest, AMinimisedWindowIsMarkedHiddenAndItsEntryBringsItBack)
{
    // The window manager's minimise button, behind the menu's back.
    window(1)->setWindowState(Qt::WindowMinimized);
    // No entry has the id 0, so nothing is chosen here; the click alone must bring the marks up to
    // date.
    clickIcon(*host, 0);
    EXPECT_EQ(item(3100).flags, MF_STRING) << "the check mark said a minimised window could be seen";
    EXPECT_EQ(item(3101).flags, Grayed);
    EXPECT_EQ(item(3200).flags, MF_STRING) << "the hidden window is left as it was";
    // The padding is still there, so the refresh did not rewrite the group of a window that was
    // hidden already.
    EXPECT_EQ(item(3203).text, padded("Show Analog"));

    clickIcon(*host, 3100);
    EXPECT_FALSE(window(1)->isMinimized());
    EXPECT_TRUE(window(1)->Visible());
    EXPECT_EQ(item(3100).flags, Checked);
    EXPECT_EQ(item(3101).flags, MF_STRING);

    // Toggled twice more it ends where a user expects: seen, and marked so.
    clickIcon(*host, 3100);
    EXPECT_FALSE(window(1)->Visible());
    clickIcon(*host, 3100);
    EXPECT_TRUE(window(1)->Visible());
    EXPECT_FALSE(window(1)->isMinimized());
    EXPECT_EQ(item(3100).flags, Checked);
}

TEST_F(TwoWindowMenuTest, OpensThePanelsOfTheAddressedWindow)
{
    // A panel that is not found counts as not shown. Both names are also expected to be shown at
    // some point, so a misspelt name cannot pass unnoticed.
    auto shown = [this](int n, const char* name) {
        QWidget* panel = window(n)->findChild<QWidget*>(QString::fromLatin1(name));
        return panel && forms::Visible(*panel);
    };
    clickIcon(*host, 3101);
    EXPECT_TRUE(shown(1, "FraScale"));
    EXPECT_FALSE(shown(2, "FraScale"));
    // The two panels exclude each other: opening the details closes the scale panel, and the same
    // command given again closes the details.
    clickIcon(*host, 3102);
    EXPECT_TRUE(shown(1, "fraInfo"));
    EXPECT_FALSE(shown(1, "FraScale"));
    clickIcon(*host, 3102);
    EXPECT_FALSE(shown(1, "fraInfo"));
}

TEST_F(TwoWindowMenuTest, ModeItemNamesTheModeTheNextClickSwitchesTo)
{
    const int analogHeight = 2160;
    const int digitalHeight = 1050;
    // The height is what tells the two modes apart on the window itself, so the test first makes
    // sure that it starts from the speedometers.
    ASSERT_EQ(window(1)->Height(), analogHeight);
    clickIcon(*host, 3103);
    EXPECT_TRUE(shared().DigitalModeFlags[1]);
    EXPECT_EQ(window(1)->Height(), digitalHeight);
    EXPECT_EQ(item(3103).text, QStringLiteral("Show Analog"));
    EXPECT_EQ(item(3103).flags, MF_STRING);

    clickIcon(*host, 3103);
    EXPECT_FALSE(shared().DigitalModeFlags[1]);
    EXPECT_EQ(window(1)->Height(), analogHeight);
    EXPECT_EQ(item(3103).text, QStringLiteral("Show Digital ")) << "with its trailing blank";

    // Window 2 starts in LED mode.
    clickIcon(*host, 3203);
    EXPECT_FALSE(shared().DigitalModeFlags[2]);
    EXPECT_EQ(item(3203).text, QStringLiteral("Show Digital "));
}

TEST_F(TwoWindowMenuTest, DecodesWindowAndEntryAndIgnoresWhatItCannotReach)
{
    struct Case
    {
        UINT command;
        int n;
        int k;
    };
    // In each row the command is 3000 + 100 x n + k, but n stays a single digit. 4000 leaves 1000
    // after the base: n is 1, not 10, and k takes the remaining 900. In the same way 5203 leaves
    // 2203, giving 2 and 2003.
    const Case cases[] = {{3100, 1, 0}, {3203, 2, 3}, {3000, 0, 0}, {3999, 9, 99}, {4000, 1, 900}, {5203, 2, 2003}};
    for (const Case& c : cases) {
        const ModSysTrayMenu::DecodedCommand d = ModSysTrayMenu::DecodeCommand(c.command);
        EXPECT_EQ(d.n, c.n) << c.command;
        EXPECT_EQ(d.k, c.k) << c.command;
    }

    // Window 10's first entry reaches nobody: no window, no item, no state changes.
    const std::vector<platform::MenuItemInfo> before = menu();
    // 4000 decodes to window 1 but to an entry it does not have, 3000 and 3999 name windows 0 and
    // 9, and 1500 lies between the ids of About and Exit.
    for (UINT command : {4000u, 3000u, 3999u, 1500u}) {
        host->tmrPopup().setEnabled(true);
        clickIcon(*host, command);
        EXPECT_TRUE(window(1)->Visible()) << command;
        EXPECT_FALSE(window(2)->Visible()) << command;
    }
    const std::vector<platform::MenuItemInfo> after = menu();
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].flags, after[i].flags);
        EXPECT_EQ(before[i].text, after[i].text);
    }
}

// A tray that draws the icon's menu itself (a StatusNotifierItem host) is given ours.
class DrawnByTheTrayTest : public TwoWindowMenuTest
{
protected:
    // Throws instead of asserting, because the fatal gtest assertions work only in functions
    // returning void and this one must return a reference.
    const platform::IconMenu& given()
    {
        const platform::IconMenu* menu = tray.iconMenu(host->picture1Handle(), 1);
        if (!menu || !*menu)
            throw std::runtime_error("the icon came without its menu");
        return *menu;
    }

    // The items the tray shows, "-" for a separator, "[x] " before a checked one and
    // "(gray) " before a gray one.
    static std::vector<QString> rows(const platform::ExportedMenu& drawn)
    {
        std::vector<QString> result;
        for (const QAction* action : drawn.menu()->actions()) {
            if (action->isSeparator()) {
                result.push_back(QStringLiteral("-"));
                continue;
            }
            QString row = action->text();
            if (action->isChecked())
                row.prepend(QStringLiteral("[x] "));
            // The gray mark is put in front last, so an item with both reads "(gray) [x] ...".
            // ourRows() must keep the same order or the two lists stop matching.
            if (!action->isEnabled())
                row.prepend(QStringLiteral("(gray) "));
            result.push_back(row);
        }
        return result;
    }
    // The same of our own menu, without the sidebar.
    std::vector<QString> ourRows() const
    {
        std::vector<QString> result;
        for (const platform::MenuItemInfo& item : menu()) {
            // The sidebar is the one owner-drawn item, so 14 items of ours give 13 rows.
            if (item.flags & MF_OWNERDRAW)
                continue;
            if (item.flags & MF_SEPARATOR) {
                result.push_back(QStringLiteral("-"));
                continue;
            }
            QString row = item.text;
            if (item.flags & MF_CHECKED)
                row.prepend(QStringLiteral("[x] "));
            // An action knows only enabled or not, so both flags count as gray here.
            if (item.flags & (MF_GRAYED | MF_DISABLED))
                row.prepend(QStringLiteral("(gray) "));
            result.push_back(row);
        }
        return result;
    }

    // The item of that text (after `skip` others of it) chosen in the tray's menu.
    static void choose(const platform::ExportedMenu& drawn, const QString& text, int skip = 0)
    {
        for (QAction* action : drawn.menu()->actions()) {
            // skip is counted down only on items whose text matches, since && does not evaluate
            // its right side otherwise. With skip = 1 the first match is passed over and the
            // second is chosen.
            if (action->text() == text && skip-- == 0) {
                action->trigger();
                // Delivers queued calls before returning, so that the caller can check the effect
                // of the command at once.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
                return;
            }
        }
        ADD_FAILURE() << "no item " << text.toStdString();
    }
};

TEST_F(DrawnByTheTrayTest, ShowsOurItemsAndItsChoicesDoWhatOursDo)
{
    EXPECT_EQ(given().menu(), shared().TrayMenuHandle);
    platform::ExportedMenu drawn(given());
    const std::vector<QString> start = rows(drawn);
    EXPECT_EQ(start, ourRows());
    ASSERT_EQ(start.size(), 13u);
    EXPECT_EQ(start[2], QStringLiteral("[x] ") + window(1)->Caption());
    EXPECT_EQ(start[7], window(2)->Caption());
    EXPECT_EQ(start[8], QStringLiteral("(gray) Change Scale"));

    choose(drawn, window(1)->Caption());
    EXPECT_FALSE(window(1)->Visible());
    EXPECT_EQ(item(3100).flags, MF_STRING);
    EXPECT_EQ(item(3101).flags, Grayed);
    // Calls queued while the command ran must be delivered as well before the tray's copy is
    // compared with our menu.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(rows(drawn), ourRows());
    EXPECT_EQ(rows(drawn)[3], QStringLiteral("(gray) Change Scale"));

    choose(drawn, window(2)->Caption());
    EXPECT_TRUE(window(2)->Visible());
    // Window 1 was just hidden and window 2 just shown, and both leave their mode item reading
    // exactly "Show Digital". The first match is window 1's gray item, so one is skipped to reach
    // window 2's.
    choose(drawn, QStringLiteral("Show Digital"), 1);
    EXPECT_FALSE(shared().DigitalModeFlags[2]) << "window 2 went to the speedometers";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(rows(drawn), ourRows());

    ShowCounter abouts(QStringLiteral("frmAbout"));
    choose(drawn, QStringLiteral("About"));
    EXPECT_EQ(abouts.count, 1);
}

TEST_F(DrawnByTheTrayTest, AWindowMinimisedBehindItsBackIsMarkedHiddenAsTheTrayOpensTheMenu)
{
    platform::ExportedMenu drawn(given());
    window(1)->setWindowState(Qt::WindowMinimized);
    // Stands for the tray opening the menu. No queued calls are delivered afterwards, so the marks
    // must already be right when the signal returns.
    Q_EMIT drawn.menu()->aboutToShow();
    EXPECT_EQ(item(3100).flags, MF_STRING);
    EXPECT_EQ(rows(drawn), ourRows());
    EXPECT_EQ(rows(drawn)[2], window(1)->Caption());
}

TEST_F(DrawnByTheTrayTest, FollowsAReloadAndGoesWithTheIconAtExit)
{
    // Kept now, because the form can no longer be asked for its handle after Exit.
    const HWND owner = host->picture1Handle();
    const HMENU before = shared().TrayMenuHandle;
    host->ReloadMe();
    ASSERT_NE(shared().TrayMenuHandle, before);
    EXPECT_EQ(given().menu(), shared().TrayMenuHandle);
    platform::ExportedMenu drawn(given());
    EXPECT_EQ(rows(drawn), ourRows());

    choose(drawn, QStringLiteral("Exit"));
    EXPECT_EQ(existingFrmMenu(), nullptr);
    EXPECT_TRUE(tray.icons().empty());
    EXPECT_EQ(tray.iconMenu(owner, 1), nullptr);
}

TEST_F(TwoWindowMenuTest, CommandsForWindowsTheSetDoesNotHaveDoNothing)
{
    // A window that has unloaded itself leaves its slot empty.
    window(2)->Unload();
    // Window 2 had its slot emptied, while 3300 addresses a window 3 that was never loaded. Both
    // must be treated alike.
    clickIcon(*host, 3200);
    clickIcon(*host, 3203);
    clickIcon(*host, 3300);
    EXPECT_EQ(ModSysTrayMenu::IsWindowShown(shared(), 2), 0);
    EXPECT_EQ(ModSysTrayMenu::IsWindowShown(shared(), 3), 0);
    EXPECT_TRUE(shared().DigitalModeFlags[2]) << "the mode of a missing window stays";
}

TEST_F(TwoWindowMenuTest, NumbersBeyondTheTablesGetNoGroup)
{
    // Only five adapters can be numbered today; the tables must hold even so.
    shared().LoadedWindowCount = 25;
    ModSysTrayMenu::BuildTrayMenu(shared());
    // The count claims 25 windows, but only the two that exist get a group, so the size is still 4
    // + 2 x 5.
    EXPECT_EQ(menu().size(), 14u);
    for (int n = 20; n <= 25; ++n)
        EXPECT_EQ(ModSysTrayMenu::IsWindowShown(shared(), n), 0);
    // Unlike IsWindowShown, which answers 0 for such a number, this one throws.
    EXPECT_THROW(ModSysTrayMenu::ToggleModeText(shared(), 21), std::out_of_range);
}

TEST_F(TwoWindowMenuTest, EscapeChoosesNothingAndLeavesTheDismissTimerOn)
{
    // Shows that the callback really ran; without it the test could pass with no menu ever opened.
    bool opened = false;
    whenMenuOpen([&](QMenu* open) {
        opened = true;
        pressKey(open, Qt::Key_Escape);
    });
    tray.click(host->picture1Handle(), 1, WM_LBUTTONDOWN);
    EXPECT_TRUE(opened);
    EXPECT_EQ(platform::openMenuWidget(), nullptr);
    // The test never switched the timer on, so opening the menu did. Only a chosen command
    // switches it off again, as the next test shows.
    EXPECT_TRUE(host->tmrPopup().Enabled());
    EXPECT_TRUE(window(1)->Visible());
    EXPECT_EQ(existingFrmAbout(), nullptr);
}

TEST_F(TwoWindowMenuTest, ChoosesWithTheKeyboardInTheRealPopup)
{
    // The handle is taken now, before the menu opens, and the callback keeps its own copy.
    whenMenuOpen([menu = shared().TrayMenuHandle](QMenu* open) { chooseInOpenMenu(open, menu, 3102); });
    tray.click(host->picture1Handle(), 1, WM_LBUTTONDOWN);
    QWidget* details = window(1)->findChild<QWidget*>(QStringLiteral("fraInfo"));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(forms::Visible(*details));
    EXPECT_FALSE(host->tmrPopup().Enabled());
}

// The dismiss timer against the menu where the desktop really put it, opened from a tray
// in each corner of the screen.
class DismissTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        host = &start();
        const QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        area = screen->availableGeometry();
    }

    struct Corner
    {
        const char* what;
        QPoint click;
    };
    std::vector<Corner> corners() const
    {
        return {
            {"bottom right", {area.right() - 20, area.bottom() - 5}},
            {"bottom left", {area.left() + 20, area.bottom() - 5}},
            {"top right", {area.right() - 20, area.top() + 5}},
            {"top left", {area.left() + 20, area.top() + 5}},
        };
    }

    // Opens the tray menu at the point and closes it with Escape; where it lay.
    RECT openAndEscapeAt(QPoint at)
    {
        // The cursor goes there first because the menu opens where the pointer is. The rectangle
        // is asked for after the menu has closed, and stays all zero if none is known.
        cursor.moveTo(at);
        whenMenuOpen([](QMenu* menu) { pressKey(menu, Qt::Key_Escape); });
        tray.click(host->picture1Handle(), 1, WM_LBUTTONDOWN);
        RECT where{};
        EXPECT_TRUE(platform::lastPopupRect(&where));
        return where;
    }

    frmMenu* host = nullptr;
    QRect area;
};

TEST_F(DismissTest, ClosesTheMenuOncePerTestThatHoldsWhereverTheMenuLies)
{
    for (const Corner& corner : corners()) {
        const RECT m = openAndEscapeAt(corner.click);
        // The band around the menu is as wide as the sidebar is thick. The value is there only
        // once the sidebar has been drawn, so it is read after the menu has been opened.
        const int margin = shared().SidebarRect.bottom;
        ASSERT_EQ(margin, 18) << corner.what << ": the sidebar was drawn";
        const bool upward = m.bottom <= corner.click.y() + 1;
        EXPECT_EQ(upward, corner.click.y() > area.center().y()) << corner.what << ": opens away from the panel";
        const int midX = (m.left + m.right) / 2;
        const int midY = (m.top + m.bottom) / 2;
        // RECT's right and bottom lie one past the last pixel, hence the - 1 on those sides only.
        // With a menu from top 600 to bottom 900, the last row inside the band is 582 when it
        // opens upward and 917 when it opens downward; 581 and 918 are outside.
        const int farInside = upward ? m.top - margin : m.bottom - 1 + margin;
        const int farOutside = upward ? farInside - 1 : farInside + 1;
        const int towardsTray = upward ? m.bottom + 200 : m.top - 200;

        struct Case
        {
            QPoint at;
            int flashes;
            const char* what;
        };
        // The sideways test and the far-side test count separately, so a point that fails both
        // flashes twice. The side towards the tray has no limit.
        const Case cases[] = {
            {{midX, midY}, 0, "on the menu"},
            {corner.click, 0, "where it was opened"},
            {{m.left - margin, midY}, 0, "left edge of the band"},
            {{m.left - margin - 1, midY}, 1, "left of the band"},
            {{m.right - 1 + margin, midY}, 0, "right edge of the band"},
            {{m.right + margin, midY}, 1, "right of the band"},
            {{midX, farInside}, 0, "edge of the band beyond the far side"},
            {{midX, farOutside}, 1, "beyond the far side"},
            {{midX, towardsTray}, 0, "towards the tray: never"},
            {{m.left - margin - 1, farOutside}, 2, "both tests in one tick"},
        };
        for (const Case& c : cases) {
            cursor.moveTo(c.at);
            // A case that closes the menu leaves the timer off, so it is switched on anew for each
            // one.
            host->tmrPopup().setEnabled(true);
            ShowCounter pops(QStringLiteral("frmPop"));
            // Called directly, with the menu already closed by Escape: only the arithmetic on the
            // last known rectangle is tested, with no waiting.
            host->tmrPopup_Timer();
            EXPECT_EQ(pops.count, c.flashes) << corner.what << ", " << c.what;
            EXPECT_EQ(host->tmrPopup().Enabled(), c.flashes == 0) << corner.what << ", " << c.what;
            EXPECT_EQ(existingFrmPop(), nullptr) << c.what << ": the flash form is unloaded again";
        }
    }
}

TEST_F(DismissTest, TicksLeaveTheMenuOpenUnderThePointerAndCloseItOnceThePointerLeaves)
{
    for (const Corner& corner : corners()) {
        cursor.moveTo(corner.click);
        int openAfterTicks = 0;
        whenMenuOpen([&](QMenu* menu) {
            // The real timer ticks inside the menu's loop; speed it up, keep its arithmetic.
            host->tmrPopup().setInterval(20);
            cursor.moveTo(menu->geometry().center());
            // At 20 ms a tick, 100 ms leaves room for about five ticks with the pointer on the
            // menu. Then the pointer moves to the middle of the screen, away from a menu in a
            // corner, and the next tick has to close it. The variables captured by reference stay
            // alive because the click below does not return before the menu closes.
            QTimer::singleShot(100, qApp, [&] {
                openAfterTicks = platform::openMenuWidget() ? 1 : 0;
                cursor.moveTo(area.center());
            });
        });
        tray.click(host->picture1Handle(), 1, WM_LBUTTONDOWN);
        EXPECT_EQ(openAfterTicks, 1) << corner.what << ": the menu closed while the pointer was on it";
        EXPECT_EQ(platform::openMenuWidget(), nullptr) << corner.what;
        EXPECT_FALSE(host->tmrPopup().Enabled()) << corner.what;
        EXPECT_EQ(existingFrmPop(), nullptr) << corner.what;
        // The callback shortens the interval again for the next corner, once that menu is open.
        host->tmrPopup().setInterval(2000);
        flushDeletes();
    }
}

} // namespace
