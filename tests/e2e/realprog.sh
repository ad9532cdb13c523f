# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the end-to-end tests of the real program on a real desktop and a network of
# the test's own: desktop.sh (Xvfb, openbox, trayer) and netlab.sh (namespaces), plus
# starting kelparo inside a namespace, finding its windows, driving its tray menu with
# real clicks and keys, and reading numbers off the screen.
#
#   source "$(dirname "$0")/realprog.sh"
#   realprog_init <test name>     # exit 77 when the machine lacks something
#   desktop_start; realprog_start <ns> <directory> [VAR=value...]
#
# or, for the starts most tests share, one of the preludes below: realprog_start_on_lab
# (the usual lab, a settings file, a window to count traffic in), realprog_start_for_rebuilds
# (the same, with an adapter to add and remove), realprog_first_start (interfaces that
# carry nothing, an empty directory, the first-run notice answered) and realprog_quiet_lab
# (the desktop, those interfaces and the directory, for a start of the test's own;
# realprog_traffic_lab is its counterpart on the usual lab).
#
# Reading the screen: label texts are not readable through X, so numbers are read by OCR
# (tesseract) of a crop of the window, taken from the layout's own twips positions, on
# one colour channel, inverted and enlarged; several preparations are tried and the
# reading most of them agree on wins.

realprog_dir=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/desktop.sh
source "$realprog_dir/desktop.sh"
# shellcheck source=tests/e2e/netlab.sh
source "$realprog_dir/netlab.sh"

# Twips per pixel of the layout; QT_SCALE_FACTOR multiplies what ends up on the screen.
realprog_twips_per_pixel=15

# realprog_init_desktop <test name>: what a test of a program on the desktop alone needs
# (no namespaces, no reading of the screen); exit 77 when the machine lacks it.
realprog_init_desktop() {
    realprog_name=$1
    desktop_require_tools
    realprog_artifacts=${KELPARO_ARTIFACTS:-${KELPARO_BUILD_DIR:?}/artifacts}
    mkdir -p "$realprog_artifacts"
    realprog_work=$(mktemp -d)
    realprog_pid=""
}

realprog_init() {
    realprog_init_desktop "$1"
    local tool
    for tool in tesseract convert compare; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed (scripts/install-deps installs it)" >&2
            exit 77
        fi
    done
    local why
    why=$(netlab_unavailable)
    if [ -n "$why" ]; then
        echo "skipped: $why" >&2
        exit 77
    fi
    realprog_bin=${KELPARO_BIN:?}
    if [ ! -x "$realprog_bin" ]; then
        echo "skipped: $realprog_bin is not built" >&2
        exit 77
    fi
}

desktop_on_cleanup() {
    if declare -F realprog_on_cleanup >/dev/null; then
        realprog_on_cleanup || true
    fi
    [ -z "${realprog_total_watcher:-}" ] || kill "$realprog_total_watcher" 2>/dev/null
    netlab_cleanup
    rm -rf -- "$realprog_work"
}

# The name the program was spawned under (desktop_spawn), whose output a failure shows.
realprog_log=kelparo

realprog_fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DESKTOP_DIR:-}" ] && [ -f "$DESKTOP_DIR/$realprog_log.log" ]; then
        echo "--- $realprog_log output:" >&2
        tail -n 50 "$DESKTOP_DIR/$realprog_log.log" >&2
    fi
    if [ -n "${DISPLAY:-}" ]; then
        desktop_screenshot "$realprog_artifacts/${realprog_name}_failure.png" 2>/dev/null || true
    fi
    exit 1
}

realprog_note() { echo "$realprog_name: $*"; }

# realprog_start <ns> <directory> [VAR=value...]: the program inside the namespace, in the
# directory, with those variables; realprog_pid is its pid.
realprog_start() { realprog_run "$@" "$realprog_bin"; }

# realprog_run <ns> <directory> [VAR=value...] <command...>: the same for a command that
# ends in the program (it must exec it, so that the pid stays the program's).
realprog_run() {
    local ns=$1 dir=$2
    shift 2
    desktop_spawn kelparo ip netns exec "$ns" env -C "$dir" "$@"
    realprog_pid=$DESKTOP_LAST_PID
}

realprog_alive() { [ -n "$realprog_pid" ] && kill -0 "$realprog_pid" 2>/dev/null; }

# Our visible windows whose title matches the extended regex $1: "id title" a line.
realprog_windows() {
    local id
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"kelparo"' || continue
        echo "$id $(xdotool getwindowname "$id")"
    done
    return 0
}

# The monitor windows (their title is the adapter's address): "id title", by title.
realprog_monitor_windows() { realprog_windows '^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+' | sort -k2; }

# realprog_window_for <address>: the id of the monitor window of that address.
realprog_window_for() {
    realprog_windows "^${1//./\\.} " | head -n 1 | cut -d' ' -f1 | grep .
}

# realprog_answer_notice: waits for the first-run notice and answers it with Return.
realprog_answer_notice() {
    local notice=""
    desktop_poll 15 realprog_has_notice || return 1
    notice=$(realprog_windows '^ ?Kelparo V2\.1$' | head -n 1 | cut -d' ' -f1)
    desktop_screenshot "$realprog_artifacts/${realprog_name}_notice.png"
    xdotool windowactivate --sync "$notice" 2>/dev/null || true
    desktop_key Return
}
realprog_has_notice() { [ -n "$(realprog_windows '^ ?Kelparo V2\.1$')" ]; }

# realprog_open_menu: a left click on our tray icon; prints the popup's id.
realprog_open_menu() {
    local icon x y
    icon=$(desktop_wait_tray_icon kelparo 10) || return 1
    read -r x y < <(desktop_window_centre "$icon")
    # Two clicks closer than the double-click interval would make a double click.
    sleep 0.5
    desktop_click "$x" "$y" 1
    desktop_wait_popup kelparo 5
}

# realprog_menu <keys...>: opens the menu, presses the keys and waits until it has closed.
# From nothing, Down lands on "About" and Up on "Exit"; window n's group follows "About".
realprog_menu() {
    realprog_open_menu >/dev/null || return 1
    sleep 0.2
    desktop_key "$@"
    desktop_wait_no_popup kelparo 5
}

# realprog_menu_shot <file>: opens the menu, leaves a picture of it in the file, closes it
# with Escape and prints the popup's "x y width height".
realprog_menu_shot() {
    local popup px py pw ph
    popup=$(realprog_open_menu) || return 1
    sleep 0.3 # let it paint
    read -r px py pw ph < <(desktop_window_geometry "$popup")
    import -window root -crop "${pw}x${ph}+${px}+${py}" +repage "$1"
    desktop_key Escape
    desktop_wait_no_popup kelparo 5 || return 1
    echo "$px $py $pw $ph"
}

# realprog_menu_row_y <popup top> <n>: the middle of window n's address row. The rows from
# the top: About, a separator, then per window its address and three more rows, and a
# separator before the next group (17 and 9 pixels, inside a 2-pixel frame).
realprog_menu_row_y() {
    echo $(($1 + 2 + 17 + 9 + ($2 - 1) * (4 * 17 + 9) + 8))
}

# realprog_check_mark <picture of the popup> <n>: how many dark pixels the check-mark box
# of window n's address row holds (about 26 with a mark, 0 without).
realprog_check_mark() {
    local y=$(($(realprog_menu_row_y 0 "$2") - 6))
    convert "$1" -crop "28x12+20+$y" +repage -colorspace gray -threshold 50% \
        -format '%[fx:round((1 - mean) * w * h)]' info:
}

# realprog_lab: the lab most tests use: the program's namespace $ns and $peer beside it,
# joined by veth0 (198.51.100.1) and veth1 (198.51.100.2).
realprog_lab() {
    netlab_ns ns kp || realprog_fail "cannot make a namespace"
    netlab_ns peer peer || realprog_fail "cannot make a namespace"
    netlab_veth "$ns" veth0 "$peer" veth1 198.51.100.1/24 198.51.100.2/24 ||
        realprog_fail "cannot make the veth pair"
}

# realprog_kernel_total: the bytes veth0 of the lab received and sent, as the kernel counts them.
realprog_kernel_total() { echo $(($(netlab_bytes "$ns" veth0 rx) + $(netlab_bytes "$ns" veth0 tx))); }

# --- the usual start ---------------------------------------------------------------------

# realprog_start_on_lab <sections...> [-- <VAR=value...> <command...>]: what the tests of
# the program on the usual lab begin with. The desktop and the lab (realprog_lab); $dir, a
# directory of the test's own whose $settings holds the sections (settings_write); $before,
# the kernel's count on veth0 (realprog_kernel_total); then the program started in $dir
# (realprog_start, or realprog_run with what follows "--"). Returns once the window of
# 198.51.100.1 is up, with its id in $window. A script that needs more in place before the
# start (files beside the settings, a bus of its own) defines realprog_before_start.
realprog_start_on_lab() {
    local sections=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        sections+=("$1")
        shift
    done
    [ $# -eq 0 ] || shift
    realprog_traffic_lab "${sections[@]}"
    realprog_start_prepared "$@"
    window=$(desktop_poll 15 realprog_window_for 198.51.100.1 && realprog_window_for 198.51.100.1) ||
        realprog_fail "no window for 198.51.100.1"
}

# realprog_start_for_rebuilds <seconds of traffic>: what the tests that rebuild the window
# set over and over begin with (realprog_rebuild_step makes a rebuild): realprog_start_on_lab's
# start with d0 (203.0.113.1/28) beside veth0, an adapter that stays and carries nothing,
# whose window's idle ticks notice a new one, and three sections (veth0's window on
# speedometers scaled to 300 and 100 kB/s, d0's on LED bars). Once both windows are up,
# paced traffic over veth0 for that long, 200 kB/s in and 50 kB/s out, its senders' pids
# in $down and $up; the program's pid is in $pid.
realprog_start_for_rebuilds() {
    realprog_traffic_lab "500 700 ANALOGE 300 100 0" "4500 700 DIGITAL 15 10 0" "8500 700 ANALOGE 15 10 0"
    netlab_dummy "$ns" d0 203.0.113.1/28 || realprog_fail "cannot make an interface"
    realprog_start_prepared
    pid=$realprog_pid
    desktop_poll 30 realprog_windows_are 2 || realprog_fail "not two windows at the start"
    netlab_traffic "$peer" "$ns" 198.51.100.1 4000 $((200 * 1024)) "$1"
    down=$netlab_sender_pid
    netlab_traffic "$ns" "$peer" 198.51.100.2 4001 $((50 * 1024)) "$1"
    up=$netlab_sender_pid
}

# realprog_rebuild_step <step>: adds d1 (203.0.113.17/28) when it is not there and removes it
# when it is, and waits until the window set has followed: three windows, or two.
realprog_rebuild_step() {
    local want
    if [ "${realprog_d1_present:-no}" = no ]; then
        netlab_dummy "$ns" d1 203.0.113.17/28 || realprog_fail "step $1: cannot add d1"
        realprog_d1_present=yes
        want=3
    else
        ip -n "$ns" link del d1 || realprog_fail "step $1: cannot remove d1"
        realprog_d1_present=no
        want=2
    fi
    desktop_poll 15 realprog_windows_are "$want" ||
        realprog_fail "step $1: $(realprog_monitor_windows | wc -l) windows, expected $want"
}

realprog_windows_are() { [ "$(realprog_monitor_windows | wc -l)" -eq "$1" ]; }

# realprog_first_start <address...>: what the tests of a first start begin with: the
# desktop and the quiet lab (realprog_quiet_lab), the program started in the empty $dir and
# its first-run notice answered. Returns once every address has its window, the first
# one's id in $window.
realprog_first_start() {
    realprog_quiet_lab "$@"
    realprog_start "$ns" "$dir"
    realprog_answer_notice || realprog_fail "the first-run notice could not be answered"
    for address in "$@"; do
        desktop_poll 15 realprog_window_for "$address" || realprog_fail "no monitor window for $address"
    done
    window=$(realprog_window_for "$1")
}

# realprog_quiet_lab <address...>: the desktop; the program's namespace $ns with an
# interface that carries nothing for each address (kp0, kp1 and so on, each a /24); $dir,
# an empty directory of the test's own, and $settings, where the program keeps its file.
realprog_quiet_lab() {
    desktop_start || realprog_fail "no $DESKTOP_KIND desktop"
    netlab_ns ns kp || realprog_fail "cannot make a namespace"
    local n=0 address
    for address in "$@"; do
        netlab_dummy "$ns" "kp$n" "$address/24" || realprog_fail "cannot make kp$n"
        n=$((n + 1))
    done
    dir=$realprog_work/settings
    mkdir -p "$dir"
    settings=$dir/SettingsNet.INI
}

# realprog_traffic_lab [<sections...>]: the first half of realprog_start_on_lab, up to the
# start: the desktop, the usual lab and $dir, empty when no sections are given.
realprog_traffic_lab() {
    desktop_start || realprog_fail "no $DESKTOP_KIND desktop"
    realprog_lab
    dir=$realprog_work/settings
    mkdir -p "$dir"
    settings=$dir/SettingsNet.INI
    [ $# -eq 0 ] || settings_write "$settings" "$@"
}

# realprog_start_prepared [<VAR=value...> <command...>]: the second half.
realprog_start_prepared() {
    if declare -F realprog_before_start >/dev/null; then
        realprog_before_start
    fi
    before=$(realprog_kernel_total)
    if [ $# -eq 0 ]; then
        realprog_start "$ns" "$dir"
    else
        realprog_run "$ns" "$dir" "$@"
    fi
}

# realprog_program_count: how many processes of the program run in the lab's namespace (other
# tests may run theirs beside us).
realprog_program_count() {
    local pid n=0
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = kelparo ] && n=$((n + 1))
    done
    echo "$n"
}

# realprog_watch_total <seconds>: reads Adaptor1's stored total five times a second, in the
# background, for at most that long; realprog_total_never_fell stops it and fails the test
# when a reading was lower than the one before it, or than <total at the start>.
realprog_watch_total() {
    realprog_total_readings=$realprog_work/totals
    (
        for _ in $(seq $(($1 * 5))); do
            settings_value "$settings" Adaptor1 TotalRecieved >>"$realprog_total_readings"
            sleep 0.2
        done
    ) &
    realprog_total_watcher=$!
}

# realprog_total_never_fell <total at the start>
realprog_total_never_fell() {
    kill "$realprog_total_watcher" 2>/dev/null
    wait "$realprog_total_watcher" 2>/dev/null
    realprog_total_watcher=""
    python3 - "$realprog_total_readings" "$1" "$realprog_name" <<'PY' || realprog_fail "the stored total went down"
import sys
values = [int(v) for v in open(sys.argv[1]).read().split() if v.isdigit()]
low = int(sys.argv[2])
for before, after in zip([low] + values, values):
    if after < before:
        sys.exit(f"{before} -> {after}")
print(f"{sys.argv[3]}: {len(values)} readings of the stored total, {values[0]} .. {values[-1]}, never lower")
PY
}

# realprog_wait_end <seconds>: waits that long at most for the program to end; true when it
# has, with its status in realprog_exit_status and about how long it took in
# realprog_waited_ms.
realprog_wait_end() {
    local tries=$(($1 * 10))
    realprog_waited_ms=0
    while realprog_alive && [ "$tries" -gt 0 ]; do
        sleep 0.1
        tries=$((tries - 1))
        realprog_waited_ms=$((realprog_waited_ms + 100))
    done
    realprog_alive && return 1
    realprog_exit_status=0
    wait "$realprog_pid" || realprog_exit_status=$?
    realprog_pid=""
}

# realprog_exit: "Exit" from the menu; waits for the process; true when it ended with 0.
realprog_exit() {
    realprog_menu Up Return || return 1
    realprog_wait_end 15 || return 1
    [ "$realprog_exit_status" -eq 0 ]
}

# realprog_window_shot <id> <file>: the window with its frame, cut from the screen.
realprog_window_shot() {
    local frame x y w h
    frame=$(desktop_parent "$1")
    [ -n "$frame" ] && [ "$frame" != "$(desktop_root)" ] || frame=$1
    read -r x y w h < <(desktop_window_geometry "$frame")
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$2"
}

# realprog_ocr_number <picture of a window's client area> <left> <top> <width> <height>
#   <channel R|G|B> [scale] [characters]: the text in that box (twips of the layout, times
# the scale), made of the characters (digits unless given), as most preparations read it;
# "" when none reads anything.
realprog_ocr_number() {
    local png=$1 scale=${7:-1} characters=${8:-0123456789} box tmp reading readings=()
    local tpp=$realprog_twips_per_pixel
    box="$(($4 * scale / tpp))x$(($5 * scale / tpp))+$(($2 * scale / tpp))+$(($3 * scale / tpp))"
    tmp=$(mktemp --suffix=.png)
    local filter size
    for filter in lanczos mitchell; do
        for size in 300 400 500; do
            convert "$png" -crop "$box" +repage -channel "$6" -separate +channel -negate \
                -filter "$filter" -resize "$((size / scale))%" -bordercolor white -border 20 "$tmp"
            reading=$(tesseract "$tmp" - --psm 7 -c tessedit_char_whitelist="$characters" 2>/dev/null | tr -d ' \n')
            [ -n "$reading" ] && readings+=("$reading")
        done
    done
    rm -f "$tmp"
    [ ${#readings[@]} -gt 0 ] || return 0
    printf '%s\n' "${readings[@]}" | sort | uniq -c | sort -rn | head -n 1 | awk '{ print $2 }'
}

# realprog_fd_count / realprog_rss_kb: of the running program.
realprog_fd_count() { find "/proc/$realprog_pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
realprog_rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$realprog_pid/status" 2>/dev/null; }

# within <value> <expected> <tolerance>: |value - expected| <= tolerance (integers).
within() {
    local d=$(($1 - $2))
    [ "${d#-}" -le "$3" ]
}
