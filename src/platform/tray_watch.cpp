// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray_watch.h"

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <utility>

namespace platform {

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString HostProperty = QStringLiteral("IsStatusNotifierHostRegistered");

// A hung watcher must not freeze the program; a host answers well within this.
constexpr int BusTimeoutMs = 500;

std::atomic<int> looks{0};

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

xcb_connection_t* xConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Our screen is the one DISPLAY names, as for Qt itself.
int xScreenNumber()
{
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    return screen;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The tray of screen n owns the selection "_NET_SYSTEM_TRAY_S<n>".
xcb_atom_t traySelection(xcb_connection_t* connection)
{
    return internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(xScreenNumber()));
}

QDBusMessage hostPropertyGet()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << WatcherService << HostProperty;
    // Asking must never be what starts a watcher.
    get.setAutoStartService(false);
    return get;
}

} // namespace

// A new tray owner tells every client by a MANAGER message to the root window, which
// Qt already listens to for its own XEmbed icons.
class TrayWatch::ManagerFilter final : public QAbstractNativeEventFilter
{
public:
    ManagerFilter(TrayWatch* watch, xcb_atom_t manager, xcb_atom_t selection)
        : m_watch(watch)
        , m_manager(manager)
        , m_selection(selection)
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->type == m_manager && client->format == 32 && client->data.data32[1] == m_selection)
            // Not from inside Qt's event handling: the call makes a tray icon.
            QMetaObject::invokeMethod(m_watch, &TrayWatch::hostCame, Qt::QueuedConnection);
        return false;
    }

private:
    TrayWatch* m_watch;
    xcb_atom_t m_manager;
    xcb_atom_t m_selection;
};

TrayWatch::TrayWatch(QObject* parent)
    : QObject(parent)
{
}

TrayWatch::~TrayWatch()
{
    stopWatching();
}

int TrayWatch::looksForAHost()
{
    return looks.load();
}

bool TrayWatch::statusNotifierHostPresent()
{
    ++looks;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(WatcherService))
        return false;
    const QDBusMessage reply = bus.call(hostPropertyGet(), QDBus::Block, BusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool TrayWatch::xembedTrayPresent()
{
    ++looks;
    xcb_connection_t* connection = xConnection();
    if (connection == nullptr)
        return false;
    const xcb_atom_t selection = traySelection(connection);
    if (selection == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void TrayWatch::callWhenHostPresent(std::function<void()> create)
{
    // A desktop with its tray up, the common case, pays for nothing more than the question.
    if (hostPresent()) {
        cancel();
        create();
        return;
    }
    m_pending = std::move(create);
    watch();
    // A host that came between the question and the watch sent its sign unseen.
    if (xembedTrayPresent())
        hostCame();
}

void TrayWatch::cancel()
{
    m_pending = nullptr;
    stopWatching();
}

void TrayWatch::watch()
{
    if (!m_manager) {
        if (xcb_connection_t* connection = xConnection()) {
            const xcb_atom_t manager = internAtom(connection, "MANAGER");
            const xcb_atom_t selection = traySelection(connection);
            if (manager != XCB_ATOM_NONE && selection != XCB_ATOM_NONE) {
                // Qt selects structure notifications on the root window for its own tray
                // icons; make sure of it without dropping what Qt selected there.
                xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
                for (int n = xScreenNumber(); n > 0 && screens.rem > 0; --n)
                    xcb_screen_next(&screens);
                if (screens.rem > 0) {
                    const xcb_window_t root = screens.data->root;
                    const std::unique_ptr<xcb_get_window_attributes_reply_t, FreeDeleter> attributes(
                        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root),
                                                        nullptr));
                    if (attributes && (attributes->your_event_mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY) == 0) {
                        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
                        xcb_flush(connection);
                    }
                }
                m_manager = std::make_unique<ManagerFilter>(this, manager, selection);
                qGuiApp->installNativeEventFilter(m_manager.get());
            }
        }
    }

    // Only a bus that is already there: this never connects to, let alone starts, one.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    if (!m_watcherService) {
        m_watcherService
            = std::make_unique<QDBusServiceWatcher>(WatcherService, bus, QDBusServiceWatcher::WatchForRegistration);
        connect(m_watcherService.get(), &QDBusServiceWatcher::serviceRegistered, this,
                &TrayWatch::askStatusNotifierLater);
    }
    if (!m_hostSignal) {
        // Any sender: naming the service here would have Qt look its owner up, blocking.
        m_hostSignal
            = bus.connect(QString(), WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                          SLOT(askStatusNotifierLater()));
    }
    // A watcher may be there already, waiting for its first host.
    askStatusNotifierLater();
}

void TrayWatch::stopWatching()
{
    if (m_manager) {
        qGuiApp->removeNativeEventFilter(m_manager.get());
        m_manager.reset();
    }
    m_watcherService.reset();
    if (m_hostSignal) {
        QDBusConnection::sessionBus().disconnect(QString(), WatcherPath, WatcherService,
                                                 QStringLiteral("StatusNotifierHostRegistered"), this,
                                                 SLOT(askStatusNotifierLater()));
        m_hostSignal = false;
    }
}

void TrayWatch::askStatusNotifierLater()
{
    if (!m_pending)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    ++looks;
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(hostPropertyGet(), BusTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError() && reply.value().variant().toBool())
            hostCame();
    });
}

void TrayWatch::hostCame()
{
    if (!m_pending)
        return;
    stopWatching();
    // Taken out first: the call may well ask for the next one.
    std::function<void()> create = std::exchange(m_pending, nullptr);
    create();
}

} // namespace platform
