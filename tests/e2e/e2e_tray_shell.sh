#!/usr/bin/env bash
# The real kelparo on a real desktop (Xvfb, openbox, trayer). Started in an empty
# directory, inside a network namespace of its own with two addressed adapters (lo and a
# veth end; nothing is sent anywhere), it shows the first-run notice (answered
# with Return), writes SettingsNet.INI, docks one icon into the tray and opens one window
# per adapter. A real left click on the icon opens the menu (screenshot); a real click
# on "About" opens the About box; the keyboard switches window 2 to its LED bars; "Exit"
# chosen with the keyboard unloads the host while the About box keeps the program alive;
# closing the About box ends it with status 0, leaving "ShowWindow" and "Skin" written
# for every window.
set -euo pipefail

source "$(dirname "$0")/desktop.sh"
desktop_require_tools

bin="${KELPARO_BIN:?}"
artifacts="${KELPARO_ARTIFACTS:-$KELPARO_BUILD_DIR/artifacts}"
if [ ! -x "$bin" ]; then
    echo "skipped: $bin is not built" >&2
    exit 77
fi

ns=""
work="$(mktemp -d)"
desktop_on_cleanup() {
    if [ -n "$ns" ]; then
        ip netns delete "$ns" 2>/dev/null || true
    fi
    rm -rf "$work"
}

fail() {
    echo "FAIL: $*" >&2
    echo "--- kelparo output:" >&2
    cat "$DESKTOP_DIR/kelparo.log" >&2 || true
    desktop_screenshot "$artifacts/e2e_tray_shell_failure.png" || true
    exit 1
}

# Our visible windows whose title matches the extended regex $1, one id a line.
our_windows() {
    local id
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"kelparo"' && echo "$id"
    done
    return 0
}
has_window() { [ -n "$(our_windows "$1")" ]; }
no_window() { [ -z "$(our_windows "$1")" ]; }

desktop_start

# Two adapters whatever this machine has: the namespace's loopback and one veth end.
# Without root the program reads this machine's own tables instead.
run=()
if [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null 2>&1; then
    ns="kelparo-e2e-$$"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    # Both ends stay in the namespace; only one carries an address.
    ip -n "$ns" link add kp0 type veth peer name kp1
    ip -n "$ns" address add 198.51.100.1/24 dev kp0
    ip -n "$ns" link set kp1 up
    ip -n "$ns" link set kp0 up
    run=(ip netns exec "$ns")
    addresses=("127.0.0.1" "198.51.100.1")
else
    echo "note: not root, so the program reads this machine's own adapters" >&2
    # At most five address rows are read, one adapter per interface among them.
    mapfile -t addresses < <(ip -4 -o address show | head -n 5 | awk '!seen[$2]++ { split($4, a, "/"); print a[1] }')
fi
echo "expecting windows for: ${addresses[*]}"

cd "$work"
desktop_spawn kelparo "${run[@]}" "$bin"
pid=$DESKTOP_LAST_PID
cd - >/dev/null

# The first-run notice, a message box under the program's title, before any window.
notice=""
for _ in $(seq 100); do
    notice=$(our_windows '^ ?Kelparo V2\.1$' | head -n 1)
    [ -n "$notice" ] && break
    sleep 0.1
done
[ -n "$notice" ] || fail "no first-run notice"
[ ! -e "$work/SettingsNet.INI" ] || fail "the settings were written before the notice was read"
desktop_screenshot "$artifacts/e2e_tray_shell_notice.png"
xdotool windowactivate --sync "$notice" 2>/dev/null || true
desktop_key Return
desktop_poll 10 test -s "$work/SettingsNet.INI" || fail "no settings file after the notice"

icon=$(desktop_wait_tray_icon kelparo 10) || fail "no docked tray icon"
[ "$(desktop_windows_of_class kelparo | while read -r id; do
    [ "$(desktop_parent "$id")" != "$(desktop_root)" ] && [ "$(desktop_info "$id" "Map State")" = IsViewable ] &&
        [ "$(desktop_info "$id" Width)" -le 64 ] && echo "$id"
done | wc -l)" -eq 1 ] || fail "not exactly one icon in the tray"
read -r x y < <(desktop_window_centre "$icon")
echo "icon $icon at $x,$y"

for address in "${addresses[@]}"; do
    desktop_poll 10 has_window "^${address//./\\.}( |$)" ||
        fail "no window for $address"
done
windows=$(our_windows '^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+' | wc -l)
[ "$windows" -eq "${#addresses[@]}" ] || fail "$windows monitor windows for ${#addresses[@]} adapters"

# A real left click on the icon opens the menu, upward from the tray.
desktop_click "$x" "$y" 1
popup=$(desktop_wait_popup kelparo 5) || fail "the menu did not open on a left click"
read -r px py pw ph < <(desktop_window_geometry "$popup")
echo "menu $popup at $px,$py size ${pw}x$ph"
sleep 0.3 # let it paint
desktop_screenshot "$artifacts/e2e_tray_shell_menu.png"
import -window root -crop "${pw}x${ph}+${px}+${py}" +repage "$artifacts/e2e_tray_shell_menu_only.png"
# The sidebar: the caption gradient down the first 18 columns, bluish against a white menu.
strip=$(convert "$artifacts/e2e_tray_shell_menu_only.png" -crop "16x$((ph - 8))+2+4" +repage \
    -format '%[fx:mean.b - mean.r > 0.15 ? 1 : 0]' info:)
[ "$strip" = 1 ] || fail "no caption colours in the menu's first column"

# "About" is the first row of the second column.
desktop_click "$((px + 60))" "$((py + 2 + 8))" 1
desktop_wait_no_popup kelparo 5 || fail "the menu stayed open after a click on About"
desktop_poll 5 has_window '^About Kelparo \.\.\.\.By Quorrin$' ||
    fail "a click on About did not open the About box"
about=$(our_windows '^About Kelparo' | head -n 1)
sleep 0.3
desktop_screenshot "$artifacts/e2e_tray_shell_about.png"
sleep 0.5 # not a double click on the icon

# Window 2 to the LED bars with the keyboard: Up from nothing lands on the last item
# ("Exit"), once more on window 2's mode item.
desktop_click "$x" "$y" 1
desktop_wait_popup kelparo 5 >/dev/null || fail "the menu did not open for the mode switch"
desktop_key Up Up Return
desktop_wait_no_popup kelparo 5 || fail "the menu stayed open after the mode switch"
sleep 0.5

# The same menu from a right button on a monitor window, for desktops without a tray.
monitor=$(our_windows '^198\.51\.100\.1( |$)' | head -n 1)
[ -n "$monitor" ] || monitor=$(our_windows '^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+' | head -n 1)
read -r mx my < <(desktop_window_centre "$monitor")
desktop_click "$mx" "$my" 3
desktop_wait_popup kelparo 5 >/dev/null || fail "a right click on a monitor window opened no menu"
sleep 0.5
desktop_find_popup kelparo >/dev/null || fail "the menu opened on a monitor window closed by itself"
desktop_screenshot "$artifacts/e2e_tray_shell_window_menu.png"
desktop_key Escape
desktop_wait_no_popup kelparo 5 || fail "Escape did not close the menu opened on a monitor window"
sleep 0.5

# Exit with the keyboard.
desktop_click "$x" "$y" 1
desktop_wait_popup kelparo 5 >/dev/null || fail "the menu did not open again"
desktop_key Up Return
desktop_wait_no_popup kelparo 5 || fail "the menu stayed open after Exit"
no_icon() { ! desktop_find_tray_icon kelparo; }
desktop_poll 5 no_icon || fail "the icon stayed in the tray after Exit"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended while its About box was open"
for address in "${addresses[@]}"; do
    no_window "^${address//./\\.}( |$)" ||
        fail "the window for $address is still open after Exit"
done

# Closing the About box unloads the last form: the program ends, with status 0.
xdotool windowactivate --sync "$about" 2>/dev/null || true
desktop_key alt+F4
tries=100
while kill -0 "$pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end when its last form closed"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"

cp "$work/SettingsNet.INI" "$artifacts/e2e_tray_shell_SettingsNet.INI"
for n in $(seq "${#addresses[@]}"); do
    for key in ShowWindow Skin; do
        awk -v section="[Adaptor$n]" -v key="$key" '
            { sub(/\r$/, "") }
            $0 == section { inside = 1; next }
            /^\[/ { inside = 0 }
            inside && index($0, key "=") == 1 { found = 1 }
            END { exit found ? 0 : 1 }' "$work/SettingsNet.INI" || fail "no $key in [Adaptor$n]"
    done
done
# What the unload wrote: window 2 was switched to the LED bars before Exit.
tr -d '\r' <"$work/SettingsNet.INI" | awk '$0 == "[Adaptor2]" { inside = 1; next } /^\[/ { inside = 0 }
    inside && $0 == "Skin=DIGITAL" { found = 1 } END { exit found ? 0 : 1 }' ||
    fail "window 2's display mode was not saved at Exit"
echo "PASS"
