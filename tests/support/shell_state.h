// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shell's state as a test leaves it: the window set as shared_state.h leaves it, and
// nothing of where a menu was opened.

#include "support/shared_state.h"
#include "tray/shell_state.h"

namespace testsupport {

inline void resetSharedState(ShellState& shared)
{
    shared.PopupPoint = {};
    shared.SidebarLength = 0;
    shared.SidebarRect = {};
    resetSharedState(static_cast<WindowSet&>(shared));
}

} // namespace testsupport
