// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs steps in passes of a running event loop, one pass each, as the windows' ticks run:
// the network source shares one read of the kernel within a pass and reads again in the
// next.

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace testsupport {

inline void inPasses(const std::vector<std::function<void()>>& steps)
{
    QEventLoop loop;
    std::size_t next = 0;
    std::function<void()> run = [&] {
        if (next == steps.size()) {
            loop.quit();
            return;
        }
        steps[next++]();
        // A timer that has not run out yet: the loop waits for it, which ends the pass.
        QTimer::singleShot(1, &loop, run);
    };
    QTimer::singleShot(0, &loop, run);
    loop.exec();
    EXPECT_EQ(next, steps.size());
}

} // namespace testsupport
