#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# desktops: openbox xfce
# The first-run notice is shown by a process of the program's own, so that what a message
# box loads does not stay with the program for its whole run:
# - the notice's window belongs to a child of the program, and once it is answered that
#   child is gone and the program has loaded none of the image plugins the box's icons are
#   read through;
# - a notice whose process is killed counts as answered: the program says so and goes on,
#   with its settings file and its window;
# - a SIGTERM to the program while the notice waits takes the notice with it.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_first_run_notice_apart
realprog_quiet_lab 198.51.100.1

notice_window() { realprog_windows '^ ?Kelparo V2\.1$' | head -n 1 | cut -d' ' -f1 | grep .; }
parent_of() { awk '/^PPid:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# notice_process: the pid of the process that shows the notice, which must be a child.
notice_process() {
    local notice pid
    desktop_poll 15 notice_window || realprog_fail "no first-run notice"
    notice=$(notice_window)
    pid=$(xdotool getwindowpid "$notice" 2>/dev/null)
    [ -n "$pid" ] || realprog_fail "the notice's window names no process"
    [ "$pid" != "$realprog_pid" ] || realprog_fail "the notice is shown by the program's own process"
    [ "$(parent_of "$pid")" = "$realprog_pid" ] || realprog_fail "the notice's process $pid is no child of the program"
    echo "$pid"
}

# A logout ends the program as Exit does.
end_program() {
    kill -TERM "$realprog_pid"
    realprog_wait_end 5 || realprog_fail "SIGTERM did not end the program within 5 s"
    [ "$realprog_exit_status" -eq 0 ] || realprog_fail "the program ended with status $realprog_exit_status"
}

realprog_start "$ns" "$dir"
child=$(notice_process) || exit 1
realprog_answer_notice
desktop_poll 15 realprog_window_for 198.51.100.1 || realprog_fail "no monitor window after the notice"
desktop_poll 5 eval '! kill -0 "$child"' || realprog_fail "the notice's process $child is still there after the answer"
[ -s "$settings" ] || realprog_fail "no settings file after the notice"
loaded=$(grep -o '[^ ]*/imageformats/[^ ]*' "/proc/$realprog_pid/maps" | sort -u)
[ -z "$loaded" ] || realprog_fail "the program has loaded image plugins: $loaded"
end_program

rm -f "$settings"
realprog_start "$ns" "$dir"
child=$(notice_process) || exit 1
kill -KILL "$child"
desktop_poll 15 realprog_window_for 198.51.100.1 || realprog_fail "no monitor window after the notice's process was killed"
[ -s "$settings" ] || realprog_fail "no settings file after the notice's process was killed"
desktop_wait_log kelparo "taken as answered" 5 || realprog_fail "nothing said of the notice that was never answered"
end_program

rm -f "$settings"
realprog_start "$ns" "$dir"
child=$(notice_process) || exit 1
kill -TERM "$realprog_pid"
realprog_wait_end 5 || realprog_fail "SIGTERM during the notice did not end the program within 5 s"
desktop_poll 5 eval '! kill -0 "$child"' || realprog_fail "the notice's process $child outlived the program"
desktop_poll 5 eval '! notice_window' || realprog_fail "the notice is still on the screen after the program ended"
echo "PASS"
