#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Adapters that come and go while the program runs, in a network namespace of its own
# with dummy interfaces. Each settings section places its window in a column of its own,
# so a window's place tells its number. After every change the set of windows must
# follow within a few seconds (one window per addressed interface, numbered from 1 in
# the order of the interface index), the menu must have one group per window (its
# height, and the addresses read off it), and the process must be the same one.
# At the end "Exit" ends it with status 0. Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_adapters_come_go
desktop_start || realprog_fail "no desktop"

netlab_ns ns kp || realprog_fail "cannot make a namespace"
netlab_dummy "$ns" d0 198.51.100.1/24 || realprog_fail "cannot make a dummy interface"

dir=$realprog_work/settings
mkdir -p "$dir"
settings=$dir/SettingsNet.INI
settings_write "$settings" "500 700 ANALOGE 15 10 0" "4500 700 ANALOGE 15 10 0" "8500 700 ANALOGE 15 10 0"
column_of() { # window number from the client's left edge
    local x=$1 n
    for n in 1 2 3; do
        local left=$(((500 + (n - 1) * 4000) / realprog_twips_per_pixel))
        if [ "$x" -ge "$left" ] && [ "$x" -le $((left + 12)) ]; then
            echo "$n"
            return
        fi
    done
    echo "?"
}

# The windows as "number:address" by place, e.g. "1:198.51.100.1 2:203.0.113.1".
window_set() {
    local id title
    realprog_monitor_windows | while read -r id title; do
        echo "$(column_of "$(desktop_info "$id" "Absolute upper-left X")"):${title%% *}"
    done | sort | paste -sd' '
}
window_set_is() { [ "$(window_set)" = "$1" ]; }

# The menu's addresses, top to bottom, read off its picture (black on white).
menu_addresses() {
    convert "$1" -colorspace Gray -filter lanczos -resize 300% "$realprog_work/menu_big.png"
    tesseract "$realprog_work/menu_big.png" - --psm 6 2>/dev/null |
        grep -oE '[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+' | paste -sd' '
}

step=0
declare -A menu_height
# expect <what happened> <window set>: waits for that set, then checks the menu.
expect() {
    step=$((step + 1))
    local want=$2 count addresses geometry h
    desktop_poll 15 window_set_is "$want" || realprog_fail "step $step ($1): windows '$(window_set)', expected '$want'"
    realprog_alive || realprog_fail "step $step ($1): the program ended"
    count=$(wc -w <<<"$want")
    sleep 0.6 # a reload rebuilds the menu after the windows; let it finish
    geometry=$(realprog_menu_shot "$realprog_work/menu.png") || realprog_fail "step $step ($1): the menu did not open"
    cp "$realprog_work/menu.png" "$realprog_artifacts/come_go_menu_step$step.png"
    h=$(cut -d' ' -f4 <<<"$geometry")
    addresses=$(menu_addresses "$realprog_work/menu.png")
    local want_addresses
    want_addresses=$(tr ' ' '\n' <<<"$want" | cut -d: -f2 | paste -sd' ')
    [ "$addresses" = "$want_addresses" ] || realprog_fail "step $step ($1): the menu reads '$addresses', expected '$want_addresses'"
    if [ -n "${menu_height[$count]:-}" ]; then
        [ "$h" -eq "${menu_height[$count]}" ] || realprog_fail "step $step ($1): menu ${h} px high, earlier ${menu_height[$count]} px with $count windows"
    fi
    menu_height[$count]=$h
    if [ -n "${menu_height[1]:-}" ] && [ -n "${menu_height[2]:-}" ]; then
        [ "${menu_height[2]}" -gt "${menu_height[1]}" ] || realprog_fail "the menu is no higher with two windows than with one"
    fi
    realprog_note "step $step, $1: windows $want, menu ${h} px"
}

realprog_start "$ns" "$dir"
pid=$realprog_pid
expect "start with d0" "1:198.51.100.1"
desktop_screenshot "$realprog_artifacts/come_go_start.png"

netlab_dummy "$ns" d1 203.0.113.1/24 || realprog_fail "cannot add d1"
expect "d1 added" "1:198.51.100.1 2:203.0.113.1"
desktop_screenshot "$realprog_artifacts/come_go_two.png"

ip -n "$ns" link del d0 || realprog_fail "cannot remove d0"
expect "d0 removed" "1:203.0.113.1"

# d0 again, now with a higher index than d1: it takes the second place.
netlab_dummy "$ns" d0 198.51.100.1/24 || realprog_fail "cannot add d0 again"
expect "d0 back" "1:203.0.113.1 2:198.51.100.1"

ip -n "$ns" addr del 203.0.113.1/24 dev d1 || realprog_fail "cannot remove d1's address"
expect "d1's address removed" "1:198.51.100.1"

ip -n "$ns" addr add 203.0.113.1/24 brd + dev d1 || realprog_fail "cannot give d1 its address back"
expect "d1's address back" "1:203.0.113.1 2:198.51.100.1"

[ "$realprog_pid" = "$pid" ] && realprog_alive || realprog_fail "the process did not survive the changes"
settings_check "$settings" || realprog_fail "the settings file does not parse"
realprog_exit || realprog_fail "Exit did not end the program with status 0 (${realprog_exit_status:-still running})"
echo "PASS"
