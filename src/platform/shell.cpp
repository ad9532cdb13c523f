// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell.h"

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

UINT mouseMessageFor(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return WM_LBUTTONDOWN;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::MiddleClick:
        return WM_MBUTTONDOWN;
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

// The desktop's notification area, over QSystemTrayIcon.
class DesktopArea final : public platform::NotificationArea
{
public:
    bool available() const override { return platform::TrayWatch::hostPresent(); }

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
        // The icon may be the sender of the signal being handled: let Qt delete it later.
        if (it->second.icon) {
            it->second.icon->hide();
            it->second.icon.release()->deleteLater();
        }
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
        entry.icon = std::make_unique<QSystemTrayIcon>();
        entry.icon->setIcon(entry.picture);
        entry.icon->setToolTip(entry.tip);
        QObject::connect(entry.icon.get(), &QSystemTrayIcon::activated, entry.icon.get(),
                         [this, key](QSystemTrayIcon::ActivationReason reason) {
                             const UINT mouse = mouseMessageFor(reason);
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

} // namespace platform
