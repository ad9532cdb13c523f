// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray_watch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace platform {

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString HostProperty = QStringLiteral("IsStatusNotifierHostRegistered");

// A hung watcher must not freeze the program; a host answers well within this.
constexpr int BusTimeoutMs = 500;
// Hosts come at login, once; a second's delay before the icon shows is fine.
constexpr auto PollInterval = 1s;

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

} // namespace

TrayWatch::TrayWatch(QObject* parent)
    : QObject(parent)
{
    m_poll.setInterval(PollInterval);
    connect(&m_poll, &QTimer::timeout, this, &TrayWatch::poll);
}

TrayWatch::~TrayWatch() = default;

bool TrayWatch::statusNotifierHostPresent()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(WatcherService))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << WatcherService << HostProperty;
    const QDBusMessage reply = bus.call(get, QDBus::Block, BusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool TrayWatch::xembedTrayPresent()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return false;

    // The tray of screen n owns the selection "_NET_SYSTEM_TRAY_S<n>"; our screen is the
    // one DISPLAY names, as for Qt itself.
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    if (!atom)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void TrayWatch::callWhenHostPresent(std::function<void()> create)
{
    if (hostPresent()) {
        cancel();
        create();
        return;
    }
    m_pending = std::move(create);
    m_poll.start();
}

void TrayWatch::cancel()
{
    m_pending = nullptr;
    m_poll.stop();
}

void TrayWatch::poll()
{
    if (!hostPresent())
        return;
    m_poll.stop();
    // Taken out first: the call may well ask for the next one.
    std::function<void()> create = std::exchange(m_pending, nullptr);
    if (create)
        create();
}

} // namespace platform
