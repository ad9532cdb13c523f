#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/package is reproducible: the tree's files, copied into two source folders of
# different names and depths, packaged once from inside the tree into its build-package/
# and once from elsewhere into a build folder outside it, with one SOURCE_DATE_EPOCH, give
# the same .deb byte for byte. Where they differ, diffoscope (where installed) shows how,
# in the artifacts. Exit 77 when the machine lacks something.
set -uo pipefail

: "${KELPARO_SOURCE_DIR:?}" "${KELPARO_ARTIFACTS:?}"
for tool in git cmake ninja cpack dpkg-shlibdeps dpkg-buildflags; do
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

# The tracked files as they are in the working tree, so that what is tested is what is there.
one=$tmp/one/kelparo
two=$tmp/second/folder/src
mkdir -p "$one" "$two" "$tmp/elsewhere"
(cd "$KELPARO_SOURCE_DIR" && git ls-files -z | tar --null -T - -cf "$tmp/tree.tar") || fail "cannot copy the tree"
tar -xf "$tmp/tree.tar" -C "$one" && tar -xf "$tmp/tree.tar" -C "$two" || fail "cannot copy the tree"

export SOURCE_DATE_EPOCH=1767225600
(cd "$one" && scripts/package) >"$tmp/one.log" 2>&1 || {
    tail -n 30 "$tmp/one.log"
    fail "scripts/package in $one"
}
(cd "$tmp/elsewhere" && "$two/scripts/package" ../built) >"$tmp/two.log" 2>&1 || {
    tail -n 30 "$tmp/two.log"
    fail "scripts/package of $two from $tmp/elsewhere"
}
first=$(ls "$one"/build-package/kelparo_*.deb)
second=$(ls "$tmp"/built/kelparo_*.deb)
if ! cmp "$first" "$second"; then
    if command -v diffoscope >/dev/null; then
        diffoscope --text "$KELPARO_ARTIFACTS/package_reproducible.diff" "$first" "$second" >/dev/null 2>&1
        head -n 60 "$KELPARO_ARTIFACTS/package_reproducible.diff"
        echo "(all of it in $KELPARO_ARTIFACTS/package_reproducible.diff)"
    fi
    fail "two builds of one tree differ"
fi
echo "PASS: $(sha256sum <"$first" | cut -c1-16)… both times"
