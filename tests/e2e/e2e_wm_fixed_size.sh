#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# desktops: openbox fluxbox icewm jwm xfce
# The monitor windows and the About box keep the size their layout gives them whatever the
# window manager does: maximised, full screen (wmctrl, and icewm's own Alt+F11) and resized
# from outside (wmctrl -e), each window comes back to its size, leaves the maximised and
# full-screen states and then stays still (no fight with the manager: its size is sampled
# and its ConfigureNotify events counted for a second). The program's own size changes
# (a mode switch, the detail panel) still hold, and are what it goes back to after that.
# Every window carries _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER, the monitor windows
# _NET_WM_STATE_ABOVE too, and where a taskbar names its buttons (fluxbox's, icewm's,
# tint2), no button names one of them. Screenshots under artifacts/desktops/.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init "e2e_wm_fixed_size@$DESKTOP_KIND"
if ! command -v wmctrl >/dev/null || ! command -v xev >/dev/null; then
    echo "skipped: wmctrl and xev are not installed (scripts/install-deps installs them)" >&2
    exit 77
fi
shots=$realprog_artifacts/desktops
mkdir -p "$shots"
shot() { desktop_screenshot "$shots/$DESKTOP_KIND-$1.png"; }
# The screen the faults were seen on; the taskbar strips below are cut from it.
export DESKTOP_SCREEN=1280x800x24
realprog_first_start 198.51.100.1
w=$window
viewable() { [ "$(desktop_info "$1" "Map State")" = IsViewable ]; }
desktop_poll 10 viewable "$w" || realprog_fail "the monitor window is not mapped"
sleep 1 # the window manager places and frames it

size_of() { echo "$(desktop_info "$1" Width)x$(desktop_info "$1" Height)"; }
states_of() { xprop -id "$1" _NET_WM_STATE 2>/dev/null; }
layout=$(size_of "$w")
realprog_note "monitor window $w at $layout: $(states_of "$w")"
# The layout's sizes in pixels: analog 3600 x 2160 twips, digital 3000 x 1050.
case $layout in
240x144 | 200x70) ;;
*) realprog_fail "the monitor window starts at $layout, not at a size of its layout" ;;
esac

# has_states <id> <name...>: the window's _NET_WM_STATE holds every one of them.
has_states() {
    local id=$1 states name
    shift
    states=$(states_of "$id")
    for name in "$@"; do
        [[ $states == *"_NET_WM_STATE_$name"* ]] || return 1
    done
}
# no_sizing_states <id>: neither maximised (either way) nor full screen.
no_sizing_states() {
    local states
    states=$(states_of "$1")
    [[ $states != *MAXIMIZED* && $states != *FULLSCREEN* ]]
}
check_states() {
    has_states "$1" SKIP_TASKBAR SKIP_PAGER || realprog_fail "$2 is not kept out of the taskbar and pager: $(states_of "$1")"
    if [ "$3" = above ]; then
        has_states "$1" ABOVE || realprog_fail "$2 is no longer on top: $(states_of "$1")"
    fi
}
check_states "$w" "the monitor window" above

# taskbar_names <text>: a taskbar that names its buttons has one that reads the text. The
# panels sit at the bottom (fluxbox, icewm, tint2) or the top (xfce4-panel) edge, where no
# window of ours is: both strips, the screen's full width, read by OCR, blanks dropped.
taskbar_names() {
    local edge strip text
    for edge in top bottom; do
        strip=$realprog_work/strip-$edge.png
        if [ "$edge" = top ]; then
            import -window root -crop 1280x30+0+0 +repage "$strip" 2>/dev/null || return 1
        else
            import -window root -crop 1280x30+0+770 +repage "$strip" 2>/dev/null || return 1
        fi
        convert "$strip" -colorspace gray -resize 300% -normalize "$strip" 2>/dev/null || return 1
        text=$(tesseract "$strip" - --psm 6 2>/dev/null | tr -d ' ')
        [[ $text == *"$1"* ]] && return 0
        # Dark panels (icewm's, tint2's): the same with the colours turned over.
        convert "$strip" -negate "$strip" 2>/dev/null || return 1
        text=$(tesseract "$strip" - --psm 6 2>/dev/null | tr -d ' ')
        [[ $text == *"$1"* ]] && return 0
    done
    return 1
}

# still_at <id> <size>: for a second the window keeps that size, and the X server reports
# at most a few configurations of it (a fight with the window manager gives many).
still_at() {
    local id=$1 size=$2 events log=$realprog_work/xev.log
    xev -id "$id" -event structure >"$log" 2>&1 &
    local xev_pid=$!
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        sleep 0.1
        [ "$(size_of "$id")" = "$size" ] || {
            kill "$xev_pid" 2>/dev/null
            wait "$xev_pid" 2>/dev/null
            realprog_fail "the window went to $(size_of "$id") again after it was back at $size"
        }
    done
    kill "$xev_pid" 2>/dev/null
    wait "$xev_pid" 2>/dev/null
    events=$(grep -c '^ConfigureNotify' "$log")
    [ "$events" -le 2 ] || realprog_fail "the window was configured $events times in a second at rest"
}

back_at() { [ "$(size_of "$1")" = "$2" ] && no_sizing_states "$1"; }
place_of() { echo "$(desktop_info "$1" "Absolute upper-left X"),$(desktop_info "$1" "Absolute upper-left Y")"; }

# undone <id> <size> <what> <name>: after the window manager's change, the window is back
# at its size, with no sizing state, where it was before ($place), and stays there.
undone() {
    local id=$1 size=$2 what=$3 name=$4
    sleep 0.5
    shot "$name"
    desktop_poll 5 back_at "$id" "$size" ||
        realprog_fail "$what left the window at $(size_of "$id"), $(states_of "$id") (its layout gives $size)"
    still_at "$id" "$size"
    [ "$(place_of "$id")" = "$place" ] || realprog_fail "$what left the window at $(place_of "$id"), not at $place"
    realprog_note "$what: back at $size at $place"
}

# wm_changes <id> <size> <label> <above|-> : every change of size a window manager offers.
wm_changes() {
    local id=$1 size=$2 label=$3 place
    place=$(place_of "$id")
    wmctrl -i -r "$id" -b add,maximized_vert,maximized_horz
    undone "$id" "$size" "maximising $label" "$label-maximised"
    check_states "$id" "$label" "$4"
    wmctrl -i -r "$id" -b add,fullscreen
    undone "$id" "$size" "full screen for $label" "$label-fullscreen"
    check_states "$id" "$label" "$4"
    wmctrl -i -r "$id" -e 0,-1,-1,500,400
    undone "$id" "$size" "resizing $label to 500x400" "$label-resized"
    if [ "$DESKTOP_KIND" = icewm ]; then
        xdotool windowactivate --sync "$id" 2>/dev/null || true
        desktop_key alt+F11
        undone "$id" "$size" "icewm's Alt+F11 on $label" "$label-alt-f11"
    fi
    check_states "$id" "$label" "$4"
}

shot start
if [ "$DESKTOP_KIND" != openbox ] && taskbar_names 51.100; then
    realprog_fail "the taskbar has a button for the monitor window"
fi
wm_changes "$w" "$layout" monitor above

# The tray menu through whichever tray the desktop has.
open_menu() {
    local x y
    read -r x y < <(desktop_wait_tray_icon_centre kelparo 10) || return 1
    sleep 0.5 # two clicks closer than the double-click interval make a double click
    desktop_click "$x" "$y" 1
    desktop_wait_popup kelparo 5
}
menu() {
    open_menu >/dev/null || realprog_fail "the menu did not open"
    sleep 0.2
    desktop_key "$@"
    desktop_wait_no_popup kelparo 5 || realprog_fail "the menu did not close after $*"
}

# Minimised is no fault: the window stays minimised, and its menu entry (window 1's first)
# brings it back at its size. Icewm keeps to the frame hints and minimises it not at all.
iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
shown() { viewable "$1" && ! iconic "$1"; }
xdotool windowminimize "$w"
if desktop_poll 3 iconic "$w"; then
    sleep 1
    iconic "$w" || realprog_fail "the window did not stay minimised"
    menu Down Down Return
    desktop_poll 5 shown "$w" || realprog_fail "the menu's entry did not bring the minimised window back"
    desktop_poll 5 back_at "$w" "$layout" || realprog_fail "the window came back at $(size_of "$w"), not $layout"
    realprog_note "minimised, it stayed so; the menu brought it back at $layout"
else
    if ! shown "$w" || [ "$(size_of "$w")" != "$layout" ]; then
        realprog_fail "a refused minimise left the window at $(size_of "$w")"
    fi
    realprog_note "the window manager does not minimise the window"
fi

# The program's own sizes: "Mode" (window 1's fourth entry) switches the layout, "View
# More" (its third) opens the detail panel; the window takes each size and keeps it.
case $layout in
240x144) switched=200x70 detail=200x230 ;;
*) switched=240x144 detail=240x313 ;;
esac
menu Down Down Down Down Down Return
desktop_poll 5 back_at "$w" "$switched" || realprog_fail "the mode switch left the window at $(size_of "$w"), not $switched"
still_at "$w" "$switched"
menu Down Down Down Down Return
desktop_poll 5 back_at "$w" "$detail" || realprog_fail "the detail panel left the window at $(size_of "$w"), not $detail"
still_at "$w" "$detail"
shot detail
place=$(place_of "$w")
wmctrl -i -r "$w" -b add,maximized_vert,maximized_horz
undone "$w" "$detail" "maximising the window with its detail panel open" monitor-detail-maximised
realprog_note "the program's own sizes hold: $switched, then $detail with the panel"

# The About box.
about_window() { realprog_windows '^About Kelparo' | head -n 1 | cut -d' ' -f1 | grep .; }
menu Down Return
desktop_poll 5 about_window || realprog_fail "About opened no About box"
about=$(about_window)
desktop_poll 5 viewable "$about" || realprog_fail "the About box is not mapped"
sleep 0.5
about_size=$(size_of "$about")
[ "$about_size" = 312x213 ] || realprog_fail "the About box is $about_size, not 312x213"
check_states "$about" "the About box" -
if [ "$DESKTOP_KIND" != openbox ] && taskbar_names AboutKelparo; then
    realprog_fail "the taskbar has a button for the About box"
fi
wm_changes "$about" "$about_size" about -
shot about
# An open About box keeps the program running after Exit.
xdotool windowactivate --sync "$about" 2>/dev/null || true
desktop_key Escape
no_about() { ! about_window >/dev/null; }
desktop_poll 5 no_about || realprog_fail "Escape did not close the About box"

menu Up Return
if ! realprog_wait_end 15 || [ "$realprog_exit_status" -ne 0 ]; then
    realprog_fail "Exit did not end the program with status 0"
fi
echo "PASS"
