// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/on_screen.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using platform::reachablePlace;
using platform::ScreenArea;

namespace {

// 1024 x 768 with a 24-pixel panel at the bottom, and a second 800 x 600 screen to its
// right, top-aligned.
const ScreenArea Left{{0, 0, 1024, 768}, {0, 0, 1024, 744}};
// The second screen is 168 pixels shorter than the first and has no panel, so its full and usable
// rectangles are equal. Points right of x = 1023 and below y = 599 belong to no screen.
const ScreenArea Right{{1024, 0, 800, 600}, {1024, 0, 800, 600}};

TEST(ReachablePlace, KeepsAReachablePlaceAndBringsBackOneOffEveryScreen)
{
    const struct
    {
        const char* what;
        QRect frame;
        QList<ScreenArea> screens;
        // Only the top left corner is expected back; the size goes in to compute it. A 240 x 144
        // frame far to the lower right of the first screen ends at x = 1024 - 240 = 784 and y =
        // 744 - 144 = 600, measured on the usable height and not on 768.
        QPoint shown;
    } rows[] = {
        {"on the screen", {100, 200, 240, 144}, {Left}, {100, 200}},
        {"partly off, enough left to grab", {1000, 700, 240, 144}, {Left}, {1000, 700}},
        {"on the second screen", {1500, 100, 240, 144}, {Left, Right}, {1500, 100}},
        {"across both screens", {900, 100, 240, 144}, {Left, Right}, {900, 100}},
        {"32767 twips each way", {2184, 2184, 240, 144}, {Left}, {784, 600}},
        {"far right: to the right edge, its height kept", {5000, 300, 240, 144}, {Left}, {784, 300}},
        {"above the top", {200, -500, 240, 144}, {Left}, {200, 0}},
        {"-32768 twips each way", {-2184, -2184, 240, 144}, {Left}, {0, 0}},
        {"a sliver of 10 pixels is not reachable", {1014, 300, 240, 144}, {Left}, {784, 300}},
        {"below the second screen: onto it, not onto the first", {1600, 900, 240, 144}, {Left, Right}, {1584, 456}},
        {"the panel is kept clear", {300, 800, 240, 144}, {Left}, {300, 600}},
        {"larger than the screen: its corner at the corner", {3000, 3000, 1200, 900}, {Left}, {0, 0}},
        {"no screens at all", {3000, 3000, 240, 144}, {}, {3000, 3000}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(reachablePlace(row.frame, row.screens), row.shown) << row.what;
}

TEST(PlaceAfterScreensChanged, AWindowThatLostItsScreenComesBackAsAtStart)
{
    // The second screen unplugged: only the first is left.
    const QList<ScreenArea> left{Left};
    const struct
    {
        const char* what;
        // The place before the change decides whether a sliver may stay: at x = 1000, 24 visible
        // pixels are enough when the window stood there before, but a window that stood at x =
        // 1500 goes to 1024 - 242 = 782.
        QRect before;
        QRect now;
        QList<ScreenArea> screens;
        QPoint shown;
    } rows[] = {
        {"left where it was on a removed screen", {1500, 300, 242, 165}, {1500, 300, 242, 165}, left, {782, 300}},
        {"moved by the window manager to a sliver of 24 pixels",
         {1500, 300, 242, 165},
         {1000, 300, 242, 165},
         left,
         {782, 300}},
        {"on the screen that stays", {100, 300, 242, 165}, {100, 300, 242, 165}, left, {100, 300}},
        {"the user's own sliver on a screen that stays",
         {1000, 300, 242, 165},
         {1000, 300, 242, 165},
         left,
         {1000, 300}},
        {"the screen shrank under it",
         {900, 300, 242, 165},
         {900, 300, 242, 165},
         {{{0, 0, 800, 600}, {0, 0, 800, 600}}},
         {558, 300}},
        {"a screen was added", {1500, 300, 242, 165}, {1500, 300, 242, 165}, {Left, Right}, {1500, 300}},
        {"no screens at all", {1500, 300, 242, 165}, {1500, 300, 242, 165}, {}, {1500, 300}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(platform::placeAfterScreensChanged(row.before, row.now, row.screens), row.shown) << row.what;
}

TEST(KeepOnScreen, MovesAWidgetOffTheScreenOnToIt)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A fatal check, since the next line dereferences the pointer.
    ASSERT_NE(screen, nullptr) << "the toolkit has no screen";
    const QRect area = screen->availableGeometry();

    QWidget far;
    far.resize(240, 144);
    // Past the right and the bottom edge at once, so both coordinates have to be corrected.
    far.move(area.right() + 5000, area.bottom() + 5000);
    platform::keepOnScreen(far);
    // A title bar and borders fit as well, although the frame is not known yet.
    EXPECT_TRUE(area.contains(QRect(far.pos(), far.size() + QSize(8, 32)))) << far.pos().x() << "," << far.pos().y();

    QWidget near;
    near.resize(240, 144);
    // The counterpart: a widget already within the usable area must keep its exact position. The
    // offset starts at the area's corner, which need not be 0, 0 when a panel sits at the top or
    // left.
    near.move(area.topLeft() + QPoint(10, 20));
    platform::keepOnScreen(near);
    EXPECT_EQ(near.pos(), area.topLeft() + QPoint(10, 20));
}

} // namespace
