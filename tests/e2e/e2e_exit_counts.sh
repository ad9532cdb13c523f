#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every way out saves the bytes the kernel counted up to the moment the program ended,
# not those of its last half-second tick. Under paced traffic both ways (1500 and
# 300 kB/s), each way ends one run: the Exit item (with the window minimised, which must
# be saved as shown and come back at the next start), SIGINT, SIGTERM, SIGHUP, a killed
# window, a logout (a session manager of the test's own asks the program to save and
# die, as a desktop's does), the adapter's interface removed, and the display lost. For
# each, the growth of TotalRecieved must lie between the kernel's count read just before
# the way out and the count read once the program had ended; for the removed interface
# it must be the count its removal notice gave. Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_exit_counts
desktop_start || realprog_fail "no desktop"
xvfb_pid=${DESKTOP_PIDS[0]}

realprog_lab
# Only the logout's run talks to a session manager: ours.
unset SESSION_MANAGER

down_rate=$((1500 * 1024))
up_rate=$((300 * 1024))
port=4000

# if_total <ns> <if>: received plus sent bytes, from one read of the kernel's counters.
if_total() {
    ip -n "$1" -s -j link show dev "$2" |
        python3 -c 'import json, sys; s = json.load(sys.stdin)[0]["stats64"]; print(s["rx"]["bytes"] + s["tx"]["bytes"])'
}

# traffic <to address> <from address>: paced both ways for 8 s, in the background; each
# run its own ports, since the sinks outlive their senders a little.
traffic() {
    local near=$1 far=$2
    netlab_traffic "$peer" "$ns" "$near" "$port" "$down_rate" 8
    senders=("$netlab_sender_pid")
    netlab_traffic "$ns" "$peer" "$far" $((port + 1)) "$up_rate" 8
    senders+=("$netlab_sender_pid")
    port=$((port + 2))
}

stop_traffic() {
    local pid
    for pid in "${senders[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    senders=()
}

# check <way> <section file> <section> <total at the start> <lower> <upper>: the stored
# growth lies between the two counts (both already taken relative to the start).
check() {
    local way=$1 file=$2 section=$3 start=$4 lower=$5 upper=$6 total grown
    settings_check "$file" || realprog_fail "$way: the settings file does not parse"
    total=$(settings_value "$file" "$section" TotalRecieved)
    [[ $total =~ ^[0-9]+$ ]] || realprog_fail "$way: TotalRecieved is '$total'"
    grown=$((total - start))
    realprog_note "$way: the kernel counted $lower bytes just before, $upper after; TotalRecieved grew by $grown"
    [ "$lower" -ge $((down_rate / 2)) ] || realprog_fail "$way: only $lower bytes crossed: the traffic did not flow"
    [ "$grown" -ge "$lower" ] ||
        realprog_fail "$way: TotalRecieved grew by $grown, but the kernel had counted $lower before the way out ($((lower - grown)) lost)"
    [ "$grown" -le "$upper" ] ||
        realprog_fail "$way: TotalRecieved grew by $grown, more than the $upper bytes the kernel counted in all"
}

# run_way <way> <directory> <function> [VAR=value...]: starts the program on a settings
# file of its own (kept from the way before when the directory has one), with those
# variables, lets the traffic run, then calls the function, which reads `lower` just
# before it takes the way out; waits for the end and checks the saved total against the
# kernel's counts.
run_way() {
    local way=$1 dir=$realprog_work/$2 out=$3 start first before upper
    shift 3
    local settings=$dir/SettingsNet.INI
    if [ ! -f "$settings" ]; then
        mkdir -p "$dir"
        settings_write "$settings" "500 700 ANALOGE 2000 500 1000000" "4500 700 ANALOGE 15 10 0" "8500 700 ANALOGE 15 10 0"
    fi
    start=$(settings_value "$settings" Adaptor1 TotalRecieved)
    first=$(if_total "$ns" veth0)
    realprog_start "$ns" "$dir" "$@"
    window=$(desktop_poll 15 realprog_window_for 198.51.100.1 && realprog_window_for 198.51.100.1) ||
        realprog_fail "$way: no window for 198.51.100.1"
    # After the window's first reading: what crosses before it is no part of either count.
    before=$(if_total "$ns" veth0)
    traffic 198.51.100.1 198.51.100.2
    sleep 1.7
    realprog_alive || realprog_fail "$way: the program ended before its way out"
    "$out"
    realprog_wait_end 15 || realprog_fail "$way: the program did not end"
    upper=$(if_total "$ns" veth0)
    stop_traffic
    [ "$realprog_exit_status" -lt 128 ] || realprog_fail "$way: the program was killed by signal $((realprog_exit_status - 128))"
    check "$way" "$settings" Adaptor1 "$start" $((lower - before)) $((upper - first))
}

exit_item() {
    # The window manager's minimise; the window counts on.
    xdotool windowminimize --sync "$window" || realprog_fail "the window could not be minimised"
    realprog_open_menu >/dev/null || realprog_fail "the menu did not open"
    sleep 0.2
    desktop_key Up
    lower=$(if_total "$ns" veth0)
    desktop_key Return
}
signal_int() {
    lower=$(if_total "$ns" veth0)
    kill -INT "$realprog_pid"
}
signal_term() {
    lower=$(if_total "$ns" veth0)
    kill -TERM "$realprog_pid"
}
signal_hup() {
    lower=$(if_total "$ns" veth0)
    kill -HUP "$realprog_pid"
}
logout() {
    lower=$(if_total "$ns" veth0)
    kill -USR1 "$session_manager"
}
window_killed() {
    lower=$(if_total "$ns" veth0)
    xdotool windowkill "$window"
}
display_lost() {
    lower=$(if_total "$ns" veth0)
    kill -TERM "$xvfb_pid"
}

run_way "Exit item" menu exit_item
[ "$(settings_value "$realprog_work/menu/SettingsNet.INI" Adaptor1 ShowWindow)" = 1 ] ||
    realprog_fail "the window minimised at Exit was saved as ShowWindow=$(settings_value "$realprog_work/menu/SettingsNet.INI" Adaptor1 ShowWindow)"
# The next start in the same directory must show it again (run_way waits for it).
run_way SIGINT menu signal_int
run_way SIGTERM term signal_term
run_way SIGHUP hup signal_hup
run_way "killed window" killed window_killed

# A logout as a desktop's session manager makes it (XSMP): save yourself, then die.
desktop_spawn session "${KELPARO_BUILD_DIR:?}/tests/e2e/e2e_prog_session_manager"
session_manager=$DESKTOP_LAST_PID
desktop_wait_log session "^SESSION_MANAGER=" 5 || realprog_fail "the session manager did not start"
address=$(sed -n 's/^SESSION_MANAGER=//p' "$DESKTOP_DIR/session.log")
run_way logout logout logout SESSION_MANAGER="$address"
grep -q "^die" "$DESKTOP_DIR/session.log" || realprog_fail "logout: the program ended, but not as the session asked"

# ---- the adapter's interface removed ---------------------------------------------------
# A second adapter whose interface counts both directions itself, so that its removal
# notice carries all it counted: a VXLAN link over the veth pair. A kernel without VXLAN
# gets a second veth pair with traffic sent only, since a veth end's received bytes are
# its peer's, gone by the time the notice leaves.
dir=$realprog_work/removed
mkdir -p "$dir"
settings=$dir/SettingsNet.INI
settings_write "$settings" "500 700 ANALOGE 2000 500 0" "4500 700 ANALOGE 2000 500 5000" "8500 700 ANALOGE 15 10 0"
# Windows are numbered by interface index: the removed interface's comes after veth0's,
# so that the set rebuilt without it leaves its section to it alone.
gone_index=$(($(netlab_ifindex "$ns" veth0) + 1000))
if ip -n "$ns" link add gone0 index "$gone_index" type vxlan id 42 dstport 4789 local 198.51.100.1 remote 198.51.100.2 2>/dev/null; then
    ip -n "$peer" link add gone1 type vxlan id 42 dstport 4789 local 198.51.100.2 remote 198.51.100.1 ||
        realprog_fail "cannot make the peer's VXLAN link"
    ip -n "$ns" addr add 203.0.113.1/28 dev gone0 && ip -n "$peer" addr add 203.0.113.2/28 dev gone1 &&
        ip -n "$ns" link set gone0 up && ip -n "$peer" link set gone1 up &&
        ip -n "$ns" neigh replace 203.0.113.2 lladdr "$(netlab_mac "$peer" gone1)" dev gone0 nud permanent &&
        ip -n "$peer" neigh replace 203.0.113.1 lladdr "$(netlab_mac "$ns" gone0)" dev gone1 nud permanent ||
        realprog_fail "cannot set up the VXLAN links"
    both_ways=yes
else
    netlab_veth "$ns" gone0 "$peer" gone1 203.0.113.1/28 203.0.113.2/28 || realprog_fail "cannot make a second veth pair"
    both_ways=no
fi
first=$(if_total "$ns" gone0)
realprog_start "$ns" "$dir"
gone_window=$(desktop_poll 15 realprog_window_for 203.0.113.1 && realprog_window_for 203.0.113.1) ||
    realprog_fail "removed: no window for 203.0.113.1"
read -r gone_x _ < <(desktop_window_geometry "$gone_window")
[ "$gone_x" -ge $((4000 / realprog_twips_per_pixel)) ] ||
    realprog_fail "removed: the window of 203.0.113.1 is not window 2 (it is at x $gone_x)"
before=$(if_total "$ns" gone0)
if [ "$both_ways" = yes ]; then
    traffic 203.0.113.1 203.0.113.2
else
    netlab_traffic "$ns" "$peer" 203.0.113.2 "$port" $((down_rate + up_rate)) 8
    senders=("$netlab_sender_pid")
fi
gone_log=$realprog_work/gone.log
ip netns exec "$ns" timeout 30 python3 "$realprog_dir/link_gone.py" "$(netlab_ifindex "$ns" gone0)" 25 >"$gone_log" 2>&1 &
watcher=$!
desktop_poll 5 grep -q ready "$gone_log" || realprog_fail "removed: the notice watcher did not start"
sleep 1.7
rx_before=$(netlab_bytes "$ns" gone0 rx)
lower=$(if_total "$ns" gone0)
ip -n "$ns" link del gone0 || realprog_fail "removed: cannot remove gone0"
wait "$watcher" || realprog_fail "removed: no removal notice came: $(cat "$gone_log")"
read -r gone_rx gone_tx < <(tail -n 1 "$gone_log")
# What a veth end cannot report any more it had no more of than before.
[ "$gone_rx" -ge "$rx_before" ] || gone_rx=$rx_before
window_gone() { [ -z "$(realprog_window_for 203.0.113.1)" ]; }
desktop_poll 10 window_gone || realprog_fail "removed: the window of the removed interface stayed"
stop_traffic
sleep 1
kill -TERM "$realprog_pid"
realprog_wait_end 15 || realprog_fail "removed: SIGTERM did not end the program"
# The kernel's count as the interface went is known to the byte: the total must be it.
gone_total=$((gone_rx + gone_tx - first))
[ "$gone_total" -ge $((lower - before)) ] || realprog_fail "removed: the notice counted less than the read before it"
realprog_note "interface removed: $((lower - before)) bytes read just before the removal, $gone_total in its notice"
check "interface removed (both ways: $both_ways)" "$settings" Adaptor2 5000 "$gone_total" "$gone_total"

# Last: no desktop after it.
run_way "display lost" lost display_lost
echo "PASS"
