// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tray popup menu: built from the window set, opened at the cursor, its choice
// carried out on the addressed monitor window, and its owner-drawn sidebar, the host's
// caption bar turned upright.

#include "platform/win_types.h"

#include <QString>

#include <cstdint>

class frmMenu;
struct ShellState;

namespace ModSysTrayMenu {

// The command numbers, the item texts and the menu state are the shared state's
// (windowset/window_set.h, and what only the menu reads in shell_state.h).

// A new menu from the current window set in TrayMenuHandle; the one it replaces is
// released (an open one when it closes).
void BuildTrayMenu(ShellState& shared);

// Where the menu is opened from. The tray's menu is watched by the dismiss timer; the
// one a monitor window opens at the cursor is not.
enum class MenuOrigin { Tray, MonitorWindow };
// Opens the menu for the host and carries out the choice.
void ShowTrayMenu(frmMenu& frm, MenuOrigin origin = MenuOrigin::Tray);

// What choosing command c in the menu does, wherever the menu was drawn; 0 does nothing.
void CarryOutCommand(frmMenu& host, UINT c);
// Brings the window groups' check marks and greying in line with what can be seen of
// the windows now, before the menu is shown.
void MarkWhatCanBeSeen(ShellState& shared);

struct DecodedCommand
{
    int n = 0; // window number
    int k = 0; // entry of its group
};
// For c >= 3000: n is the first decimal digit of c - 3000, k the rest.
DecodedCommand DecodeCommand(UINT c);

// 1 if window n is there and visible, else 0.
std::uint8_t IsWindowShown(const ShellState& shared, int n);
// The text naming the mode the next click switches to; flips DigitalModeFlags(n).
QString ToggleModeText(ShellState& shared, int n);

// The owner-draw handlers; lParam is the address of the message's structure. Both may
// throw: the window procedure guards them.
void MeasureSidebarItem(LPARAM lParam);
void DrawSidebarItem(LPARAM lParam);

} // namespace ModSysTrayMenu
