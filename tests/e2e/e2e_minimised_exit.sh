#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# desktops: openbox fluxbox jwm xfce
# A window that is minimised when the user chooses Exit is saved as shown (ShowWindow=1),
# and the next start puts it on the screen, not minimised: on each desktop whose window
# manager minimises (iconifies) these windows; icewm leaves them as they are when asked.
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init "e2e_minimised_exit@$DESKTOP_KIND"
kind=$DESKTOP_KIND
realprog_quiet_lab 198.51.100.1
settings_write "$settings" "1500 1500 ANALOGE 15 10 0"

iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }

realprog_start "$ns" "$dir"
window=$(desktop_poll 20 realprog_window_for 198.51.100.1 && realprog_window_for 198.51.100.1) ||
    realprog_fail "no window for 198.51.100.1"
xdotool windowminimize --sync "$window" 2>/dev/null || xdotool windowminimize "$window"
desktop_poll 5 iconic "$window" || realprog_fail "$kind did not minimise the window"

read -r x y < <(desktop_wait_tray_icon_centre kelparo 10) || realprog_fail "no tray icon"
sleep 0.5 # two clicks closer than the double-click interval would make a double click
desktop_click "$x" "$y" 1
desktop_wait_popup kelparo 5 >/dev/null || realprog_fail "the menu did not open"
sleep 0.2
desktop_key Up Return
realprog_wait_end 15 || realprog_fail "Exit did not end the program"
[ "$realprog_exit_status" -eq 0 ] || realprog_fail "Exit ended the program with status $realprog_exit_status"
shown=$(settings_value "$settings" Adaptor1 ShowWindow)
realprog_note "$kind: the window minimised at Exit was saved as ShowWindow=$shown"
[ "$shown" = 1 ] || realprog_fail "the window minimised at Exit was saved as ShowWindow=$shown"

realprog_start "$ns" "$dir"
window=$(desktop_poll 20 realprog_window_for 198.51.100.1 && realprog_window_for 198.51.100.1) ||
    realprog_fail "the window minimised at Exit is missing at the next start"
! iconic "$window" || realprog_fail "the window came back minimised"
kill -TERM "$realprog_pid"
realprog_wait_end 15 || realprog_fail "SIGTERM did not end the program"
echo "PASS"
