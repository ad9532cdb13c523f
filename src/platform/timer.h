// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

namespace forms {

// Timers: Interval in milliseconds and Enabled; a tick comes from the event loop. An
// interval of 0 holds the timer still; writing Interval, Enabled = true or the timer type
// starts the count afresh. Precise unless told otherwise: a coarse timer may tick up to 5 %
// of the interval early or late, so that wake-ups of the system can be shared.

class Timer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Timer)

public:
    explicit Timer(QObject* parent, int intervalMs = 0, bool enabled = false);

    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    Qt::TimerType timerType() const { return m_timer.timerType(); }
    void setTimerType(Qt::TimerType type);

Q_SIGNALS:
    void Tick();

private:
    void apply();

    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = false;
};

} // namespace forms
