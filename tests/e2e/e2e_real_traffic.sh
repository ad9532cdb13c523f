#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Real traffic, real numbers. The program runs in a network namespace whose only adapter
# is one end of a veth pair; a second namespace at the other end sends to it at 400 kB/s
# and receives from it at 100 kB/s for 10 s. The detail panel, opened through the real
# tray menu, must show the kernel's byte counters (`ip -s link`), read off the screen, to
# within one tick of traffic; after "Exit" the running total in the settings file must
# have grown by the bytes that crossed, within 1%; and a second start must go on from
# that total, on the screen and in the file. Pictures of the window with its detail
# panel, its scale panel and on LED bars go to the artifacts.
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_real_traffic

# kB/s as the program counts them.
down_rate=$((400 * 1024))
up_rate=$((100 * 1024))
seconds=10
# One tick is 500 ms: at most this much may pass between the screen and the kernel.
tick_bytes=$(((down_rate + up_rate) / 2 + 2048))

# run_traffic <seconds>: paced both ways; returns when both senders have stopped.
run_traffic() {
    netlab_traffic "$peer" "$ns" 198.51.100.1 4000 "$down_rate" "$1"
    local down=$netlab_sender_pid
    netlab_traffic "$ns" "$peer" 198.51.100.2 4001 "$up_rate" "$1"
    local up=$netlab_sender_pid
    netlab_wait_senders $(($1 + 15)) "$down" "$up"
}

# ---- first run ------------------------------------------------------------------------
start_total=1000000
# Full scales above the paced rates, so the pictures show needles off their stops.
realprog_start_on_lab "500 700 ANALOGE 500 150 $start_total" "500 900 ANALOGE 15 10 0" "500 1100 ANALOGE 15 10 0"

# "View More" of window 1: About, the window's address, "Change Scale", "View More".
realprog_menu Down Down Down Down Return || realprog_fail "the menu did not open or close"
height=$(desktop_info "$window" Height)
[ "$height" -eq $((4700 / realprog_twips_per_pixel)) ] || realprog_fail "detail panel not open (window height $height)"

run_traffic "$seconds" &
traffic=$!
sleep $((seconds / 2))
realprog_window_shot "$window" "$realprog_artifacts/real_traffic_analog_details.png"
wait "$traffic"
# Two ticks, so that the last tick with traffic is shown and the next one found it idle.
sleep 1.5
import -window "$window" "$realprog_work/window.png"
cp "$realprog_work/window.png" "$realprog_artifacts/real_traffic_after.png"
rx=$(netlab_bytes "$ns" veth0 rx)
tx=$(netlab_bytes "$ns" veth0 tx)
# lblBytesReceived and lblBytesSends: the detail panel (30, 1860) plus the labels' places,
# light text on the panel's red, best read on the green channel.
shown_rx=$(realprog_ocr_number "$realprog_work/window.png" 1350 2455 1500 265 G)
shown_tx=$(realprog_ocr_number "$realprog_work/window.png" 1350 2695 1500 225 G)
realprog_note "kernel rx $rx tx $tx; detail panel shows received '$shown_rx' sent '$shown_tx'"
[[ $shown_rx =~ ^[0-9]+$ ]] && within "$shown_rx" "$rx" "$tick_bytes" ||
    realprog_fail "Bytes Received shows '$shown_rx', the kernel counts $rx"
[[ $shown_tx =~ ^[0-9]+$ ]] && within "$shown_tx" "$tx" "$tick_bytes" ||
    realprog_fail "Bytes Send shows '$shown_tx', the kernel counts $tx"
[ "$rx" -ge $((down_rate * seconds * 9 / 10)) ] || realprog_fail "only $rx bytes arrived: the traffic did not flow"

realprog_exit || realprog_fail "Exit did not end the program with status 0 (${realprog_exit_status:-still running})"
crossed=$(($(realprog_kernel_total) - before))
settings_check "$settings" || realprog_fail "the settings file does not parse after Exit"
total1=$(settings_value "$settings" Adaptor1 TotalRecieved)
realprog_note "first run: $crossed bytes crossed; TotalRecieved $start_total -> $total1"
[[ $total1 =~ ^[0-9]+$ ]] || realprog_fail "TotalRecieved is '$total1'"
within $((total1 - start_total)) "$crossed" $((crossed / 100)) ||
    realprog_fail "TotalRecieved grew by $((total1 - start_total)), but $crossed bytes crossed"

# ---- second run: goes on from the stored total -----------------------------------------
before=$(realprog_kernel_total)
realprog_start "$ns" "$dir"
desktop_poll 15 realprog_window_for 198.51.100.1 || realprog_fail "no window for 198.51.100.1 on the second start"
window=$(realprog_window_for 198.51.100.1)
# "Change Scale": the scale panel, for the record.
realprog_menu Down Down Down Return || realprog_fail "the menu did not open or close"
[ "$(desktop_info "$window" Height)" -eq $((3450 / realprog_twips_per_pixel)) ] || realprog_fail "scale panel not open"
sleep 0.3
realprog_window_shot "$window" "$realprog_artifacts/real_traffic_scale_panel.png"
run_traffic 3
sleep 1.5
import -window "$window" "$realprog_work/window2.png"
expected=$((total1 + $(realprog_kernel_total) - before))
# Label17 at (2280, 0): the running total in MB, black on white.
shown_mb=$(realprog_ocr_number "$realprog_work/window2.png" 2280 0 1320 200 G 1 0123456789.MB)
shown_mb=${shown_mb%MB}
realprog_note "second run: the window shows '${shown_mb}MB', the stored total plus the kernel's bytes is $expected"
[[ $shown_mb =~ ^[0-9]+(\.[0-9]+)?$ ]] || realprog_fail "the running total reads '$shown_mb'"
shown_bytes=$(python3 -c 'import sys; print(round(float(sys.argv[1]) * 1e6))' "$shown_mb")
within "$shown_bytes" "$expected" $((expected / 100)) ||
    realprog_fail "the window shows ${shown_mb}MB, expected about $expected bytes"

# The mode item ("Show Digital"): the LED bars, with traffic.
realprog_menu Down Down Down Down Down Return || realprog_fail "the menu did not open or close"
[ "$(desktop_info "$window" Width)" -eq $((3000 / realprog_twips_per_pixel)) ] || realprog_fail "not in digital mode"
run_traffic 4 &
traffic=$!
# The bars follow the needle a tick late, and the needle moves every second tick.
sleep 2.5
realprog_window_shot "$window" "$realprog_artifacts/real_traffic_digital.png"
wait "$traffic"
sleep 1
realprog_exit || realprog_fail "Exit did not end the second run with status 0"
crossed=$(($(realprog_kernel_total) - before))
total2=$(settings_value "$settings" Adaptor1 TotalRecieved)
realprog_note "second run: $crossed bytes crossed; TotalRecieved $total1 -> $total2"
[[ $total2 =~ ^[0-9]+$ ]] && within $((total2 - total1)) "$crossed" $((crossed / 100)) ||
    realprog_fail "TotalRecieved went from $total1 to $total2, but $crossed bytes crossed"
cp "$settings" "$realprog_artifacts/real_traffic_SettingsNet.INI"
echo "PASS"
