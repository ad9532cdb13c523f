// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display_check.h"

#include <gtest/gtest.h>

namespace {

using platform::DisplayPlan;
using platform::DisplayRequest;
using Outcome = DisplayPlan::Outcome;

// Checks how a display request becomes a decision to open, to open on Wayland or to refuse, and
// what the user is told. The table test passes hand-built requests to planDisplay and compares the
// outcome, the platform and the message. The other tests read the text of waylandWarning and the
// request that currentDisplayRequest builds from a command line. Requests are filled by position,
// so a change in the order of DisplayRequest's fields changes what the rows mean.
struct Case
{
    const char* what;
    DisplayRequest request;
    Outcome outcome;
    QByteArray platform; // what QT_QPA_PLATFORM becomes; empty: left alone
    const char* names;   // part of the refusal's line
};

// Rows that give only six values leave the compositor's socket at the struct's default. The rows
// also pin precedence: offscreen given as the option opens although the environment says xcb and
// no DISPLAY is set, while xcb as the option over offscreen in the environment is refused.
TEST(DisplayCheck, APlatformIsOpenedOnlyWhereOneCanBe)
{
    // platformOption, displayOption, QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY, Wayland plugin,
    // compositor's socket
    const Case cases[] = {
        {"X11", {{}, {}, {}, ":0", {}, false}, Outcome::Open, {}, nullptr},
        {"nothing at all", {{}, {}, {}, {}, {}, true}, Outcome::Refuse, {}, "DISPLAY is not set"},
        {"-display names the server", {{}, ":3", {}, {}, {}, false}, Outcome::Open, {}, nullptr},
        {"X11 chosen without a display", {{}, {}, "xcb", {}, {}, false}, Outcome::Refuse, {}, "DISPLAY is not set"},
        {"X11 chosen with options", {{}, {}, "xcb:nograb", {}, "wayland-0", true}, Outcome::Refuse, {}, "DISPLAY"},
        {"-platform before the environment", {"xcb", {}, "offscreen", {}, {}, false}, Outcome::Refuse, {}, "DISPLAY"},
        {"offscreen needs nothing", {{}, {}, "offscreen", {}, {}, false}, Outcome::Open, {}, nullptr},
        {"-platform offscreen", {"offscreen", {}, "xcb", {}, {}, false}, Outcome::Open, {}, nullptr},
        {"Wayland with XWayland goes through X11",
         {{}, {}, {}, ":0", "wayland-0", false},
         Outcome::Open,
         "xcb",
         nullptr},
        {"pure Wayland with the plugin",
         {{}, {}, {}, {}, "wayland-0", true, true},
         Outcome::OpenOnWayland,
         "wayland",
         nullptr},
        {"pure Wayland without it", {{}, {}, {}, {}, "wayland-0", false, true}, Outcome::Refuse, {}, "XWayland"},
        {"Wayland chosen, with XWayland there",
         {{}, {}, "wayland", ":0", "wayland-0", true, true},
         Outcome::OpenOnWayland,
         {},
         nullptr},
        {"Wayland chosen, no plugin",
         {{}, {}, "wayland-egl", ":0", "wayland-0", false},
         Outcome::Refuse,
         {},
         "qt6-wayland"},
        {"pure Wayland, the compositor gone",
         {{}, {}, {}, {}, "wayland-0", true, false},
         Outcome::Refuse,
         {},
         "XWayland"},
        {"Wayland chosen, no compositor",
         {{}, {}, "wayland", {}, {}, true, false},
         Outcome::Refuse,
         {},
         "no Wayland compositor"},
        {"a list tries its first",
         {{}, {}, "wayland;xcb", ":0", "wayland-0", true, true},
         Outcome::OpenOnWayland,
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DisplayPlan plan = platform::planDisplay(c.request);
        EXPECT_EQ(plan.outcome, c.outcome);
        // Empty is expected where the environment already made the choice: wayland chosen there
        // opens on Wayland with nothing to set, whereas the same outcome with no choice made must
        // give "wayland".
        EXPECT_EQ(plan.platform, c.platform);
        // In this table the refusals are the rows with names; for a plan that opens, the message
        // is not checked.
        if (c.names) {
            EXPECT_TRUE(plan.message.startsWith("kelparo: ")) << plan.message.constData();
            EXPECT_TRUE(plan.message.contains(c.names)) << plan.message.constData();
            // The message must be one line, so even a newline at its end fails.
            EXPECT_FALSE(plan.message.contains('\n'));
        }
    }
}

// The advice depends on the request: with no DISPLAY the warning must mention XWayland, while with
// DISPLAY at :0 and Wayland chosen it must give the setting that selects xcb.
TEST(DisplayCheck, TheWaylandWarningSaysHowToGetPlacementBack)
{
    const QByteArray pure = platform::waylandWarning({{}, {}, {}, {}, "wayland-0", true, true});
    EXPECT_TRUE(pure.contains("XWayland")) << pure.constData();
    const QByteArray chosen = platform::waylandWarning({{}, {}, "wayland", ":0", "wayland-0", true, true});
    EXPECT_TRUE(chosen.contains("QT_QPA_PLATFORM=xcb")) << chosen.constData();
    for (const QByteArray& line : {pure, chosen}) {
        EXPECT_TRUE(line.startsWith("kelparo: "));
        EXPECT_TRUE(line.contains("placed") && line.contains("on top")) << line.constData();
        EXPECT_FALSE(line.contains('\n'));
    }
}

TEST(DisplayCheck, TheCommandLineNamesThePlatformAndTheServer)
{
    // Writable arrays, because argv holds char* and a string literal does not convert to that in
    // C++.
    char program[] = "kelparo";
    char platformOption[] = "--platform";
    char platformValue[] = "xcb";
    char displayOption[] = "-display";
    char displayValue[] = ":7";
    char* argv[] = {program, platformOption, platformValue, displayOption, displayValue, nullptr};
    // The count of 5 leaves out the closing nullptr, as main's argc does. One option is spelled
    // with two dashes and the other with one, and each value is the argument after its option.
    const DisplayRequest request = platform::currentDisplayRequest(5, argv);
    EXPECT_EQ(request.platformOption, "xcb");
    EXPECT_EQ(request.displayOption, ":7");
}

} // namespace
