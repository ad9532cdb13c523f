#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window set rebuilt every 2 s for 2 minutes (an adapter added and removed in turn)
# while paced traffic crosses another adapter both ways. A new window goes on from the
# last readings of the one it replaces, so no rebuild drops what crossed in between: after
# "Exit" the stored totals, summed over the sections, match the bytes that crossed within
# 1 %. KELPARO_RELOAD_SECONDS shortens or lengthens the run (40..900, 120 unless set).
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_reload_totals
seconds=${KELPARO_RELOAD_SECONDS:-120}
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -ge 40 ] && [ "$seconds" -le 900 ] ||
    realprog_fail "KELPARO_RELOAD_SECONDS must be 40..900, not '$seconds'"
realprog_start_for_rebuilds $((seconds + 3))

changes=0
present=no
end=$((SECONDS + seconds))
while [ "$SECONDS" -lt "$end" ]; do
    sleep 2
    if [ "$present" = no ]; then
        netlab_dummy "$ns" d1 203.0.113.17/28 || realprog_fail "change $changes: cannot add d1"
        present=yes
    else
        ip -n "$ns" link del d1 || realprog_fail "change $changes: cannot remove d1"
        present=no
    fi
    changes=$((changes + 1))
    realprog_alive || realprog_fail "the program ended after $changes changes"
done
[ "$present" = no ] || ip -n "$ns" link del d1 || realprog_fail "cannot remove d1"
netlab_wait_senders 30 "$down" "$up"
desktop_poll 15 realprog_windows_are 2 || realprog_fail "not two windows at the end"
sleep 1.5
realprog_exit || realprog_fail "Exit did not end the program with status 0 (${realprog_exit_status:-still running})"
crossed=$(($(realprog_kernel_total) - before))
settings_check "$settings" || realprog_fail "the settings file does not parse after Exit"
total=$(settings_total_sum "$settings")
cp "$settings" "$realprog_artifacts/reload_totals_SettingsNet.INI"
realprog_note "$changes adapter changes in $seconds s; $crossed bytes crossed; the stored totals add up to $total"
[ "$crossed" -ge $((250 * 1024 * seconds * 9 / 10)) ] || realprog_fail "only $crossed bytes crossed: the traffic did not flow"
within "$total" "$crossed" $((crossed / 100)) || realprog_fail "the stored totals add up to $total, but $crossed bytes crossed"
echo "PASS"
