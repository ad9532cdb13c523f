#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A monitor unplugged while the program runs, on Xorg's dummy driver with two outputs side
# by side: the window that was on the second one must come onto the first, within reach,
# as at start; the window on the first stays where it was. Then the first screen shrinks
# and the windows follow it. After "Exit" the settings still hold the places they were
# given. Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_screen_unplugged
for tool in Xorg xrandr; do
    command -v "$tool" >/dev/null || {
        echo "skipped: $tool is not installed (scripts/install-deps installs it)" >&2
        exit 77
    }
done
[ -f /usr/lib/xorg/modules/drivers/dummy_drv.so ] || {
    echo "skipped: Xorg's dummy driver is not installed (xserver-xorg-video-dummy)" >&2
    exit 77
}

# The desktop of desktop_start, on Xorg with two 1024 x 768 outputs instead of Xvfb.
desktop_start_two_screens() {
    DESKTOP_DIR="$(mktemp -d)"
    trap desktop_cleanup EXIT
    trap 'exit 130' INT TERM
    export XDG_RUNTIME_DIR="$DESKTOP_DIR/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    cat >"$DESKTOP_DIR/xorg.conf" <<'CONF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 2048 768
        Modes "1024x768"
    EndSubSection
EndSection
CONF
    desktop_spawn_xserver xorg Xorg -config "$DESKTOP_DIR/xorg.conf" -logfile "$DESKTOP_DIR/xorg-server.log" \
        -nolisten tcp -noreset -novtswitch -sharevts
    desktop_poll 15 xdpyinfo || {
        desktop_log "Xorg did not answer on $DISPLAY"
        return 1
    }
    xrandr --addmode DUMMY1 1024x768 && xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0 || return 1
    desktop_spawn openbox openbox --sm-disable
    desktop_poll 10 desktop_has_wm || return 1
    desktop_start_tray bottom left || return 1
    desktop_log "desktop on $DISPLAY: $(xrandr --listmonitors | tr '\n' ' ')"
}
desktop_start_two_screens || realprog_fail "no desktop with two screens"

netlab_ns ns kp || realprog_fail "cannot make a namespace"
netlab_dummy "$ns" d0 198.51.100.1/24 || realprog_fail "cannot make a dummy interface"
netlab_dummy "$ns" d1 203.0.113.1/24 || realprog_fail "cannot make a dummy interface"

dir=$realprog_work/settings
mkdir -p "$dir"
settings=$dir/SettingsNet.INI
# Window 1 at 100, 300 on the first screen; window 2 at 1500, 300, on the second.
settings_write "$settings" "1500 4500 ANALOGE 15 10 0" "22500 4500 ANALOGE 15 10 0" "500 1100 ANALOGE 15 10 0"
cp "$settings" "$realprog_work/before.INI"

realprog_start "$ns" "$dir"
windows_shown() { [ "$(realprog_monitor_windows | wc -l)" -eq 2 ]; }
desktop_poll 15 windows_shown || realprog_fail "expected two monitor windows, found: $(realprog_monitor_windows)"
first=$(realprog_window_for 198.51.100.1)
second=$(realprog_window_for 203.0.113.1)

# frame_of <id>: "x y w h" of the window's frame.
frame_of() {
    local frame
    frame=$(desktop_parent "$1")
    [ -n "$frame" ] && [ "$frame" != "$(desktop_root)" ] || frame=$1
    desktop_window_geometry "$frame"
}
# within <id> <width> <height>: the whole frame lies on a screen of that size at 0, 0.
within() {
    local x y w h
    read -r x y w h < <(frame_of "$1")
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$2" ] && [ $((y + h)) -le "$3" ]
}
# placed <id> <x> <y>: the client area is at that place, give or take the frame.
placed() {
    local x y w h
    read -r x y w h < <(desktop_window_geometry "$1")
    [ $((x - $2)) -ge 0 ] && [ $((x - $2)) -le 8 ] && [ $((y - $3)) -ge 0 ] && [ $((y - $3)) -le 40 ]
}

desktop_poll 10 placed "$second" 1500 300 ||
    realprog_fail "window 2 did not start on the second screen: $(desktop_window_geometry "$second")"
placed "$first" 100 300 || realprog_fail "window 1 did not start at 100, 300: $(desktop_window_geometry "$first")"
desktop_screenshot "$realprog_artifacts/screen_unplugged_before.png"

xrandr --output DUMMY1 --off || realprog_fail "cannot turn the second output off"
realprog_note "after the unplug: $(xrandr --listmonitors | tr '\n' ' ')"
desktop_poll 10 within "$second" 1024 768 ||
    realprog_fail "window 2 did not come onto the remaining screen: frame at $(frame_of "$second")"
read -r x _ w _ < <(frame_of "$second")
realprog_note "window 2's frame now at $(frame_of "$second")"
# The nearest place: at the right edge, as a start would put it.
[ $((x + w)) -ge $((1024 - 8)) ] || realprog_fail "window 2 was not brought to the nearest place (x $x)"
placed "$first" 100 300 || realprog_fail "window 1 moved: $(desktop_window_geometry "$first")"
desktop_screenshot "$realprog_artifacts/screen_unplugged_after.png"

# A screen that shrinks under its windows.
xrandr --output DUMMY0 --mode 800x600 || realprog_fail "cannot make the first screen smaller"
desktop_poll 10 within "$second" 800 600 ||
    realprog_fail "window 2 did not follow the smaller screen: frame at $(frame_of "$second")"
placed "$first" 100 300 || realprog_fail "window 1 moved although it was on the screen: $(desktop_window_geometry "$first")"
xrandr --output DUMMY0 --mode 1024x768 || true

realprog_exit || realprog_fail "Exit did not end the program (status ${realprog_exit_status:-?})"
for n in 1 2 3; do
    for key in posX posY; do
        was=$(settings_value "$realprog_work/before.INI" "Adaptor$n" "$key")
        now=$(settings_value "$settings" "Adaptor$n" "$key")
        [ "$now" = "$was" ] || realprog_fail "Adaptor$n $key was $was, is now $now"
    done
done
echo "PASS"
