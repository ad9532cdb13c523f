#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The frames of the forms on a real desktop (Xvfb + openbox): what each frame tells the
# window manager it allows (_MOTIF_WM_HINTS), also after a live window takes a new flag,
# and the fixed sizes in the size hints; a close from the window manager (Alt+F4) leaves
# a window without a control box in place and unloads one with it; the application's
# quit still ends the program while windows are on screen. Exit 77 when a tool is missing.
set -uo pipefail

: "${KELPARO_BUILD_DIR:?}" "${KELPARO_SOURCE_DIR:?}"
prog=$KELPARO_BUILD_DIR/tests/e2e/e2e_prog_form_frames
artifacts=${KELPARO_ARTIFACTS:-$KELPARO_BUILD_DIR/artifacts}

source "$KELPARO_SOURCE_DIR/tests/e2e/desktop.sh"
desktop_require_tools
[ -x "$prog" ] || { echo "FAIL: $prog is not built"; exit 1; }

# Motif bits, as window managers read them.
MWM_HINTS_FUNCTIONS=1
MWM_HINTS_DECORATIONS=2
MWM_FUNC_RESIZE=2
MWM_FUNC_MOVE=4
MWM_FUNC_CLOSE=32
MWM_DECOR_BORDER=2
MWM_DECOR_RESIZEH=4
MWM_DECOR_TITLE=8
HINT_FLAGS=$((MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS))

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

desktop_start || exit 1
quit_file=$DESKTOP_DIR/quit
desktop_spawn frames "$prog" "$quit_file"
frames_pid=$DESKTOP_LAST_PID
log=$DESKTOP_DIR/frames.log

desktop_wait_log_count frames '^shown ' 3 10 || { fail "the forms did not show"; cat "$log"; exit 1; }
window_of() { sed -n "s/^shown $1 //p" "$log"; }
monitor=$(window_of monitor)
about=$(window_of about)
host=$(window_of host)

all_viewable() {
    local id
    for id in "$monitor" "$about" "$host"; do
        [ "$(desktop_info "$id" "Map State")" = "IsViewable" ] || return 1
    done
}
desktop_poll 10 all_viewable || fail "the window manager did not map every form"
desktop_wait_log frames '^reflagged monitor' 10 || fail "the monitor window was not re-flagged"

# "flags functions decorations" of a window, in decimal.
motif_hints() {
    local fields flags functions decorations
    [ -n "${1:-}" ] || return 1
    fields=$(xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/^_MOTIF_WM_HINTS([^)]*) = //p' | tr -d ',')
    read -r flags functions decorations _ <<<"$fields"
    [ -n "$decorations" ] || return 1
    echo "$((flags)) $((functions)) $((decorations))"
}
hints_are() {
    [ "$(motif_hints "$1")" = "$2" ]
}
# expect_hints <name> <id> <functions> <decorations>; bounded, since the monitor's hints
# come back only after the window manager has seen Qt's own rewrite.
expect_hints() {
    local wanted="$HINT_FLAGS $3 $4"
    if desktop_poll 5 hints_are "$2" "$wanted"; then
        echo "ok: $1 frame hints $wanted"
    else
        fail "$1 frame hints are '$(motif_hints "$2")', wanted '$wanted' (flags functions decorations)"
    fi
}
expect_hints monitor "$monitor" $MWM_FUNC_MOVE $((MWM_DECOR_BORDER | MWM_DECOR_TITLE))
expect_hints about "$about" $((MWM_FUNC_MOVE | MWM_FUNC_CLOSE)) $((MWM_DECOR_BORDER | MWM_DECOR_TITLE))
expect_hints host "$host" $((MWM_FUNC_MOVE | MWM_FUNC_RESIZE | MWM_FUNC_CLOSE)) \
    $((MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_RESIZEH))
# A fixed size also reaches the size hints, which every window manager honours: minimum =
# maximum = the form's own size (4200 x 2400 twips).
for name in monitor about; do
    id=$(window_of "$name")
    size_hints=$(xprop -id "$id" WM_NORMAL_HINTS 2>/dev/null)
    for bound in minimum maximum; do
        grep -q "program specified $bound size: 280 by 160" <<<"$size_hints" ||
            fail "$name has no $bound size of 280 by 160 in its size hints: $size_hints"
    done
done
desktop_screenshot "$artifacts/form_frames.png"

# alt_f4 <id>: the window manager's own close, on the window it has made active.
alt_f4() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
    desktop_key alt+F4
}

alt_f4 "$monitor"
if desktop_wait_log frames '^close asked monitor' 5; then
    sleep 0.5 # the unload would follow at once; give it a moment to show that it does not
    grep -q '^unloaded monitor' "$log" && fail "Alt+F4 unloaded the monitor window, which has no control box"
    [ "$(desktop_info "$monitor" "Map State")" = "IsViewable" ] || fail "the monitor window went off screen"
else
    fail "Alt+F4 on the monitor window never reached it"
fi

alt_f4 "$about"
desktop_wait_log frames '^close asked about' 5 || fail "Alt+F4 on the about box never reached it"
desktop_wait_log frames '^unloaded about' 5 || fail "Alt+F4 did not unload the about box"

touch "$quit_file"
desktop_wait_log frames '^ended' 10 || fail "the quit did not end the event loop while windows were shown"
for name in monitor host; do
    grep -q "^unloaded $name" "$log" || fail "the quit did not unload $name"
done
frames_gone() { ! kill -0 "$frames_pid" 2>/dev/null; }
desktop_poll 10 frames_gone || fail "the program did not exit after its quit"

echo "--- program log"
cat "$log"
if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed; screenshot: $artifacts/form_frames.png"
    exit 1
fi
echo "PASS: frames and closes as the forms allow; screenshot: $artifacts/form_frames.png"
