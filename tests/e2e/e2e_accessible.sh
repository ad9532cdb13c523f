#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a screen reader reads of the real program. The test starts a session bus and the
# accessibility bus (at-spi2-core) of its own, runs kelparo with Qt's AT-SPI bridge on, in
# a namespace whose adapter gets paced traffic, and reads the tree over AT-SPI (pyatspi):
# the monitor window is a frame named by its caption; its meters are named Download and
# Upload, send value-changed events, and their values and texts ("299.6 kB/s") follow the
# paced rates, the number being the one the window shows; the LED bars say how many of ten
# are lit; in the detail panel each caption labels its value, and no name holds a tilde.
# The tree goes into the log and into the artifacts (accessibility-tree.txt).
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_accessible

atspi_python=""
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import pyatspi' 2>/dev/null; then
        atspi_python=$candidate
        break
    fi
done
[ -n "$atspi_python" ] || {
    echo "skipped: python3-pyatspi is not installed (scripts/install-deps installs it)" >&2
    exit 77
}
atspi_launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$atspi_launcher" ] && command -v dbus-daemon >/dev/null && command -v dbus-send >/dev/null || {
    echo "skipped: at-spi2-core and dbus-daemon are needed (scripts/install-deps installs them)" >&2
    exit 77
}
tree_tool=$realprog_dir/accessible_tree.py
tree_file=$realprog_artifacts/accessibility-tree.txt

# The desktop's session bus, and on it the launcher of the accessibility bus, where the
# program's bridge and the reader meet. Sockets by path: the program runs in another
# network namespace, where abstract sockets of this one are not seen.
realprog_before_start() {
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$DESKTOP_DIR/session-bus"
    desktop_spawn session-bus dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS"
    desktop_poll 10 test -S "$DESKTOP_DIR/session-bus" || realprog_fail "the session bus did not start"
    desktop_spawn atspi "$atspi_launcher" --launch-immediately
    desktop_poll 10 has_a11y_bus || realprog_fail "the accessibility bus launcher did not start"
}
has_a11y_bus() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q 'boolean true'
}

# kB/s as the program counts them, well inside the full scales.
down_kbs=300
up_kbs=60

# run_traffic <seconds>: paced both ways, in the background.
run_traffic() {
    netlab_traffic "$peer" "$ns" 198.51.100.1 4000 $((down_kbs * 1024)) "$1"
    netlab_traffic "$ns" "$peer" 198.51.100.2 4001 $((up_kbs * 1024)) "$1"
}

realprog_start_on_lab "500 700 ANALOGE 500 150 0" -- QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$realprog_bin"
caption=$(xdotool getwindowname "$window")
realprog_note "the window's caption: '$caption'"

atspi() { "$atspi_python" "$tree_tool" "$@"; }

# ---- speedometers, with the detail panel open ("View More") -----------------------------
realprog_menu Down Down Down Down Return || realprog_fail "the menu did not open or close"
run_traffic 12
sleep 1
atspi meters kelparo "$caption" dial 7 "$down_kbs" "$up_kbs" "$window" "$realprog_work/dial" >"$realprog_work/dials.txt" 2>&1
dials=$?
{
    echo "# The monitor window on speedometers, its detail panel open, under paced traffic"
    echo "# of $down_kbs kB/s down and $up_kbs kB/s up."
    atspi tree kelparo
} >"$tree_file"
cat "$realprog_work/dials.txt"
[ "$dials" -eq 0 ] || realprog_fail "the speedometers do not read as they should"

# The captions of the top strip and the detail panel label their values.
atspi pairs kelparo "$caption" >"$realprog_work/pairs.txt" 2>&1
pairs=$?
cat "$realprog_work/pairs.txt"
[ "$pairs" -eq 0 ] || realprog_fail "a caption and its value are not tied together"
for expected in "'Total bytes used' -> " "'Bytes Received:' -> " "'Bytes Send: ' -> " "'Current bytes used' -> " \
    "'Status :' -> "; do
    grep -qF "pair $expected" "$realprog_work/pairs.txt" || realprog_fail "no pair $expected..."
done
rx=$(netlab_bytes "$ns" veth0 rx)
received=$(sed -n "s/^pair 'Bytes Received:' -> '\([0-9]*\)'.*/\1/p" "$realprog_work/pairs.txt")
realprog_note "Bytes Received reads '$received' to the reader, the kernel counts $rx"
[[ $received =~ ^[0-9]+$ ]] && [ "$received" -le "$rx" ] && [ "$received" -ge $((rx / 2)) ] ||
    realprog_fail "Bytes Received reads '$received' to the reader, the kernel counts $rx"

# The readout of ctlDownloader, (660, 1200) within the meter at (0, 195): yellow on the
# dark dial, read on the green channel. Each picture was taken between two events, the
# value the same before and after; one that reads is enough. The decimal point is a
# single pixel that the reading may miss, so the digits are compared.
matched=""
while read -r _ shot value; do
    shown=$(realprog_ocr_number "$shot" 660 1395 555 255 G 1 0123456789.)
    realprog_note "the window shows '$shown' where the reader got $value"
    if [ -n "$shown" ] && [ "${shown//./}" = "${value//./}" ]; then
        matched=$value
        cp "$shot" "$realprog_artifacts/accessible_readout.png"
        break
    fi
done < <(grep '^shot ' "$realprog_work/dials.txt")
[ -n "$matched" ] || realprog_fail "no picture of the window shows the number the reader got"

# ---- LED bars -------------------------------------------------------------------------
# The mode entry ("Show Digital") closes the panel.
realprog_menu Down Down Down Down Down Return || realprog_fail "the menu did not open or close"
[ "$(desktop_info "$window" Width)" -eq $((3000 / realprog_twips_per_pixel)) ] || realprog_fail "not on LED bars"
run_traffic 12
sleep 1
atspi meters kelparo "$caption" bar 7 "$down_kbs" "$up_kbs" >"$realprog_work/bars.txt" 2>&1
bars=$?
{
    echo
    echo "# The same window on LED bars, under the same traffic."
    atspi tree kelparo
} >>"$tree_file"
cat "$realprog_work/bars.txt"
[ "$bars" -eq 0 ] || realprog_fail "the LED bars do not read as they should"

echo "--- the tree as a screen reader gets it ($tree_file):"
cat "$tree_file"
realprog_exit || realprog_fail "Exit did not end the program with status 0"
echo "PASS"
