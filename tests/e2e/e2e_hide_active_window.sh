#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Hide" hides the window the user is working in, on a real desktop (Xvfb, openbox,
# trayer): window 1, made the active window, is hidden through its address entry in the
# tray menu, and window 2 through the same entry of the menu its own right click opens.
# Each is unmapped and stays so after the activation that follows the menu; the menu's
# check mark agrees (none for a hidden window, one for a shown one); Exit saves
# "ShowWindow=0" for both. Screenshots of the menus are left under the artifacts folder.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_hide_active_window
addresses=(198.51.100.1 198.51.100.2)
realprog_first_start "${addresses[@]}"
w1=$(realprog_window_for "${addresses[0]}")
w2=$(realprog_window_for "${addresses[1]}")
# The first-run places overlap; window 2 goes where a click on either finds only it.
xdotool windowmove --sync "$w2" 400 300 2>/dev/null || xdotool windowmove "$w2" 400 300

map_state() { desktop_info "$1" "Map State"; }
is_unmapped() { [ "$(map_state "$1")" = IsUnMapped ]; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$(($1))" ]; }

# activate <id>: a click on the window's meters, as a user takes a window to work in.
activate() {
    local x y w h
    read -r x y w h < <(desktop_window_geometry "$1")
    desktop_click "$((x + w / 4))" "$((y + h / 2))" 1
    desktop_poll 5 is_active "$1" || xdotool windowactivate --sync "$1" 2>/dev/null
    desktop_poll 5 is_active "$1"
}

# check_marks <popup id> <picture>: "n:dark pixels" for each window's check-mark box.
check_marks() {
    local px py pw ph n
    read -r px py pw ph < <(desktop_window_geometry "$1")
    import -window root -crop "${pw}x${ph}+${px}+${py}" +repage "$2"
    for n in 1 2; do
        echo "$n:$(realprog_check_mark "$2" "$n")"
    done
}

# expect_marks <picture> <marks of window 1 and 2: checked|none>
expect_marks() {
    local popup marks n want dark
    popup=$(realprog_open_menu) || realprog_fail "the menu did not open"
    sleep 0.3 # let it paint
    marks=$(check_marks "$popup" "$realprog_artifacts/$1")
    desktop_key Escape
    desktop_wait_no_popup kelparo 5 || realprog_fail "Escape did not close the menu"
    shift
    for n in 1 2; do
        want=${!n}
        dark=$(echo "$marks" | sed -n "s/^$n://p")
        if [ "$want" = checked ]; then
            [ "$dark" -ge 10 ] || realprog_fail "window $n is shown but its menu entry has no check mark ($dark)"
        else
            [ "$dark" -lt 10 ] || realprog_fail "window $n is hidden but its menu entry has a check mark ($dark)"
        fi
    done
    realprog_note "check marks: $(echo "$marks" | tr '\n' ' ')"
}

expect_marks e2e_hide_active_window_menu_both.png checked checked

# From the tray menu, with window 1 the active window.
activate "$w1" || realprog_fail "window 1 could not be made the active window"
popup=$(realprog_open_menu) || realprog_fail "the menu did not open"
read -r px py pw ph < <(desktop_window_geometry "$popup")
desktop_click "$((px + pw / 2))" "$(realprog_menu_row_y "$py" 1)" 1
desktop_wait_no_popup kelparo 5 || realprog_fail "the menu stayed open after a click on window 1's entry"
desktop_poll 5 is_unmapped "$w1" || realprog_fail "window 1 is still on the screen after Hide"
sleep 1.5 # the activation after the menu, and a tick or two of the window
is_unmapped "$w1" || realprog_fail "window 1 came back after Hide ($(map_state "$w1"))"
desktop_screenshot "$realprog_artifacts/e2e_hide_active_window_tray.png"
expect_marks e2e_hide_active_window_menu_one.png none checked

# From the menu of window 2's own right click.
activate "$w2" || realprog_fail "window 2 could not be made the active window"
read -r x y w h < <(desktop_window_geometry "$w2")
desktop_click "$((x + w / 4))" "$((y + h / 2))" 3
popup=$(desktop_wait_popup kelparo 5) || realprog_fail "a right click on window 2 opened no menu"
read -r px py pw ph < <(desktop_window_geometry "$popup")
desktop_click "$((px + pw / 2))" "$(realprog_menu_row_y "$py" 2)" 1
desktop_wait_no_popup kelparo 5 || realprog_fail "the menu stayed open after a click on window 2's entry"
desktop_poll 5 is_unmapped "$w2" || realprog_fail "window 2 is still on the screen after Hide"
sleep 1.5
is_unmapped "$w2" || realprog_fail "window 2 came back after Hide ($(map_state "$w2"))"
desktop_screenshot "$realprog_artifacts/e2e_hide_active_window_own_menu.png"
expect_marks e2e_hide_active_window_menu_none.png none none

realprog_exit || realprog_fail "Exit did not end the program with status 0"
cp "$settings" "$realprog_artifacts/e2e_hide_active_window_SettingsNet.INI"
for n in 1 2; do
    shown=$(settings_value "$settings" "Adaptor$n" ShowWindow)
    [ "$shown" = 0 ] || realprog_fail "Exit saved ShowWindow=$shown for the hidden window $n"
done
echo "PASS"
