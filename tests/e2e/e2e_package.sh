#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: cpack makes the .deb from this build; its control fields carry the
# libraries dpkg-shlibdeps found and the faces the windows are laid out in; `dpkg -x` into a
# temporary root gives the program, the launcher, the menu and autostart entries, every
# icon, the metainfo, the manual pages and the changelog compressed as Debian wants them,
# the copyright, and the unpacked `kelparo --version` answers without a display. Then
# `dpkg --root` installs it into a throw-away root of its own (the dependencies are this
# machine's, as a simulated apt install shows), the installed menu entry's command starts
# it on a desktop inside a network namespace, and "Exit" ends it; removing the package
# leaves nothing behind. lintian, when installed, must find no error.
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_package
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)" >&2
        exit 77
    fi
done

out=$realprog_work/cpack
(cd "${KELPARO_BUILD_DIR:?}" && cpack -G DEB -B "$out") >"$realprog_work/cpack.log" 2>&1 || {
    cat "$realprog_work/cpack.log" >&2
    realprog_fail "cpack -G DEB"
}
deb=$(ls "$out"/kelparo_*.deb 2>/dev/null | head -n 1)
[ -f "$deb" ] || realprog_fail "cpack made no kelparo_*.deb"
cp "$deb" "$realprog_artifacts/"
realprog_note "package: ${deb##*/}"

# --- control fields ------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelparo ] || realprog_fail "Package is '$(field Package)'"
version=$("$KELPARO_BUILD_DIR/kelparo" --version) || realprog_fail "the built kelparo --version failed"
[ "kelparo $(field Version)" = "$version-1" ] || realprog_fail "Version $(field Version) for '$version'"
depends=$(field Depends)
realprog_note "Depends: $depends"
# Found by dpkg-shlibdeps from the program, with the versions its symbols need.
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -qxF "$library" <<<"$names" || realprog_fail "Depends lacks $library"
done
for face in fonts-liberation2 fonts-comic-neue; do
    grep -qxF "$face" <<<"$names" || realprog_fail "Depends lacks $face"
done
[ -n "$(field Description | sed -n 2p)" ] || realprog_fail "no long description"

# --- unpacked -----------------------------------------------------------------------------------
root=$realprog_work/root
dpkg -x "$deb" "$root" || realprog_fail "dpkg -x"
app_id=org.example.Kelparo
expected=(
    usr/bin/kelparo usr/bin/kelparo-launcher
    usr/share/applications/$app_id.desktop usr/share/kelparo/kelparo-autostart.desktop
    usr/share/metainfo/$app_id.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/$app_id.svg
    usr/share/man/man1/kelparo.1.gz usr/share/man/man1/kelparo-launcher.1.gz
    usr/share/doc/kelparo/copyright usr/share/doc/kelparo/changelog.Debian.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
done
for file in "${expected[@]}"; do
    [ -f "$root/$file" ] || realprog_fail "not in the package: /$file"
done
for program in kelparo kelparo-launcher; do
    [ -x "$root/usr/bin/$program" ] || realprog_fail "/usr/bin/$program is not executable"
done
# Nothing outside /usr, and no build or test leftovers.
stray=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$stray" ] || realprog_fail "outside /usr: $stray"
unexpected=$(cd "$root" && find . -type f | sed 's|^\./||' | grep -Ev '^usr/(bin|share/(applications|kelparo|metainfo|icons|man|doc/kelparo))/')
[ -z "$unexpected" ] || realprog_fail "unexpected files: $unexpected"
grep -q 'GPL-3.0-or-later' "$root/usr/share/doc/kelparo/copyright" || realprog_fail "copyright names no licence"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || realprog_fail "desktop-file-validate"
# The stripped program still answers, with no display and from a directory it must not touch.
mkdir -p "$realprog_work/empty"
answer=$(cd "$realprog_work/empty" && env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/kelparo" --version) ||
    realprog_fail "the unpacked kelparo --version failed"
[ "$answer" = "$version" ] || realprog_fail "the unpacked kelparo says '$answer'"
[ -z "$(ls -A "$realprog_work/empty")" ] || realprog_fail "--version wrote into its directory"

if command -v lintian >/dev/null; then
    lintian --pedantic "$deb" >"$realprog_work/lintian.txt" 2>&1
    grep -v '^running with root privileges' "$realprog_work/lintian.txt" | sed "s/^/lintian: /"
    cp "$realprog_work/lintian.txt" "$realprog_artifacts/package_lintian.txt"
    grep -q '^E: ' "$realprog_work/lintian.txt" && realprog_fail "lintian found errors"
else
    realprog_note "lintian is not installed; not run"
fi

# --- installed with dpkg into a throw-away root, started from its menu entry ---------------
if command -v apt-get >/dev/null; then
    apt-get -s install "$deb" >"$realprog_work/apt.log" 2>&1 && grep -q '^Inst kelparo ' "$realprog_work/apt.log" ||
        {
            cat "$realprog_work/apt.log" >&2
            realprog_fail "this machine cannot satisfy the package's dependencies"
        }
fi
sysroot=$realprog_work/sysroot
mkdir -p "$sysroot/var/lib/dpkg/info" "$sysroot/var/lib/dpkg/updates"
: >"$sysroot/var/lib/dpkg/status"
: >"$sysroot/var/lib/dpkg/available"
# The root has no libraries of its own: the dependencies are met by this machine's.
dpkg --root="$sysroot" --force-depends -i "$deb" >"$realprog_work/dpkg.log" 2>&1 || {
    cat "$realprog_work/dpkg.log" >&2
    realprog_fail "dpkg -i into $sysroot"
}
dpkg --root="$sysroot" -s kelparo | grep -q '^Status: install ok installed' || realprog_fail "not installed"
entry=$sysroot/usr/share/applications/$app_id.desktop
command=$(sed -n 's/^Exec=//p' "$entry" | head -n 1)

desktop_start || realprog_fail "no desktop"
netlab_ns ns kp || realprog_fail "cannot make a namespace"
netlab_dummy "$ns" d0 198.51.100.1/24 || realprog_fail "cannot make an interface"
home=$realprog_work/home
config=$realprog_work/config
mkdir -p "$home"
# shellcheck disable=SC2086 # Exec is a command line
realprog_run "$ns" "$home" HOME="$home" XDG_CONFIG_HOME="$config" PATH="$sysroot/usr/bin:/usr/bin:/bin" $command
pid=$realprog_pid
realprog_answer_notice || realprog_fail "no first-run notice"
[ "$(readlink "/proc/$pid/exe")" = "$sysroot/usr/bin/kelparo" ] ||
    realprog_fail "the running program is $(readlink "/proc/$pid/exe"), not the packaged one"
desktop_wait_tray_icon kelparo 10 >/dev/null || realprog_fail "no icon in the tray"
desktop_poll 10 realprog_window_for 198.51.100.1 || realprog_fail "no window for 198.51.100.1"
desktop_screenshot "$realprog_artifacts/package_running.png"
realprog_exit || realprog_fail "Exit did not end the program with status 0 (${realprog_exit_status:-still running})"
[ -s "$config/kelparo/SettingsNet.INI" ] || realprog_fail "no settings file in $config/kelparo"

dpkg --root="$sysroot" -r kelparo >>"$realprog_work/dpkg.log" 2>&1 || realprog_fail "dpkg -r"
left=$(find "$sysroot" -mindepth 1 -path "$sysroot/var" -prune -o -print)
[ -z "$left" ] || realprog_fail "left after removal: $left"
echo "PASS"
