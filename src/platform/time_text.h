// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTime>

#include <chrono>

namespace forms {

// The time of day as text in the system's long time format, without a time zone.
QString TimeText(const QTime& time);
// The time of day of a moment, in the zone the system has when asked: a zone changed
// while we run (a laptop that travels) shows at once.
QString TimeText(std::chrono::system_clock::time_point moment);

} // namespace forms
