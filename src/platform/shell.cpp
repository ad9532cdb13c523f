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

struct DesktopIcon
{
    UINT uCallbackMessage = 0;
    QIcon picture;
    QString tip;
    // Made only once a notification-area host is there (see tray_watch.h); until then the
    // watch waits for one.
    std::unique_ptr<QSystemTrayIcon> icon;
    std::unique_ptr<platform::TrayWatch> watch;
};

// The icons this process has in the desktop's notification area.
std::map<IconKey, DesktopIcon>& desktopIcons()
{
    static std::map<IconKey, DesktopIcon> icons;
    return icons;
}

platform::TestTray* g_testTray = nullptr;

QString tipText(const NOTIFYICONDATA& data)
{
    const std::size_t length = strnlen(data.szTip, sizeof data.szTip);
    return QString::fromLatin1(data.szTip, static_cast<qsizetype>(length));
}

// The tray sends its callbacks after the press has been handled, from the event loop, so
// that a menu the owner opens there runs outside the tray's own mouse handling.
void postCallback(HWND hwnd, UINT uID, UINT callbackMessage, UINT mouseMessage)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [=] { SendMessageA(hwnd, callbackMessage, uID, static_cast<LPARAM>(mouseMessage)); }, Qt::QueuedConnection);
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

void applyFields(DesktopIcon& entry, const NOTIFYICONDATA& data)
{
    if (data.uFlags & NIF_MESSAGE)
        entry.uCallbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON)
        entry.picture = iconFor(data.hIcon);
    if (data.uFlags & NIF_TIP)
        entry.tip = tipText(data);
    if (entry.icon) {
        entry.icon->setIcon(entry.picture);
        entry.icon->setToolTip(entry.tip);
    }
}

void showDesktopIcon(const IconKey& key)
{
    const auto found = desktopIcons().find(key);
    if (found == desktopIcons().end() || found->second.icon)
        return;
    DesktopIcon& entry = found->second;
    entry.icon = std::make_unique<QSystemTrayIcon>();
    entry.icon->setIcon(entry.picture);
    entry.icon->setToolTip(entry.tip);
    QObject::connect(entry.icon.get(), &QSystemTrayIcon::activated, entry.icon.get(),
                     [key](QSystemTrayIcon::ActivationReason reason) {
                         const auto it = desktopIcons().find(key);
                         const UINT mouse = mouseMessageFor(reason);
                         if (it != desktopIcons().end() && mouse != 0)
                             postCallback(key.first, key.second, it->second.uCallbackMessage, mouse);
                     });
    entry.icon->show();
}

BOOL desktopNotifyIcon(DWORD message, const NOTIFYICONDATA& data)
{
    auto& icons = desktopIcons();
    const IconKey key{data.hWnd, data.uID};
    const auto it = icons.find(key);
    switch (message) {
    case NIM_ADD: {
        if (it != icons.end() || !IsWindow(data.hWnd))
            return FALSE_;
        DesktopIcon entry;
        entry.picture = iconFor(0);
        applyFields(entry, data);
        // Asked before anything touches QSystemTrayIcon, which would fix Qt's choice of
        // backend for the whole process.
        const bool hostThere = platform::TrayWatch::hostPresent();
        entry.watch = std::make_unique<platform::TrayWatch>();
        platform::TrayWatch* watch = entry.watch.get();
        icons.emplace(key, std::move(entry));
        watch->callWhenHostPresent([key] { showDesktopIcon(key); });
        return hostThere ? TRUE_ : FALSE_;
    }
    case NIM_MODIFY:
        if (it == icons.end())
            return FALSE_;
        applyFields(it->second, data);
        return TRUE_;
    case NIM_DELETE:
        if (it == icons.end())
            return FALSE_;
        // The icon may be the sender of the signal being handled: let Qt delete it later.
        if (it->second.icon) {
            it->second.icon->hide();
            it->second.icon.release()->deleteLater();
        }
        it->second.watch->cancel();
        it->second.watch.release()->deleteLater();
        icons.erase(it);
        return TRUE_;
    default:
        return FALSE_;
    }
}

} // namespace

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATA* data)
{
    if (!data || data->cbSize < NOTIFYICONDATA_V1_SIZE)
        return FALSE_;
    if (g_testTray)
        return g_testTray->handle(message, *data);
    return desktopNotifyIcon(message, *data);
}

namespace platform {

TestTray::TestTray()
{
    g_testTray = this;
}

TestTray::~TestTray()
{
    g_testTray = nullptr;
}

TestTray* TestTray::active()
{
    return g_testTray;
}

BOOL TestTray::handle(DWORD message, const NOTIFYICONDATA& data)
{
    const auto it = std::find_if(m_icons.begin(), m_icons.end(),
                                 [&](const Icon& icon) { return icon.hWnd == data.hWnd && icon.uID == data.uID; });
    BOOL result = FALSE_;
    switch (message) {
    case NIM_ADD:
        if (it == m_icons.end() && IsWindow(data.hWnd)) {
            Icon icon{data.hWnd, data.uID, data.uFlags, 0, 0, {}};
            if (data.uFlags & NIF_MESSAGE)
                icon.uCallbackMessage = data.uCallbackMessage;
            if (data.uFlags & NIF_ICON)
                icon.hIcon = data.hIcon;
            if (data.uFlags & NIF_TIP)
                icon.tip = tipText(data);
            m_icons.push_back(icon);
            result = m_available ? TRUE_ : FALSE_;
        }
        break;
    case NIM_MODIFY:
        if (it != m_icons.end()) {
            if (data.uFlags & NIF_MESSAGE)
                it->uCallbackMessage = data.uCallbackMessage;
            if (data.uFlags & NIF_ICON)
                it->hIcon = data.hIcon;
            if (data.uFlags & NIF_TIP)
                it->tip = tipText(data);
            it->uFlags |= data.uFlags;
            result = TRUE_;
        }
        break;
    case NIM_DELETE:
        if (it != m_icons.end()) {
            m_icons.erase(it);
            result = TRUE_;
        }
        break;
    default:
        break;
    }
    m_calls.push_back({message, data, result});
    return result;
}

bool TestTray::click(HWND hWnd, UINT uID, UINT mouseMessage)
{
    const auto it = std::find_if(m_icons.begin(), m_icons.end(),
                                 [&](const Icon& icon) { return icon.hWnd == hWnd && icon.uID == uID; });
    if (it == m_icons.end())
        return false;
    postCallback(hWnd, uID, it->uCallbackMessage, mouseMessage);
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    return true;
}

bool trayAvailable()
{
    if (g_testTray)
        return g_testTray->available();
    return TrayWatch::hostPresent();
}

} // namespace platform
