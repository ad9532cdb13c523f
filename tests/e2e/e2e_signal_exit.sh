#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A logout or `kill` (SIGTERM) ends the program as "Exit" does: exit status 0, and the
# running total in the settings file holds the traffic of this run, although the minute
# of the save timer never came round. Runs in a network namespace of its own, with paced
# traffic over a veth pair from a second namespace. Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_signal_exit
start_total=1000000
realprog_start_on_lab "500 700 ANALOGE 500 150 $start_total" "500 900 ANALOGE 15 10 0" "500 1100 ANALOGE 15 10 0"

netlab_traffic "$peer" "$ns" 198.51.100.1 4000 $((400 * 1024)) 3
netlab_wait_senders 18 "$netlab_sender_pid"
# Two ticks, so that the last traffic has been counted.
sleep 1.2

kill -TERM "$realprog_pid"
realprog_wait_end 15 || realprog_fail "SIGTERM did not end the program"
status=$realprog_exit_status
[ "$status" -eq 0 ] || realprog_fail "the program ended with status $status on SIGTERM"

crossed=$(($(realprog_kernel_total) - before))
settings_check "$settings" || realprog_fail "the settings file does not parse after SIGTERM"
total=$(settings_value "$settings" Adaptor1 TotalRecieved)
realprog_note "$crossed bytes crossed; TotalRecieved $start_total -> $total"
[ "$crossed" -ge $((400 * 1024 * 2)) ] || realprog_fail "only $crossed bytes crossed: the traffic did not flow"
[[ $total =~ ^[0-9]+$ ]] && within $((total - start_total)) "$crossed" $((crossed / 100)) ||
    realprog_fail "TotalRecieved grew by $((${total:-0} - start_total)), but $crossed bytes crossed"
[ "$(settings_value "$settings" Adaptor1 ShowWindow)" = 1 ] || realprog_fail "ShowWindow was not saved"
echo "PASS"
