#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A tray host that starts after the program, on an XEmbed tray (trayer) and on a
# StatusNotifierItem host (a stand-in watcher on a private session bus), with plain Qt
# and with TrayWatch. Plain Qt on a late StatusNotifierItem host is only reported: it is
# the reason TrayWatch exists, not something we promise. Exit 77 when a tool is missing.
set -uo pipefail

: "${KELPARO_BUILD_DIR:?}"
prog=$KELPARO_BUILD_DIR/tests/e2e/e2e_prog_tray_late
artifacts=${KELPARO_ARTIFACTS:-$KELPARO_BUILD_DIR/artifacts}
for tool in Xvfb openbox trayer dbus-daemon; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done
[ -x "$prog" ] || { echo "FAIL: $prog is not built"; exit 1; }

tmp=$(mktemp -d)
pids=()
stop_all() {
    local p
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null
    done
    for p in "${pids[@]}"; do
        wait "$p" 2>/dev/null
    done
    pids=()
}
trap 'stop_all; rm -rf -- "$tmp"' EXIT

mkdir -p "$artifacts"
summary=$artifacts/tray_late.txt
: >"$summary"
failures=0
fail() {
    echo "FAIL: $*" | tee -a "$summary"
    failures=$((failures + 1))
}
note() { echo "$*" | tee -a "$summary"; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# wait_for <file> <line pattern> <timeout s>: polls the file; true once the pattern is there.
wait_for() {
    local deadline=$(($(now_ms) + $3 * 1000))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

# --- a display with a window manager, shared by every case -------------------------------
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$tmp/display" ] && break
    sleep 0.05
done
[ -s "$tmp/display" ] || { echo "FAIL: Xvfb did not start"; kill "$xvfb"; exit 1; }
export DISPLAY=:$(head -n 1 "$tmp/display")
openbox >"$tmp/openbox.log" 2>&1 &
wm=$!
sleep 0.5
trap 'stop_all; kill $wm $xvfb 2>/dev/null; wait $wm $xvfb 2>/dev/null; rm -rf -- "$tmp"' EXIT

start() { # start <log> <command...>: in the background, remembered for stop_all
    local log=$1
    shift
    "$@" >"$log" 2>&1 &
    pids+=($!)
}
start_trayer() {
    start "$tmp/trayer.log" trayer --edge bottom --align right --widthtype pixel --width 120 --height 24
}
start_bus() {
    dbus-daemon --session --nofork --address="unix:path=$tmp/bus" --print-address=1 >"$tmp/bus.addr" 2>"$tmp/bus.log" &
    pids+=($!)
    for _ in $(seq 100); do
        [ -s "$tmp/bus.addr" ] && break
        sleep 0.05
    done
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$tmp/bus.addr")
    export DBUS_SESSION_BUS_ADDRESS
}

# The host comes this long after the program has made (or asked for) its icon.
host_delay=2

# --- XEmbed: trayer starts late -----------------------------------------------------------
for mode in icon watched; do
    start "$tmp/$mode.log" "$prog" "$mode"
    wait_for "$tmp/$mode.log" "icon created\|waiting for a host" 10 || fail "xembed/$mode: program did not start"
    sleep "$host_delay"
    grep -q docked "$tmp/$mode.log" && fail "xembed/$mode: docked before there was a tray"
    start_trayer
    t0=$(now_ms)
    if wait_for "$tmp/$mode.log" docked 15; then
        note "xembed/$mode: docked $(($(now_ms) - t0)) ms after trayer was started"
    else
        fail "xembed/$mode: icon did not dock within 15 s of trayer starting"
    fi
    stop_all
done

# --- StatusNotifierItem: the watcher starts late ---------------------------------------------
start_bus
for mode in icon watched; do
    start "$tmp/$mode.log" "$prog" "$mode"
    wait_for "$tmp/$mode.log" "icon created\|waiting for a host" 10 || fail "sni/$mode: program did not start"
    sleep "$host_delay"
    start "$tmp/watcher.log" "$prog" watcher
    wait_for "$tmp/watcher.log" "watcher up" 10 || fail "sni/$mode: the stand-in watcher did not start"
    t0=$(now_ms)
    if wait_for "$tmp/watcher.log" registered 8; then
        note "sni/$mode: registered $(($(now_ms) - t0)) ms after the watcher appeared"
    elif [ "$mode" = icon ]; then
        note "sni/icon: plain QSystemTrayIcon never registered with a watcher that came later (Qt chose XEmbed for good)"
    else
        fail "sni/watched: no registration within 8 s of the watcher appearing"
    fi
    # Kill the program before the watcher, so the bus is left empty for the next case.
    kill "${pids[1]}" 2>/dev/null
    wait "${pids[1]}" 2>/dev/null
    kill "${pids[2]}" 2>/dev/null
    wait "${pids[2]}" 2>/dev/null
    pids=("${pids[0]}")
done

# A fresh QSystemTrayIcon, made after the watcher is up, in a process whose first icon
# came before it: does Qt look again? (Reported only.)
start "$tmp/recreate.log" "$prog" recreate
wait_for "$tmp/recreate.log" "icon created" 10 || fail "sni/recreate: program did not start"
start "$tmp/watcher0.log" "$prog" watcher
wait_for "$tmp/watcher0.log" "watcher up" 10 || fail "sni/recreate: watcher did not start"
sleep 6
if grep -q registered "$tmp/watcher0.log"; then
    note "sni/recreate: a QSystemTrayIcon made after the watcher appeared did register"
else
    note "sni/recreate: a QSystemTrayIcon made after the watcher appeared did not register either (the choice is per process)"
fi
kill "${pids[1]}" "${pids[2]}" 2>/dev/null
wait "${pids[1]}" "${pids[2]}" 2>/dev/null
pids=("${pids[0]}")

# --- StatusNotifierItem: the watcher restarts under a registered icon -------------------------
start "$tmp/watcher1.log" "$prog" watcher
wait_for "$tmp/watcher1.log" "watcher up" 10 || fail "sni/restart: watcher did not start"
first_watcher=${pids[-1]}
start "$tmp/restart.log" "$prog" icon
wait_for "$tmp/watcher1.log" registered 10 || fail "sni/restart: icon did not register with a watcher present at start"
kill "$first_watcher"
wait "$first_watcher" 2>/dev/null
start "$tmp/watcher2.log" "$prog" watcher
t0=$(now_ms)
if wait_for "$tmp/watcher2.log" registered 8; then
    note "sni/restart: registered again $(($(now_ms) - t0)) ms after the watcher came back"
else
    fail "sni/restart: icon did not register again with a restarted watcher"
fi
stop_all

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; program logs:"
    tail -n +1 "$tmp"/*.log
    exit 1
fi
echo "tray host late: all checks passed (summary in $summary)"
