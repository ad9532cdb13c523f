// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting for a tray host costs nothing while none comes: no clock runs and nothing is
// asked of the bus or the X server.

#include "platform/tray_watch.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(TrayWatch, WaitingForAHostAsksNothingUntilOneComes)
{
    platform::TrayWatch watch;
    bool made = false;
    watch.callWhenHostPresent([&made] { made = true; });
    ASSERT_TRUE(watch.pending()) << "no tray host was expected where the test runs";
    EXPECT_FALSE(made);

    // Long enough for a watch that asked on a clock to have asked again, twice over.
    const int looked = platform::TrayWatch::looksForAHost();
    QEventLoop loop;
    QTimer::singleShot(2500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(platform::TrayWatch::looksForAHost(), looked);
    EXPECT_TRUE(watch.pending());
    EXPECT_FALSE(made);

    watch.cancel();
    EXPECT_FALSE(watch.pending());
}

} // namespace
