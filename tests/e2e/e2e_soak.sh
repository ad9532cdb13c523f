#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak: the program under AddressSanitizer and UBSan for a long run of traffic while an
# adapter is added and removed every 20 s. No sanitizer report, no crash, the process the
# same from start to end, file descriptors and resident memory flat after the warm-up, and
# a settings file that parses after every step. Writes soak_samples.csv (time, windows,
# fds, RSS) and soak_summary.txt to the artifacts.
#
#   KELPARO_SOAK_SECONDS   length of the run; 600 (ten minutes) when unset. ctest runs the
#                          short one (KELPARO_SOAK_DEFAULT_SECONDS from the test's
#                          properties); `KELPARO_SOAK_SECONDS=600 ctest -R e2e_soak` runs
#                          the long one.
#   KELPARO_SOAK_BIN       the program to soak. Otherwise KELPARO_BIN when it is a sanitizer
#                          build, else one built here with -DKELPARO_SANITIZE=ON in
#                          $KELPARO_BUILD_DIR/soak-asan (skipped with a message when that
#                          cannot be built: the soak then runs without the sanitizers).
# Exit 77 when the machine lacks something.
set -uo pipefail

source "$(dirname "$0")/realprog.sh"
realprog_init e2e_soak
seconds=${KELPARO_SOAK_SECONDS:-${KELPARO_SOAK_DEFAULT_SECONDS:-600}}
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -ge 40 ] && [ "$seconds" -le 3600 ] ||
    realprog_fail "KELPARO_SOAK_SECONDS must be 40..3600, not '$seconds'"
step_seconds=20
# Memory and descriptors settle in the first minute (fonts, pictures, the first reloads);
# a short run gives it the first third.
warmup=$((seconds / 3 < 60 ? seconds / 3 : 60))
summary=$realprog_artifacts/soak_summary.txt
samples=$realprog_artifacts/soak_samples.csv

is_sanitized() { nm -D "$1" 2>/dev/null | grep -q __asan_init || ldd "$1" 2>/dev/null | grep -q libasan; }
bin=${KELPARO_SOAK_BIN:-}
sanitized=no
if [ -z "$bin" ] && is_sanitized "$realprog_bin"; then
    bin=$realprog_bin
fi
if [ -z "$bin" ]; then
    asan_build=${KELPARO_BUILD_DIR:?}/soak-asan
    echo "e2e_soak: building a sanitizer kelparo in $asan_build"
    if cmake -S "${KELPARO_SOURCE_DIR:?}" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKELPARO_SANITIZE=ON -DKELPARO_TESTS=OFF -DKELPARO_BENCH=OFF >"$realprog_work/asan-build.log" 2>&1 &&
        cmake --build "$asan_build" --target kelparo >>"$realprog_work/asan-build.log" 2>&1; then
        bin=$asan_build/kelparo
    else
        tail -n 20 "$realprog_work/asan-build.log"
        echo "e2e_soak: NOTE: no sanitizer build could be made; soaking $realprog_bin without the sanitizers"
        bin=$realprog_bin
    fi
fi
is_sanitized "$bin" && sanitized=yes
realprog_bin=$bin
sanitizer_logs=$realprog_work/sanitizer
mkdir -p "$sanitizer_logs"
# Leaks at exit are Qt's and the font libraries' caches; growth shows in RSS instead.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:quarantine_size_mb=4:log_path=$sanitizer_logs/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$sanitizer_logs/ubsan"

# With a session bus, as on a desktop. Without one, libdbus forks from its own thread to
# start one (dbus-launch --autolaunch), and the child frees memory before it execs: with
# the sanitizer's allocator locked by another thread at the fork, that child spun for
# ever and the program waited on it, showing no window.
realprog_before_start() { desktop_start_bus || realprog_fail "no session bus"; }
realprog_start_for_rebuilds $((seconds + 5))

echo "seconds,windows,fds,rss_kb" >"$samples"
start=$SECONDS
next_step=$((start + step_seconds))
steps=0
sample() {
    local fds rss
    fds=$(realprog_fd_count)
    rss=$(realprog_rss_kb)
    echo "$((SECONDS - start)),$(realprog_monitor_windows | wc -l),$fds,$rss" >>"$samples"
}
while [ $((SECONDS - start)) -lt "$seconds" ]; do
    realprog_alive || realprog_fail "the program ended after $((SECONDS - start)) s"
    [ "$realprog_pid" = "$pid" ] || realprog_fail "the process changed"
    if [ "$SECONDS" -ge "$next_step" ]; then
        steps=$((steps + 1))
        realprog_rebuild_step "$steps"
        sleep 1
        settings_check "$settings" || realprog_fail "step $steps: the settings file does not parse"
        next_step=$((next_step + step_seconds))
    fi
    sample
    sleep 2
done
desktop_screenshot "$realprog_artifacts/soak_end.png"
realprog_exit || realprog_fail "Exit did not end the program with status 0 (${realprog_exit_status:-still running})"
settings_check "$settings" || realprog_fail "the settings file does not parse after Exit"
reports=$(find "$sanitizer_logs" -type f | wc -l)
if [ "$reports" -ne 0 ]; then
    cat "$sanitizer_logs"/* >&2
    realprog_fail "$reports sanitizer report(s)"
fi

# Flat: after the warm-up, descriptors stay the same for the same number of windows, and
# RSS grows by less than 4 MB plus 2%. Under AddressSanitizer every allocation carries
# red zones and its recorded stacks, and freed blocks wait in quarantine, so a plain
# build's few hundred kB of allocator churn show several times over: 12 MB plus 2% there.
python3 - "$samples" "$warmup" "$sanitized" "$seconds" "$steps" >"$summary" <<'PY' || {
import csv, sys
path, warmup, sanitized, seconds, steps = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
rows = [{k: int(v) for k, v in r.items()} for r in csv.DictReader(open(path))]
after = [r for r in rows if r["seconds"] >= warmup]
if len(after) < 3:
    sys.exit("too few samples after the warm-up")
problems = []
lines = [f"soak: {seconds} s, {steps} adapter steps, sanitizers {sanitized}, warm-up {warmup} s"]
for windows in sorted({r["windows"] for r in after}):
    fds = [r["fds"] for r in after if r["windows"] == windows]
    lines.append(f"  {windows} windows: fds {min(fds)}..{max(fds)} over {len(fds)} samples")
    if max(fds) - min(fds) > 1:
        problems.append(f"descriptors with {windows} windows went from {min(fds)} to {max(fds)}")
first, last = after[0]["rss_kb"], after[-1]["rss_kb"]
peak = max(r["rss_kb"] for r in after)
lines.append(f"  RSS {rows[0]['rss_kb']} kB at start, {first} kB after the warm-up, {last} kB at the end, peak {peak} kB")
allowed = (12288 if sanitized == "yes" else 4096) + first // 50
lines.append(f"  RSS growth after the warm-up {last - first} kB (allowed {allowed} kB)")
if last - first > allowed:
    problems.append(f"RSS grew from {first} kB to {last} kB after the warm-up")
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
