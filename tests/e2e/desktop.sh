# SPDX-License-Identifier: GPL-3.0-or-later
# A real desktop for end-to-end tests, to be sourced:
#
#   source "$KELPARO_SOURCE_DIR/tests/e2e/desktop.sh"
#   desktop_require_tools            # exit 77 (skipped) when something is missing
#   desktop_start                    # Xvfb, openbox, trayer; sets DISPLAY and the trap
#   desktop_spawn name cmd args...   # starts a program, killed again at cleanup
#   icon=$(desktop_wait_tray_icon kelparo 10)
#   read -r x y < <(desktop_window_centre "$icon")
#   desktop_click "$x" "$y" 1
#   popup=$(desktop_wait_popup kelparo 10)
#   desktop_screenshot "$KELPARO_ARTIFACTS/menu.png"
#
# Everything it starts is stopped by the EXIT trap it installs (define desktop_on_cleanup
# to run your own cleanup first). Every wait is bounded. The programs run with the X11
# platform, a private runtime directory and no session bus: with a StatusNotifierItem
# watcher on a session bus Qt would never dock into the XEmbed tray.

DESKTOP_PIDS=()
DESKTOP_DIR=""
DESKTOP_SCREEN="${DESKTOP_SCREEN:-1024x768x24}"
# Where trayer sits: its --edge (bottom, top, left, right) and --align (left, center, right).
DESKTOP_TRAY_EDGE="${DESKTOP_TRAY_EDGE:-bottom}"
DESKTOP_TRAY_ALIGN="${DESKTOP_TRAY_ALIGN:-right}"
DESKTOP_TRAY_PID=""

desktop_log() {
    echo "desktop: $*" >&2
}

desktop_require_tools() {
    local tool missing=()
    for tool in Xvfb xdpyinfo openbox trayer xdotool xwininfo xprop import python3; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "skipped: a real desktop needs ${missing[*]} (scripts/install-deps installs them)" >&2
        exit 77
    fi
    if ! python3 -c 'import ctypes.util, sys; sys.exit(0 if ctypes.util.find_library("X11") else 1)'; then
        echo "skipped: the tray check needs libX11 (scripts/install-deps installs it)" >&2
        exit 77
    fi
}

# Polls "$@" every 0.1 s until it succeeds or the seconds run out.
desktop_poll() {
    local seconds="$1"
    shift
    local tries=$((seconds * 10))
    while [ "$tries" -gt 0 ]; do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

desktop_cleanup() {
    local status=$?
    trap - EXIT
    if declare -F desktop_on_cleanup >/dev/null; then
        desktop_on_cleanup || true
    fi
    local i pid
    for ((i = ${#DESKTOP_PIDS[@]} - 1; i >= 0; i--)); do
        pid="${DESKTOP_PIDS[$i]}"
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${DESKTOP_PIDS[@]}"; do
        # Bounded: a process that ignores the first signal gets the second after 3 s.
        local tries=30
        while kill -0 "$pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
            sleep 0.1
            tries=$((tries - 1))
        done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    DESKTOP_PIDS=()
    if [ -n "$DESKTOP_DIR" ]; then
        rm -rf "$DESKTOP_DIR"
    fi
    exit "$status"
}

# Starts a program in the background with its output in $DESKTOP_DIR/<name>.log and
# remembers it for the cleanup; prints nothing, sets DESKTOP_LAST_PID.
desktop_spawn() {
    local name="$1"
    shift
    "$@" >"$DESKTOP_DIR/$name.log" 2>&1 &
    DESKTOP_LAST_PID=$!
    DESKTOP_PIDS+=("$DESKTOP_LAST_PID")
}

desktop_has_wm() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# True when some window owns the system tray selection of screen 0.
desktop_has_tray() {
    python3 - <<'EOF'
import ctypes, ctypes.util, os, sys
x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(os.environ["DISPLAY"].encode())
if not display:
    sys.exit(2)
owner = x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0))
x11.XCloseDisplay(display)
sys.exit(0 if owner else 1)
EOF
}

# Starts at a place of its own per process, so that desktops started at the same moment
# (tests run side by side) do not all reach for the same first free number.
desktop_free_display() {
    local i n
    for i in $(seq 0 299); do
        n=$((90 + ($$ + i) % 300))
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

desktop_start() {
    DESKTOP_DIR="$(mktemp -d)"
    trap desktop_cleanup EXIT
    trap 'exit 130' INT TERM

    export XDG_RUNTIME_DIR="$DESKTOP_DIR/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    # Without a session bus, libdbus (which Qt's X11 platform loads) keeps a buffer it
    # never frees; a sanitizer build would call that our leak.
    printf 'leak:libdbus-1.so\n' >"$DESKTOP_DIR/lsan.supp"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$DESKTOP_DIR/lsan.supp"

    local n
    n="$(desktop_free_display)" || {
        desktop_log "no free display number"
        return 1
    }
    export DISPLAY=":$n"
    desktop_spawn xvfb Xvfb "$DISPLAY" -screen 0 "$DESKTOP_SCREEN" -nolisten tcp
    desktop_poll 10 xdpyinfo || {
        desktop_log "Xvfb did not answer on $DISPLAY"
        return 1
    }
    desktop_spawn openbox openbox --sm-disable
    desktop_poll 10 desktop_has_wm || {
        desktop_log "openbox did not start"
        return 1
    }
    desktop_start_tray "$DESKTOP_TRAY_EDGE" "$DESKTOP_TRAY_ALIGN" || return 1
    desktop_log "desktop on $DISPLAY"
}

# desktop_start_tray <edge> <align>: trayer at that edge, until it holds the tray selection.
desktop_start_tray() {
    desktop_spawn "trayer-$1-$2" trayer --edge "$1" --align "$2" --widthtype request --height 32 \
        --SetDockType true --SetPartialStrut true --transparent false
    DESKTOP_TRAY_PID=$DESKTOP_LAST_PID
    desktop_poll 10 desktop_has_tray || {
        desktop_log "trayer did not take the system tray selection at $1 $2"
        return 1
    }
}

# desktop_move_tray <edge> <align>: stops the running trayer and starts one at that edge;
# the icons of running programs dock into the new one.
desktop_move_tray() {
    if [ -n "$DESKTOP_TRAY_PID" ]; then
        kill "$DESKTOP_TRAY_PID" 2>/dev/null || true
        wait "$DESKTOP_TRAY_PID" 2>/dev/null || true
        desktop_poll 5 desktop_has_no_tray || {
            desktop_log "the old trayer kept the tray selection"
            return 1
        }
    fi
    desktop_start_tray "$1" "$2"
}

desktop_has_no_tray() {
    ! desktop_has_tray
}

desktop_root() {
    xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p'
}

# Field of xwininfo -id: desktop_info <id> "Width". Without an id xwininfo would wait
# for a click on some window, so an empty one gives nothing at once.
desktop_info() {
    [ -n "${1:-}" ] || return 0
    xwininfo -id "$1" 2>/dev/null | sed -n "s/^ *$2: *//p" | head -n 1
}

desktop_parent() {
    [ -n "${1:-}" ] || return 0
    xwininfo -children -id "$1" 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p'
}

# Window ids whose WM_CLASS (instance or class) is $1, anywhere in the tree.
desktop_windows_of_class() {
    xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'
}

# Our tray icon: the mapped window of class $1, at most 64 px each way, docked (its
# parent is not the root). Prints its id.
desktop_find_tray_icon() {
    local id root
    root="$(desktop_root)"
    for id in $(desktop_windows_of_class "$1"); do
        [ "$(desktop_info "$id" "Map State")" = "IsViewable" ] || continue
        [ "$(desktop_info "$id" "Width")" -le 64 ] || continue
        [ "$(desktop_info "$id" "Height")" -le 64 ] || continue
        [ "$(desktop_parent "$id")" != "$root" ] || continue
        echo "$id"
        return 0
    done
    return 1
}

# An open popup menu: the mapped override-redirect window of class $1 larger than 64 px.
desktop_find_popup() {
    local id
    for id in $(desktop_windows_of_class "$1"); do
        [ "$(desktop_info "$id" "Map State")" = "IsViewable" ] || continue
        [ "$(desktop_info "$id" "Override Redirect State")" = "yes" ] || continue
        [ "$(desktop_info "$id" "Width")" -gt 64 ] || [ "$(desktop_info "$id" "Height")" -gt 64 ] || continue
        echo "$id"
        return 0
    done
    return 1
}

# desktop_wait_tray_icon <class> <seconds>, desktop_wait_popup <class> <seconds>: print the id.
desktop_wait_tray_icon() {
    desktop_poll "$2" desktop_find_tray_icon "$1" && desktop_find_tray_icon "$1"
}

desktop_wait_popup() {
    desktop_poll "$2" desktop_find_popup "$1" && desktop_find_popup "$1"
}

desktop_no_popup() {
    ! desktop_find_popup "$1"
}

desktop_wait_no_popup() {
    desktop_poll "$2" desktop_no_popup "$1"
}

# The centre of a window in root coordinates: "x y". xwininfo gives the true place
# (xdotool getwindowgeometry counts a frame offset twice).
desktop_window_centre() {
    local x y w h
    x="$(desktop_info "$1" "Absolute upper-left X")"
    y="$(desktop_info "$1" "Absolute upper-left Y")"
    w="$(desktop_info "$1" "Width")"
    h="$(desktop_info "$1" "Height")"
    echo "$((x + w / 2)) $((y + h / 2))"
}

# desktop_window_geometry <id>: "x y width height" in root coordinates.
desktop_window_geometry() {
    echo "$(desktop_info "$1" "Absolute upper-left X") $(desktop_info "$1" "Absolute upper-left Y")" \
        "$(desktop_info "$1" "Width") $(desktop_info "$1" "Height")"
}

# desktop_click <x> <y> <button: 1 left, 3 right>. Clicks on a tray icon closer together
# than the double-click interval (400 ms) make a double click: callers wait 0.5 s.
desktop_click() {
    # mousemove --sync waits for a motion, which never comes when the pointer is there already.
    if [ "$(xdotool getmouselocation | sed -n 's/^x:\([0-9]*\) y:\([0-9]*\) .*/\1 \2/p')" != "$1 $2" ]; then
        xdotool mousemove --sync "$1" "$2"
    fi
    xdotool click "$3"
}

desktop_key() {
    xdotool key "$@"
}

desktop_screenshot() {
    mkdir -p "$(dirname "$1")"
    import -window root "$1"
}

# desktop_wait_log <name> <pattern> <seconds>: waits for a line in <name>.log.
desktop_wait_log() {
    desktop_poll "$3" grep -q -- "$2" "$DESKTOP_DIR/$1.log"
}

desktop_log_count_at_least() {
    [ "$(grep -c -- "$2" "$DESKTOP_DIR/$1.log")" -ge "$3" ]
}

# desktop_wait_log_count <name> <pattern> <count> <seconds>: waits for the count-th such line.
desktop_wait_log_count() {
    desktop_poll "$4" desktop_log_count_at_least "$1" "$2" "$3"
}
