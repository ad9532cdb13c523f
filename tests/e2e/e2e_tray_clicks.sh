#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Real clicks on a real tray icon: on Xvfb with openbox and trayer, the probe adds an
# icon; a left, a middle and a right press on it (xdotool) reach the owner as 513, 519
# and 516; the right press opens the popup menu with its upright caption column, which
# is captured under the artifacts folder, closed with Escape (0), opened again and "Exit"
# chosen with the keyboard (2000).
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init_desktop e2e_tray_clicks
probe="${KELPARO_BUILD_DIR:?}/tests/e2e/e2e_prog_tray_probe"
if [ ! -x "$probe" ]; then
    echo "skipped: $probe is not built" >&2
    exit 77
fi
realprog_log=probe

desktop_start || realprog_fail "no desktop"
desktop_spawn probe "$probe"
realprog_pid=$DESKTOP_LAST_PID
desktop_wait_log probe "icon-added" 10 || realprog_fail "the probe did not add its icon"
grep -q "tray-available 1" "$DESKTOP_DIR/probe.log" || realprog_fail "Qt sees no notification area"
grep -q "icon-added 1" "$DESKTOP_DIR/probe.log" || realprog_fail "the icon was not accepted"

# The probe's windows carry its program name as their class.
icon=$(desktop_wait_tray_icon e2e_prog_tray_probe 10) || realprog_fail "no docked icon window found"
read -r x y < <(desktop_window_centre "$icon")
echo "icon $icon at $x,$y"

desktop_click "$x" "$y" 1
desktop_wait_log probe "callback 513" 5 || realprog_fail "a left press did not reach the owner as 513"
sleep 0.5 # two presses within the double-click interval would make a double click

# An XEmbed tray passes the middle button on as it is (only a StatusNotifier host, which
# keeps the right one, turns it into the menu's press).
desktop_click "$x" "$y" 2
desktop_wait_log probe "callback 519" 5 || realprog_fail "a middle press did not reach the owner as 519"
grep -q "menu-open" "$DESKTOP_DIR/probe.log" && realprog_fail "a middle press opened the menu"
sleep 0.5

desktop_click "$x" "$y" 3
desktop_wait_log probe "callback 516" 5 || realprog_fail "a right press did not reach the owner as 516"
desktop_wait_log probe "menu-open" 5 || realprog_fail "the menu did not open"
popup=$(desktop_wait_popup e2e_prog_tray_probe 10) || realprog_fail "no popup window found"
read -r px py pw ph < <(desktop_window_geometry "$popup")
echo "popup $popup at $px,$py size ${pw}x$ph"
sleep 0.3 # let it paint
desktop_screenshot "$realprog_artifacts/e2e_tray_clicks_menu.png"
# The popup opens at the press, so it stays on the screen above the tray.
[ "$((py + ph))" -le "$((y + 1))" ] || realprog_fail "the menu does not open upward from the tray"

desktop_key Escape
desktop_wait_log probe "menu-result 0" 5 || realprog_fail "Escape did not close the menu with 0"
desktop_wait_no_popup e2e_prog_tray_probe 5 || realprog_fail "the popup stayed on screen"
sleep 0.5

desktop_click "$x" "$y" 3
desktop_wait_log_count probe "menu-open" 2 5 || realprog_fail "the menu did not open again"
desktop_wait_popup e2e_prog_tray_probe 10 >/dev/null || realprog_fail "no popup window the second time"
desktop_key Up Return # from nothing, Up wraps to the last item: Exit
desktop_wait_log probe "menu-result 2000" 5 || realprog_fail "Exit chosen with the keyboard did not return 2000"

# Exit removes the icon and ends the probe.
realprog_wait_end 5 || realprog_fail "the probe did not end after Exit"
[ "$realprog_exit_status" -eq 0 ] || realprog_fail "the probe ended with status $realprog_exit_status"
echo "PASS"
