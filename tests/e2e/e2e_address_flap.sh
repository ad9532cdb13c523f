#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An interface that sorts before ours gets an address and loses it again 20 times a second
# while paced traffic crosses ours: the window set is rebuilt over and over, and a window's
# number stands for one interface, then the other. No reading of another interface, or of
# none, may become a baseline or a delta: after "Exit" the stored totals (summed over the
# sections, since the interface's bytes go to whichever number its window had) match the
# bytes that crossed within 1 %. Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_address_flap
desktop_start || realprog_fail "no desktop"

netlab_ns ns kp || realprog_fail "cannot make a namespace"
netlab_ns peer peer || realprog_fail "cannot make a namespace"
# Made first in the namespace, so its index is below the veth end's.
netlab_dummy "$ns" f0 || realprog_fail "cannot make an interface"
netlab_veth "$ns" veth0 "$peer" veth1 198.51.100.1/24 198.51.100.2/24 || realprog_fail "cannot make the veth pair"
[ "$(netlab_ifindex "$ns" f0)" -lt "$(netlab_ifindex "$ns" veth0)" ] || realprog_fail "f0 does not sort before veth0"

seconds=25
dir=$realprog_work/settings
mkdir -p "$dir"
settings=$dir/SettingsNet.INI
settings_write "$settings" "500 700 ANALOGE 300 100 0" "4500 700 ANALOGE 300 100 0" "8500 700 ANALOGE 15 10 0"

before=$(realprog_kernel_total)
realprog_start "$ns" "$dir"
desktop_poll 15 realprog_window_for 198.51.100.1 || realprog_fail "no window for 198.51.100.1"
netlab_traffic "$peer" "$ns" 198.51.100.1 4000 $((200 * 1024)) "$seconds"
sender=$netlab_sender_pid
sleep 1

# 20 Hz for most of the traffic, on an absolute schedule: the address is added, and
# removed 25 ms later, every 50 ms; bounded in time and count.
flaps=$(python3 - "$ns" $((seconds - 5)) <<'PY'
import subprocess, sys, time
ns, seconds = sys.argv[1], float(sys.argv[2])
start = time.monotonic()
flaps = 0
while flaps < 1000 and time.monotonic() - start < seconds:
    for step, verb in ((0.0, "add"), (0.025, "del")):
        wait = start + flaps * 0.05 + step - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        subprocess.run(["ip", "-n", ns, "addr", verb, "203.0.113.1/24", "dev", "f0"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    flaps += 1
print(flaps, round(flaps / (time.monotonic() - start), 1))
PY
)
realprog_note "address flaps on f0, count and per second: $flaps"
realprog_alive || realprog_fail "the program ended during the flapping"

netlab_wait_senders $((seconds + 15)) "$sender"
desktop_poll 15 realprog_window_for 198.51.100.1 || realprog_fail "no window for 198.51.100.1 after the flapping"
sleep 1.5
realprog_alive || realprog_fail "the program ended"
realprog_exit || realprog_fail "Exit did not end the program with status 0 (${realprog_exit_status:-still running})"
crossed=$(($(realprog_kernel_total) - before))
settings_check "$settings" || realprog_fail "the settings file does not parse after Exit"
total=$(settings_total_sum "$settings")
realprog_note "$crossed bytes crossed; the stored totals add up to $total"
cp "$settings" "$realprog_artifacts/address_flap_SettingsNet.INI"
[ "$crossed" -ge $((200 * 1024 * seconds * 9 / 10)) ] || realprog_fail "only $crossed bytes crossed: the traffic did not flow"
within "$total" "$crossed" $((crossed / 100)) || realprog_fail "the stored totals add up to $total, but $crossed bytes crossed"
echo "PASS"
