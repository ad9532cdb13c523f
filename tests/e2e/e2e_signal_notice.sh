#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A logout while a message box of the start waits for its OK: SIGTERM ends the program
# promptly, with status 0. How long it took is noted; the test fails only when the program
# is still there after 5 s, which means the signal was not acted on at all.
# - The first-run notice: no settings file is left (the user never saw the notice, so the
#   next start shows it again).
# - "ERROR reading IP Table" (six IPv4 addresses): the settings file stays byte for byte.
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_signal_notice
realprog_traffic_lab
realprog_start "$ns" "$dir"
desktop_poll 15 realprog_has_notice || realprog_fail "no first-run notice"
desktop_screenshot "$realprog_artifacts/${realprog_name}_notice.png"

kill -TERM "$realprog_pid"
realprog_wait_end 5 || realprog_fail "SIGTERM during the first-run notice did not end the program within 5 s"
status=$realprog_exit_status
[ "$status" -eq 0 ] || realprog_fail "the program ended with status $status on SIGTERM"
[ ! -e "$dir/SettingsNet.INI" ] || realprog_fail "a settings file was written although the notice was never answered"
[ -z "$(ls -A "$dir")" ] || realprog_fail "something was left in the directory: $(ls -A "$dir")"
realprog_note "first-run notice: ended $realprog_waited_ms ms or less after SIGTERM, status $status"

# Six addresses at least: veth0 and five more (and lo, when it is up).
for n in 11 12 13 14 15; do
    ip -n "$ns" addr add 198.51.100.$n/24 dev veth0 || realprog_fail "cannot add an address"
done
settings=$dir/SettingsNet.INI
settings_write "$settings" "500 700 ANALOGE 500 150 7,777,777,777" "500 900 ANALOGE 15 10 0" "500 1100 ANALOGE 15 10 0"
cp "$settings" "$realprog_work/before.ini"
realprog_start "$ns" "$dir"
desktop_poll 15 realprog_has_notice || realprog_fail "no \"ERROR reading IP Table\" box"
[ -z "$(realprog_monitor_windows)" ] || realprog_fail "monitor windows opened with six addresses"
desktop_screenshot "$realprog_artifacts/${realprog_name}_table_error.png"

kill -TERM "$realprog_pid"
realprog_wait_end 5 || realprog_fail "SIGTERM during \"ERROR reading IP Table\" did not end the program within 5 s"
status=$realprog_exit_status
[ "$status" -eq 0 ] || realprog_fail "the program ended with status $status on SIGTERM"
cmp -s "$settings" "$realprog_work/before.ini" || realprog_fail "the settings file changed"
realprog_note "\"ERROR reading IP Table\": ended $realprog_waited_ms ms or less after SIGTERM, status $status"
echo "PASS"
