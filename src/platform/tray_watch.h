// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Notices a notification-area host that starts after us.
//
// Qt 6.4 chooses between its two tray backends once per process, when the first
// QSystemTrayIcon is made (or isSystemTrayAvailable() is first asked): the D-Bus
// StatusNotifierItem one if a host is registered on the session bus at that moment,
// the XEmbed one otherwise. The XEmbed icon docks by itself into a tray that appears
// later; the D-Bus choice is never revisited. So an icon made before a StatusNotifierItem
// host exists never shows there. TrayWatch answers "is there a host?" without asking
// QSystemTrayIcon, so that the icon can be made once one is there and Qt picks the right
// backend.

#include <QObject>

#include <functional>
#include <memory>

class QDBusServiceWatcher;

namespace platform {

class TrayWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayWatch)

public:
    explicit TrayWatch(QObject* parent = nullptr);
    ~TrayWatch() override;

    // A StatusNotifierItem host registered with the watcher on the session bus.
    static bool statusNotifierHostPresent();
    // An XEmbed tray owns the system-tray selection of our X screen (xcb platform only).
    static bool xembedTrayPresent();
    static bool hostPresent() { return statusNotifierHostPresent() || xembedTrayPresent(); }

    // Calls `create` at once when a host is present, else once, when the first one
    // appears. A later call replaces a pending one. While waiting nothing is asked on a
    // clock: the watcher's coming on the bus and the tray's MANAGER message on the X root
    // window wake us.
    void callWhenHostPresent(std::function<void()> create);
    // Drops a pending call.
    void cancel();
    bool pending() const { return static_cast<bool>(m_pending); }

    // How often any watch, or the two questions above, looked for a host: a seam for
    // tests that waiting costs nothing.
    static int looksForAHost();

private Q_SLOTS:
    // Asks the watcher without waiting for the answer.
    void askStatusNotifierLater();

private:
    class ManagerFilter;

    void watch();
    void stopWatching();
    void hostCame();

    std::function<void()> m_pending;
    std::unique_ptr<ManagerFilter> m_manager;
    std::unique_ptr<QDBusServiceWatcher> m_watcherService;
    bool m_hostSignal = false;
};

} // namespace platform
