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

#include "platform/windows.h"

#include <QString>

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
};

// Puts an area in the desktop's place (nullptr: the desktop's again) and returns the one
// that was there (nullptr for the desktop's).
NotificationArea* setNotificationArea(NotificationArea* area);

// Whether the area in use has a host now.
bool trayAvailable();

} // namespace platform
