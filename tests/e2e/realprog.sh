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
