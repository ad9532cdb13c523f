// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace platform {

// What the session bus address is looked up from: the environment and the file system.
struct SessionBusLookup
{
    std::function<QByteArray(const char*)> environment;
    std::function<bool(const QByteArray&)> exists;
    std::function<bool(const char*)> canRun;
};

// The address to name when no session bus can be found and none can be started, so that
// the first connection fails as it would have, only without libdbus forking the whole
// process to try dbus-launch. Nothing when a bus is named or found, or could be started.
std::optional<QByteArray> sessionBusAddressWhereNoneCanStart(const SessionBusLookup& lookup);

// The same for this process; before any thread is started, since it sets the environment.
void nameSessionBusWhereNoneCanStart();

} // namespace platform
