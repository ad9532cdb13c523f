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
    HICON hIcon = 0; // a platform::IconHandle's handle (gdi.h)
    char szTip[64] = {}; // up to the first NUL, read as Latin-1
};
static_assert(sizeof(NOTIFYICONDATA) == 88);
using NOTIFYICONDATAA = NOTIFYICONDATA;

inline constexpr DWORD NOTIFYICONDATA_V1_SIZE = 88;

// NIM_ADD adds the icon (hWnd, uID) with the fields uFlags names; NIM_MODIFY changes
// those fields of an icon that is there; NIM_DELETE removes it. FALSE for a null record,
// a cbSize below 88, an owner that is not a window (NIM_ADD), an icon already there
// (NIM_ADD) or not there (NIM_MODIFY, NIM_DELETE), or no notification area (NIM_ADD,
// see above).
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATA* data);

namespace platform {

// While one lives, the tray icons go to it instead of the desktop: it records them and a
// test delivers the clicks. One at a time.
class TestTray final
{
public:
    struct Icon
    {
        HWND hWnd = 0;
        UINT uID = 0;
        UINT uFlags = 0;
        UINT uCallbackMessage = 0;
        HICON hIcon = 0;
        QString tip;
    };

    TestTray();
    ~TestTray();
    TestTray(const TestTray&) = delete;
    TestTray& operator=(const TestTray&) = delete;

    // Whether there is a notification area (true unless the test says otherwise).
    void setAvailable(bool available) { m_available = available; }
    bool available() const { return m_available; }

    // The icons there now, in the order they were added.
    const std::vector<Icon>& icons() const { return m_icons; }
    // Every record the calls were given, with their message, in order.
    struct Call
    {
        DWORD message = 0;
        NOTIFYICONDATA data;
        BOOL result = 0;
    };
    const std::vector<Call>& calls() const { return m_calls; }

    // Delivers a mouse message (WM_LBUTTONDOWN, ...) from the icon (hWnd, uID) as the
    // desktop would, and handles it before returning. false when there is no such icon.
    bool click(HWND hWnd, UINT uID, UINT mouseMessage);

    static TestTray* active();
    // Used by Shell_NotifyIconA.
    BOOL handle(DWORD message, const NOTIFYICONDATA& data);

private:
    bool m_available = true;
    std::vector<Icon> m_icons;
    std::vector<Call> m_calls;
};

// Whether the desktop has a notification area now (the test tray's word while there is one).
bool trayAvailable();

} // namespace platform
