#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window manager's title-bar buttons on a monitor window, on a real desktop (Xvfb,
# openbox, trayer). Openbox draws its buttons whatever the frame hints say; the window
# tells it its fixed size (minimum = maximum), so it offers no maximising. Each button
# found in the title bar (from the frame's geometry, with xwininfo) is clicked: the window
# keeps its size every time; the one that minimises it leaves the menu without a check
# mark for it, and the menu's entry brings it back, mapped and not iconic, with the mark
# again; toggled twice more it ends shown. The About box keeps its size too, and "About"
# brings it back after a minimise. Screenshots under the artifacts folder.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_wm_buttons
realprog_first_start 198.51.100.1
w=$window
frame=$(desktop_parent "$w")
[ -n "$frame" ] && [ "$frame" != "$(desktop_root)" ] || realprog_fail "the monitor window has no frame"
sleep 0.5 # the frame settles
read -r cx cy cw ch < <(desktop_window_geometry "$w")
read -r fx fy fw fh < <(desktop_window_geometry "$frame")
realprog_note "window $w ${cw}x$ch at $cx,$cy in frame $frame ${fw}x$fh at $fx,$fy"

actions=$(xprop -id "$w" _NET_WM_ALLOWED_ACTIONS 2>/dev/null)
case $actions in
*MAXIMIZE* | *ACTION_RESIZE*) realprog_fail "the window manager may still size the window: $actions" ;;
esac

# title_buttons <client id>: the buttons, mapped squares of the client's frame inside the
# title bar (above the client), in its right half (the window's icon sits at the left);
# "x y size" a line, right to left.
title_buttons() {
    local id x y bw bh frame_id fx_ fy_ cx_ cy_ cw_
    frame_id=$(desktop_parent "$1")
    read -r fx_ fy_ _ _ < <(desktop_window_geometry "$frame_id")
    read -r cx_ cy_ cw_ _ < <(desktop_window_geometry "$1")
    for id in $(xwininfo -tree -id "$frame_id" | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        [ "$(desktop_info "$id" "Map State")" = IsViewable ] || continue
        read -r x y bw bh < <(desktop_window_geometry "$id")
        [ "$bw" = "$bh" ] && [ "$bw" -ge 8 ] && [ "$bw" -le 32 ] || continue
        [ "$y" -ge "$fy_" ] && [ "$((y + bh))" -le "$cy_" ] || continue
        [ "$x" -gt "$((cx_ + cw_ / 2))" ] || continue
        echo "$x $y $bw"
    done | sort -rn
}
buttons=$(title_buttons "$w")
[ -n "$buttons" ] || realprog_fail "no buttons found in the title bar"
realprog_note "title-bar buttons (x y size): $(echo "$buttons" | tr '\n' ';')"
desktop_screenshot "$realprog_artifacts/e2e_wm_buttons_start.png"

iconic() { xprop -id "$w" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
seen() { [ "$(desktop_info "$w" "Map State")" = IsViewable ] && ! iconic; }
unseen() { ! seen; }
same_size() {
    local x y sw sh
    read -r x y sw sh < <(desktop_window_geometry "$w")
    [ "$sw" = "$cw" ] && [ "$sh" = "$ch" ]
}

# menu_mark <picture>: the dark pixels of window 1's check-mark box in the open menu.
menu_mark() {
    local popup px py pw ph
    popup=$(realprog_open_menu) || realprog_fail "the menu did not open"
    sleep 0.3
    read -r px py pw ph < <(desktop_window_geometry "$popup")
    import -window root -crop "${pw}x${ph}+${px}+${py}" +repage "$realprog_artifacts/$1"
    realprog_check_mark "$realprog_artifacts/$1" 1
    desktop_key Escape
    desktop_wait_no_popup kelparo 5 || realprog_fail "Escape did not close the menu"
}

# toggle_from_menu: a click on window 1's entry in the tray menu.
toggle_from_menu() {
    local popup px py pw ph
    popup=$(realprog_open_menu) || realprog_fail "the menu did not open"
    read -r px py pw ph < <(desktop_window_geometry "$popup")
    desktop_click "$((px + pw / 2))" "$(realprog_menu_row_y "$py" 1)" 1
    desktop_wait_no_popup kelparo 5 || realprog_fail "the menu stayed open after a click on the entry"
}

minimised=0
i=0
while read -r bx by bs; do
    i=$((i + 1))
    desktop_click "$((bx + bs / 2))" "$((by + bs / 2))" 1
    sleep 1
    desktop_screenshot "$realprog_artifacts/e2e_wm_buttons_after_$i.png"
    same_size || realprog_fail "button $i at $bx,$by changed the window's size to $(desktop_window_geometry "$w")"
    read -r _ _ nfw nfh < <(desktop_window_geometry "$frame")
    [ "$nfw" -le "$fw" ] && [ "$nfh" -le "$fh" ] || realprog_fail "button $i grew the frame to ${nfw}x$nfh"
    if seen; then
        realprog_note "button $i at $bx,$by: the window stays as it was"
        continue
    fi
    minimised=$((minimised + 1))
    realprog_note "button $i at $bx,$by minimised the window"
    mark=$(menu_mark e2e_wm_buttons_menu_minimised.png)
    [ "$mark" -lt 10 ] || realprog_fail "the menu shows a check mark for the minimised window ($mark)"
    toggle_from_menu
    desktop_poll 5 seen || realprog_fail "the menu's entry did not bring the minimised window back"
    same_size || realprog_fail "the window came back at another size"
    mark=$(menu_mark e2e_wm_buttons_menu_back.png)
    [ "$mark" -ge 10 ] || realprog_fail "the menu shows no check mark for the window that came back ($mark)"
    # Hidden and shown once more from the menu, it ends where it should: seen.
    toggle_from_menu
    desktop_poll 5 unseen || realprog_fail "the entry did not hide the window again"
    toggle_from_menu
    desktop_poll 5 seen || realprog_fail "the entry did not show the window again"
    desktop_screenshot "$realprog_artifacts/e2e_wm_buttons_back.png"
done <<<"$buttons"
[ "$minimised" -eq 1 ] || realprog_fail "$minimised of the buttons minimised the window, not one"

# The About box: fixed in size as well, and brought back by "About" after a minimise.
about_window() { realprog_windows '^About Kelparo' | head -n 1 | cut -d' ' -f1 | grep .; }
open_about() {
    realprog_menu Down Return || realprog_fail "About did not go through the menu"
    desktop_poll 5 about_window || realprog_fail "About opened no About box"
    about=$(about_window)
    sleep 0.5
}
about_seen() {
    [ "$(desktop_info "$about" "Map State")" = IsViewable ] &&
        ! xprop -id "$about" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'
}
open_about
read -r _ _ aw ah < <(desktop_window_geometry "$about")
about_buttons=$(title_buttons "$about")
[ -n "$about_buttons" ] || realprog_fail "no buttons found in the About box's title bar"
realprog_note "About box ${aw}x$ah, buttons (x y size): $(echo "$about_buttons" | tr '\n' ';')"
while read -r bx by bs; do
    desktop_click "$((bx + bs / 2))" "$((by + bs / 2))" 1
    sleep 1
    if xprop -id "$about" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; then
        realprog_note "About button at $bx,$by minimised the box"
        minimised_about=$about
        open_about
        [ "$about" = "$minimised_about" ] || realprog_fail "About opened a second box beside the minimised one"
        about_seen || realprog_fail "About did not bring the minimised About box back"
    elif ! about_window >/dev/null; then
        realprog_note "About button at $bx,$by closed the box"
        open_about
    else
        realprog_note "About button at $bx,$by: the box stays as it was"
    fi
    read -r _ _ nw nh < <(desktop_window_geometry "$about")
    [ "$nw" = "$aw" ] && [ "$nh" = "$ah" ] || realprog_fail "an About button changed its size to ${nw}x$nh"
done <<<"$about_buttons"
desktop_screenshot "$realprog_artifacts/e2e_wm_buttons_about.png"
xdotool windowactivate --sync "$about" 2>/dev/null || true
desktop_key alt+F4
no_about() { ! about_window >/dev/null; }
desktop_poll 5 no_about || realprog_fail "the About box did not close"

realprog_exit || realprog_fail "Exit did not end the program with status 0"
[ "$(settings_value "$settings" Adaptor1 ShowWindow)" = 1 ] || realprog_fail "Exit did not save the window as shown"
echo "PASS"
