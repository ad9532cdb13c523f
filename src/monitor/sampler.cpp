// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/sampler.h"

#include "platform/forms.h"
#include "platform/network_source.h"

#include <QMetaMethod>

Sampler::Sampler(NetworkSource& source, QObject* parent)
    : QObject(parent)
    , m_source(source)
{
    tmrCount = new forms::Timer(this, TickInterval, false);
    tmrCount->setObjectName(QStringLiteral("tmrCount"));
    // The rate is measured over the time that really passed, so the tick need not be
    // punctual: a coarse timer may share its wake-up with the rest of the system's.
    tmrCount->setTimerType(Qt::CoarseTimer);
    connect(tmrCount, &forms::Timer::Tick, this, &Sampler::tmrCount_Timer);
}

Sampler::~Sampler() = default;

void Sampler::tmrCount_Timer()
{
    // The last window has gone: no more wake-ups until the next one listens.
    if (!isSignalConnected(QMetaMethod::fromSignal(&Sampler::Tick))) {
        tmrCount->setEnabled(false);
        return;
    }
    const SharedRead read(m_source);
    Q_EMIT Tick();
}

void Sampler::connectNotify(const QMetaMethod& signal)
{
    // Started again, a running timer would put its next tick off.
    if (signal == QMetaMethod::fromSignal(&Sampler::Tick) && !tmrCount->Enabled())
        tmrCount->setEnabled(true);
}
