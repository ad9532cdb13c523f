// SPDX-License-Identifier: GPL-3.0-or-later
// The shared state's reset, which a reload runs while the old set's menu may be open.

#include "tray/shell_state.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellStateReset, StartsANewWindowSetAndLeavesTheMenuThatMayBeOpen)
{
    ShellState shared;
    shared.AdaptorWindows.resize(3);
    shared.AdaptorCount = 2;
    shared.LoadedWindowCount = 2;
    shared.ShownWindowCount = 1;
    shared.MenuCheckFlags[1] = 8;
    shared.DigitalModeFlags[2] = true;
    shared.ModeMenuTexts[2] = QStringLiteral("Show Analog");
    shared.TrayMenuHandle = 42;
    shared.PopupPoint = {1000, 740};
    shared.SidebarLength = 197;
    shared.SidebarRect = {0, 0, 197, 18};

    shared.reset();

    EXPECT_EQ(shared.AdaptorWindows.size(), 1u) << "slot 0 only";
    EXPECT_EQ(shared.AdaptorCount, 0);
    EXPECT_EQ(shared.LoadedWindowCount, 0) << "the next window loaded is number 1";
    EXPECT_EQ(shared.ShownWindowCount, 0);
    EXPECT_EQ(shared.MenuCheckFlags, ShellState::InitialCheckFlags);
    EXPECT_FALSE(shared.DigitalModeFlags[2]);
    EXPECT_TRUE(shared.ModeMenuTexts[2].isEmpty());
    // A menu open across the reload keeps working, and the dismiss timer keeps testing
    // the cursor against where it opened.
    EXPECT_EQ(shared.TrayMenuHandle, 42u);
    EXPECT_EQ(shared.PopupPoint.x, 1000);
    EXPECT_EQ(shared.PopupPoint.y, 740);
    EXPECT_FLOAT_EQ(shared.SidebarLength, 197);
    EXPECT_EQ(shared.SidebarRect.right, 197);
    EXPECT_EQ(shared.SidebarRect.bottom, 18);
}

TEST(ShellStateReset, KeepsTheLastReadingsForTheWindowsOfTheNextSet)
{
    ShellState shared;
    shared.LastReadings[7] = {5000000000, 1200, std::chrono::seconds(90)};
    shared.reset();
    ASSERT_EQ(shared.LastReadings.count(7), 1u);
    EXPECT_EQ(shared.LastReadings[7].received, 5000000000u);
    EXPECT_EQ(shared.LastReadings[7].sent, 1200u);
    EXPECT_EQ(shared.LastReadings[7].at, std::chrono::seconds(90));
}

} // namespace
