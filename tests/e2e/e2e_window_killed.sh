#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A monitor window killed with `xdotool windowkill` (as xkill does) cuts the program's X
# connection: it ends, and the running total of every window holds this run's traffic.
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_window_killed
start_total=1000000
realprog_start_on_lab "500 700 ANALOGE 500 150 $start_total" "500 900 ANALOGE 15 10 0" "500 1100 ANALOGE 15 10 0"

netlab_traffic "$peer" "$ns" 198.51.100.1 4000 $((400 * 1024)) 3
netlab_wait_senders 18 "$netlab_sender_pid"
# Two ticks, so that the last traffic has been counted.
sleep 1.2
crossed=$(($(realprog_kernel_total) - before))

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
