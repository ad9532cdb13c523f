// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs steps one after the other, each in a shared read of its own, as the host's sampler
// runs the windows' ticks: the source shares one read of the kernel within a step and
// reads again in the next.

#include "platform/network_source.h"

#include <functional>
#include <vector>

namespace testsupport {

inline void inSharedReads(NetworkSource& source, const std::vector<std::function<void()>>& steps)
{
    for (const std::function<void()>& step : steps) {
        const SharedRead read(source);
        step();
    }
}

} // namespace testsupport
