#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A monitor window killed with `xdotool windowkill` (as xkill does) cuts the program's X
# connection: it ends, and the running total of every window holds this run's traffic.
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_window_killed
desktop_start || realprog_fail "no desktop"

realprog_lab

dir=$realprog_work/settings
mkdir -p "$dir"
settings=$dir/SettingsNet.INI
start_total=1000000
settings_write "$settings" "500 700 ANALOGE 500 150 $start_total" "500 900 ANALOGE 15 10 0" "500 1100 ANALOGE 15 10 0"

kernel_total() { echo $(($(netlab_bytes "$ns" veth0 rx) + $(netlab_bytes "$ns" veth0 tx))); }

before=$(kernel_total)
realprog_start "$ns" "$dir"
window=$(desktop_poll 15 realprog_window_for 198.51.100.1 && realprog_window_for 198.51.100.1) ||
    realprog_fail "no window for 198.51.100.1"

netlab_traffic "$peer" "$ns" 198.51.100.1 4000 $((400 * 1024)) 3
sender=$netlab_sender_pid
tries=180
while kill -0 "$sender" 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
done
# Two ticks, so that the last traffic has been counted.
sleep 1.2
crossed=$(($(kernel_total) - before))

xdotool windowkill "$window" || realprog_fail "xdotool could not kill the window"
realprog_wait_end 10 || realprog_fail "the program kept running without its X connection"
status=$realprog_exit_status
[ "$status" -lt 128 ] || realprog_fail "the program was killed by signal $((status - 128))"

settings_check "$settings" || realprog_fail "the settings file does not parse after the kill"
total=$(settings_value "$settings" Adaptor1 TotalRecieved)
realprog_note "exit status $status; $crossed bytes crossed; TotalRecieved $start_total -> $total"
[ "$crossed" -ge $((400 * 1024 * 2)) ] || realprog_fail "only $crossed bytes crossed: the traffic did not flow"
[[ $total =~ ^[0-9]+$ ]] && within $((total - start_total)) "$crossed" $((crossed / 100)) ||
    realprog_fail "TotalRecieved grew by $((${total:-0} - start_total)), but $crossed bytes crossed"
echo "PASS"
