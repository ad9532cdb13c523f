#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The source release: scripts/release makes kelparo-<version>.tar.xz of the commit, the same
# twice, holding the commit's tracked files (NEWS with a part for this version among them)
# under one top folder kelparo-<version>/ and nothing else. Unpacked into an empty folder
# it builds and installs with the README's own commands (the ones under "Installing" that
# need no root, with a home of the test's own), the installed program answers --version,
# and the README's uninstall leaves nothing. Exit 77 when the machine
# lacks something.
set -uo pipefail

: "${KELPARO_SOURCE_DIR:?}"
for tool in git cmake ninja xz; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)" >&2
        exit 77
    fi
done
if ! git -C "$KELPARO_SOURCE_DIR" rev-parse --git-dir >/dev/null 2>&1; then
    echo "skipped: $KELPARO_SOURCE_DIR is not a git checkout" >&2
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

version=$(git -C "$KELPARO_SOURCE_DIR" show HEAD:CMakeLists.txt | sed -n 's/^project(Kelparo VERSION \([0-9.]*\).*/\1/p')
name=kelparo-$version
mkdir -p "$tmp/out" "$tmp/again" "$tmp/unpacked" "$tmp/home"
tarball=$(cd "$tmp" && "$KELPARO_SOURCE_DIR/scripts/release" HEAD out 2>/dev/null) || fail "scripts/release"
[ "$tarball" = "$tmp/out/$name.tar.xz" ] && [ -f "$tarball" ] || fail "scripts/release made '$tarball', not $name.tar.xz"
"$KELPARO_SOURCE_DIR/scripts/release" HEAD "$tmp/again" >/dev/null 2>&1 || fail "scripts/release, again"
cmp "$tarball" "$tmp/again/$name.tar.xz" || fail "two releases of one commit differ"

# Exactly the commit's files, under one folder.
tar -tJf "$tarball" | grep -v '/$' | sort >"$tmp/listed"
git -C "$KELPARO_SOURCE_DIR" ls-tree -r --name-only HEAD | sed "s|^|$name/|" | sort >"$tmp/tracked"
diff "$tmp/tracked" "$tmp/listed" >"$tmp/files.diff" || {
    head -n 20 "$tmp/files.diff"
    fail "the tarball's files are not the commit's (< only in the commit, > only in the tarball)"
}
outside=$(tar -tJf "$tarball" | grep -v "^$name/" || true)
[ -z "$outside" ] || fail "outside $name/: $outside"
tar -xJf "$tarball" -C "$tmp/unpacked" || fail "cannot unpack $tarball"
tree=$tmp/unpacked/$name
grep -q "^Version $version\b" "$tree/NEWS" || fail "NEWS has no entry for $version"

# The README's commands under "Installing": the first block builds and installs (its lines
# that need no root), a later one uninstalls.
readme_block() { # <n>: the n-th code block under "Installing", comments and sudo lines left out
    sed -n '/^## Installing/,/^## /p' "$tree/README.md" |
        awk -v n="$1" '/^```/ { if (inside) { inside = 0 } else { inside = 1; block++ }; next } inside && block == n' |
        sed 's/ *# .*//' | grep -v '^sudo ' | grep .
}
# run_readme <file of commands>: each in the unpacked folder, with the test's own home.
run_readme() {
    local command
    while IFS= read -r command; do
        echo "\$ $command"
        (cd "$tree" && env HOME="$tmp/home" bash -c "$command") >"$tmp/command.log" 2>&1 || {
            tail -n 30 "$tmp/command.log"
            fail "'$command' failed in the unpacked release"
        }
    done <"$1"
}
readme_block 1 >"$tmp/install" || fail "the README's Installing part has no commands"
grep -q -- '--install' "$tmp/install" || fail "the README's first block installs nothing without root"
for n in 2 3 4 5; do
    readme_block $n || true
done | grep 'install_manifest.txt' >"$tmp/uninstall" || fail "the README's Installing part does not say how to uninstall"
run_readme "$tmp/install"

prefix=$tmp/home/.local
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/kelparo" --version) || fail "the installed kelparo --version"
[ "$answer" = "kelparo $version" ] || fail "the installed kelparo says '$answer'"
for file in bin/kelparo-launcher share/applications/org.example.Kelparo.desktop share/man/man1/kelparo.1 \
    share/doc/kelparo/copyright; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
run_readme "$tmp/uninstall"
left=$(find "$tmp/home" -type f -o -type l)
[ -z "$left" ] || fail "left after the README's uninstall: $left"
echo "PASS: $(du -k "$tarball" | cut -f1) kB, $(wc -l <"$tmp/listed") files"
