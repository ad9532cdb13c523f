#!/usr/bin/env bash
# A logout while the first-run notice waits for its OK: SIGTERM ends the program within a
# second, with status 0, and leaves no settings file (the user never saw the notice, so
# the next start shows it again). Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_signal_notice
desktop_start || realprog_fail "no desktop"

netlab_ns ns kp || realprog_fail "cannot make a namespace"
netlab_ns peer peer || realprog_fail "cannot make a namespace"
netlab_veth "$ns" veth0 "$peer" veth1 198.51.100.1/24 198.51.100.2/24 || realprog_fail "cannot make the veth pair"

dir=$realprog_work/settings
mkdir -p "$dir"
realprog_start "$ns" "$dir"
desktop_poll 15 realprog_has_notice || realprog_fail "no first-run notice"
desktop_screenshot "$realprog_artifacts/${realprog_name}_notice.png"

kill -TERM "$realprog_pid"
tries=10
while realprog_alive && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
done
realprog_alive && realprog_fail "SIGTERM during the first-run notice did not end the program within a second"
status=0
wait "$realprog_pid" || status=$?
realprog_pid=""
[ "$status" -eq 0 ] || realprog_fail "the program ended with status $status on SIGTERM"
[ ! -e "$dir/SettingsNet.INI" ] || realprog_fail "a settings file was written although the notice was never answered"
[ -z "$(ls -A "$dir")" ] || realprog_fail "something was left in the directory: $(ls -A "$dir")"
realprog_note "ended $(((10 - tries) * 100)) ms or less after SIGTERM, status $status"
echo "PASS"
