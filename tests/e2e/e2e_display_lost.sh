#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The X server ends under paced traffic: Qt ends the program (status 1), and the running
# total in the settings file holds this run's traffic all the same. The program's stderr
# is a pipe whose reader has gone, so Qt's last words about the display raise SIGPIPE,
# which must not end it before it saves. The total starts as a hand-edited
# "7,777,777,777". Exit 77 when the machine lacks something.
#
# The window counts traffic at its 500 ms ticks, and goes on ticking until Qt notices the
# broken connection; the total saved is the count of its last tick. So the bytes are read
# 0.6 s before the kill and again when the program has ended: the saved growth must lie
# between the two, each within 1 %.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_display_lost
start_total=7777777777
# stderr: the write end of a pipe whose read end is closed; SIGPIPE as a desktop session
# leaves it (python itself ignores it, which exec would pass on).
realprog_start_on_lab "500 700 ANALOGE 500 150 7,777,777,777" "500 900 ANALOGE 15 10 0" "500 1100 ANALOGE 15 10 0" -- \
    python3 -c 'import os, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
r, w = os.pipe()
os.close(r)
os.dup2(w, 2)
os.execv(sys.argv[1], sys.argv[1:])' "$realprog_bin"
xvfb_pid=${DESKTOP_PIDS[0]}

netlab_traffic "$peer" "$ns" 198.51.100.1 4000 $((400 * 1024)) 8
sender=$netlab_sender_pid
sleep 4
realprog_alive || realprog_fail "the program ended before the display did"
early=$(($(realprog_kernel_total) - before))
sleep 0.6
kill -TERM "$xvfb_pid"

tries=100
while realprog_alive && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
done
realprog_alive && realprog_fail "the program kept running without its display"
late=$(($(realprog_kernel_total) - before))
status=0
wait "$realprog_pid" || status=$?
realprog_pid=""
kill "$sender" 2>/dev/null
[ "$status" -lt 128 ] || realprog_fail "the program was killed by signal $((status - 128))"

settings_check "$settings" || realprog_fail "the settings file does not parse after the display went"
total=$(settings_value "$settings" Adaptor1 TotalRecieved)
grown=$((${total:-0} - start_total))
realprog_note "exit status $status; $early to $late bytes crossed between 0.6 s before the kill and the end; TotalRecieved 7,777,777,777 -> $total (+$grown)"
[ "$early" -ge $((400 * 1024 * 2)) ] || realprog_fail "only $early bytes crossed: the traffic did not flow"
[[ $total =~ ^[0-9]+$ ]] || realprog_fail "TotalRecieved is '$total'"
[ "$grown" -ge $((early - early / 100)) ] && [ "$grown" -le $((late + late / 100)) ] ||
    realprog_fail "TotalRecieved grew by $grown, but between $early and $late bytes had crossed"
echo "PASS"
