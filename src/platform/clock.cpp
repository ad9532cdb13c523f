// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"

#include <ctime>

namespace platform {

namespace {

// Turns the kernel's boot-time reading into one nanosecond count, through a single stateless
// object that callers share.
class BootClock final : public Clock
{
public:
    std::chrono::nanoseconds now() const override
    {
        timespec ts{};
        ::clock_gettime(CLOCK_BOOTTIME, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    }
};

} // namespace

const Clock& bootClock()
{
    // Built on the first call, so the returned reference stays valid until static destruction at
    // exit.
    static const BootClock clock;
    return clock;
}

} // namespace platform
