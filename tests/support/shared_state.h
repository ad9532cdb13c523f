// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shared state as a test leaves it: the window set empty, no menu. The monitor
// windows' fixtures end with it on the window set they hand their windows; the shell's
// (shell_state.h beside this) also forget where a menu was opened.

#include "platform/menus.h"
#include "windowset/window_set.h"

namespace testsupport {

inline void resetSharedState(WindowSet& shared)
{
    if (shared.TrayMenuHandle != 0)
        DestroyMenu(shared.TrayMenuHandle);
    shared.TrayMenuHandle = 0;
    shared.reset();
}

} // namespace testsupport
