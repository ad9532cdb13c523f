// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clock rates are measured on. A boot-time clock goes on while the machine is
// suspended and never steps, so the time between two readings is the time that really
// passed. Tests put a clock of their own in its place.

#include <chrono>

namespace platform {

class Clock
{
public:
    Clock() = default;
    virtual ~Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    Clock(Clock&&) = delete;
    Clock& operator=(Clock&&) = delete;

    // Time since some fixed point; only differences mean anything.
    virtual std::chrono::nanoseconds now() const = 0;
};

// CLOCK_BOOTTIME.
const Clock& bootClock();

} // namespace platform
