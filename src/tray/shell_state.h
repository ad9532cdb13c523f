// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shell's state: the window set the monitor windows share, and what only the menu
// reads. The host owns the one object; its windows are handed the WindowSet part.

#include "platform/win_types.h"
#include "windowset/window_set.h"

struct ShellState final : WindowSet
{
    // Where the menu was last opened, screen pixels, and the sidebar of its last draw;
    // read by the dismiss timer. A reset leaves them: the menu may be open across it.
    POINTAPI PopupPoint{};
    float SidebarLength = 0;
    RECT SidebarRect{};
};
