#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Windows whose stored places lie off every screen: one at posX = posY = 32767 (the
# largest place a 16-bit value holds, far beyond a 1024 x 768 screen) and one where a
# larger screen used to be (1500, 1000 pixels), in digital mode. Both must show on the
# screen, within reach; after "Exit" the settings file still holds the places as they
# were. Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_off_screen
realprog_quiet_lab 198.51.100.1 203.0.113.1
settings_write "$settings" "32767 32767 ANALOGE 15 10 0" "22500 15000 DIGITAL 15 10 0" "-32768 -32768 ANALOGE 15 10 0"
cp "$settings" "$realprog_work/before.INI"

read -r screen_w screen_h < <(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')

realprog_start "$ns" "$dir"
windows_shown() { [ "$(realprog_monitor_windows | wc -l)" -eq 2 ]; }
desktop_poll 15 windows_shown || realprog_fail "expected two monitor windows, found: $(realprog_monitor_windows)"
sleep 0.5 # let the window manager settle the frames
desktop_screenshot "$realprog_artifacts/off_screen_brought_back.png"

while read -r id title; do
    frame=$(desktop_parent "$id")
    [ -n "$frame" ] && [ "$frame" != "$(desktop_root)" ] || frame=$id
    read -r x y w h < <(desktop_window_geometry "$frame")
    read -r cx cy cw ch < <(desktop_window_geometry "$id")
    realprog_note "$title: frame at $x,$y ${w}x$h, client at $cx,$cy ${cw}x$ch"
    [ "$(desktop_info "$id" "Map State")" = "IsViewable" ] || realprog_fail "$title is not mapped"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ] ||
        realprog_fail "$title is not on the ${screen_w}x$screen_h screen: frame at $x,$y ${w}x$h"
    # The nearest place to one far below and to the right is at the bottom right.
    [ $((x + w)) -ge $((screen_w - 40)) ] || realprog_fail "$title was not brought to the nearest place (x $x)"
done < <(realprog_monitor_windows)

realprog_exit || realprog_fail "Exit did not end the program (status ${realprog_exit_status:-?})"
for n in 1 2 3; do
    for key in posX posY; do
        was=$(settings_value "$realprog_work/before.INI" "Adaptor$n" "$key")
        now=$(settings_value "$settings" "Adaptor$n" "$key")
        [ "$now" = "$was" ] || realprog_fail "Adaptor$n $key was $was, is now $now"
    done
done
realprog_note "the stored places are kept: $(grep -a -E '^pos[XY]=' "$settings" | tr -d '\r' | paste -sd' ')"
echo "PASS"
