// SPDX-License-Identifier: GPL-3.0-or-later
// Helper of e2e_tray_late.sh: how a tray icon fares when the tray host starts after us.
//   e2e_prog_tray_late icon      make a QSystemTrayIcon at once, as a plain Qt program does
//   e2e_prog_tray_late watched   make it through TrayWatch, once a host is there
//   e2e_prog_tray_late recreate  make it at once, and make a fresh one after 4 s
//   e2e_prog_tray_late watcher   stand in for a StatusNotifierItem host on the session bus
//   e2e_prog_tray_late probe     exit 0 when some tray host is there, 1 otherwise
// Each prints one line per event, flushed at once, for the script to wait on:
//   "icon created", "docked" (the XEmbed tray gave the icon a place),
//   "watcher up", "registered <service>".

#include "platform/tray_watch.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

void say(const QString& line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}

QIcon testIcon()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(QColor(20, 40, 120));
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(255, 140, 40), 3));
    p.drawLine(4, 18, 17, 5);
    return QIcon(pixmap);
}

// Makes the icon and reports when an XEmbed tray has given it a place.
class IconProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconProbe)

public:
    explicit IconProbe(QObject* parent)
        : QObject(parent)
    {
        connect(&m_poll, &QTimer::timeout, this, &IconProbe::check);
    }

    void create()
    {
        m_icon.reset();
        m_icon = std::make_unique<QSystemTrayIcon>(testIcon());
        m_icon->setToolTip(QStringLiteral("tray late probe"));
        m_icon->show();
        say(QStringLiteral("icon created"));
        m_poll.start(50ms);
    }

private:
    void check()
    {
        if (m_icon && m_icon->geometry().isValid() && !m_icon->geometry().isEmpty()) {
            say(QStringLiteral("docked"));
            m_poll.stop();
        }
    }

    std::unique_ptr<QSystemTrayIcon> m_icon;
    QTimer m_poll;
};

// The smallest StatusNotifierWatcher that a Qt item registers with: it claims a host,
// and reports every item that registers.
class FakeWatcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeWatcher)
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    using QObject::QObject;

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service)
    {
        m_items.append(service);
        say(QStringLiteral("registered ") + service);
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) { }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QString mode = app.arguments().value(1);

    if (mode == QLatin1String("probe"))
        return platform::TrayWatch::hostPresent() ? 0 : 1;

    if (mode == QLatin1String("watcher")) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        FakeWatcher watcher;
        if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                    | QDBusConnection::ExportAllSignals)
            || !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
            say(QStringLiteral("cannot claim the watcher: ") + bus.lastError().message());
            return 1;
        }
        say(QStringLiteral("watcher up"));
        return app.exec();
    }

    IconProbe probe(&app);
    platform::TrayWatch watch;
    if (mode == QLatin1String("icon")) {
        probe.create();
    } else if (mode == QLatin1String("recreate")) {
        probe.create();
        QTimer::singleShot(4s, &probe, [&probe] { probe.create(); });
    } else if (mode == QLatin1String("watched")) {
        watch.callWhenHostPresent([&probe] { probe.create(); });
        say(watch.pending() ? QStringLiteral("waiting for a host") : QStringLiteral("host present"));
    } else {
        say(QStringLiteral("usage: e2e_prog_tray_late icon|watched|recreate|watcher|probe"));
        return 2;
    }
    return app.exec();
}

#include "prog_tray_late.moc"
