#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Memory over many rebuilds of the window set: the real program with paced traffic while
# an adapter is added or removed every 2 s, so that every 2 s all windows are unloaded and
# made afresh. Resident memory must stay flat after the first minute (fonts, glyphs and
# the allocator's arenas settle there), descriptors the same for the same number of
# windows, the process the same one, and Exit must end it with status 0.
#
# The program is the plain build (KELPARO_BIN): the sanitizer soak's allocator adds
# megabytes of its own, far more than the few kB a rebuild may lose. Writes
# rebuild_soak_samples.csv (time, rebuilds, windows, fds, RSS) and
# rebuild_soak_summary.txt to the artifacts.
#
#   KELPARO_REBUILD_SOAK_SECONDS   length of the run, 120..3600; 180 when unset.
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_rebuild_soak
seconds=${KELPARO_REBUILD_SOAK_SECONDS:-180}
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -ge 120 ] && [ "$seconds" -le 3600 ] ||
    realprog_fail "KELPARO_REBUILD_SOAK_SECONDS must be 120..3600, not '$seconds'"
step_seconds=2
warmup=60
summary=$realprog_artifacts/rebuild_soak_summary.txt
samples=$realprog_artifacts/rebuild_soak_samples.csv

realprog_start_for_rebuilds $((seconds + 5))

echo "seconds,rebuilds,windows,fds,rss_kb" >"$samples"
start=$SECONDS
next_step=$((start + step_seconds))
steps=0
while [ $((SECONDS - start)) -lt "$seconds" ]; do
    realprog_alive || realprog_fail "the program ended after $((SECONDS - start)) s"
    [ "$realprog_pid" = "$pid" ] || realprog_fail "the process changed"
    if [ "$SECONDS" -ge "$next_step" ]; then
        steps=$((steps + 1))
        realprog_rebuild_step "$steps"
        # From the moment the set is there, so that a slow rebuild does not bunch the next ones.
        next_step=$((SECONDS + step_seconds))
    fi
    echo "$((SECONDS - start)),$steps,$(realprog_monitor_windows | wc -l),$(realprog_fd_count),$(realprog_rss_kb)" >>"$samples"
    sleep 0.5
done
desktop_screenshot "$realprog_artifacts/rebuild_soak_end.png"
realprog_exit || realprog_fail "Exit did not end the program with status 0 (${realprog_exit_status:-still running})"
settings_check "$settings" || realprog_fail "the settings file does not parse after Exit"

# Flat: the highest RSS of the last 30 s is at most 256 kB above the highest of the first
# 30 s after the warm-up, however long the run. When each rebuild kept the pixmaps and
# cache keys its windows' style and icon had made, that grew by 15 to 20 kB a rebuild,
# 700 kB and more in the default run; the allocator's own ups and downs after the first
# minute stay within about 100 kB. Peaks rather than single samples: a trim of the heap
# between two samples says nothing about what is still held.
python3 - "$samples" "$warmup" "$seconds" >"$summary" <<'PY' || {
import csv, sys
path, warmup, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rows = [{k: int(v) for k, v in r.items()} for r in csv.DictReader(open(path))]
after = [r for r in rows if r["seconds"] >= warmup]
if not after:
    sys.exit("no samples after the warm-up")
end = after[-1]["seconds"]
first = [r for r in after if r["seconds"] < warmup + 30]
last = [r for r in after if r["seconds"] >= end - 30]
rebuilds = last[-1]["rebuilds"] - first[0]["rebuilds"]
if rebuilds < 20:
    sys.exit(f"only {rebuilds} rebuilds after the warm-up: too few to tell")
problems = []
lines = [f"rebuild soak: {seconds} s, {rows[-1]['rebuilds']} rebuilds, warm-up {warmup} s"]
for windows in sorted({r["windows"] for r in after}):
    fds = [r["fds"] for r in after if r["windows"] == windows]
    lines.append(f"  {windows} windows: fds {min(fds)}..{max(fds)} over {len(fds)} samples")
    if max(fds) - min(fds) > 1:
        problems.append(f"descriptors with {windows} windows went from {min(fds)} to {max(fds)}")
early, late = max(r["rss_kb"] for r in first), max(r["rss_kb"] for r in last)
growth = late - early
lines.append(f"  RSS {rows[0]['rss_kb']} kB at start, peak {early} kB in the 30 s after the warm-up, "
             f"peak {late} kB in the last 30 s")
lines.append(f"  growth {growth} kB over {rebuilds} rebuilds ({growth / rebuilds:.1f} kB a rebuild), allowed 256 kB")
if growth > 256:
    problems.append(f"RSS grew by {growth} kB over {rebuilds} rebuilds after the warm-up")
print("\n".join(lines))
for p in problems:
    print("FAIL: " + p)
sys.exit(1 if problems else 0)
PY
    cat "$summary"
    realprog_fail "not flat"
}
cat "$summary"
echo "PASS"
