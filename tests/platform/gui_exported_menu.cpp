// SPDX-License-Identifier: GPL-3.0-or-later
// The menu a tray host draws itself: what of a menu it shows, how it follows the menu's
// changes and where a choice there goes.

#include "platform/exported_menu.h"
#include "platform/menus.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using platform::ExportedMenu;
using platform::IconMenu;

// The tray menu's shape: an owner-drawn first column, then text items, check marks,
// greying and separators.
HMENU trayLikeMenu()
{
    const HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_OWNERDRAW | MF_DISABLED, 1000, nullptr);
    AppendMenuA(menu, MF_MENUBARBREAK, 1000, "About");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // MF_STRING is zero, so MF_CHECKED here and MF_GRAYED below still add text items. Giving the
    // style alone is enough.
    AppendMenuA(menu, MF_CHECKED, 3100, "198.51.100.1");
    AppendMenuA(menu, MF_STRING, 3101, "Change Scale");
    AppendMenuA(menu, MF_STRING, 3103, "Show Digital        ");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 3200, "203.0.113.1");
    // It carries the same text as 3101 on purpose: a test that looks this item up must say which
    // of the two it means.
    AppendMenuA(menu, MF_GRAYED, 3201, "Change Scale");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 2000, "Exit");
    return menu;
}

// What a test compares of one QAction. The defaults stand for a plain item, so an expected list
// writes {text} for one that is enabled and has no check mark, and {} for a separator.
struct Shown
{
    QString text; // empty for a separator
    bool enabled = true;
    bool checkable = false;
    bool checked = false;

    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Shown.
void PrintTo(const Shown& s, std::ostream* os)
{
    *os << '"' << s.text.toStdString() << "\" enabled " << s.enabled << " checkable " << s.checkable << " checked "
        << s.checked;
}

// A separator is written with fixed values, whatever its action says of itself, so that it equals
// the {} of an expected list.
std::vector<Shown> shown(const ExportedMenu& exported)
{
    std::vector<Shown> result;
    for (const QAction* action : exported.menu()->actions()) {
        if (action->isSeparator())
            result.push_back({{}, true, false, false});
        else
            result.push_back({action->text(), action->isEnabled(), action->isCheckable(), action->isChecked()});
    }
    return result;
}

// skip is the number of matches to pass over. It is counted down only where the text matches, as
// && stops before it otherwise: with "Change Scale" and skip 1, item 3101 takes it to 0 and 3201
// is returned. Too few matches give nullptr.
QAction* actionWithText(const ExportedMenu& exported, const QString& text, int skip = 0)
{
    for (QAction* action : exported.menu()->actions()) {
        if (action->text() == text && skip-- == 0)
            return action;
    }
    return nullptr;
}

// Delivers the queued calls of every object and no other kind of event, so a test decides when a
// change or a choice is acted on. Deferred deletes stay queued.
void runPostedCalls()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

class ExportedMenuTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (HMENU menu : m_menus)
            DestroyMenu(menu);
        // Calls queued by this test, the destruction above included, are run here so that they do
        // not turn up in the next test.
        runPostedCalls();
    }

    // Hands the menu to the fixture, which destroys it at the end even if an assertion leaves the
    // test early.
    HMENU made(HMENU menu)
    {
        m_menus.push_back(menu);
        return menu;
    }

    // The callbacks hold this and read the fixture's fields when called. A test can therefore swap
    // the menu or set a hook after the ExportedMenu is made, but the fixture has to outlive it.
    IconMenu source()
    {
        IconMenu menu;
        menu.menu = [this] { return current; };
        menu.aboutToShow = [this] {
            ++aboutToShowCalls;
            if (onAboutToShow)
                onAboutToShow();
        };
        menu.chosen = [this](UINT c) {
            // Recorded before the hook runs, since the hook may destroy the ExportedMenu that is
            // making this call.
            chosen.push_back(c);
            if (onChosen)
                onChosen(c);
        };
        return menu;
    }

    // The handle the menu callback gives out. A test assigns a new one to stand for a rebuilt
    // menu.
    HMENU current = 0;
    int aboutToShowCalls = 0;
    std::function<void()> onAboutToShow;
    std::vector<UINT> chosen;
    std::function<void(UINT)> onChosen;

private:
    std::vector<HMENU> m_menus;
};

TEST_F(ExportedMenuTest, ShowsTheTextItemsSeparatorsCheckMarksAndGreyingButNotTheOwnerDrawnColumn)
{
    current = made(trayLikeMenu());
    ExportedMenu exported(source());
    // Ten entries of the eleven appended: the owner-drawn one is left out, though it shares
    // command 1000 with "About". Blanks at the end of a text are kept.
    const std::vector<Shown> expected{
        {QStringLiteral("About")},
        {},
        {QStringLiteral("198.51.100.1"), true, true, true},
        {QStringLiteral("Change Scale")},
        {QStringLiteral("Show Digital        ")},
        {},
        // Only a checked item is checkable: an unchecked one would show an empty box.
        {QStringLiteral("203.0.113.1"), true, false, false},
        {QStringLiteral("Change Scale"), false},
        {},
        {QStringLiteral("Exit")},
    };
    EXPECT_EQ(shown(exported), expected);
}

TEST_F(ExportedMenuTest, FollowsChangesFromTheEventLoopInPlaceWhileTheKindsStay)
{
    current = made(trayLikeMenu());
    ExportedMenu exported(source());
    const QPointer<QAction> scale = actionWithText(exported, QStringLiteral("Change Scale"));
    ASSERT_TRUE(scale);

    // Without MF_BYPOSITION the second argument is a command, not a position. Both changes are
    // made before the loop runs, so they form one run.
    ModifyMenuA(current, 3101, MF_GRAYED, 3101, "Change Scale");
    ModifyMenuA(current, 3103, MF_GRAYED, 3103, "Show Analog");
    EXPECT_TRUE(scale->isEnabled()) << "a change is followed from the event loop, once for a run of changes";
    runPostedCalls();
    EXPECT_FALSE(scale->isEnabled());
    EXPECT_EQ(scale, actionWithText(exported, QStringLiteral("Change Scale"))) << "the same item, changed in place";
    QAction* mode = actionWithText(exported, QStringLiteral("Show Analog"));
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(mode->isEnabled());
}

TEST_F(ExportedMenuTest, AnItemThatLosesItsCheckMarkComesAsANewItem)
{
    // A host keeps a property until it hears a new value, and is never told that the check
    // type has gone: the old item would keep an empty box.
    current = made(trayLikeMenu());
    ExportedMenu exported(source());
    const QPointer<QAction> checked = actionWithText(exported, QStringLiteral("198.51.100.1"));
    ASSERT_TRUE(checked);
    ModifyMenuA(current, 3100, MF_STRING, 3100, "198.51.100.1");
    runPostedCalls();
    QAction* now = actionWithText(exported, QStringLiteral("198.51.100.1"));
    ASSERT_NE(now, nullptr);
    // The pointer clears itself when its object is deleted. Deferred deletes have not been run, so
    // the old item must have been deleted directly.
    EXPECT_FALSE(checked) << "the checked item is gone";
    EXPECT_FALSE(now->isCheckable());

    // The way back: an item without a mark gains one and has to become checkable again.
    ModifyMenuA(current, 3100, MF_CHECKED, 3100, "198.51.100.1");
    runPostedCalls();
    now = actionWithText(exported, QStringLiteral("198.51.100.1"));
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->isChecked());
}

TEST_F(ExportedMenuTest, FollowsTheMenuToANewHandleAndShowsNothingOfAMenuThatIsGone)
{
    current = made(trayLikeMenu());
    ExportedMenu exported(source());
    // A rebuild: a new menu, the old one destroyed.
    const HMENU rebuilt = made(CreatePopupMenu());
    AppendMenuA(rebuilt, MF_STRING, 1000, "About");
    AppendMenuA(rebuilt, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(rebuilt, MF_STRING, 2000, "Exit");
    DestroyMenu(current);
    // The change is still queued at this point, so by the time it is followed the menu callback
    // already gives the new handle.
    current = rebuilt;
    runPostedCalls();
    const std::vector<Shown> expected{{QStringLiteral("About")}, {}, {QStringLiteral("Exit")}};
    EXPECT_EQ(shown(exported), expected);

    // Now current names a destroyed menu and nothing replaces it. The exported menu has to come
    // out empty, not keep its last items.
    DestroyMenu(rebuilt);
    runPostedCalls();
    EXPECT_TRUE(exported.menu()->actions().isEmpty());
}

TEST_F(ExportedMenuTest, AChoiceHandsOverItsCommandFromTheEventLoopAndMayTakeTheMenuAway)
{
    current = made(trayLikeMenu());
    auto exported = std::make_unique<ExportedMenu>(source());
    const QPointer<QMenu> widget = exported->menu();
    // The harshest thing a command can do: it destroys the ExportedMenu while that object's own
    // callback is still running.
    onChosen = [&](UINT) { exported.reset(); };

    actionWithText(*exported, QStringLiteral("203.0.113.1"))->trigger();
    EXPECT_TRUE(chosen.empty()) << "carried out inside the host's call";
    runPostedCalls();
    EXPECT_EQ(chosen, std::vector<UINT>{3200});
    EXPECT_FALSE(exported);
    EXPECT_FALSE(widget) << "the menu went with it";
}

TEST_F(ExportedMenuTest, AChosenCheckedItemShowsWhatTheMenuSaysAfterwards)
{
    // Triggering a checkable action unchecks it; the command decides what holds.
    current = made(trayLikeMenu());
    ExportedMenu exported(source());
    actionWithText(exported, QStringLiteral("198.51.100.1"))->trigger();
    runPostedCalls();
    EXPECT_EQ(chosen, std::vector<UINT>{3100});
    QAction* item = actionWithText(exported, QStringLiteral("198.51.100.1"));
    ASSERT_NE(item, nullptr);
    // No command changed the menu, so the mark has to be put back although no menu change called
    // for it.
    EXPECT_TRUE(item->isChecked()) << "the menu still has the mark";
}

TEST_F(ExportedMenuTest, OpeningAsksForAnUpdateAndShowsItAtOnce)
{
    current = made(trayLikeMenu());
    ExportedMenu exported(source());
    // Ungreys 3201 from inside the request for an update. No posted calls are run afterwards, so
    // the new state has to be read before the signal returns.
    onAboutToShow = [this] { ModifyMenuA(current, 3201, MF_STRING, 3201, "Change Scale"); };
    Q_EMIT exported.menu()->aboutToShow();
    EXPECT_EQ(aboutToShowCalls, 1);
    // Skips 3101, which has the same text and was enabled all along, so finding it would prove
    // nothing.
    QAction* second = actionWithText(exported, QStringLiteral("Change Scale"), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isEnabled()) << "the host reads the menu as soon as it has asked";
}

TEST(MenuChanges, AreToldOnceForARunOfChangesAndNotAfterTheListenerIsGone)
{
    // The listener lives as long as this object, so resetting it is how the test takes the
    // listener away.
    auto context = std::make_unique<QObject>();
    int told = 0;
    platform::onMenusChanged(context.get(), [&told] { ++told; });
    const HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "One");
    AppendMenuA(menu, MF_STRING, 2, "Two");
    ModifyMenuA(menu, 2, MF_GRAYED, 2, "Two");
    EXPECT_EQ(told, 0);
    runPostedCalls();
    EXPECT_EQ(told, 1);

    context.reset();
    // Destroying a menu is a change too. With the context gone the count stays at 1.
    DestroyMenu(menu);
    runPostedCalls();
    EXPECT_EQ(told, 1);
}

} // namespace
