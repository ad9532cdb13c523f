// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What went wrong where nobody is shown a message box: one line on stderr per failure,
// which a desktop session's journal keeps. Warnings are on by default, debug output by
// QT_LOGGING_RULES (for example "kelparo.*.debug=true").

#include <QLoggingCategory>
#include <QString>

// The settings file: files we cannot read or write, values we cannot use.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
// The monitor windows: an update that failed and closed its window.
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)
// The tray icon, its menu and the window set.
Q_DECLARE_LOGGING_CATEGORY(lcTray)
// The kernel's network tables.
Q_DECLARE_LOGGING_CATEGORY(lcNet)

namespace platform {

// True the first time it is asked for `what` in this run. A failure that comes back with
// every save or every tick is told once, not every minute into a journal.
bool firstTimeTold(const QString& what);

// What the failure being handled says, for a guard that catches everything and tells it.
// Only inside a catch block.
QString currentFailure();

} // namespace platform
