#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Helper of bench/side-by-side.

  side_by_side.py sample OUT.json NAME=PID ...
      CPU time of each process from /proc/PID/task/*/schedstat (ns on the CPU, all
      threads; utime+stime counts in 10 ms steps, too coarse at these sizes) and its
      VmRSS and VmHWM.
  side_by_side.py table SECONDS RUNDIR... [--startup FILE]
      the table over the runs (each RUNDIR holds t0.json and t1.json): CPU seconds per
      SECONDS of wall time, resident memory at the end, exec to first window mapped (FILE
      holds "name ms=..." lines), each the median over the runs, and the ratios.
"""
import json
import os
import re
import statistics
import sys
import time

NAMES = ("kelparo", "conky", "yardstick")
TITLES = {"kelparo": "Kelparo", "conky": "conky", "yardstick": "bare Qt 6"}


def snapshot(pid):
    ns = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                ns += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended between the listing and the read
    status = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM", "Threads"):
                status[key] = int(value.split()[0])
    return {"sched_ns": ns, **status}


def sample(out, pairs):
    procs = {}
    for pair in pairs:
        name, _, pid = pair.partition("=")
        try:
            procs[name] = {"pid": int(pid), **snapshot(pid)}
        except (OSError, ValueError) as e:
            procs[name] = {"pid": pid, "error": str(e)}
    with open(out, "w") as f:
        json.dump({"t": time.monotonic(), "procs": procs}, f, indent=1)


def one_run(d, seconds):
    with open(f"{d}/t0.json") as f:
        a = json.load(f)
    with open(f"{d}/t1.json") as f:
        b = json.load(f)
    wall = b["t"] - a["t"]
    rows = {}
    for name, p1 in b["procs"].items():
        p0 = a["procs"].get(name, {})
        if "error" in p1 or "error" in p0 or not p0:
            print(f"{d}: {name}: {p1.get('error') or p0.get('error') or 'not sampled'}", file=sys.stderr)
            continue
        rows[name] = {"cpu": (p1["sched_ns"] - p0["sched_ns"]) / 1e9 * seconds / wall, "rss": p1["VmRSS"] / 1024}
    return rows


def median(values):
    return statistics.median(values) if values else None


def table(seconds, dirs, startup):
    runs = [one_run(d, seconds) for d in dirs]
    cpu = {n: median([r[n]["cpu"] for r in runs if n in r]) for n in NAMES}
    rss = {n: median([r[n]["rss"] for r in runs if n in r]) for n in NAMES}
    start = {n: None for n in NAMES}
    counts = {n: 0 for n in NAMES}
    if startup:
        times = {}
        with open(startup) as f:
            for line in f:
                m = re.match(r"(\S+) ms=([\d.]+)", line)
                if m:
                    times.setdefault(m[1], []).append(float(m[2]))
                elif line.strip():
                    print(f"no window: {line.strip()}", file=sys.stderr)
        start = {n: median(times.get(n, [])) for n in NAMES}
        counts = {n: len(times.get(n, [])) for n in NAMES}

    def cell(v, fmt):
        return "—" if v is None else fmt.format(v)

    def ratio(n, d):
        return "" if n is None or not d else f"{n / d:.2f}"

    print(f"median of {len(runs)} runs of {seconds:g} s" + (f", start-up median of {counts['kelparo']} starts" if startup else ""))
    print()
    print("| | " + " | ".join(TITLES[n] for n in NAMES) + " | Kelparo / conky | Kelparo / bare Qt |")
    print("|---|---|---|---|---|---|")
    for label, values, fmt in (
        (f"CPU s per {seconds:g} s (schedstat)", cpu, "{:.3f}"),
        ("steady RSS MiB", rss, "{:.1f}"),
        ("exec to first window mapped", start, "{:.0f} ms"),
    ):
        k, c, y = (values[n] for n in NAMES)
        print(f"| {label} | {cell(k, fmt)} | {cell(c, fmt)} | {cell(y, fmt)} | {ratio(k, c)} | {ratio(k, y)} |")
    print()
    print("per run, CPU s: " + "; ".join(", ".join(f"{n} {r[n]['cpu']:.3f}" for n in NAMES if n in r) for r in runs))


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "sample":
        sample(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 4 and sys.argv[1] == "table":
        args = sys.argv[3:]
        startup = None
        if "--startup" in args:
            i = args.index("--startup")
            startup = args[i + 1]
            del args[i : i + 2]
        table(float(sys.argv[2]), args, startup)
    else:
        raise SystemExit(__doc__)
