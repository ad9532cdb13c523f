#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The About box, opened from the real tray menu, closes on Escape as a dialog does; the
# program runs on, and "Exit" still ends it with status 0. A picture of the box goes to
# the artifacts. Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_about_escape
realprog_quiet_lab 198.51.100.1
settings_write "$settings" "500 700 ANALOGE 15 10 0" "500 900 ANALOGE 15 10 0" "500 1100 ANALOGE 15 10 0"

realprog_start "$ns" "$dir"
desktop_poll 15 realprog_window_for 198.51.100.1 || realprog_fail "no window for 198.51.100.1"

about_box() { realprog_windows '^About Kelparo \.\.\.\.By Quorrin$' | head -n 1 | cut -d' ' -f1 | grep .; }
no_about_box() { ! about_box; }

# From nothing, Down lands on "About".
realprog_menu Down Return || realprog_fail "the menu did not open or close"
desktop_poll 5 about_box || realprog_fail "no About box"
box=$(about_box)
sleep 0.3 # let it paint
realprog_window_shot "$box" "$realprog_artifacts/about_escape_open.png"
xdotool windowactivate --sync "$box" 2>/dev/null || true
desktop_key Escape
desktop_poll 5 no_about_box || realprog_fail "Escape left the About box open"
desktop_screenshot "$realprog_artifacts/about_escape_closed.png"
realprog_alive || realprog_fail "closing the About box ended the program"
realprog_window_for 198.51.100.1 >/dev/null || realprog_fail "the monitor window went with the About box"

realprog_exit || realprog_fail "Exit did not end the program (status ${realprog_exit_status:-?})"
echo "PASS"
