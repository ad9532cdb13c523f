#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# desktops: openbox fluxbox icewm jwm xfce weston
# What a user does first, on each desktop people run: the tray host comes after the program
# and docks its icon, and takes it again when it restarts; a left and a right click open the
# menu, which stays open while the pointer rests on it, closes after the pointer leaves and
# lies on the screen; the keyboard works in it; the windows are at their posX/posY, on top
# and kept out of the taskbar; a minimised window comes back through its menu entry; hiding
# the active window sticks; a second start hands over (the running instance opens its menu)
# and exits 0; Exit saves the windows'
# state and totals. Each behaviour is reported as works, FAILS, or not possible there (and
# what the user gets instead); the table goes to the log and to
# $KELPARO_ARTIFACTS/desktops/<desktop>.txt, with a screenshot of each desktop beside it.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init "e2e_desktop_core@$DESKTOP_KIND"
command -v wmctrl >/dev/null || {
    echo "skipped: wmctrl is not installed (scripts/install-deps installs it)" >&2
    exit 77
}
kind=$DESKTOP_KIND
shots=$realprog_artifacts/desktops
mkdir -p "$shots"
table=$shots/$kind.txt
: >"$table"
failures=0
# row <behaviour> <works|FAILS|not possible> [why]
row() {
    local line
    line=$(printf '%-8s %-52s %s%s' "$kind" "$1" "$2" "${3:+ ($3)}")
    echo "$line" | tee -a "$table"
    [ "$2" != FAILS ] || failures=$((failures + 1))
}
check() {
    local what=$1
    shift
    if "$@"; then row "$what" works; else row "$what" FAILS "${why:-}"; fi
    why=""
}
why=""

# On weston the headless compositor has no seat, and XWayland dies on XTEST input: the
# clicks and keys there go to the window itself (XSendEvent), which Qt takes as well.
synthetic=0
[ "$kind" = weston ] && synthetic=1
click_window() { # <id> <button>
    if [ "$synthetic" = 1 ]; then
        xdotool click --window "$1" "$2"
    else
        local x y
        read -r x y < <(desktop_window_centre "$1")
        desktop_click "$x" "$y" "$2"
    fi
}
keys() { # <keys...>: to the open popup
    if [ "$synthetic" = 1 ]; then
        local popup
        popup=$(desktop_find_popup kelparo) || return 1
        local k
        for k in "$@"; do
            xdotool key --window "$popup" "$k"
            sleep 0.1
        done
    else
        desktop_key "$@"
    fi
}
shot() {
    if [ "$synthetic" = 1 ]; then
        # A rootless XWayland has no root picture: each of our windows on its own.
        local id n=0
        for id in $(realprog_monitor_windows | cut -d' ' -f1) $(desktop_find_popup kelparo); do
            import -window "$id" "$shots/$kind-$1-$n.png" 2>/dev/null || true
            n=$((n + 1))
        done
    else
        desktop_screenshot "$shots/$kind-$1.png"
    fi
}

# The tray host comes after the program, as it does when a session's autostart is quicker
# than its panel; weston has none.
DESKTOP_NO_TRAY=1
desktop_start || realprog_fail "no $kind desktop"

netlab_ns ns kp || realprog_fail "cannot make a namespace"
addresses=(198.51.100.1 198.51.100.2)
netlab_dummy "$ns" kp0 "${addresses[0]}/24" || realprog_fail "cannot make kp0"
netlab_dummy "$ns" kp1 "${addresses[1]}/24" || realprog_fail "cannot make kp1"
dir=$realprog_work/settings
# On weston, as its users start it: through the launcher, in a Wayland session that offers
# XWayland, with the settings under the configuration home.
start=("$realprog_bin")
if [ "$kind" = weston ]; then
    dir=$realprog_work/config/kelparo
    launcher=${KELPARO_SOURCE_DIR:?}/data/kelparo-launcher
    start=(env -u QT_QPA_PLATFORM WAYLAND_DISPLAY="$DESKTOP_WAYLAND_SOCKET" XDG_CONFIG_HOME="$realprog_work/config"
        PATH="$(dirname "$realprog_bin"):$PATH" "$launcher")
fi
mkdir -p "$dir"
settings=$dir/SettingsNet.INI
# Two windows apart from each other, at places of their own (twips; 15 a pixel).
places=("1500 1500" "6000 3000")
{
    printf '[Info]\r\n'
    for n in 1 2; do
        read -r px py <<<"${places[$((n - 1))]}"
        printf '[Adaptor%s]\r\nMaxUploadSpeed=10\r\nMaxDownloadSpeed=15\r\nTotalRecieved=1000\r\nTotalSend=0\r\n' "$n"
        printf 'ShowWindow=1\r\nposX=%s\r\nposY=%s\r\nSkin=ANALOGE\r\n' "$px" "$py"
    done
} >"$settings"

realprog_run "$ns" "$dir" "${start[@]}"
for address in "${addresses[@]}"; do
    desktop_poll 20 realprog_window_for "$address" || realprog_fail "no window for $address"
done
w1=$(realprog_window_for "${addresses[0]}")
w2=$(realprog_window_for "${addresses[1]}")

# --- the tray host, late and restarted ------------------------------------------------
icon_docks() { desktop_wait_tray_icon_centre kelparo "$1" >/dev/null; }
if desktop_has_tray_host; then
    desktop_start_tray_host || realprog_fail "the $kind tray host did not start"
    why="no icon 15 s after the tray host came"
    check "icon docks when the tray host starts late" icon_docks 15
else
    row "icon docks when the tray host starts late" "not possible" "no tray; the menu opens on a right click on a window"
fi
sleep 1
shot desktop

# --- placement, on top, taskbar ---------------------------------------------------------
# The frame's corner at posX/posY (the window manager draws the frame outside the client).
at_place() { # <id> <posX> <posY>
    local frame=$1 parent root x y
    root=$(desktop_root)
    # The outermost frame: some window managers nest the client in more than one.
    while parent=$(desktop_parent "$frame") && [ -n "$parent" ] && [ "$parent" != "$root" ]; do
        frame=$parent
    done
    x=$(desktop_info "$frame" "Absolute upper-left X")
    y=$(desktop_info "$frame" "Absolute upper-left Y")
    within "$x" $(($2 / 15)) 2 && within "$y" $(($3 / 15)) 2 || {
        why="frame at $x,$y, not $(($2 / 15)),$(($3 / 15))"
        return 1
    }
}
has_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q "$2"; }
both_have_state() {
    has_state "$w1" "$1" && has_state "$w2" "$1" || {
        why="_NET_WM_STATE: $(xprop -id "$w1" _NET_WM_STATE | sed 's/.*= *//')"
        return 1
    }
}
placed() { at_place "$w1" ${places[0]} && at_place "$w2" ${places[1]}; }
if [ "$kind" = weston ]; then
    row "windows at posX/posY" "not possible" "weston places X11 windows itself"
else
    check "windows at posX/posY" placed
fi
if [ "$kind" = weston ]; then
    row "windows on top (_NET_WM_STATE_ABOVE)" "not possible" "weston's XWayland keeps no stacking states"
    row "windows not in the taskbar (SKIP_TASKBAR)" "not possible" "weston has no taskbar"
else
    check "windows on top (_NET_WM_STATE_ABOVE)" both_have_state _NET_WM_STATE_ABOVE
    check "windows not in the taskbar (SKIP_TASKBAR)" both_have_state _NET_WM_STATE_SKIP_TASKBAR
fi

# --- the menu -----------------------------------------------------------------------------
# open_menu <button>: on the tray icon, or (without a tray) on window 1; prints the popup.
open_menu() {
    local x y
    sleep 0.5 # two clicks closer than the double-click interval would make a double click
    if desktop_has_tray_host; then
        read -r x y < <(desktop_wait_tray_icon_centre kelparo 10) || return 1
        desktop_click "$x" "$y" "$1"
    else
        # Window 2's, since the tests hide window 1 through the menu.
        click_window "$w2" 3
    fi
    desktop_wait_popup kelparo 5
}
close_menu() {
    keys Escape
    desktop_wait_no_popup kelparo 5
}
on_screen() { # <popup>
    local x y w h sw sh
    read -r x y w h < <(desktop_window_geometry "$1")
    read -r sw sh < <(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ] || {
        why="menu at $x,$y ${w}x$h on a ${sw}x$sh screen"
        return 1
    }
}
# A StatusNotifier host draws the icon's menu itself on a right click, from the one we
# export: it must hold our items, not the panel's own.
close_host_menu() {
    keys Escape
    desktop_wait_no_host_popup kelparo 5
}
host_menu_is_ours() { # <popup>
    local text
    text=$(desktop_popup_text "$1")
    grep -q About <<<"$text" && grep -q Exit <<<"$text" || {
        why="the panel's popup reads $(tr '\n' '/' <<<"$text")"
        return 1
    }
}
menu_opens() { # <button>
    local popup close=close_menu
    if ! popup=$(open_menu "$1"); then
        popup=$(desktop_find_host_popup kelparo) || {
            why="no menu"
            return 1
        }
        close=close_host_menu
    fi
    sleep 0.3
    shot "menu-button$1"
    if [ "$close" = close_host_menu ] && ! host_menu_is_ours "$popup"; then
        $close
        return 1
    fi
    on_screen "$popup" || {
        $close
        return 1
    }
    $close || {
        why="Escape did not close it"
        return 1
    }
}
if desktop_has_tray_host; then
    check "left click on the icon opens the menu, on screen" menu_opens 1
    check "right click on the icon opens the menu, on screen" menu_opens 3
else
    row "left click on the icon opens the menu" "not possible" "no tray"
    check "right click on a window opens the menu, on screen" menu_opens 3
fi

# The dismiss tick closes the menu 2 s after the pointer has left it, never while it rests.
stays_then_closes() {
    local popup px py pw ph
    popup=$(open_menu 1) || {
        why="no menu"
        return 1
    }
    read -r px py pw ph < <(desktop_window_geometry "$popup")
    xdotool mousemove --sync $((px + pw / 2)) $((py + ph / 2)) 2>/dev/null || xdotool mousemove $((px + pw / 2)) $((py + ph / 2))
    sleep 3
    desktop_find_popup kelparo >/dev/null || {
        why="closed while the pointer rested on it"
        return 1
    }
    xdotool mousemove 5 300
    desktop_wait_no_popup kelparo 6 || {
        why="still open 6 s after the pointer left"
        close_menu
        return 1
    }
}
if [ "$synthetic" = 1 ]; then
    row "menu stays under the pointer, closes after" "not possible" "no pointer on headless weston"
else
    check "menu stays under the pointer, closes after" stays_then_closes
fi

# The keyboard: from nothing Down lands on "About", once more on window 1's entry, which
# hides the window; the same again shows it.
unmapped() { [ "$(desktop_info "$1" "Map State")" = IsUnMapped ]; }
viewable() { [ "$(desktop_info "$1" "Map State")" = IsViewable ]; }
by_keys() { # <keys...>
    local button=1
    desktop_has_tray_host || button=3
    open_menu "$button" >/dev/null || return 1
    sleep 0.2
    keys "$@"
    desktop_wait_no_popup kelparo 5
}
keyboard() {
    by_keys Down Down Return || {
        why="Down Down Return left the menu open"
        return 1
    }
    desktop_poll 5 unmapped "$w1" || {
        why="window 1 was not hidden"
        return 1
    }
    by_keys Down Down Return && desktop_poll 5 viewable "$w1" || {
        why="window 1 did not come back"
        return 1
    }
}
check "keyboard in the menu (arrows, Return, Escape)" keyboard

iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
# A minimised window comes back through its entry (hidden there counts as not visible, so
# the entry shows it).
minimised_back() {
    by_keys Down Down Return || return 1
    desktop_poll 5 viewable "$w1" && ! iconic "$w1" || {
        why="still minimised after its menu entry"
        return 1
    }
}
minimise() {
    xdotool windowminimize --sync "$w1" 2>/dev/null || xdotool windowminimize "$w1"
    desktop_poll 5 iconic "$w1"
}
if [ "$synthetic" = 1 ]; then
    row "a minimised window comes back through its entry" "not possible" "weston's XWayland cannot minimise"
elif ! minimise; then
    row "a minimised window comes back through its entry" "not possible" "$kind does not minimise these windows"
else
    check "a minimised window comes back through its entry" minimised_back
fi

# Hiding the active window sticks: the activation after the menu does not bring it back.
hide_active_sticks() {
    xdotool windowactivate --sync "$w1" 2>/dev/null || true
    by_keys Down Down Return || return 1
    desktop_poll 5 unmapped "$w1" || {
        why="not hidden"
        return 1
    }
    sleep 1.5
    unmapped "$w1" || {
        why="it came back after the menu closed"
        return 1
    }
    by_keys Down Down Return && desktop_poll 5 viewable "$w1"
}
if [ "$synthetic" = 1 ]; then
    row "hiding the active window sticks" "not possible" "weston gives no activation to drive"
else
    check "hiding the active window sticks" hide_active_sticks
fi

if desktop_has_tray_host; then
    restarted_docks() {
        desktop_restart_tray_host || {
            why="the tray host did not restart"
            return 1
        }
        icon_docks 15 || {
            why="no icon 15 s after the restart"
            return 1
        }
        menu_opens 1
    }
    check "icon docks again when the tray host restarts" restarted_docks
    shot restarted
else
    row "icon docks again when the tray host restarts" "not possible" "no tray"
fi

# --- a second start, then Exit --------------------------------------------------------------
second_start() {
    local status=0
    timeout 20 ip netns exec "$ns" env -C "$dir" "${start[@]}" >"$realprog_work/second.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || {
        why="status $status: $(tail -n 1 "$realprog_work/second.log")"
        return 1
    }
    realprog_alive || {
        why="the first instance ended"
        return 1
    }
    # The running instance answers with its menu at the cursor.
    desktop_wait_popup kelparo 5 >/dev/null || {
        why="the running instance opened no menu"
        return 1
    }
    sleep 0.3
    shot second-start-menu
    close_menu
}
check "a second start hands over and exits 0" second_start

before=$(stat -c %Y "$settings")
exit_saves() {
    local button=1
    desktop_has_tray_host || button=3
    open_menu "$button" >/dev/null || {
        why="no menu"
        return 1
    }
    sleep 0.2
    keys Up Return
    realprog_wait_end 15 || {
        why="still running 15 s after Exit"
        return 1
    }
    [ "$realprog_exit_status" -eq 0 ] || {
        why="status $realprog_exit_status"
        return 1
    }
    settings_check "$settings" || {
        why="the file does not parse"
        return 1
    }
    local n
    for n in 1 2; do
        [ "$(settings_value "$settings" "Adaptor$n" ShowWindow)" = 1 ] &&
            [ "$(settings_value "$settings" "Adaptor$n" Skin)" = ANALOGE ] &&
            [ -n "$(settings_value "$settings" "Adaptor$n" TotalRecieved)" ] || {
            why="[Adaptor$n] after Exit: $(tr '\r\n' '  ' <"$settings")"
            return 1
        }
    done
}
check "Exit saves ShowWindow, Skin and the totals" exit_saves
cp "$settings" "$shots/$kind-SettingsNet.INI" 2>/dev/null || true

echo "--- $kind: $failures behaviour(s) failing"
[ "$failures" -eq 0 ] || realprog_fail "$failures behaviour(s) fail on $kind (table above)"
echo "PASS"
