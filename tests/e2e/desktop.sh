# SPDX-License-Identifier: GPL-3.0-or-later
# A real desktop for end-to-end tests, to be sourced:
#
#   source "$KELPARO_SOURCE_DIR/tests/e2e/desktop.sh"
#   desktop_require_tools            # exit 77 (skipped) when something is missing
#   desktop_start                    # the display, its window manager and tray; DISPLAY, the trap
#   desktop_spawn name cmd args...   # starts a program, killed again at cleanup
#   read -r x y < <(desktop_wait_tray_icon_centre kelparo 10)
#   desktop_click "$x" "$y" 1
#   popup=$(desktop_wait_popup kelparo 10)
#   desktop_screenshot "$KELPARO_ARTIFACTS/menu.png"
#
# DESKTOP_KIND says which desktop (default openbox):
#
#   openbox  Xvfb, openbox, trayer (XEmbed), no session bus
#   fluxbox  Xvfb, fluxbox with the tray in its toolbar, a private session bus
#   icewm    Xvfb, icewm with its own taskbar and tray, a private session bus
#   jwm      Xvfb, jwm, tint2 as taskbar and tray, a private session bus
#   xfce     Xvfb, xfwm4, xfce4-panel (a StatusNotifier host on the bus), a private session bus
#   weston   weston headless with XWayland, no tray, a private session bus
#
# Real desktops have a session bus, which the harness starts and ends as a login does; the
# openbox desktop keeps the case without any. A script names the desktops it runs on in a
# "# desktops: ..." line among its first ten lines; CMake registers it once per desktop as
# <name>@<desktop> (a script without that line runs on openbox alone, as <name>).
#
# Everything it starts is stopped by the EXIT trap it installs (define desktop_on_cleanup
# to run your own cleanup first). Every wait is bounded; a loaded machine gets
# DESKTOP_WAIT_SECONDS (60) for a server, window manager or tray to come up. The programs run
# with the X11 platform and a private runtime directory.

DESKTOP_PIDS=()
DESKTOP_DIR=""
DESKTOP_SCREEN="${DESKTOP_SCREEN:-1024x768x24}"
# Where trayer sits: its --edge (bottom, top, left, right) and --align (left, center, right).
DESKTOP_TRAY_EDGE="${DESKTOP_TRAY_EDGE:-bottom}"
DESKTOP_TRAY_ALIGN="${DESKTOP_TRAY_ALIGN:-right}"
DESKTOP_TRAY_PID=""
DESKTOP_KIND="${DESKTOP_KIND:-openbox}"
DESKTOP_KINDS="openbox fluxbox icewm jwm xfce weston"
DESKTOP_WAIT_SECONDS="${DESKTOP_WAIT_SECONDS:-60}"
# The window manager's pid, and whether the tray lives in it (fluxbox, icewm).
DESKTOP_WM_PID=""
DESKTOP_BUS_PID=""

desktop_log() {
    echo "desktop: $*" >&2
}

# The programs a desktop needs, by DESKTOP_KIND.
desktop_kind_tools() {
    case "$1" in
    openbox) echo "Xvfb openbox trayer" ;;
    fluxbox) echo "Xvfb fluxbox dbus-daemon" ;;
    icewm) echo "Xvfb icewm dbus-daemon" ;;
    jwm) echo "Xvfb jwm tint2 dbus-daemon" ;;
    xfce) echo "Xvfb xfwm4 xfce4-panel dbus-daemon" ;;
    weston) echo "weston Xwayland dbus-daemon" ;;
    *) return 1 ;;
    esac
}

desktop_require_tools() {
    local tool missing=() kind_tools
    kind_tools=$(desktop_kind_tools "$DESKTOP_KIND") || {
        echo "unknown DESKTOP_KIND '$DESKTOP_KIND' (one of: $DESKTOP_KINDS)" >&2
        exit 2
    }
    # shellcheck disable=SC2086 # a list of names
    for tool in $kind_tools xdpyinfo xdotool xwininfo xprop import python3; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "skipped: the $DESKTOP_KIND desktop needs ${missing[*]} (scripts/install-deps installs them)" >&2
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

# desktop_spawn_xserver <name> <server> [options...]: an X server (Xvfb, Xorg) that takes the
# first free display number itself (-displayfd), so that desktops started side by side never
# take the same one; exports DISPLAY once the server has named it.
desktop_spawn_xserver() {
    local name=$1 number_file="$DESKTOP_DIR/$1.display"
    shift
    "$@" -displayfd 3 3>"$number_file" >"$DESKTOP_DIR/$name.log" 2>&1 &
    DESKTOP_LAST_PID=$!
    DESKTOP_PIDS+=("$DESKTOP_LAST_PID")
    desktop_wait_for "$name (the X server)" grep -q '^[0-9]' "$number_file" || return 1
    export DISPLAY=":$(head -n 1 "$number_file")"
}

# desktop_wait_for <what> <command...>: polls for DESKTOP_WAIT_SECONDS; on a timeout says
# what did not come up, with the end of its log when there is one.
desktop_wait_for() {
    local what=$1
    shift
    desktop_poll "$DESKTOP_WAIT_SECONDS" "$@" && return 0
    desktop_log "$what did not come up within $DESKTOP_WAIT_SECONDS s on the $DESKTOP_KIND desktop"
    local log="$DESKTOP_DIR/${what%% *}.log"
    if [ -s "$log" ]; then
        desktop_log "the end of $(basename "$log"):"
        tail -n 15 "$log" >&2
    fi
    return 1
}

# A private session bus, as a login starts one, at the address libdbus would try first.
desktop_start_bus() {
    local address="unix:path=$XDG_RUNTIME_DIR/bus"
    desktop_spawn dbus dbus-daemon --session --nofork --nopidfile --address="$address"
    DESKTOP_BUS_PID=$DESKTOP_LAST_PID
    export DBUS_SESSION_BUS_ADDRESS="$address"
    desktop_wait_for "dbus session bus" test -S "$XDG_RUNTIME_DIR/bus"
}

desktop_bus_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetId
}

desktop_start() {
    DESKTOP_DIR="$(mktemp -d)"
    trap desktop_cleanup EXIT
    trap 'exit 130' INT TERM

    export XDG_RUNTIME_DIR="$DESKTOP_DIR/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # The window managers and panels keep their settings here, not in the user's home.
    DESKTOP_HOME="$DESKTOP_DIR/home"
    mkdir -p "$DESKTOP_HOME/.config"
    # A desktop's own programs run with that home; env execs, so the pid stays theirs.
    DESKTOP_SESSION_ENV=(env HOME="$DESKTOP_HOME" XDG_CONFIG_HOME="$DESKTOP_HOME/.config")
    unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    # Without a session bus, libdbus (which Qt's X11 platform loads) keeps a buffer it
    # never frees; a sanitizer build would call that our leak.
    printf 'leak:libdbus-1.so\n' >"$DESKTOP_DIR/lsan.supp"
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$DESKTOP_DIR/lsan.supp"

    if [ "$DESKTOP_KIND" != openbox ]; then
        desktop_start_bus || return 1
    fi
    if [ "$DESKTOP_KIND" = weston ]; then
        desktop_start_weston || return 1
        desktop_log "$DESKTOP_KIND desktop on $DISPLAY"
        return 0
    fi

    # Without -noreset the server resets when its last client leaves: xdpyinfo's going
    # would then turn the window manager's connection away.
    desktop_spawn_xserver xvfb Xvfb -screen 0 "$DESKTOP_SCREEN" -nolisten tcp -noreset || return 1
    desktop_wait_for "xvfb (Xvfb on $DISPLAY)" xdpyinfo || return 1
    desktop_start_wm || return 1
    if [ "${DESKTOP_NO_TRAY:-0}" != 1 ]; then
        desktop_start_tray_host || return 1
    fi
    desktop_log "$DESKTOP_KIND desktop on $DISPLAY"
}


desktop_start_wm() {
    case "$DESKTOP_KIND" in
    openbox) desktop_spawn openbox openbox --sm-disable ;;
    fluxbox | icewm)
        # Their tray lives in their own toolbar: the window manager is the tray host too.
        [ "${DESKTOP_NO_TRAY:-0}" = 1 ] && return 0
        desktop_start_tray_host
        return
        ;;
    jwm)
        # No tray of jwm's own: tint2 is the panel.
        cat >"$DESKTOP_HOME/.jwmrc" <<'JWM'
<?xml version="1.0"?>
<JWM>
  <Desktops width="1" height="1"/>
  <FocusModel>click</FocusModel>
</JWM>
JWM
        desktop_spawn jwm "${DESKTOP_SESSION_ENV[@]}" jwm
        ;;
    xfce) desktop_spawn xfwm4 "${DESKTOP_SESSION_ENV[@]}" xfwm4 --compositor=off --sm-client-disable ;;
    esac
    DESKTOP_WM_PID=$DESKTOP_LAST_PID
    desktop_wait_for "${DESKTOP_KIND/xfce/xfwm4} (the window manager)" desktop_has_wm
}

# The desktop's tray host: trayer at DESKTOP_TRAY_EDGE/ALIGN on openbox, the window manager
# itself on fluxbox and icewm, tint2 on jwm, xfce4-panel on Xfce. True once it holds the
# tray selection (and, on Xfce, the StatusNotifier watcher is on the bus).
desktop_start_tray_host() {
    case "$DESKTOP_KIND" in
    openbox) desktop_start_tray "$DESKTOP_TRAY_EDGE" "$DESKTOP_TRAY_ALIGN" ;;
    fluxbox)
        # A style may set the background through fbsetbg, which without a picture viewer
        # opens a message window over the desktop.
        mkdir -p "$DESKTOP_HOME/.fluxbox"
        [ -e "$DESKTOP_HOME/.fluxbox/overlay" ] || echo "background: none" >"$DESKTOP_HOME/.fluxbox/overlay"
        desktop_spawn fluxbox "${DESKTOP_SESSION_ENV[@]}" fluxbox -no-slit
        DESKTOP_WM_PID=$DESKTOP_LAST_PID
        DESKTOP_TRAY_PID=$DESKTOP_LAST_PID
        desktop_wait_for "fluxbox (window manager and tray)" desktop_has_wm_and_tray
        ;;
    icewm)
        desktop_spawn icewm "${DESKTOP_SESSION_ENV[@]}" icewm
        DESKTOP_WM_PID=$DESKTOP_LAST_PID
        DESKTOP_TRAY_PID=$DESKTOP_LAST_PID
        desktop_wait_for "icewm (window manager and tray)" desktop_has_wm_and_tray
        ;;
    jwm)
        desktop_spawn tint2 "${DESKTOP_SESSION_ENV[@]}" tint2
        DESKTOP_TRAY_PID=$DESKTOP_LAST_PID
        desktop_wait_for "tint2 (the tray)" desktop_has_tray
        ;;
    xfce)
        desktop_spawn xfce4-panel "${DESKTOP_SESSION_ENV[@]}" xfce4-panel --disable-wm-check
        DESKTOP_TRAY_PID=$DESKTOP_LAST_PID
        desktop_wait_for "xfce4-panel (the tray and its StatusNotifier watcher)" desktop_has_xfce_tray
        ;;
    weston) return 0 ;;
    esac
}

desktop_has_wm_and_tray() { desktop_has_wm && desktop_has_tray; }

desktop_has_sni_watcher() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
        grep -q 'boolean true'
}

desktop_has_xfce_tray() { desktop_has_tray && desktop_has_sni_watcher; }

# Stops the tray host and waits until the selection is free (on fluxbox and icewm that
# stops the window manager too).
desktop_stop_tray_host() {
    [ -n "$DESKTOP_TRAY_PID" ] || return 0
    kill "$DESKTOP_TRAY_PID" 2>/dev/null || true
    wait "$DESKTOP_TRAY_PID" 2>/dev/null || true
    DESKTOP_TRAY_PID=""
    if [ "$DESKTOP_KIND" = xfce ]; then
        # The panel's plugins run in wrappers of their own that go with it.
        desktop_poll 10 desktop_no_sni_watcher || true
    fi
    desktop_poll "$DESKTOP_WAIT_SECONDS" desktop_has_no_tray || {
        desktop_log "the $DESKTOP_KIND tray kept the tray selection"
        return 1
    }
}

desktop_no_sni_watcher() { ! desktop_has_sni_watcher; }

desktop_restart_tray_host() {
    desktop_stop_tray_host || return 1
    desktop_start_tray_host
}

# desktop_has_tray_host: whether this kind of desktop has a tray at all.
desktop_has_tray_host() { [ "$DESKTOP_KIND" != weston ]; }

# weston, headless, with XWayland: DISPLAY is the X server it starts for us. It has no tray
# and places X11 windows itself.
desktop_start_weston() {
    local socket="wayland-kp$$"
    desktop_spawn weston weston --backend=headless-backend.so --xwayland --socket="$socket" \
        --width=1024 --height=768 --idle-time=0
    DESKTOP_WM_PID=$DESKTOP_LAST_PID
    desktop_wait_for "weston (and its XWayland)" desktop_weston_display || return 1
    export DISPLAY
    DISPLAY=$(desktop_weston_display)
    DESKTOP_WAYLAND_SOCKET=$socket
    desktop_wait_for "weston (XWayland on $DISPLAY)" xdpyinfo
}

desktop_weston_display() {
    sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$DESKTOP_DIR/weston.log" | tail -n 1 | grep .
}

# desktop_start_tray <edge> <align>: trayer at that edge, until it holds the tray selection.
desktop_start_tray() {
    desktop_spawn "trayer-$1-$2" trayer --edge "$1" --align "$2" --widthtype request --height 32 \
        --SetDockType true --SetPartialStrut true --transparent false
    DESKTOP_TRAY_PID=$DESKTOP_LAST_PID
    desktop_wait_for "trayer-$1-$2 (the tray at $1 $2)" desktop_has_tray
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

# A StatusNotifier icon has no window of ours: the panel draws it. desktop_find_panel_icon
# finds our picture in the panels' pixels (the dial's green and red rim, colours no panel
# of the desktops here uses) and prints its centre, "x y".
desktop_find_panel_icon() {
    local id geometry x y w h
    for id in $(desktop_windows_of_class xfce4-panel) $(desktop_windows_of_class tint2); do
        [ "$(desktop_info "$id" "Map State")" = "IsViewable" ] || continue
        read -r x y w h < <(desktop_window_geometry "$id")
        [ "$h" -le 64 ] || [ "$w" -le 64 ] || continue
        geometry="${w}x${h}+${x}+${y}"
        import -window root -crop "$geometry" +repage -depth 8 txt:- 2>/dev/null | python3 -c '
import re, sys
left, top = int(sys.argv[1]), int(sys.argv[2])
green, red = [], []
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if not m:
        continue
    px, py, r, g, b = map(int, m.groups())
    if g > 150 and r < 120 and b < 120:
        green.append((px, py))
    elif r > 170 and g < 100 and b < 100:
        red.append((px, py))
points = green + red
if len(green) < 6 or len(red) < 3:
    sys.exit(1)
xs = sorted(p[0] for p in points)
ys = sorted(p[1] for p in points)
print(left + xs[len(xs) // 2], top + ys[len(ys) // 2])
' "$x" "$y" && return 0
    done
    return 1
}

# desktop_tray_icon_centre <class>: where to click our tray icon, "x y": the docked window on
# an XEmbed tray, else the picture a StatusNotifier host drew.
desktop_tray_icon_centre() {
    local icon
    if icon=$(desktop_find_tray_icon "$1"); then
        desktop_window_centre "$icon"
        return 0
    fi
    desktop_find_panel_icon
}

desktop_wait_tray_icon_centre() {
    desktop_poll "$2" desktop_tray_icon_centre "$1" && desktop_tray_icon_centre "$1"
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

# A popup that another program drew (a StatusNotifier host draws an icon's menu itself, on
# a right click): the mapped override-redirect window larger than 64 px each way whose class
# is not $1. Prints its id.
desktop_find_host_popup() {
    local id
    for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        [ "$(desktop_info "$id" "Map State")" = "IsViewable" ] || continue
        [ "$(desktop_info "$id" "Override Redirect State")" = "yes" ] || continue
        [ "$(desktop_info "$id" "Width")" -gt 64 ] && [ "$(desktop_info "$id" "Height")" -gt 64 ] || continue
        xprop -id "$id" WM_CLASS 2>/dev/null | grep -qF "\"$1\"" && continue
        echo "$id"
        return 0
    done
    return 1
}

desktop_no_host_popup() {
    ! desktop_find_host_popup "$1"
}

# desktop_wait_host_popup <class> <seconds>, desktop_wait_no_host_popup <class> <seconds>
desktop_wait_host_popup() {
    desktop_poll "$2" desktop_find_host_popup "$1" && desktop_find_host_popup "$1"
}

desktop_wait_no_host_popup() {
    desktop_poll "$2" desktop_no_host_popup "$1"
}

# desktop_popup_text <id>: what OCR reads in the window, a line per row.
desktop_popup_text() {
    local x y w h
    read -r x y w h < <(desktop_window_geometry "$1")
    import -window root -crop "${w}x${h}+${x}+${y}" +repage png:- 2>/dev/null |
        convert - -colorspace gray -resize 300% png:- | tesseract - - --psm 6 2>/dev/null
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
