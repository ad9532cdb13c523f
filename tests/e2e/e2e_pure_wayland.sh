#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A Wayland session without XWayland (weston, headless, no X server at all): the program
# says on stderr that placing its windows and keeping them on top need XWayland, then runs
# on, measures, and ends cleanly on SIGTERM with its settings kept. Exit 77 when the machine
# lacks weston or Qt's Wayland plugin.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init_desktop e2e_pure_wayland
command -v weston >/dev/null || {
    echo "skipped: weston is not installed (scripts/install-deps installs it)" >&2
    exit 77
}
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-*.so >/dev/null 2>&1 || {
    echo "skipped: Qt's Wayland plugin is not installed (qt6-wayland, scripts/install-deps installs it)" >&2
    exit 77
}
why=$(netlab_unavailable)
[ -z "$why" ] || {
    echo "skipped: $why" >&2
    exit 77
}
realprog_bin=${KELPARO_BIN:?}

DESKTOP_DIR="$(mktemp -d)"
trap desktop_cleanup EXIT
trap 'exit 130' INT TERM
export XDG_RUNTIME_DIR="$DESKTOP_DIR/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
socket=kelparo-e2e-$$
desktop_spawn weston weston --backend=headless-backend.so --socket="$socket" --idle-time=0
desktop_poll 10 test -S "$XDG_RUNTIME_DIR/$socket" || realprog_fail "weston did not start"
export WAYLAND_DISPLAY=$socket

netlab_ns ns kp || realprog_fail "cannot make a namespace"
netlab_dummy "$ns" d0 198.51.100.1/24 || realprog_fail "cannot make a dummy interface"
dir=$realprog_work/settings
mkdir -p "$dir"
settings=$dir/SettingsNet.INI
settings_write "$settings" "1500 4500 ANALOGE 15 10 0" "500 900 ANALOGE 15 10 0" "500 1100 ANALOGE 15 10 0"
cp "$settings" "$realprog_work/before.INI"

realprog_start "$ns" "$dir"
log=$DESKTOP_DIR/kelparo.log
said() { grep -q 'XWayland' "$log"; }
desktop_poll 10 said || realprog_fail "nothing said about XWayland"
realprog_note "said: $(grep 'XWayland' "$log")"
[ "$(grep -c '^kelparo: ' "$log")" -eq 1 ] || realprog_fail "not one line of ours on stderr: $(cat "$log")"
grep -q 'Reinstalling' "$log" && realprog_fail "the toolkit's advice to reinstall: $(cat "$log")"
# It goes on: still there a while later, the window's settings read.
sleep 2
realprog_alive || realprog_fail "the program ended on Wayland (log: $(cat "$log"))"

kill -TERM "$realprog_pid"
realprog_wait_end 15 || realprog_fail "SIGTERM did not end the program"
[ "$realprog_exit_status" -eq 0 ] || realprog_fail "ended with status $realprog_exit_status"
for key in posX posY; do
    was=$(settings_value "$realprog_work/before.INI" Adaptor1 "$key")
    now=$(settings_value "$settings" Adaptor1 "$key")
    [ "$now" = "$was" ] || realprog_fail "Adaptor1 $key was $was, is now $now"
done
echo "PASS"
