// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A clock for tests: each reading comes a set interval after the one before (500 ms, one
// tick, unless told), so a window driven tick by tick sees its ticks on time.

#include "platform/clock.h"

#include <chrono>

class SteppingClock final : public platform::Clock
{
public:
    using nanoseconds = std::chrono::nanoseconds;

    std::chrono::nanoseconds now() const override
    {
        m_now += m_interval;
        return m_now;
    }

    // From the next reading on, readings are this far apart.
    void setInterval(nanoseconds interval) { m_interval = interval; }
    // The next reading only comes this much later besides its interval.
    void pause(nanoseconds length) { m_now += length; }

private:
    // Far from zero, as a boot-time clock is.
    mutable nanoseconds m_now = std::chrono::hours(1000);
    nanoseconds m_interval = std::chrono::milliseconds(500);
};
