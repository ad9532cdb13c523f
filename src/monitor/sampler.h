// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 500 ms tick of a host's monitor windows: one timer for the whole set, and at each
// tick one read of the network tables that every window samples from.

#include <QObject>

class NetworkSource;

namespace forms {
class Timer;
} // namespace forms

class Sampler final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Sampler)

public:
    static constexpr int TickInterval = 500;

    // The source must outlive the sampler.
    explicit Sampler(NetworkSource& source, QObject* parent = nullptr);
    ~Sampler() override;

    // What the windows' statistics read.
    NetworkSource& source() const { return m_source; }

Q_SIGNALS:
    // Each window connected samples; the tables it reads come from the tick's one read.
    void Tick();

protected:
    // The timer runs only while some window listens: it starts with the first, and stops
    // at the first tick that finds none.
    void connectNotify(const QMetaMethod& signal) override;

private:
    void tmrCount_Timer();

    NetworkSource& m_source;
    forms::Timer* tmrCount = nullptr;
};
