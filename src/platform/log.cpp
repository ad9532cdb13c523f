// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log.h"

#include <QSet>

#include <exception>

// Each category comes into being when it is first used, so a run that has nothing to tell
// pays nothing at start.
Q_LOGGING_CATEGORY(lcSettings, "kelparo.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMonitor, "kelparo.monitor", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTray, "kelparo.tray", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNet, "kelparo.net", QtWarningMsg)

namespace platform {

bool firstTimeTold(const QString& what)
{
    // Only the user-interface thread reports; the set lives to the end, for a save at exit.
    static auto* told = new QSet<QString>;
    if (told->contains(what))
        return false;
    told->insert(what);
    return true;
}

QString currentFailure()
{
    try {
        throw;
    } catch (const std::exception& failure) {
        return QString::fromLocal8Bit(failure.what());
    } catch (...) {
        return QStringLiteral("a failure of unknown kind");
    }
}

} // namespace platform
