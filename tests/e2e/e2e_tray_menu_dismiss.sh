#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tray menu's dismiss timer on a real desktop, with the tray at the bottom left, the
# bottom right and the top right (trayer moved between them while the program runs): the
# menu opens where the screen has room; the pointer resting on one of its items for 5 s
# (two ticks of the timer) leaves it open; the pointer moved well away from it, sideways
# or beyond its far side, closes it within two ticks. A screenshot of each open menu is
# left under the artifacts folder.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_tray_menu_dismiss
realprog_first_start 198.51.100.1

# The ticks come every 2 s; two of them are at most 4 s away, and a bit for the close.
two_ticks=5

# open_menu <placement>: a left click on the icon; sets popup, px, py, pw, ph.
open_menu() {
    popup=$(realprog_open_menu) || realprog_fail "$1: the menu did not open"
    read -r px py pw ph < <(desktop_window_geometry "$popup")
}

# expect_closed_after_move <placement> <what> <x> <y>
expect_closed_after_move() {
    open_menu "$1"
    xdotool mousemove --sync "$((px + pw / 2))" "$((py + 10))"
    sleep 0.5
    desktop_find_popup kelparo >/dev/null || realprog_fail "$1: the menu closed before the pointer left it"
    xdotool mousemove --sync "$3" "$4"
    desktop_wait_no_popup kelparo "$two_ticks" ||
        realprog_fail "$1: the menu stayed open with the pointer $2 at $3,$4"
    realprog_note "$1: closed with the pointer $2 at $3,$4"
}

check_placement() {
    local edge=$1 align=$2 name="$1 $2"
    desktop_move_tray "$edge" "$align" || realprog_fail "$name: no tray"
    local icon ix iy
    desktop_poll 10 desktop_find_tray_icon kelparo || realprog_fail "$name: the icon did not dock"
    icon=$(desktop_find_tray_icon kelparo)
    read -r ix iy < <(desktop_window_centre "$icon")
    realprog_note "$name: icon at $ix,$iy"

    open_menu "$name"
    realprog_note "$name: menu at $px,$py size ${pw}x$ph"
    # Away from the panel, on the screen.
    if [ "$edge" = top ]; then
        [ "$py" -gt "$iy" ] || realprog_fail "$name: the menu does not open below the panel"
    else
        [ "$((py + ph))" -le "$iy" ] || realprog_fail "$name: the menu does not open above the panel"
    fi
    # The pointer on the second row of the text column (window 1's address), for 5 s.
    xdotool mousemove --sync "$((px + pw / 2))" "$((py + 2 + 17 + 9 + 8))"
    sleep 5
    desktop_find_popup kelparo >/dev/null ||
        realprog_fail "$name: the menu closed while the pointer rested on an item"
    desktop_screenshot "$realprog_artifacts/e2e_tray_menu_dismiss_${edge}_${align}.png"
    desktop_key Escape
    desktop_wait_no_popup kelparo 5 || realprog_fail "$name: Escape did not close the menu"

    # Sideways, well clear of the menu, level with its middle.
    local side_x=$((px + pw + 150))
    [ "$align" = right ] && side_x=$((px - 150))
    expect_closed_after_move "$name" sideways "$side_x" "$((py + ph / 2))"
    # Beyond the side away from the panel, straight above or below the menu.
    local far_y=$((py - 150))
    [ "$edge" = top ] && far_y=$((py + ph + 150))
    expect_closed_after_move "$name" "beyond its far side" "$((px + pw / 2))" "$far_y"
}

check_placement bottom left
check_placement bottom right
check_placement top right

realprog_exit || realprog_fail "Exit did not end the program with status 0"
echo "PASS"
