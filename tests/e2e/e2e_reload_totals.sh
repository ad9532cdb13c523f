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
desktop_start || realprog_fail "no desktop"

realprog_lab
# An adapter that stays and carries nothing: its window's idle ticks notice new adapters.
netlab_dummy "$ns" d0 203.0.113.1/28 || realprog_fail "cannot make an interface"

dir=$realprog_work/settings
mkdir -p "$dir"
settings=$dir/SettingsNet.INI
settings_write "$settings" "500 700 ANALOGE 300 100 0" "4500 700 DIGITAL 15 10 0" "8500 700 ANALOGE 15 10 0"
kernel_total() { echo $(($(netlab_bytes "$ns" veth0 rx) + $(netlab_bytes "$ns" veth0 tx))); }
windows_are() { [ "$(realprog_monitor_windows | wc -l)" -eq "$1" ]; }

before=$(kernel_total)
realprog_start "$ns" "$dir"
desktop_poll 30 windows_are 2 || realprog_fail "not two windows at the start"
netlab_traffic "$peer" "$ns" 198.51.100.1 4000 $((200 * 1024)) $((seconds + 3))
down=$netlab_sender_pid
netlab_traffic "$ns" "$peer" 198.51.100.2 4001 $((50 * 1024)) $((seconds + 3))
up=$netlab_sender_pid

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
tries=300
while { kill -0 "$down" || kill -0 "$up"; } 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
done
desktop_poll 15 windows_are 2 || realprog_fail "not two windows at the end"
sleep 1.5
realprog_exit || realprog_fail "Exit did not end the program with status 0 (${realprog_exit_status:-still running})"
crossed=$(($(kernel_total) - before))
settings_check "$settings" || realprog_fail "the settings file does not parse after Exit"
total=$(settings_total_sum "$settings")
cp "$settings" "$realprog_artifacts/reload_totals_SettingsNet.INI"
realprog_note "$changes adapter changes in $seconds s; $crossed bytes crossed; the stored totals add up to $total"
[ "$crossed" -ge $((250 * 1024 * seconds * 9 / 10)) ] || realprog_fail "only $crossed bytes crossed: the traffic did not flow"
within "$total" "$crossed" $((crossed / 100)) || realprog_fail "the stored totals add up to $total, but $crossed bytes crossed"
echo "PASS"
