#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The command line of the built program and its manual page: --help and --version answer
# without a display and write nothing, and fail where stdout takes nothing; anything unknown
# is refused with the usage on stderr and status 2; without a display to open, one line and
# status 1; the manual pages install uncompressed and format without a warning.
set -uo pipefail

: "${KELPARO_BUILD_DIR:?}" "${KELPARO_SOURCE_DIR:?}"
bin=$KELPARO_BUILD_DIR/kelparo
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf -- "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run <args...>: runs the program ($prog, else the one built) without any display from a
# read-only, empty directory, with a home of its own and the assignments in $run_env;
# leaves status, stdout and stderr in $status, $tmp/out, $tmp/err.
prog=
run_env=()
run() {
    rm -rf "$tmp/cwd" "$tmp/home"
    mkdir -p "$tmp/cwd" "$tmp/home"
    chmod a-w "$tmp/cwd"
    (cd "$tmp/cwd" && env -i PATH=/usr/bin:/bin HOME="$tmp/home" ${run_env[@]+"${run_env[@]}"} \
        timeout 20 "${prog:-$bin}" "$@") >"$tmp/out" 2>"$tmp/err"
    status=$?
    chmod u+w "$tmp/cwd"
    # Root can write into a read-only directory, so look as well.
    [ -z "$(ls -A "$tmp/cwd")" ] || fail "$*: wrote into the current directory: $(ls -A "$tmp/cwd")"
    [ -z "$(ls -A "$tmp/home")" ] || fail "$*: wrote into the home directory: $(ls -A "$tmp/home")"
}

version=$(sed -n 's/^project(Kelparo VERSION \([0-9.]*\).*/\1/p' "$KELPARO_SOURCE_DIR/CMakeLists.txt")
for option in --version -v; do
    run "$option"
    [ "$status" -eq 0 ] || fail "$option: status $status"
    [ "$(cat "$tmp/out")" = "kelparo $version" ] || fail "$option printed '$(cat "$tmp/out")'"
    [ -s "$tmp/err" ] && fail "$option wrote to stderr: $(cat "$tmp/err")"
done
for option in --help -h; do
    run "$option"
    [ "$status" -eq 0 ] || fail "$option: status $status"
    grep -q '^Usage: kelparo ' "$tmp/out" || fail "$option: no usage line"
    grep -q -- '--version' "$tmp/out" || fail "$option: --version is not listed"
    grep -q 'SettingsNet.INI' "$tmp/out" || fail "$option: does not say where the settings live"
done
# Where the text cannot be written (a full disk, a closed stdout) the answer is status 1
# and a word on stderr, as coreutils give.
for option in --version --help; do
    for target in full closed; do
        rm -rf "$tmp/home" && mkdir -p "$tmp/home"
        if [ $target = full ]; then
            (cd "$tmp" && env -i PATH=/usr/bin:/bin HOME="$tmp/home" timeout 20 "$bin" "$option") >/dev/full 2>"$tmp/err"
        else
            (cd "$tmp" && env -i PATH=/usr/bin:/bin HOME="$tmp/home" timeout 20 "$bin" "$option") >&- 2>"$tmp/err"
        fi
        status=$?
        [ "$status" -eq 1 ] || fail "$option to a $target stdout: status $status, expected 1"
        grep -q '^kelparo: write error: ' "$tmp/err" || fail "$option to a $target stdout said '$(cat "$tmp/err")'"
    done
done

# Qt's own options are not ours to refuse; the help and version still come first.
run -platform offscreen --version
[ "$status" -eq 0 ] || fail "-platform offscreen --version: status $status"

# Refused: case name | arguments.
while IFS='|' read -r name args; do
    # shellcheck disable=SC2086 # the column is a list of arguments
    run $args
    [ "$status" -eq 2 ] || fail "$name: status $status, expected 2"
    grep -q '^Usage: kelparo' "$tmp/err" || fail "$name: no usage on stderr"
    [ -s "$tmp/out" ] && fail "$name: wrote to stdout: $(cat "$tmp/out")"
done <<'CASES'
an unknown long option|--bogus
an unknown short option|-x
an argument|SettingsNet.INI
an unknown option after a known one|--version --bogus
a Qt option without its value|-platform
CASES

# No display to open: one line on stderr that says what is missing, status 1, no file, and
# never the toolkit's abort. A display number that no server answers:
dead=99
while [ -e "/tmp/.X11-unix/X$dead" ] || [ -e "/tmp/.X$dead-lock" ]; do dead=$((dead + 1)); done
# case name | program or launcher | environment | arguments | what the line names
while IFS='|' read -r name who env args names; do
    # shellcheck disable=SC2206 # the columns are lists
    run_env=($env)
    prog=
    [ "$who" = launcher ] && prog=$KELPARO_SOURCE_DIR/data/kelparo-launcher
    # shellcheck disable=SC2086
    run $args
    [ "$status" -eq 1 ] || fail "$name: status $status, expected 1"
    [ -s "$tmp/out" ] && fail "$name: wrote to stdout: $(cat "$tmp/out")"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "$name: not one line on stderr: $(cat "$tmp/err")"
    grep -q -- "$names" "$tmp/err" || fail "$name: does not name '$names': $(cat "$tmp/err")"
done <<CASES
no display at all|program|||DISPLAY is not set
an empty DISPLAY|program|DISPLAY=||DISPLAY is not set
X11 chosen without a display|program|QT_QPA_PLATFORM=xcb||DISPLAY is not set
X11 chosen on the command line|program||-platform xcb|DISPLAY is not set
a display that does not answer|program|DISPLAY=:$dead||:$dead
Wayland without XWayland, no compositor|program|WAYLAND_DISPLAY=kelparo-test-none||XWayland
Wayland chosen, no compositor|program|QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=kelparo-test-none||Wayland
the launcher without a display|launcher|||DISPLAY is not set
CASES
run_env=()
prog=

# The manual pages, as installed: uncompressed (compressing is the package's business),
# man warns about anything groff does not like, and the launcher's page points at the
# program's. The Debian changelog is the package's alone; the files of install_manifest.txt
# are all that was installed, so removing them (as the README says) leaves nothing.
if command -v man >/dev/null; then
    if cmake --install "$KELPARO_BUILD_DIR" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1; then
        mandir=$tmp/prefix/share/man
        for page in kelparo kelparo-launcher; do
            file=man1/$page.1
            if [ ! -f "$mandir/$file" ]; then
                fail "$file is not installed"
                continue
            fi
            warnings=$(cd "$mandir" && MANWIDTH=80 man --warnings -l "$file" 2>&1 >"$tmp/$page.txt")
            [ -z "$warnings" ] || fail "man --warnings $file: $warnings"
            grep -q 'SettingsNet.INI' "$tmp/$page.txt" || fail "$file does not say where the settings live"
        done
        compressed=$(cd "$tmp/prefix" && find . -name '*.gz')
        [ -z "$compressed" ] || fail "compressed files installed: $compressed"
        [ -f "$tmp/prefix/share/doc/kelparo/copyright" ] || fail "share/doc/kelparo/copyright is not installed"
        [ -z "$(cd "$tmp/prefix" && find . -name 'changelog*')" ] || fail "a changelog is installed"
        xargs -d '\n' rm -f <"$KELPARO_BUILD_DIR/install_manifest.txt"
        left=$(find "$tmp/prefix" -type f -o -type l)
        [ -z "$left" ] || fail "left after removing install_manifest.txt's files: $left"
    else
        cat "$tmp/install.log"
        fail "cmake --install"
    fi
else
    echo "NOTE: man is not installed, the manual pages were not checked"
fi

[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))
