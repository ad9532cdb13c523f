#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Each folder of src/ includes only its own headers and those of the layers below it; the
# shell alone may include everything. Reads the sources, builds nothing.
set -uo pipefail

: "${KELPARO_SOURCE_DIR:?}"
src=$KELPARO_SOURCE_DIR/src
failures=0

# Folder | the folders of ours it may include besides itself.
while IFS='|' read -r folder allowed; do
    [[ -d $src/$folder ]] || { echo "FAIL: no folder src/$folder"; failures=$((failures + 1)); continue; }
    while IFS= read -r hit; do
        target=${hit#*#include \"}
        target=${target%%/*}
        [[ $target == "$folder" || " $allowed " == *" $target "* ]] && continue
        echo "FAIL: $hit (src/$folder may include: ${allowed:-nothing of ours})"
        failures=$((failures + 1))
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$src/$folder" \
                 | sed "s|^$src/||")
done <<'TABLE'
platform|
resources|
stats|platform
settings|platform
meters|platform resources
windowset|platform
monitor|platform resources stats meters settings windowset
TABLE

# A folder of src/ the table does not know would go unchecked.
for dir in "$src"/*/; do
    name=$(basename "$dir")
    case $name in
    platform | resources | stats | settings | meters | windowset | monitor | tray) ;;
    *)
        echo "FAIL: src/$name is in no layer of this test"
        failures=$((failures + 1))
        ;;
    esac
done

((failures == 0)) && echo "layers: every include goes down"
exit $((failures > 0))
