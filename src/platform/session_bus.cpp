// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session_bus.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>

namespace platform {
namespace {

// A value in a bus address keeps these bytes; every other is written as %xx.
bool keptInAddress(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_'
        || c == '/' || c == '.' || c == '\\' || c == '*';
}

QByteArray escapedAddressValue(const QByteArray& value)
{
    static constexpr char Hex[] = "0123456789abcdef";
    QByteArray out;
    for (const char c : value) {
        if (keptInAddress(c)) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0f];
        }
    }
    return out;
}

} // namespace

std::optional<QByteArray> sessionBusAddressWhereNoneCanStart(const SessionBusLookup& lookup)
{
    if (!lookup.environment("DBUS_SESSION_BUS_ADDRESS").isEmpty())
        return std::nullopt;
    // Without a runtime folder libdbus has no per-user address to try before the launch.
    const QByteArray runtime = lookup.environment("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !runtime.startsWith('/'))
        return std::nullopt;
    const QByteArray socket = runtime + "/bus";
    // A bus there is found by libdbus itself; one that dbus-launch could start is left to it.
    if (lookup.exists(socket) || lookup.canRun("dbus-launch"))
        return std::nullopt;
    return "unix:path=" + escapedAddressValue(socket);
}

void nameSessionBusWhereNoneCanStart()
{
    const SessionBusLookup lookup{
        [](const char* name) { return QByteArray(std::getenv(name)); },
        [](const QByteArray& path) { return QFileInfo::exists(QString::fromLocal8Bit(path)); },
        [](const char* program) {
            // libdbus tries its own install folder before the search path.
            return QFileInfo(QStringLiteral("/usr/bin/") + QLatin1String(program)).isExecutable()
                || !QStandardPaths::findExecutable(QLatin1String(program)).isEmpty();
        },
    };
    if (const std::optional<QByteArray> address = sessionBusAddressWhereNoneCanStart(lookup))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address->constData(), 0);
}

} // namespace platform
