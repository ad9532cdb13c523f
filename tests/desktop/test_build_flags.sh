#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whose optimisation a build gets: a plain Release (the README's) is built small, with our
# -Os after CMake's -O3, as always; an -O that the builder gives in CXXFLAGS or
# CMAKE_CXX_FLAGS (a distribution's, scripts/package's) is the last one, and flags the
# builder sets for the build type are left as given. Only configures; reads the compile
# command of one source file.
set -uo pipefail

: "${KELPARO_SOURCE_DIR:?}" "${KELPARO_CMAKE:?}"
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# optimisation <folder>: the -O options of main.cpp's compile command, in order.
optimisation() {
    python3 - "$1/compile_commands.json" <<'PY'
import json, shlex, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith("src/tray/main.cpp"):
        print(" ".join(w for w in shlex.split(entry["command"]) if w.startswith("-O")))
PY
}

# Case name | CXXFLAGS in the environment | cmake arguments | the -O options expected.
while IFS='|' read -r name cxxflags args expected; do
    folder=$tmp/${name// /_}
    # shellcheck disable=SC2086 # the column is a list of arguments
    if ! env CXXFLAGS="$cxxflags" "$KELPARO_CMAKE" -S "$KELPARO_SOURCE_DIR" -B "$folder" -DCMAKE_BUILD_TYPE=Release \
        -DKELPARO_TESTS=OFF -DKELPARO_BENCH=OFF $args >"$tmp/cmake.log" 2>&1; then
        cat "$tmp/cmake.log"
        fail "$name: cmake failed"
        continue
    fi
    got=$(optimisation "$folder")
    [ "$got" = "$expected" ] || fail "$name: -O options '$got', expected '$expected'"
done <<'CASES'
plain Release|||-O3 -Os
a distribution's CXXFLAGS|-g -O2 -fstack-protector-strong||-O2
a builder's CMAKE_CXX_FLAGS||-DCMAKE_CXX_FLAGS=-O1|-O1
a builder's own Release flags||-DCMAKE_CXX_FLAGS=-O2 -DCMAKE_CXX_FLAGS_RELEASE=-O3|-O2 -O3
CXXFLAGS without an -O|-g -fstack-protector-strong||-O3 -Os
CASES

[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))
