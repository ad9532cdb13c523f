// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/timer.h"

namespace forms {

Timer::Timer(QObject* parent, int intervalMs, bool enabled)
    : QObject(parent)
    , m_interval(intervalMs)
    , m_enabled(enabled)
{
    // As a child it follows this object to another thread; as a member it is destroyed before
    // QObject deletes its children, so never twice.
    m_timer.setParent(this);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Timer::Tick);
    apply();
}

void Timer::setInterval(int milliseconds)
{
    m_interval = milliseconds;
    apply();
}

void Timer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    apply();
}

void Timer::setTimerType(Qt::TimerType type)
{
    // QTimer takes a new type only at its next start.
    m_timer.setTimerType(type);
    apply();
}

void Timer::apply()
{
    // Given 0, QTimer would fire on every pass of the event loop, so 0 stops it here, as does a
    // negative interval.
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

} // namespace forms
