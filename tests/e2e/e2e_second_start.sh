#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One running instance per settings file. With paced traffic flowing, a second start in
# the same directory (spelt another way) changes nothing, ends with status 0 by itself,
# and the running instance opens its menu at the cursor: one icon, one set of windows,
# a settings file the second start never touched, and a stored total that never goes
# down. Then the first instance is killed with SIGKILL; the lock it leaves behind does
# not stop the next start, which runs, counts on from the stored total and exits.
# Pictures of the menu opened by the second start go to the artifacts.
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_second_start

# Docked icons of ours.
icon_count() {
    local id n=0 root
    root=$(desktop_root)
    for id in $(desktop_windows_of_class kelparo); do
        [ "$(desktop_info "$id" "Map State")" = "IsViewable" ] || continue
        [ "$(desktop_info "$id" "Width")" -le 64 ] && [ "$(desktop_info "$id" "Height")" -le 64 ] || continue
        [ "$(desktop_parent "$id")" != "$root" ] || continue
        n=$((n + 1))
    done
    echo "$n"
}

# ---- the first instance, with traffic -------------------------------------------------
start_total=1000000
realprog_start_on_lab "500 700 ANALOGE 500 150 $start_total" "500 900 ANALOGE 15 10 0" "500 1100 ANALOGE 15 10 0"
first=$realprog_pid
desktop_wait_tray_icon kelparo 10 >/dev/null || realprog_fail "no tray icon"
# The stored total, polled while the test runs: it must never go down.
realprog_watch_total 120
netlab_traffic "$peer" "$ns" 198.51.100.1 4000 $((400 * 1024)) 6
sender=$netlab_sender_pid
sleep 1

windows_before=$(realprog_monitor_windows | cut -d' ' -f1 | sort | tr '\n' ' ')
files_before=$(ls -A "$dir")
sum_before=$(sha256sum <"$settings")
stamp_before=$(stat -c %Y.%y "$settings")

# ---- the second start, the pointer at a place of our choosing ------------------------
xdotool mousemove --sync 300 200
t0=$(date +%s%N)
ip netns exec "$ns" env -C "$dir/../settings/." "$realprog_bin" >"$realprog_work/second.log" 2>&1 &
second=$!
tries=50
while kill -0 "$second" 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
done
kill -0 "$second" 2>/dev/null && realprog_fail "the second start is still running after 5 s"
status=0
wait "$second" || status=$?
elapsed_ms=$((($(date +%s%N) - t0) / 1000000))
realprog_note "the second start ended with status $status after $elapsed_ms ms: $(tr '\n' ' ' <"$realprog_work/second.log")"
[ "$status" -eq 0 ] || realprog_fail "the second start ended with status $status"

popup=$(desktop_wait_popup kelparo 5) || realprog_fail "the running instance did not open its menu"
sleep 0.3 # let it paint
desktop_screenshot "$realprog_artifacts/second_start_menu.png"
read -r px py pw ph < <(desktop_window_geometry "$popup")
realprog_note "menu at $px,$py ${pw}x$ph"
import -window root -crop "${pw}x${ph}+${px}+${py}" +repage "$realprog_artifacts/second_start_menu_crop.png"
within "$px" 300 4 && within "$py" 200 4 || realprog_fail "the menu opened at $px,$py, not at the cursor (300,200)"

[ "$(icon_count)" -eq 1 ] || realprog_fail "$(icon_count) tray icons"
[ "$(realprog_program_count)" -eq 1 ] || realprog_fail "$(realprog_program_count) processes of the program"
windows_after=$(realprog_monitor_windows | cut -d' ' -f1 | sort | tr '\n' ' ')
[ "$windows_after" = "$windows_before" ] || realprog_fail "windows were '$windows_before', now '$windows_after'"
[ "$(ls -A "$dir")" = "$files_before" ] || realprog_fail "the settings directory changed: $(ls -A "$dir")"
[ "$(sha256sum <"$settings")" = "$sum_before" ] && [ "$(stat -c %Y.%y "$settings")" = "$stamp_before" ] ||
    realprog_fail "the settings file was written"

desktop_key Escape
desktop_wait_no_popup kelparo 5 || realprog_fail "the menu did not close on Escape"

# ---- the end of the traffic, then SIGKILL ---------------------------------------------
netlab_wait_senders 15 "$sender"
sleep 1.2 # two ticks, so that the last traffic is counted
kill -TERM "$first"
desktop_poll 15 bash -c "! kill -0 $first" || realprog_fail "SIGTERM did not end the first instance"
wait "$first" || realprog_fail "the first instance did not end with 0"
crossed=$(($(realprog_kernel_total) - before))
saved=$(settings_value "$settings" Adaptor1 TotalRecieved)
realprog_note "$crossed bytes crossed; TotalRecieved $start_total -> $saved"
within $((saved - start_total)) "$crossed" $((crossed / 100)) ||
    realprog_fail "TotalRecieved grew by $((saved - start_total)), but $crossed bytes crossed"

# The next start runs; then it is killed hard and leaves its lock behind.
realprog_start "$ns" "$dir"
desktop_poll 15 realprog_window_for 198.51.100.1 || realprog_fail "no window after a normal end"
desktop_wait_tray_icon kelparo 10 >/dev/null || realprog_fail "no tray icon after a normal end"
kill -KILL "$realprog_pid"
wait "$realprog_pid" 2>/dev/null
realprog_pid=""
locks=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'kelparo-*.lock' | wc -l)
realprog_note "after SIGKILL the runtime directory holds $locks lock file(s): $(ls -A "$XDG_RUNTIME_DIR" | tr '\n' ' ')"
[ "$locks" -eq 1 ] || realprog_fail "expected the killed instance's lock in the runtime directory"
no_program() { [ "$(realprog_program_count)" -eq 0 ]; }
desktop_poll 10 no_program || realprog_fail "the killed instance is still there"

realprog_start "$ns" "$dir"
desktop_poll 15 realprog_window_for 198.51.100.1 || realprog_fail "the stale lock blocked the start"
desktop_wait_tray_icon kelparo 10 >/dev/null || realprog_fail "no tray icon after the stale lock"
[ "$(icon_count)" -eq 1 ] || realprog_fail "$(icon_count) tray icons after the restart"
realprog_window_shot "$(realprog_window_for 198.51.100.1)" "$realprog_artifacts/second_start_after_kill.png"
realprog_exit || realprog_fail "Exit did not end the program (status ${realprog_exit_status:-?})"

realprog_total_never_fell "$start_total"
echo "PASS"
