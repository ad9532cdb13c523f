// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi.h"
#include "platform/menus.h"
#include "support/artifacts.h"
#include "support/fakes/menu_chooser.h"
#include "support/menu_driver.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// What the owner window's procedure saw, and what it paints, for the one test at a time.
struct OwnerLog
{
    // Holds each message in order of arrival, including those the procedure does nothing else
    // with, so tests can check the sequence.
    std::vector<UINT> messages;
    // These are copies of the structures behind lParam, so a test can still read them after the
    // menu has closed.
    MEASUREITEMSTRUCT measured;
    DRAWITEMSTRUCT drawn;
    // Each WM_DRAWITEM appends up to four entries, so the size also tells how often the owner was
    // asked to draw.
    std::vector<RECT> rectsSeenWhileDrawing;
    std::vector<WPARAM> commands;
    // The width given in reply to WM_MEASUREITEM. The menu adds OwnerDrawCheckSpace to it, and the
    // sidebar comes out 18 pixels wide.
    UINT measureWidth = 5;
    QColor paint = QColor(200, 20, 20);
    // Must stay above MenuRowHeight and below the menu's full height, because tests look for paint
    // in the last painted row and for none in the row after it.
    int paintRows = 60;
    HMENU menu = 0;
};
// A window procedure takes no user data, so it finds the running test's log through this pointer.
// SetUp sets it and TearDown clears it.
OwnerLog* g_log = nullptr;

// Plays the menu owner: it records each message, answers WM_MEASUREITEM by changing the caller's
// structure, and paints through the context it gets with WM_DRAWITEM. It returns 0 throughout, so
// results travel through memory or the log.
LRESULT ownerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!g_log)
        return 0;
    g_log->messages.push_back(msg);
    if (msg == WM_MEASUREITEM) {
        MEASUREITEMSTRUCT mis;
        RtlMoveMemory(&mis, reinterpret_cast<void*>(lParam), sizeof mis);
        g_log->measured = mis;
        mis.itemWidth = g_log->measureWidth;
        // The width is the reply, and it reaches the caller only by being written back to the
        // address in lParam.
        RtlMoveMemory(reinterpret_cast<void*>(lParam), &mis, sizeof mis);
        return 0;
    }
    if (msg == WM_DRAWITEM) {
        DRAWITEMSTRUCT dis;
        RtlMoveMemory(&dis, reinterpret_cast<void*>(lParam), sizeof dis);
        g_log->drawn = dis;
        // Positions 0 to 3 are the sidebar, About, the first separator and the first window item.
        // A failed query adds nothing, so four entries from one paint mean that all four
        // succeeded.
        for (UINT pos = 0; pos < 4; ++pos) {
            RECT r;
            if (GetMenuItemRect(hwnd, g_log->menu, pos, &r))
                g_log->rectsSeenWhileDrawing.push_back(r);
        }
        // A strip 18 pixels wide from the top-left corner, deliberately taller than the item.
        for (int y = 0; y < g_log->paintRows; ++y)
            for (int x = 0; x < 18; ++x)
                SetPixel(dis.hDC, x, y, platform::toColorRef(g_log->paint));
        return 0;
    }
    if (msg == WM_COMMAND)
        g_log->commands.push_back(wParam);
    return 0;
}

using testsupport::pressKey;
using testsupport::whenMenuOpen;

// The tray menu's shape: a sidebar column, then About, a window group and Exit.
class MenuTest : public ::testing::Test
{
protected:
    // The log is in place before ownerProc is installed, so no message the procedure receives
    // during a test goes unrecorded.
    void SetUp() override
    {
        g_log = &log;
        owner = std::make_unique<QWidget>();
        hwnd = platform::hwndOf(owner.get());
        SetWindowLongA(hwnd, GWL_WNDPROC, &ownerProc);
        menu = CreatePopupMenu();
        log.menu = menu;
    }
    void TearDown() override
    {
        // The result is ignored because a test may already have destroyed the menu.
        DestroyMenu(menu);
        // The owner widget is destroyed after TearDown, with the fixture; messages sent that late
        // must find no log.
        g_log = nullptr;
    }

    // Appends nine items at positions 0 to 8. The sidebar and About share command 1000, so only a
    // position tells them apart. The tests rely on these positions, commands and texts, so a
    // change here needs matching changes there.
    void buildTrayLikeMenu()
    {
        ASSERT_TRUE(AppendMenuA(menu, MF_OWNERDRAW | MF_DISABLED, 1000, nullptr));
        ASSERT_TRUE(AppendMenuA(menu, MF_MENUBARBREAK, 1000, "About"));
        ASSERT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
        ASSERT_TRUE(AppendMenuA(menu, MF_CHECKED, 3100, "198.51.100.7"));
        ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 3101, "Change Scale"));
        ASSERT_TRUE(AppendMenuA(menu, MF_GRAYED, 3102, "View More"));
        // The trailing spaces are part of the text and are expected back unchanged.
        ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 3103, "Show Digital        "));
        ASSERT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
        ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 2000, "Exit"));
    }

    // Returns only once the menu has closed, so whatever should act on the open menu must be set
    // up with whenMenuOpen beforehand. With TPM_RETURNCMD the result is the chosen command, or 0
    // when nothing was chosen.
    UINT track(UINT flags = TPM_RETURNCMD, QPoint at = {100, 100})
    {
        return static_cast<UINT>(TrackPopupMenu(menu, flags, at.x(), at.y(), 0, hwnd, nullptr));
    }

    // Declared before the owner, so it is destroyed after it.
    OwnerLog log;
    std::unique_ptr<QWidget> owner;
    HWND hwnd = 0;
    HMENU menu = 0;
};

TEST_F(MenuTest, ReadsBackEveryItemWithItsFlagsCommandAndExactText)
{
    buildTrayLikeMenu();
    const std::vector<platform::MenuItemInfo> items = platform::menuItems(menu);
    struct Expected
    {
        UINT id;
        UINT flags;
        const char* text;
    };
    const std::vector<Expected> expected = {
        {1000, MF_OWNERDRAW | MF_DISABLED, ""},
        {1000, MF_MENUBARBREAK, "About"},
        {0, MF_SEPARATOR, ""},
        {3100, MF_CHECKED, "198.51.100.7"},
        {3101, MF_STRING, "Change Scale"},
        {3102, MF_GRAYED, "View More"},
        {3103, MF_STRING, "Show Digital        "},
        {0, MF_SEPARATOR, ""},
        {2000, MF_STRING, "Exit"},
    };
    // Stops the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].position, static_cast<int>(i));
        EXPECT_EQ(items[i].id, expected[i].id);
        EXPECT_EQ(items[i].flags, expected[i].flags);
        EXPECT_EQ(items[i].text, QString::fromLatin1(expected[i].text));
    }
    // MF_OWNERDRAW is 256 and MF_DISABLED 2; on the next line MF_CHECKED is 8 and
    // MF_USECHECKBITMAPS 512.
    EXPECT_EQ(MF_OWNERDRAW | MF_DISABLED, 258u);
    EXPECT_EQ(MF_CHECKED | MF_USECHECKBITMAPS, 520u);
}

TEST_F(MenuTest, ModifyByCommandChangesFlagsAndTextInPlace)
{
    buildTrayLikeMenu();
    // The new flags replace the old ones: the item was MF_CHECKED, and its flags read back below
    // as plain MF_STRING.
    EXPECT_TRUE(ModifyMenuA(menu, 3100, MF_STRING, 3100, "Click To View"));
    EXPECT_TRUE(ModifyMenuA(menu, 3103, MF_GRAYED, 3103, "Mode"));
    // By position, when asked.
    EXPECT_TRUE(ModifyMenuA(menu, 8, MF_BYPOSITION | MF_GRAYED, 2000, "Exit "));
    EXPECT_FALSE(ModifyMenuA(menu, 4242, MF_STRING, 4242, "nowhere"));
    // Nine items fill positions 0 to 8, so 9 is the first that does not exist.
    EXPECT_FALSE(ModifyMenuA(menu, 9, MF_BYPOSITION, 1, "past the end"));
    EXPECT_FALSE(ModifyMenuA(0x20FFFFFF, 3100, MF_STRING, 3100, "no menu"));

    const auto items = platform::menuItems(menu);
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[3].flags, MF_STRING);
    EXPECT_EQ(items[3].text, QStringLiteral("Click To View"));
    EXPECT_EQ(items[6].flags, MF_GRAYED);
    EXPECT_EQ(items[6].text, QStringLiteral("Mode"));
    // MF_BYPOSITION only says how to find the item and is not stored with its flags.
    EXPECT_EQ(items[8].flags, MF_GRAYED);
    EXPECT_EQ(items[8].text, QStringLiteral("Exit "));
    EXPECT_EQ(items[4].text, QStringLiteral("Change Scale")); // neighbours untouched
}

// Once a text item stands in the first column, an owner-drawn one can no longer be appended. The
// rest uses a handle that was valid before, so it must be forgotten on destruction and not merely
// be unknown.
TEST_F(MenuTest, RefusesOwnerDrawnItemsOutsideTheLeadingColumnAndUnknownMenus)
{
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 1, "Text"));
    EXPECT_FALSE(AppendMenuA(menu, MF_OWNERDRAW, 2, nullptr));
    EXPECT_FALSE(AppendMenuA(0, MF_STRING, 3, "none"));
    const HMENU gone = CreatePopupMenu();
    EXPECT_TRUE(DestroyMenu(gone));
    EXPECT_FALSE(DestroyMenu(gone));
    EXPECT_FALSE(AppendMenuA(gone, MF_STRING, 4, "gone"));
    EXPECT_FALSE(platform::isMenu(gone));
    EXPECT_TRUE(platform::menuItems(gone).empty());
}

TEST_F(MenuTest, ReturnsTheCommandChosenWithTheKeyboard)
{
    buildTrayLikeMenu();
    // Down from nothing lands on About; the separator is skipped; Return chooses.
    whenMenuOpen([](QMenu* open) {
        // The first press passes over the disabled sidebar at position 0, the second over the
        // separator at position 2, which leaves 3100 selected.
        pressKey(open, Qt::Key_Down);
        pressKey(open, Qt::Key_Down);
        pressKey(open, Qt::Key_Return);
    });
    EXPECT_EQ(track(), 3100u);
}

TEST_F(MenuTest, ReturnsZeroOnEscape)
{
    buildTrayLikeMenu();
    whenMenuOpen([](QMenu* open) { pressKey(open, Qt::Key_Escape); });
    EXPECT_EQ(track(), 0u);
}

// A timer fires while track() is waiting and shows a second window, which must close the menu as
// if nothing had been chosen.
TEST_F(MenuTest, ClosesWithZeroWhenATimerShowsAnotherWindowOfTheProgram)
{
    buildTrayLikeMenu();
    QWidget other; // as a borderless flash form would be
    other.setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    int ticksInsideTheMenu = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        // The count rises only while the menu is visible, because the earlier conditions are
        // tested first. Comparing with exactly 3 shows the other window once, however many ticks
        // follow.
        if (platform::openMenuWidget() && platform::openMenuWidget()->isVisible() && ++ticksInsideTheMenu == 3) {
            other.show();
            // Lets the showing take effect before the window is hidden again.
            QApplication::processEvents();
            other.hide();
        }
    });
    ticker.start(5);
    // The action is empty, leaving it to the other window to close the menu.
    whenMenuOpen([](QMenu*) {});
    EXPECT_EQ(track(), 0u);
    EXPECT_GE(ticksInsideTheMenu, 3); // the timer kept ticking inside the menu's loop
    EXPECT_EQ(platform::openMenuWidget(), nullptr);
}

TEST_F(MenuTest, EndMenuClosesTheOpenMenuWithZero)
{
    buildTrayLikeMenu();
    // With no menu open there is nothing to end, so the call reports failure.
    EXPECT_FALSE(EndMenu());
    whenMenuOpen([](QMenu*) { EXPECT_TRUE(EndMenu()); });
    EXPECT_EQ(track(), 0u);
}

// Follows one owner-drawn item from measuring to the finished picture. The callback takes the
// image and rectangles while the menu is open, then closes it; the checks run afterwards on those
// copies and on the log.
TEST_F(MenuTest, OwnerDrawMessagesCarryTheirStructuresAndThePaintShowsInTheMenu)
{
    buildTrayLikeMenu();
    QImage rendered;
    RECT aboutRect{};
    RECT sidebarRect{};
    QRect menuGeometry;
    whenMenuOpen([&](QMenu* open) {
        rendered = open->grab().toImage();
        menuGeometry = open->geometry();
        GetMenuItemRect(hwnd, menu, 0, &sidebarRect);
        GetMenuItemRect(hwnd, menu, 1, &aboutRect);
        pressKey(open, Qt::Key_Escape);
    });
    EXPECT_EQ(track(), 0u);
    rendered.save(testsupport::artifactPath(QStringLiteral("menu_owner_draw.png")));

    // Measure first, then draw, both to the owner's current procedure.
    ASSERT_GE(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[0], WM_MEASUREITEM);
    EXPECT_EQ(log.messages[1], WM_DRAWITEM);
    EXPECT_EQ(log.measured.CtlType, ODT_MENU);
    EXPECT_EQ(log.measured.itemID, 1000u);
    EXPECT_EQ(log.measured.itemHeight, static_cast<UINT>(platform::MenuRowHeight));
    EXPECT_EQ(log.drawn.CtlType, ODT_MENU);
    EXPECT_EQ(log.drawn.itemID, 1000u);
    EXPECT_EQ(log.drawn.itemAction, ODA_DRAWENTIRE);
    // Comes from the MF_DISABLED flag the sidebar was appended with.
    EXPECT_EQ(log.drawn.itemState, ODS_DISABLED);
    // For a menu item this field carries the menu's handle, not a window's.
    EXPECT_EQ(log.drawn.hwndItem, menu);
    // The item is 5 + the check-mark space wide and a row high, at the surface's corner.
    EXPECT_EQ(log.drawn.rcItem.left, 0);
    EXPECT_EQ(log.drawn.rcItem.top, 0);
    EXPECT_EQ(log.drawn.rcItem.right, 5 + platform::OwnerDrawCheckSpace);
    EXPECT_EQ(log.drawn.rcItem.bottom, platform::MenuRowHeight);
    EXPECT_EQ(platform::imageOf(log.drawn.hDC), nullptr); // the surface went with the menu

    // The item rectangles were real while the owner drew.
    ASSERT_EQ(log.rectsSeenWhileDrawing.size(), 4u);
    // Index 1 is About and index 2 the separator, matching the positions asked for in ownerProc.
    EXPECT_EQ(log.rectsSeenWhileDrawing[1].bottom - log.rectsSeenWhileDrawing[1].top, platform::MenuRowHeight);
    EXPECT_EQ(log.rectsSeenWhileDrawing[2].bottom - log.rectsSeenWhileDrawing[2].top, platform::MenuSeparatorHeight);
    EXPECT_EQ(aboutRect.top, log.rectsSeenWhileDrawing[1].top);
    EXPECT_EQ(aboutRect.bottom - aboutRect.top, platform::MenuRowHeight);
    EXPECT_GE(aboutRect.left, sidebarRect.right); // second column after the first
    EXPECT_TRUE(menuGeometry.contains(QPoint(aboutRect.left, aboutRect.top)));

    // The painted strip shows at the menu's inner corner, taller than the item itself,
    // and nowhere in the second column.
    ASSERT_FALSE(rendered.isNull());
    // Item rectangles are in screen coordinates while the grabbed image starts at the menu's own
    // corner, so the menu's origin is subtracted.
    const int dx = sidebarRect.left - menuGeometry.left();
    const int dy = sidebarRect.top - menuGeometry.top();
    EXPECT_EQ(rendered.pixelColor(dx, dy), log.paint);
    // The strip covers columns 0 to 17 and rows 0 to 59, so this is its last pixel. The next two
    // checks look just past its right and bottom edges.
    EXPECT_EQ(rendered.pixelColor(dx + 17, dy + log.paintRows - 1), log.paint);
    EXPECT_NE(rendered.pixelColor(dx + 18, dy + 5), log.paint);
    EXPECT_NE(rendered.pixelColor(dx + 5, dy + log.paintRows), log.paint);
    EXPECT_NE(rendered.pixelColor(aboutRect.left - menuGeometry.left() + 2, aboutRect.top - menuGeometry.top() + 2),
              log.paint);
}

TEST_F(MenuTest, TheLeadingColumnIsAsTallAsTheMenuAndTheBarSeparatesIt)
{
    buildTrayLikeMenu();
    RECT sidebar{};
    RECT exitRect{};
    QRect geometry;
    QImage rendered;
    whenMenuOpen([&](QMenu* open) {
        geometry = open->geometry();
        rendered = open->grab().toImage();
        GetMenuItemRect(hwnd, menu, 0, &sidebar);
        GetMenuItemRect(hwnd, menu, 8, &exitRect);
        EndMenu();
    });
    track();
    // Six rows and two separators make the second column, and the menu.
    const int column = 6 * platform::MenuRowHeight + 2 * platform::MenuSeparatorHeight;
    // The sidebar adds nothing to the height: the six rows are About, the four window items and
    // Exit, all in the second column.
    EXPECT_EQ(geometry.height(), column);
    EXPECT_EQ(exitRect.bottom - exitRect.top, platform::MenuRowHeight);
    // QRect::bottom() is the last row inside the rectangle while RECT.bottom is the first one
    // outside, hence the added 1.
    EXPECT_LE(exitRect.bottom, geometry.bottom() + 1);
    EXPECT_EQ(sidebar.right - sidebar.left, 18);
    // The dividing bar: a dark line right of the leading column, over the menu's height.
    const int barX = sidebar.right - geometry.left() + 1;
    const QColor dark = QApplication::palette().color(QPalette::Dark);
    EXPECT_EQ(rendered.pixelColor(barX, geometry.height() / 2).rgb(), dark.rgb());
    // The very last row shows that the bar reaches the bottom and does not stop at the sidebar's
    // one-row item.
    EXPECT_EQ(rendered.pixelColor(barX, geometry.height() - 1).rgb(), dark.rgb());
}

// Destroying the menu makes its handle unknown at once, yet the popup still takes keys and returns
// About's command, 1000. TearDown then finds no menu left to destroy.
TEST_F(MenuTest, ADestroyedMenuStaysUsableUntilItCloses)
{
    buildTrayLikeMenu();
    whenMenuOpen([&](QMenu* open) {
        EXPECT_TRUE(DestroyMenu(menu));
        EXPECT_FALSE(platform::isMenu(menu));
        pressKey(open, Qt::Key_Down);
        pressKey(open, Qt::Key_Return);
    });
    EXPECT_EQ(track(), 1000u);
    EXPECT_EQ(platform::openMenuWidget(), nullptr);
}

TEST_F(MenuTest, AnItemEditedWhileOpenShowsItsNewTextAndState)
{
    buildTrayLikeMenu();
    QString textAfter;
    // Starts as true so that the check also fails when no matching action is found.
    bool enabledAfter = true;
    whenMenuOpen([&](QMenu* open) {
        ModifyMenuA(menu, 3101, MF_GRAYED, 3101, "Change Scale  ");
        for (QAction* action : open->actions()) {
            // The prefix fits both the old and the new text, so an action that was not updated is
            // still found and then fails the exact comparison.
            if (action->text().startsWith(QStringLiteral("Change Scale"))) {
                textAfter = action->text();
                enabledAfter = action->isEnabled();
            }
        }
        EndMenu();
    });
    track();
    EXPECT_EQ(textAfter, QStringLiteral("Change Scale  "));
    EXPECT_FALSE(enabledAfter);
}

// The menu is asked to open at the screen's last pixel, where it has no room to the right or
// below, so it must end at that point instead of starting there.
TEST_F(MenuTest, OpensWhereItFitsOnTheScreen)
{
    buildTrayLikeMenu();
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    QRect atCorner;
    whenMenuOpen([&](QMenu* open) {
        atCorner = open->geometry();
        EndMenu();
    });
    // At the bottom-right corner, as from a tray: the menu opens up and to the left.
    const QPoint corner = screen.bottomRight();
    track(TPM_RETURNCMD, corner);
    EXPECT_TRUE(screen.contains(atCorner)) << atCorner.x() << "," << atCorner.y();
    // The menu's last row lies just above the requested point: for a corner at (799, 599) it ends
    // at row 598 and column 798.
    EXPECT_EQ(atCorner.bottom() + 1, corner.y());
    EXPECT_EQ(atCorner.right() + 1, corner.x());
}

TEST_F(MenuTest, WithoutReturnCmdTheChoiceGoesToTheOwnerAsACommand)
{
    buildTrayLikeMenu();
    platform::MenuChooser chooser([](HMENU, QPoint) { return 2000u; });
    // Without TPM_RETURNCMD the result only reports success. The choice arrives as WM_COMMAND,
    // whose wParam is the bare command for a menu.
    EXPECT_EQ(TrackPopupMenu(menu, 0, 10, 10, 0, hwnd, nullptr), TRUE_);
    ASSERT_EQ(log.commands.size(), 1u);
    EXPECT_EQ(log.commands[0], 2000u);
}

// The chooser receives the menu handle and the requested point, and its answer becomes the result
// of track(). The point must arrive exactly as passed in.
TEST_F(MenuTest, AChooserAnswersInsteadOfAPopup)
{
    buildTrayLikeMenu();
    HMENU seen = 0;
    QPoint seenAt;
    platform::MenuChooser chooser([&](HMENU m, QPoint at) {
        seen = m;
        seenAt = at;
        return 3103u;
    });
    EXPECT_EQ(track(TPM_RETURNCMD, {640, 470}), 3103u);
    EXPECT_EQ(seen, menu);
    EXPECT_EQ(seenAt, QPoint(640, 470));
    EXPECT_EQ(chooser.calls(), 1);
}

TEST_F(MenuTest, RefusesAnUnknownMenuOrOwnerAndASecondMenuWhileOneIsOpen)
{
    buildTrayLikeMenu();
    // Each of these two calls has one unknown handle and is otherwise valid, so the menu and the
    // owner are checked separately.
    EXPECT_EQ(TrackPopupMenu(0x20FFFFFF, TPM_RETURNCMD, 0, 0, 0, hwnd, nullptr), 0);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, 0x10FFFFFF, nullptr), 0);
    // -1 is neither success nor refusal, so a final 0 proves that the inner call ran and was
    // turned down.
    BOOL nested = -1;
    whenMenuOpen([&](QMenu*) {
        nested = TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, hwnd, nullptr);
        // The refused call leaves the first menu open, so it still has to be closed for track() to
        // return.
        EndMenu();
    });
    track();
    EXPECT_EQ(nested, 0);
}

} // namespace
