#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real kelparo on a real desktop (Xvfb, openbox, trayer). Started in an empty
# directory, inside a network namespace of its own with two addressed adapters (two
# interfaces that carry nothing), it shows the first-run notice (answered
# with Return), writes SettingsNet.INI, docks one icon into the tray and opens one window
# per adapter. A real left click on the icon opens the menu (screenshot); a real click
# on "About" opens the About box; the keyboard switches window 2 to its LED bars; "Exit"
# chosen with the keyboard unloads the host while the About box keeps the program alive;
# closing the About box ends it with status 0, leaving "ShowWindow" and "Skin" written
# for every window.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_tray_shell
addresses=("198.51.100.1" "198.51.100.2")
realprog_quiet_lab "${addresses[@]}"
realprog_note "expecting windows for: ${addresses[*]}"

has_window() { [ -n "$(realprog_windows "$1")" ]; }
no_window() { [ -z "$(realprog_windows "$1")" ]; }

realprog_start "$ns" "$dir"

# The first-run notice, a message box under the program's title, before any window.
desktop_poll 15 realprog_has_notice || realprog_fail "no first-run notice"
[ ! -e "$settings" ] || realprog_fail "the settings were written before the notice was read"
realprog_answer_notice || realprog_fail "the notice could not be answered"
desktop_poll 10 test -s "$settings" || realprog_fail "no settings file after the notice"

icon=$(desktop_wait_tray_icon kelparo 10) || realprog_fail "no docked tray icon"
[ "$(desktop_windows_of_class kelparo | while read -r id; do
    [ "$(desktop_parent "$id")" != "$(desktop_root)" ] && [ "$(desktop_info "$id" "Map State")" = IsViewable ] &&
        [ "$(desktop_info "$id" Width)" -le 64 ] && echo "$id"
done | wc -l)" -eq 1 ] || realprog_fail "not exactly one icon in the tray"
read -r x y < <(desktop_window_centre "$icon")
realprog_note "icon $icon at $x,$y"

for address in "${addresses[@]}"; do
    desktop_poll 10 realprog_window_for "$address" || realprog_fail "no window for $address"
done
windows=$(realprog_monitor_windows | wc -l)
[ "$windows" -eq "${#addresses[@]}" ] || realprog_fail "$windows monitor windows for ${#addresses[@]} adapters"

# A real left click on the icon opens the menu, upward from the tray.
popup=$(realprog_open_menu) || realprog_fail "the menu did not open on a left click"
read -r px py pw ph < <(desktop_window_geometry "$popup")
realprog_note "menu $popup at $px,$py size ${pw}x$ph"
sleep 0.3 # let it paint
desktop_screenshot "$realprog_artifacts/e2e_tray_shell_menu.png"
import -window root -crop "${pw}x${ph}+${px}+${py}" +repage "$realprog_artifacts/e2e_tray_shell_menu_only.png"
# The sidebar: the caption gradient down the first 18 columns, bluish against a white menu.
strip=$(convert "$realprog_artifacts/e2e_tray_shell_menu_only.png" -crop "16x$((ph - 8))+2+4" +repage \
    -format '%[fx:mean.b - mean.r > 0.15 ? 1 : 0]' info:)
[ "$strip" = 1 ] || realprog_fail "no caption colours in the menu's first column"

# "About" is the first row of the second column.
desktop_click "$((px + 60))" "$((py + 2 + 8))" 1
desktop_wait_no_popup kelparo 5 || realprog_fail "the menu stayed open after a click on About"
desktop_poll 5 has_window '^About Kelparo \.\.\.\.By Quorrin$' ||
    realprog_fail "a click on About did not open the About box"
about=$(realprog_windows '^About Kelparo' | head -n 1 | cut -d' ' -f1)
sleep 0.3
desktop_screenshot "$realprog_artifacts/e2e_tray_shell_about.png"

# Window 2 to the LED bars with the keyboard: Up from nothing lands on the last item
# ("Exit"), once more on window 2's mode item.
realprog_menu Up Up Return || realprog_fail "the mode switch did not go through the menu"
sleep 0.5

# The same menu from a right button on a monitor window, for desktops without a tray.
monitor=$(realprog_window_for "${addresses[0]}") || realprog_fail "no window for ${addresses[0]}"
read -r mx my < <(desktop_window_centre "$monitor")
desktop_click "$mx" "$my" 3
desktop_wait_popup kelparo 5 >/dev/null || realprog_fail "a right click on a monitor window opened no menu"
sleep 0.5
desktop_find_popup kelparo >/dev/null || realprog_fail "the menu opened on a monitor window closed by itself"
desktop_screenshot "$realprog_artifacts/e2e_tray_shell_window_menu.png"
desktop_key Escape
desktop_wait_no_popup kelparo 5 || realprog_fail "Escape did not close the menu opened on a monitor window"

# Exit with the keyboard.
realprog_menu Up Return || realprog_fail "Exit did not go through the menu"
no_icon() { ! desktop_find_tray_icon kelparo; }
desktop_poll 5 no_icon || realprog_fail "the icon stayed in the tray after Exit"
sleep 1
realprog_alive || realprog_fail "the program ended while its About box was open"
for address in "${addresses[@]}"; do
    no_window "^${address//./\\.}( |$)" || realprog_fail "the window for $address is still open after Exit"
done

# Closing the About box unloads the last form: the program ends, with status 0.
xdotool windowactivate --sync "$about" 2>/dev/null || true
desktop_key alt+F4
realprog_wait_end 10 || realprog_fail "the program did not end when its last form closed"
[ "$realprog_exit_status" -eq 0 ] || realprog_fail "the program ended with status $realprog_exit_status"

cp "$settings" "$realprog_artifacts/e2e_tray_shell_SettingsNet.INI"
settings_check "$settings" || realprog_fail "the settings file does not parse after Exit"
for n in $(seq "${#addresses[@]}"); do
    for key in ShowWindow Skin; do
        [ -n "$(settings_value "$settings" "Adaptor$n" "$key")" ] || realprog_fail "no $key in [Adaptor$n]"
    done
done
# What the unload wrote: window 2 was switched to the LED bars before Exit.
[ "$(settings_value "$settings" Adaptor2 Skin)" = DIGITAL ] || realprog_fail "window 2's display mode was not saved at Exit"
echo "PASS"
