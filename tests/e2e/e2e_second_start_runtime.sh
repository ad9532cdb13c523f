#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One running instance per settings file, also when the two starts share no runtime
# directory: one from the menu, one from su, sudo or ssh -X (another XDG_RUNTIME_DIR, or
# none set). With traffic flowing, each later start ends by itself with status 0, says
# on stderr why, and never touches the settings file; the stored total never goes down
# and at the end holds what crossed. The first start also clears away what saves cut
# short left beside the file, and nothing else.
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_second_start_runtime

# What a save killed half-way leaves, and a user's file that only looks like it.
realprog_before_start() {
    printf '[Adaptor1]\r\nTotalRecieved=12' >"$dir/.SettingsNet.INI.kelparo-Qx7b2Z"
    printf 'my own copy\n' >"$dir/.SettingsNet.INI.backup"
}

other_runtime=$realprog_work/other-runtime
mkdir -m 700 "$other_runtime"

# second_start <what> <env arguments...>: a later start on the same directory, which must
# end by itself with 0, say so on stderr and leave the directory as it was.
second_start() {
    local what=$1 log status tries files sum stamp
    shift
    log=$realprog_work/second-$(echo "$what" | tr -c 'a-z0-9' '-').log
    files=$(ls -A "$dir")
    sum=$(sha256sum <"$settings")
    stamp=$(stat -c %Y.%y "$settings")
    ip netns exec "$ns" env -C "$dir" "$@" "$realprog_bin" >"$log" 2>&1 &
    local pid=$!
    tries=50
    while kill -0 "$pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
        sleep 0.1
        tries=$((tries - 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" 2>/dev/null
        realprog_fail "$what: the second start was still running after 5 s ($(realprog_program_count) programs)"
    fi
    status=0
    wait "$pid" || status=$?
    realprog_note "$what: status $status, said: $(tr '\n' ' ' <"$log")"
    [ "$status" -eq 0 ] || realprog_fail "$what: the second start ended with status $status"
    grep -q "already running on $dir/SettingsNet.INI" "$log" ||
        realprog_fail "$what: the second start did not say why it ended"
    [ "$(realprog_program_count)" -eq 1 ] || realprog_fail "$what: $(realprog_program_count) processes of the program"
    [ "$(ls -A "$dir")" = "$files" ] || realprog_fail "$what: the settings directory changed: $(ls -A "$dir")"
    # A save of the running instance may come between: then the file is its, not ours.
    if [ "$(stat -c %Y.%y "$settings")" = "$stamp" ]; then
        [ "$(sha256sum <"$settings")" = "$sum" ] || realprog_fail "$what: the settings file was written"
    fi
}

# ---- the first instance, started as from the menu, with traffic ----------------------
start_total=1000000
realprog_start_on_lab "500 700 ANALOGE 500 150 $start_total" "500 900 ANALOGE 15 10 0" "500 1100 ANALOGE 15 10 0"
first=$realprog_pid
[ ! -e "$dir/.SettingsNet.INI.kelparo-Qx7b2Z" ] || realprog_fail "the left-over of a cut save is still there"
[ "$(cat "$dir/.SettingsNet.INI.backup")" = "my own copy" ] || realprog_fail "the user's file went"
realprog_note "after the start the directory holds: $(ls -A "$dir" | tr '\n' ' ')"
realprog_watch_total 180
netlab_traffic "$peer" "$ns" 198.51.100.1 4000 $((400 * 1024)) 8
sender=$netlab_sender_pid
sleep 1

second_start "another runtime directory" XDG_RUNTIME_DIR="$other_runtime"
second_start "no runtime directory" -u XDG_RUNTIME_DIR
[ -z "$(ls -A "$other_runtime")" ] || realprog_fail "the refused start left $(ls -A "$other_runtime")"

netlab_wait_senders 15 "$sender"
sleep 1.2 # two ticks, so that the last traffic is counted
kill -TERM "$first"
desktop_poll 15 bash -c "! kill -0 $first" || realprog_fail "SIGTERM did not end the first instance"
wait "$first" || realprog_fail "the first instance did not end with 0"
realprog_pid=""
crossed=$(($(realprog_kernel_total) - before))
saved=$(settings_value "$settings" Adaptor1 TotalRecieved)
realprog_note "$crossed bytes crossed; TotalRecieved $start_total -> $saved"
within $((saved - start_total)) "$crossed" $((crossed / 100)) ||
    realprog_fail "TotalRecieved grew by $((saved - start_total)), but $crossed bytes crossed"

# ---- the other way round: the first without a runtime directory ------------------------
realprog_start "$ns" "$dir" -u XDG_RUNTIME_DIR
desktop_poll 15 realprog_window_for 198.51.100.1 || realprog_fail "no window for a start without runtime directory"
second_start "a runtime directory, the first without" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR"
kill -TERM "$realprog_pid"
desktop_poll 15 bash -c "! kill -0 $realprog_pid" || realprog_fail "SIGTERM did not end the instance"
wait "$realprog_pid" || realprog_fail "the instance without runtime directory did not end with 0"
realprog_pid=""

realprog_total_never_fell "$start_total"
echo "PASS"
