// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A timer run out as Qt runs it out: its clockwork gets the timer event, so nothing waits
// for the clock and what runs is what the timer would run.

#include "monitor/sampler.h"
#include "platform/forms.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>

#include <stdexcept>

namespace testsupport {

inline void runOut(forms::Timer& timer)
{
    auto* clockwork = timer.findChild<QTimer*>();
    if (!clockwork)
        throw std::runtime_error("a timer without its QTimer");
    QTimerEvent event(clockwork->timerId());
    QCoreApplication::sendEvent(clockwork, &event);
}

// One tick of the window set a sampler drives.
inline void tickOf(Sampler& sampler)
{
    auto* timer = sampler.findChild<forms::Timer*>(QStringLiteral("tmrCount"));
    if (!timer)
        throw std::runtime_error("the sampler has no tmrCount");
    runOut(*timer);
}

} // namespace testsupport
