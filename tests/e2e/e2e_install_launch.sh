#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# desktops: openbox fluxbox
# Install and launch: `cmake --install` of this build into a temporary prefix, then the
# installed menu entry's command, run the way a desktop runs it (by name from PATH, in
# the user's home, with XDG_CONFIG_HOME pointing to a temporary directory), inside a
# network namespace with one addressed adapter. The installed program must be the one
# running, in $XDG_CONFIG_HOME/kelparo, where it writes SettingsNet.INI after the
# first-run notice and nowhere else; its icon must dock into the tray and its window
# open; the installed entries must validate; "Exit" ends it with status 0. On a desktop
# with a session bus and on one without (where libdbus may start a bus of its own).
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_install_launch
if ! command -v desktop-file-validate >/dev/null; then
    echo "skipped: desktop-file-validate is not installed (scripts/install-deps installs it)" >&2
    exit 77
fi

prefix=$realprog_work/prefix
cmake --install "${KELPARO_BUILD_DIR:?}" --prefix "$prefix" >"$realprog_work/install.log" 2>&1 || {
    cat "$realprog_work/install.log" >&2
    realprog_fail "cmake --install into $prefix"
}
entry=$prefix/share/applications/org.example.Kelparo.desktop
[ -x "$prefix/bin/kelparo" ] || realprog_fail "bin/kelparo was not installed"
[ -f "$entry" ] || realprog_fail "the desktop entry was not installed"
[ -f "$prefix/share/icons/hicolor/32x32/apps/org.example.Kelparo.png" ] || realprog_fail "the icon was not installed"
desktop-file-validate "$entry" || realprog_fail "desktop-file-validate on the installed entry"
command=$(sed -n 's/^Exec=//p' "$entry" | head -n 1)
[ -n "$command" ] || realprog_fail "the desktop entry has no Exec"

realprog_quiet_lab 198.51.100.1

home=$realprog_work/home
config=$realprog_work/config
mkdir -p "$home"
# What a session gives an entry's command: PATH with the prefix's bin, the home as the
# current directory, and the configuration home (here missing, so the launcher makes it).
# shellcheck disable=SC2086 # Exec is a command line
realprog_run "$ns" "$home" HOME="$home" XDG_CONFIG_HOME="$config" \
    PATH="$prefix/bin:/usr/local/bin:/usr/bin:/bin" $command
pid=$realprog_pid

realprog_answer_notice || realprog_fail "no first-run notice"
settings=$config/kelparo/SettingsNet.INI
desktop_poll 10 test -s "$settings" || realprog_fail "no $settings after the notice"

[ "$(readlink "/proc/$pid/exe")" = "$prefix/bin/kelparo" ] ||
    realprog_fail "the running program is $(readlink "/proc/$pid/exe"), not the installed one"
[ "$(readlink "/proc/$pid/cwd")" = "$config/kelparo" ] ||
    realprog_fail "the program runs in $(readlink "/proc/$pid/cwd")"
icon=$(desktop_wait_tray_icon kelparo 10) || realprog_fail "no icon in the tray"
desktop_poll 10 realprog_window_for 198.51.100.1 || realprog_fail "no window for 198.51.100.1"
sleep 0.5
desktop_screenshot "$realprog_artifacts/install_launch_running.png"
read -r ix iy iw ih < <(desktop_window_geometry "$icon")
import -window root -crop "$((iw + 16))x$((ih + 16))+$((ix - 8))+$((iy - 8))" +repage \
    "$realprog_artifacts/install_launch_tray_icon.png"

settings_check "$settings" || realprog_fail "the new settings file does not parse"
for n in 1 2 3; do
    [ "$(settings_value "$settings" "Adaptor$n" posY)" = $((500 + 200 * n)) ] ||
        realprog_fail "the new settings file lacks the first-run section Adaptor$n"
done

realprog_exit || realprog_fail "Exit did not end the program with status 0 (${realprog_exit_status:-still running})"

# The settings file and nothing else: not in the home (where the entry started), nothing
# more in the configuration home.
# Without a session bus, libdbus (Qt's, not ours) starts one through dbus-launch where
# dbus-x11 is installed, and dbus-launch notes its address under ~/.dbus/session-bus/. That
# file is told apart by what it holds; with a bus, as on a desktop, there is none.
dbus_launch_note() {
    case $1 in
    "$home"/.dbus/session-bus/*) [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && grep -q '^DBUS_SESSION_BUS_ADDRESS=' "$1" ;;
    *) return 1 ;;
    esac
}
found=$(find "$home" "$config" -mindepth 1 ! -type d | sort | while read -r file; do
    dbus_launch_note "$file" || echo "$file"
done)
[ "$found" = "$settings" ] || realprog_fail "files written: $(echo "$found" | tr '\n' ' ')"
cp "$settings" "$realprog_artifacts/install_launch_SettingsNet.INI"
echo "PASS"
