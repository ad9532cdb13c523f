// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The host's window procedure replaced by ours, so that the menu's owner-draw messages
// reach the sidebar handlers; everything else goes on to the host's own procedure.

#include "platform/windows.h"

#include <QPointer>

class frmMenu;

namespace modHook {

// The host's procedure from before the hook.
extern WNDPROC SavedWindowProc;
extern HWND HostWindowHandle;
extern QPointer<frmMenu> HostForm;

// Installs the hook once per host window (a reload keeps it) and builds the menu.
void HookMenuWindow(frmMenu& frm);
// Gives the host its own procedure back and destroys the menu.
void UnhookMenuWindow();
LRESULT MenuWindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

} // namespace modHook
