// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shared state as a test leaves it: the window set empty, no menu, nothing of where a
// menu was opened. Both the monitor windows' and the shell's fixtures end with it, on the
// state they hand their windows.

#include "platform/menus.h"
#include "tray/shell_state.h"

namespace testsupport {

inline void resetSharedState(ShellState& shared)
{
    if (shared.TrayMenuHandle != 0)
        DestroyMenu(shared.TrayMenuHandle);
    shared.TrayMenuHandle = 0;
    shared.PopupPoint = {};
    shared.SidebarLength = 0;
    shared.SidebarRect = {};
    shared.reset();
}

} // namespace testsupport
