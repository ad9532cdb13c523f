// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tray icon, over QSystemTrayIcon.
//
// On Linux Qt needs a notification area to show the icon in: a StatusNotifierItem host on
// the session bus (most desktops), or else an XEmbed system tray (a window that owns the
// X selection _NET_SYSTEM_TRAY_S0, as trayer or stalonetray do). Without either there
// is nowhere to put the icon: NIM_ADD then returns FALSE and says nothing, but keeps the
// icon, and shows it as soon as a host of either kind appears (tray_watch.h says why we
// wait for the host before Qt sees the icon); NIM_DELETE removes it as usual.
//
// Clicks reach the owner window hWnd as its callback message, sent through its window
// procedure with wParam = uID and lParam = the mouse message: WM_LBUTTONDOWN (513) for a
// left press, WM_RBUTTONDOWN (516) for a right press, WM_LBUTTONDBLCLK (515) for a double
// click, WM_MBUTTONDOWN (519) for a middle press. They arrive from the event loop just
// after the press, never inside the tray's own event handling.
//
// A StatusNotifierItem host (xfce4-panel and most panels with a session bus) keeps the
// right button for itself: it draws the icon's menu from one the program exports on the
// bus, and without one shows its own panel menu; the program hears of no right press
// there. An icon that is given a menu (setNotifyIconMenu) exports it to such a host. Such
// a host's middle press (its "secondary activation") reaches the owner as WM_RBUTTONDOWN,
// the press that opens the owner's own menu on every other tray. An XEmbed tray exports
// nothing and delivers every press as it is.

#include "platform/windows.h"

#include <QString>

#include <functional>
#include <map>
#include <utility>
#include <vector>

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;

inline constexpr UINT NIF_MESSAGE = 0x0001;
inline constexpr UINT NIF_ICON = 0x0002;
inline constexpr UINT NIF_TIP = 0x0004;

// The first, ANSI form of the record.
struct NOTIFYICONDATA
{
    DWORD cbSize = 0;
    HWND hWnd = 0;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = 0;     // a platform::IconHandle's handle (gdi.h)
    char szTip[64] = {}; // up to the first NUL, read as Latin-1
};
static_assert(sizeof(NOTIFYICONDATA) == 88);

inline constexpr DWORD NOTIFYICONDATA_V1_SIZE = 88;

// NIM_ADD adds the icon (hWnd, uID) with the fields uFlags names; NIM_MODIFY changes
// those fields of an icon that is there; NIM_DELETE removes it. FALSE for a null record,
// a cbSize below 88, an owner that is not a window (NIM_ADD), an icon already there
// (NIM_ADD) or not there (NIM_MODIFY, NIM_DELETE), or no notification area (NIM_ADD,
// see above).
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATA* data);

namespace platform {

// The menu a tray host that draws it itself shows for an icon.
struct IconMenu
{
    // The menu to show, asked again after every change to any menu (a rebuilt menu has a
    // new handle). Its text items, separators, check marks and greying are shown; owner-drawn
    // items and column breaks are not.
    std::function<HMENU()> menu;
    // The host is opening it: a chance to bring it up to date.
    std::function<void()> aboutToShow;
    // The command of the item chosen there, from the event loop.
    std::function<void(UINT command)> chosen;

    explicit operator bool() const { return static_cast<bool>(menu); }
};

// A notification area: the icons in it and the rules Shell_NotifyIconA keeps for them,
// written once here. The program's area is the desktop's; a test puts one of its own in
// its place (setNotificationArea), which runs the same rules and records what it is told.
class NotificationArea
{
public:
    struct Icon
    {
        HWND hWnd = 0;
        UINT uID = 0;
        UINT uFlags = 0; // every field given so far
        UINT uCallbackMessage = 0;
        HICON hIcon = 0;
        QString tip;
    };

    NotificationArea() = default;
    virtual ~NotificationArea() = default;
    NotificationArea(const NotificationArea&) = delete;
    NotificationArea& operator=(const NotificationArea&) = delete;
    NotificationArea(NotificationArea&&) = delete;
    NotificationArea& operator=(NotificationArea&&) = delete;

    // Shell_NotifyIconA for a record of a size it accepts.
    virtual BOOL notify(DWORD message, const NOTIFYICONDATA& data);
    // Whether there is a host to show the icons in now.
    virtual bool available() const = 0;

    // The icons there now, in the order they were added.
    const std::vector<Icon>& icons() const { return m_icons; }

    // The menu of the icon (hWnd, uID), there now or added later, until an empty one takes
    // it away; NIM_DELETE leaves it. Give it before NIM_ADD: a host may read it only once.
    virtual void setIconMenu(HWND hWnd, UINT uID, IconMenu menu);
    // nullptr when the icon has none.
    const IconMenu* iconMenu(HWND hWnd, UINT uID) const;

protected:
    // The icon came (true when a host shows it now), the fields in `fields` changed, or
    // it is about to go.
    virtual bool added(const Icon& icon) = 0;
    virtual void changed(const Icon& icon, UINT fields) = 0;
    virtual void removed(const Icon& icon) = 0;

    // Sends the owner of the icon (hWnd, uID) its callback with this mouse message, from
    // the event loop; false when there is no such icon.
    bool postClick(HWND hWnd, UINT uID, UINT mouseMessage) const;

private:
    std::vector<Icon> m_icons;
    std::map<std::pair<HWND, UINT>, IconMenu> m_menus;
};

// Puts an area in the desktop's place (nullptr: the desktop's again) and returns the one
// that was there (nullptr for the desktop's).
NotificationArea* setNotificationArea(NotificationArea* area);

// Whether the area in use has a host now.
bool trayAvailable();

// NotificationArea::setIconMenu on the area in use.
void setNotifyIconMenu(HWND hWnd, UINT uID, IconMenu menu);

} // namespace platform
