#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the desktop component into a temporary prefix, validates what landed there and
# runs the installed launcher against a stand-in program that reports its directory and
# platform. Exit 77 when a validator is missing.
set -uo pipefail

: "${KELPARO_BUILD_DIR:?}"
for tool in desktop-file-validate appstreamcli; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
prefix=$tmp/prefix
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! cmake --install "$KELPARO_BUILD_DIR" --component desktop --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    echo "FAIL: cmake --install of the desktop component"
    exit 1
fi

app_id=org.example.Kelparo
desktop=$prefix/share/applications/$app_id.desktop
autostart=$prefix/share/kelparo/kelparo-autostart.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
launcher=$prefix/bin/kelparo-launcher

# --- layout and validators -------------------------------------------------------------
for f in "$desktop" "$autostart" "$metainfo"; do
    [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
[ -x "$launcher" ] || fail "launcher not installed as an executable"
[ -e "$prefix/etc/xdg/autostart" ] && fail "autostart entry went into the system autostart"

desktop-file-validate "$desktop" "$autostart" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate --no-net"

entry_value() { sed -n "s/^$2=//p" "$1" | head -n 1; }
for f in "$desktop" "$autostart"; do
    [ "$(entry_value "$f" Exec)" = kelparo-launcher ] || fail "${f##*/}: Exec is not the launcher"
    [ "$(entry_value "$f" Icon)" = "$app_id" ] || fail "${f##*/}: Icon is not $app_id"
done
grep -q '^Categories=.*Network;' "$desktop" || fail "desktop entry: no Network category"
grep -q '^Categories=.*Monitor;' "$desktop" || fail "desktop entry: no Monitor category"
grep -q '^Hidden=true' "$autostart" && fail "autostart entry is disabled"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch the desktop entry"

# Each hicolor PNG must be as large as the folder it sits in (width and height from IHDR).
for size in 16 22 24 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    if [ ! -f "$png" ]; then
        fail "icon ${size}x${size} not installed"
        continue
    fi
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "icon ${size}x${size} is ${w}x${h}"
done

# The scalable icon: well-formed SVG whose root is an <svg> with a square view box.
svg=$prefix/share/icons/hicolor/scalable/apps/$app_id.svg
if [ ! -f "$svg" ]; then
    fail "scalable icon not installed"
else
    python3 - "$svg" <<'PY' || fail "scalable icon is not a square SVG"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
box = root.get("viewBox", "").split()
sys.exit(0 if root.tag == "{http://www.w3.org/2000/svg}svg" and len(box) == 4 and box[2] == box[3] else 1)
PY
fi
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "metainfo: no project_license"

# --- the launcher ------------------------------------------------------------------------
# The stand-in writes where it runs, which platform it was given and what it was called as.
make_fake() {
    mkdir -p "$1"
    cat >"$1/kelparo" <<'FAKE'
#!/bin/sh
{ echo "dir=$PWD"; echo "qpa=${QT_QPA_PLATFORM-<unset>}"; echo "prog=$0"; } >"$KELPARO_TEST_REPORT"
FAKE
    chmod +x "$1/kelparo"
}
make_fake "$prefix/bin"
report=$tmp/report

# run_launcher <launcher> <env assignments...>: runs it in a clean environment from $tmp/cwd.
run_launcher() {
    local l=$1
    shift
    rm -f "$report"
    mkdir -p "$tmp/cwd"
    # A display unless the case says otherwise: without one the launcher stops at once.
    (cd "$tmp/cwd" && env -i PATH=/usr/bin:/bin KELPARO_TEST_REPORT="$report" DISPLAY=:9 "$@" "$l") >"$tmp/launcher.log" 2>&1
}
reported() { sed -n "s/^$1=//p" "$report" 2>/dev/null; }

home=$tmp/home
mkdir -p "$home"

# Settings folder: case name | environment | expected folder.
while IFS='|' read -r name env expected; do
    rm -rf "$home/.config" "$tmp/xdg" "$tmp/cwd"
    # shellcheck disable=SC2086 # the environment column is a list of assignments
    run_launcher "$launcher" HOME="$home" $env || { fail "$name: launcher failed: $(cat "$tmp/launcher.log")"; continue; }
    [ "$(reported dir)" = "$expected" ] || fail "$name: ran in '$(reported dir)', expected '$expected'"
    [ -d "$expected" ] || fail "$name: $expected was not created"
    [ -z "$(ls -A "$tmp/cwd")" ] || fail "$name: something was created in the starting directory"
done <<CASES
XDG_CONFIG_HOME set to a missing folder|XDG_CONFIG_HOME=$tmp/xdg/config|$tmp/xdg/config/kelparo
XDG_CONFIG_HOME unset|DISPLAY=:9|$home/.config/kelparo
XDG_CONFIG_HOME empty|XDG_CONFIG_HOME=|$home/.config/kelparo
XDG_CONFIG_HOME relative is ignored|XDG_CONFIG_HOME=rel/config|$home/.config/kelparo
CASES

# An existing folder is simply entered; its files stay.
mkdir -p "$home/.config/kelparo"
echo keep >"$home/.config/kelparo/SettingsNet.INI"
run_launcher "$launcher" HOME="$home"
[ "$(cat "$home/.config/kelparo/SettingsNet.INI")" = keep ] || fail "existing settings file was touched"

# A settings folder that cannot be made: a message, a failure, and the program not started.
rm -rf "$tmp/xdg"
mkdir -p "$tmp/xdg"
: >"$tmp/xdg/file"
if run_launcher "$launcher" HOME="$home" XDG_CONFIG_HOME="$tmp/xdg/file"; then
    fail "launcher succeeded although its settings folder cannot be made"
fi
[ -e "$report" ] && fail "program started although its settings folder cannot be made"
grep -q "cannot use" "$tmp/launcher.log" || fail "no message for an unusable settings folder"

# Platform: case name | environment | expected QT_QPA_PLATFORM.
while IFS='|' read -r name env expected; do
    # shellcheck disable=SC2086
    run_launcher "$launcher" HOME="$home" $env || { fail "$name: launcher failed"; continue; }
    [ "$(reported qpa)" = "$expected" ] || fail "$name: QT_QPA_PLATFORM '$(reported qpa)', expected '$expected'"
done <<'CASES'
Wayland with XWayland goes through X11|WAYLAND_DISPLAY=wayland-0 DISPLAY=:1|xcb
the user's choice is kept|WAYLAND_DISPLAY=wayland-0 DISPLAY=:1 QT_QPA_PLATFORM=wayland|wayland
an empty choice counts as none|WAYLAND_DISPLAY=wayland-0 DISPLAY=:1 QT_QPA_PLATFORM=|xcb
Wayland without XWayland is left alone|WAYLAND_DISPLAY=wayland-0 DISPLAY=|<unset>
X11 alone is left alone|DISPLAY=:1|<unset>
empty WAYLAND_DISPLAY is no Wayland|WAYLAND_DISPLAY= DISPLAY=:1|<unset>
CASES

# Which program: the one beside the launcher, also when called by a relative path...
(cd "$prefix" && env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY=:9 KELPARO_TEST_REPORT="$report" bin/kelparo-launcher) ||
    fail "launcher by relative path failed"
[ "$(reported prog)" = "$prefix/bin/kelparo" ] || fail "relative call ran '$(reported prog)'"
# ...and the one on PATH when the launcher stands alone.
mkdir -p "$tmp/alone" "$tmp/pathbin"
cp "$launcher" "$tmp/alone/"
make_fake "$tmp/pathbin"
rm -f "$report"
env -i PATH="$tmp/pathbin:/usr/bin:/bin" HOME="$home" DISPLAY=:9 KELPARO_TEST_REPORT="$report" "$tmp/alone/kelparo-launcher" ||
    fail "lone launcher failed"
[ "$(reported prog)" = "$tmp/pathbin/kelparo" ] || fail "lone launcher ran '$(reported prog)'"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "desktop files and launcher: all checks passed"
