// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/hook.h"

#include "platform/log.h"
#include "platform/menus.h"
#include "tray/frm_menu.h"
#include "tray/shell_state.h"
#include "tray/sys_tray_menu.h"

namespace modHook {

WNDPROC SavedWindowProc = nullptr;
HWND HostWindowHandle = 0;
QPointer<frmMenu> HostForm;

namespace {

// The window whose procedure is ours now, 0 when none is.
HWND hookedWindow = 0;

// Once a run: the menu opens again and again, and the sidebar would fail each time.
void tellSidebarFailure(const char* how)
{
    if (platform::firstTimeTold(QStringLiteral("sidebar %1").arg(QLatin1String(how))))
        qCWarning(lcTray, "the tray menu's title bar could not be %s (%s); the menu works without it", how,
                  qUtf8Printable(platform::currentFailure()));
}

} // namespace

void HookMenuWindow(frmMenu& frm)
{
    HostForm = &frm;
    HostWindowHandle = frm.hWnd();
    // Hooking again on a reload would save our own procedure as the host's and lose
    // the host's for good.
    if (hookedWindow != HostWindowHandle || !IsWindow(hookedWindow)) {
        SavedWindowProc = SetWindowLongA(HostWindowHandle, GWL_WNDPROC, &MenuWindowProc);
        hookedWindow = SavedWindowProc ? HostWindowHandle : 0;
    }
    // 520 = MF_CHECKED | MF_USECHECKBITMAPS, which no item uses, and 8 = MF_CHECKED;
    // entry 1 keeps its 0.
    ShellState& shared = frm.sharedState();
    shared.MenuCheckFlags[0] = ShellState::InitialCheckFlags[0];
    shared.MenuCheckFlags[2] = ShellState::InitialCheckFlags[2];
    ModSysTrayMenu::BuildTrayMenu(shared);
}

void UnhookMenuWindow()
{
    if (hookedWindow != 0 && IsWindow(hookedWindow))
        SetWindowLongA(HostWindowHandle, GWL_WNDPROC, SavedWindowProc);
    hookedWindow = 0;
    if (frmMenu* host = HostForm.data()) {
        DestroyMenu(host->sharedState().TrayMenuHandle);
        host->sharedState().TrayMenuHandle = 0;
    }
}

LRESULT MenuWindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_MEASUREITEM:
        // Whatever goes wrong in the sidebar must not take the menu down with it.
        try {
            ModSysTrayMenu::MeasureSidebarItem(lParam);
        } catch (...) {
            tellSidebarFailure("measured");
        }
        return 0;
    case WM_DRAWITEM:
        try {
            ModSysTrayMenu::DrawSidebarItem(lParam);
        } catch (...) {
            tellSidebarFailure("drawn");
        }
        return 0;
    default:
        return CallWindowProcA(SavedWindowProc, hwnd, uMsg, wParam, lParam);
    }
}

} // namespace modHook
