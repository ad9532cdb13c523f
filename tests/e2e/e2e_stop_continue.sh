#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program stopped for 10 s (SIGSTOP, as a debugger or a frozen desktop does) and
# continued, while paced traffic of 200 kB/s goes on. The LED bar's readout, read off the
# screen every half second after the resume, never shows more than the paced rate plus
# 10 %: the first tick after the stop shows the mean over the whole gap, not the gap's
# bytes as half a second's. After "Exit" the stored "TotalRecieved" matches the bytes that
# crossed within 1 %. Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_stop_continue

rate_kb=200
limit_kb=$((rate_kb * 110 / 100))
seconds=40
realprog_start_on_lab "500 700 DIGITAL 300 100 0"
netlab_traffic "$peer" "$ns" 198.51.100.1 4000 $((rate_kb * 1024)) "$seconds"
sender=$netlab_sender_pid

# The download bar's readout: the bar at (5, 450), its text box at (1200, 0), 555 x 285,
# yellow on maroon, best read on the green channel.
readout() {
    import -window "$window" "$realprog_work/shot.png" 2>/dev/null || return 1
    realprog_ocr_number "$realprog_work/shot.png" 1205 450 555 285 G 1 0123456789.
}

sleep 4
steady=$(readout)
realprog_note "before the stop the readout shows '$steady' kB/s"
kill -STOP "$realprog_pid" || realprog_fail "cannot stop the program"
sleep 10
kill -CONT "$realprog_pid" || realprog_fail "cannot continue the program"
# Pictures first, as fast as they can be taken for four seconds from the resume, so that
# the first tick after the stop is among them however briefly it shows; the distinct ones
# are read afterwards.
shots=()
declare -A seen
end=$((SECONDS + 4))
i=0
while [ "$SECONDS" -lt "$end" ] && [ "$i" -lt 200 ]; do
    i=$((i + 1))
    import -window "$window" "$realprog_work/shot$i.png" 2>/dev/null || continue
    sum=$(convert "$realprog_work/shot$i.png" -crop 37x19+80+30 +repage rgb:- | md5sum | cut -d' ' -f1)
    [ -n "${seen[$sum]:-}" ] && continue
    seen[$sum]=1
    shots+=("$realprog_work/shot$i.png")
done
readings=()
n=0
for shot in "${shots[@]}"; do
    n=$((n + 1))
    cp "$shot" "$realprog_artifacts/stop_continue_$n.png"
    readings+=("$(realprog_ocr_number "$shot" 1205 450 555 285 G 1 0123456789.)")
done
realprog_note "$i pictures in the four seconds after the resume, ${#shots[@]} distinct readouts"
realprog_note "after the resume the readout shows: ${readings[*]}"
read_any=no
for r in "${readings[@]}"; do
    r=${r%.}
    [[ $r =~ ^[0-9]+(\.[0-9]+)?$ ]] || continue
    read_any=yes
    python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) <= float(sys.argv[2]) else 1)' "$r" "$limit_kb" ||
        realprog_fail "after the resume the readout showed $r kB/s, above $limit_kb"
done
[ "$read_any" = yes ] || realprog_fail "no readout could be read after the resume"

netlab_wait_senders $((seconds + 15)) "$sender"
sleep 1.5
realprog_exit || realprog_fail "Exit did not end the program with status 0 (${realprog_exit_status:-still running})"
crossed=$(($(realprog_kernel_total) - before))
total=$(settings_value "$settings" Adaptor1 TotalRecieved)
realprog_note "$crossed bytes crossed; TotalRecieved $total"
[ "$crossed" -ge $((rate_kb * 1024 * seconds * 9 / 10)) ] || realprog_fail "only $crossed bytes crossed: the traffic did not flow"
[[ $total =~ ^[0-9]+$ ]] && within "$total" "$crossed" $((crossed / 100)) ||
    realprog_fail "TotalRecieved is $total, but $crossed bytes crossed"
echo "PASS"
