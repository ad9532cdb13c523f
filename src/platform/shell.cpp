// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell.h"

#include "platform/exported_menu.h"
#include "platform/gdi.h"
#include "platform/tray_watch.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

using IconKey = std::pair<HWND, UINT>;

QString tipText(const NOTIFYICONDATA& data)
{
    const std::size_t length = strnlen(data.szTip, sizeof data.szTip);
    return QString::fromLatin1(data.szTip, static_cast<qsizetype>(length));
}

// Takes the fields the record names into the icon.
void applyFields(platform::NotificationArea::Icon& icon, const NOTIFYICONDATA& data)
{
    if (data.uFlags & NIF_MESSAGE)
        icon.uCallbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON)
        icon.hIcon = data.hIcon;
    if (data.uFlags & NIF_TIP)
        icon.tip = tipText(data);
    icon.uFlags |= data.uFlags;
}

UINT mouseMessageFor(QSystemTrayIcon::ActivationReason reason, bool statusNotifier)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return WM_LBUTTONDOWN;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::MiddleClick:
        // A StatusNotifierItem host shows the exported menu on the right button itself
        // and leaves the middle one to us: there it opens the owner's own menu.
        return statusNotifier ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return 0;
}

QIcon iconFor(HICON handle)
{
    QIcon icon = platform::iconOf(handle);
    if (icon.isNull()) {
        // Qt will not show an icon without a picture; an empty one keeps the place.
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        icon = QIcon(blank);
    }
    return icon;
}

// Qt picks one backend for every tray icon of the process when it makes the first one:
// StatusNotifierItem if a host is registered then, else XEmbed. Asked just before that
// first icon is made, this gets the same answer, and keeps it as Qt does.
bool statusNotifierBackend()
{
    static const bool statusNotifier = platform::TrayWatch::statusNotifierHostPresent();
    return statusNotifier;
}

// Hides the icon and lets Qt delete it later: it may be the sender of the signal being
// handled.
void retire(std::unique_ptr<QSystemTrayIcon>& icon)
{
    if (!icon)
        return;
    icon->hide();
    icon.release()->deleteLater();
}

// The desktop's notification area, over QSystemTrayIcon.
class DesktopArea final : public platform::NotificationArea
{
public:
    bool available() const override { return platform::TrayWatch::hostPresent(); }

    void setIconMenu(HWND hWnd, UINT uID, platform::IconMenu menu) override
    {
        NotificationArea::setIconMenu(hWnd, uID, std::move(menu));
        const IconKey key{hWnd, uID};
        const auto it = m_icons.find(key);
        if (it == m_icons.end() || !it->second.icon || !statusNotifierBackend())
            return;
        // A StatusNotifierItem host reads an item's menu once, when the item comes: the
        // icon comes again with the new one.
        retire(it->second.icon);
        show(key);
    }

protected:
    bool added(const Icon& icon) override
    {
        DesktopIcon entry;
        entry.picture = iconFor(icon.hIcon);
        entry.tip = icon.tip;
        // Asked before anything touches QSystemTrayIcon, which would fix Qt's choice of
        // backend for the whole process.
        const bool hostThere = platform::TrayWatch::hostPresent();
        entry.watch = std::make_unique<platform::TrayWatch>();
        platform::TrayWatch* watch = entry.watch.get();
        const IconKey key{icon.hWnd, icon.uID};
        m_icons.emplace(key, std::move(entry));
        watch->callWhenHostPresent([this, key] { show(key); });
        return hostThere;
    }

    void changed(const Icon& icon, UINT fields) override
    {
        const auto it = m_icons.find({icon.hWnd, icon.uID});
        if (it == m_icons.end())
            return;
        DesktopIcon& entry = it->second;
        // Read once, when given: the handle may be gone by a later change.
        if (fields & NIF_ICON)
            entry.picture = iconFor(icon.hIcon);
        entry.tip = icon.tip;
        if (entry.icon) {
            entry.icon->setIcon(entry.picture);
            entry.icon->setToolTip(entry.tip);
        }
    }

    void removed(const Icon& icon) override
    {
        const auto it = m_icons.find({icon.hWnd, icon.uID});
        if (it == m_icons.end())
            return;
        retire(it->second.icon);
        it->second.watch->cancel();
        it->second.watch.release()->deleteLater();
        m_icons.erase(it);
    }

private:
    struct DesktopIcon
    {
        QIcon picture;
        QString tip;
        // Made only once a notification-area host is there (see tray_watch.h); until then
        // the watch waits for one.
        std::unique_ptr<QSystemTrayIcon> icon;
        std::unique_ptr<platform::TrayWatch> watch;
    };

    void show(const IconKey& key)
    {
        const auto found = m_icons.find(key);
        if (found == m_icons.end() || found->second.icon)
            return;
        DesktopIcon& entry = found->second;
        const bool statusNotifier = statusNotifierBackend(); // before Qt's own choice
        entry.icon = std::make_unique<QSystemTrayIcon>();
        entry.icon->setIcon(entry.picture);
        entry.icon->setToolTip(entry.tip);
        // Only a StatusNotifierItem host draws the menu itself; on an XEmbed tray Qt would
        // pop a context menu up beside the owner's own. Before show(): the host reads it
        // once, when the item comes.
        const platform::IconMenu* menu = iconMenu(key.first, key.second);
        if (statusNotifier && menu && *menu) {
            auto* exported = new platform::ExportedMenu(*menu, entry.icon.get());
            entry.icon->setContextMenu(exported->menu());
        }
        QObject::connect(entry.icon.get(), &QSystemTrayIcon::activated, entry.icon.get(),
                         [this, key, statusNotifier](QSystemTrayIcon::ActivationReason reason) {
                             const UINT mouse = mouseMessageFor(reason, statusNotifier);
                             if (mouse != 0)
                                 postClick(key.first, key.second, mouse);
                         });
        entry.icon->show();
    }

    std::map<IconKey, DesktopIcon> m_icons;
};

DesktopArea& desktopArea()
{
    static DesktopArea area;
    return area;
}

platform::NotificationArea* g_area = nullptr; // a test's, in the desktop's place

platform::NotificationArea& area()
{
    return g_area ? *g_area : desktopArea();
}

} // namespace

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATA* data)
{
    if (!data || data->cbSize < NOTIFYICONDATA_V1_SIZE)
        return FALSE_;
    return area().notify(message, *data);
}

namespace platform {

BOOL NotificationArea::notify(DWORD message, const NOTIFYICONDATA& data)
{
    const auto it = std::find_if(m_icons.begin(), m_icons.end(),
                                 [&](const Icon& icon) { return icon.hWnd == data.hWnd && icon.uID == data.uID; });
    switch (message) {
    case NIM_ADD: {
        if (it != m_icons.end() || !IsWindow(data.hWnd))
            return FALSE_;
        Icon icon{data.hWnd, data.uID, 0, 0, 0, {}};
        applyFields(icon, data);
        m_icons.push_back(icon);
        // Kept without a host, to be shown once one comes.
        return added(m_icons.back()) ? TRUE_ : FALSE_;
    }
    case NIM_MODIFY:
        if (it == m_icons.end())
            return FALSE_;
        applyFields(*it, data);
        changed(*it, data.uFlags);
        return TRUE_;
    case NIM_DELETE:
        if (it == m_icons.end())
            return FALSE_;
        removed(*it);
        m_icons.erase(it);
        return TRUE_;
    default:
        return FALSE_;
    }
}

// The tray sends its callbacks after the press has been handled, from the event loop, so
// that a menu the owner opens there runs outside the tray's own mouse handling.
bool NotificationArea::postClick(HWND hWnd, UINT uID, UINT mouseMessage) const
{
    const auto it = std::find_if(m_icons.begin(), m_icons.end(),
                                 [&](const Icon& icon) { return icon.hWnd == hWnd && icon.uID == uID; });
    if (it == m_icons.end())
        return false;
    const UINT callbackMessage = it->uCallbackMessage;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [=] { SendMessageA(hWnd, callbackMessage, uID, static_cast<LPARAM>(mouseMessage)); }, Qt::QueuedConnection);
    return true;
}

void NotificationArea::setIconMenu(HWND hWnd, UINT uID, IconMenu menu)
{
    if (menu)
        m_menus[{hWnd, uID}] = std::move(menu);
    else
        m_menus.erase({hWnd, uID});
}

const IconMenu* NotificationArea::iconMenu(HWND hWnd, UINT uID) const
{
    const auto it = m_menus.find({hWnd, uID});
    return it == m_menus.end() ? nullptr : &it->second;
}

NotificationArea* setNotificationArea(NotificationArea* next)
{
    NotificationArea* previous = g_area;
    g_area = next;
    return previous;
}

bool trayAvailable()
{
    return area().available();
}

void setNotifyIconMenu(HWND hWnd, UINT uID, IconMenu menu)
{
    area().setIconMenu(hWnd, uID, std::move(menu));
}

} // namespace platform
