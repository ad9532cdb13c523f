// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session_bus.h"

#include <QMap>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

// Checks from a table of desktop situations when sessionBusAddressWhereNoneCanStart names a bus
// address and when it leaves that undecided. Each row supplies the environment, the files and the
// launcher through lambdas, so the outcome does not hang on the session the tests run in.
struct Case
{
    const char* what;
    QMap<QByteArray, QByteArray> environment;
    // A path not listed here counts as absent.
    std::set<std::string> files;
    bool launcher;
    // nullopt means that no address is to be named.
    std::optional<QByteArray> expected;
};

TEST(SessionBus, AnAddressIsNamedOnlyWhereNoBusCanBeFoundOrStarted)
{
    const QByteArray runtime = "/run/user/1000";
    // In the last row blank, semicolon, comma, equals sign and percent sign become %20, %3b, %2c,
    // %3d and %25, while the slashes stay.
    const Case cases[] = {
        {"nothing to find, nothing to start",
         {{"XDG_RUNTIME_DIR", runtime}},
         {},
         false,
         QByteArray("unix:path=/run/user/1000/bus")},
        {"an address is named already",
         {{"XDG_RUNTIME_DIR", runtime}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/other"}},
         {},
         false,
         std::nullopt},
        {"the per-user bus is there", {{"XDG_RUNTIME_DIR", runtime}}, {"/run/user/1000/bus"}, false, std::nullopt},
        {"dbus-launch can start one", {{"XDG_RUNTIME_DIR", runtime}}, {}, true, std::nullopt},
        {"no runtime folder", {}, {}, false, std::nullopt},
        {"a relative runtime folder", {{"XDG_RUNTIME_DIR", "run/user"}}, {}, false, std::nullopt},
        {"a folder name that needs escaping",
         {{"XDG_RUNTIME_DIR", "/tmp/a b;c,d=%"}},
         {},
         false,
         QByteArray("unix:path=/tmp/a%20b%3bc%2cd%3d%25/bus")},
    };
    for (const Case& c : cases) {
        // A variable the row lacks reads as a null QByteArray.
        const platform::SessionBusLookup lookup{
            [&c](const char* name) { return c.environment.value(QByteArray(name)); },
            [&c](const QByteArray& path) { return c.files.count(path.toStdString()) > 0; },
            [&c](const char* program) { return c.launcher && std::string(program) == "dbus-launch"; },
        };
        EXPECT_EQ(platform::sessionBusAddressWhereNoneCanStart(lookup), c.expected) << c.what;
    }
}

} // namespace
