#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Helper of bench/side-by-side.

  side_by_side.py sample OUT.json NAME=PID ...
      CPU time of each process from /proc/PID/task/*/schedstat (ns on the CPU, all
      threads; utime+stime counts in 10 ms steps, too coarse at these sizes), its VmRSS
      and VmHWM, and from smaps_rollup its Rss, Pss and USS (Private_Clean+Private_Dirty).
  side_by_side.py table SECONDS RUNDIR... [--startup FILE] [--title TEXT] [--notice]
      the table over the runs (each RUNDIR holds t0.json and t1.json): CPU seconds per
      SECONDS of wall time, RSS, PSS and USS at the end, exec to the first and to the last
      window mapped (FILE holds "name start ms=... last=..." lines). Each program's cell is
      the median over the runs; each ratio is taken within one run (or one round of
      starts) and the median of those ratios is given, with their range. With --notice
      (a first start), Kelparo's start-up is the notice's, set against the others' first
      window, and there is no last-window row.
"""
import json
import os
import re
import statistics
import sys
import time

NAMES = ("kelparo", "conky", "yardstick", "yardstick-one")
TITLES = {
    "kelparo": "Kelparo",
    "conky": "conky",
    "yardstick": "bare Qt 6",
    "yardstick-one": "bare Qt 6, one window repainting",
}
RATIOS = (("conky", "Kelparo / conky"), ("yardstick", "Kelparo / bare Qt"), ("yardstick-one", "Kelparo / bare Qt, one"))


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
    rollup = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("Rss", "Pss", "Private_Clean", "Private_Dirty"):
                    rollup[key] = int(value.split()[0])
    except OSError:
        pass  # a kernel without smaps_rollup: RSS alone
    if "Pss" in rollup:
        status["Pss"] = rollup["Pss"]
        status["Uss"] = rollup.get("Private_Clean", 0) + rollup.get("Private_Dirty", 0)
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
        row = {"cpu": (p1["sched_ns"] - p0["sched_ns"]) / 1e9 * seconds / wall, "rss": p1["VmRSS"] / 1024}
        if "Pss" in p1:
            row["pss"] = p1["Pss"] / 1024
            row["uss"] = p1["Uss"] / 1024
        rows[name] = row
    return rows


def median(values):
    return statistics.median(values) if values else None


def read_startup(path):
    """Rounds of starts: {start number: {name: {"first": ms, "last": ms}}}."""
    rounds = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"(\S+) (\d+) ms=([\d.]+) last=([\d.]+)", line)
            if m:
                rounds.setdefault(int(m[2]), {})[m[1]] = {"first": float(m[3]), "last": float(m[4])}
            elif line.strip():
                print(f"no window, or not all of them: {line.strip()}", file=sys.stderr)
    return list(rounds.values())


def table(seconds, dirs, startup, title, notice=False):
    runs = [one_run(d, seconds) for d in dirs]
    rounds = read_startup(startup) if startup else []
    # (label, format, the samples: one dict of name -> value per run or per round of starts)
    rows = [
        (f"CPU s per {seconds:g} s (schedstat)", "{:.3f}", [{n: r[n]["cpu"] for n in r} for r in runs]),
        ("steady RSS MiB", "{:.1f}", [{n: r[n]["rss"] for n in r} for r in runs]),
        ("steady PSS MiB", "{:.1f}", [{n: r[n]["pss"] for n in r if "pss" in r[n]} for r in runs]),
        ("steady USS MiB (private)", "{:.1f}", [{n: r[n]["uss"] for n in r if "uss" in r[n]} for r in runs]),
    ]
    if startup and notice:
        # Kelparo's monitor windows wait for someone to answer the notice: only the notice
        # is timed, against the others' first window.
        rows += [("exec to the notice (others: first window) mapped", "{:.0f} ms", [{n: s[n]["first"] for n in s} for s in rounds])]
    elif startup:
        rows += [
            ("exec to first window mapped", "{:.0f} ms", [{n: s[n]["first"] for n in s} for s in rounds]),
            ("exec to last window mapped", "{:.0f} ms", [{n: s[n]["last"] for n in s} for s in rounds]),
        ]

    def cell(v, fmt):
        return "—" if v is None else fmt.format(v)

    def ratio(samples, other):
        # Within each run first: the machine's load moves both programs of one run alike.
        values = sorted(s["kelparo"] / s[other] for s in samples if "kelparo" in s and s.get(other))
        if not values:
            return "—"
        if len(values) == 1:
            return f"{values[0]:.2f}"
        return f"{statistics.median(values):.2f} [{values[0]:.2f}–{values[-1]:.2f}]"

    present = [n for n in NAMES if any(n in r for r in runs)]
    if title:
        print(title)
    print(
        f"median of {len(runs)} runs of {seconds:g} s"
        + (f", start-up median of {len(rounds)} starts" if startup else "")
        + "; ratios: median [min–max] of the ratios within each run or round of starts"
    )
    print()
    print("| | " + " | ".join(TITLES[n] for n in present) + " | " + " | ".join(t for o, t in RATIOS if o in present) + " |")
    print("|---" * (1 + len(present) + sum(1 for o, _ in RATIOS if o in present)) + "|")
    for label, fmt, samples in rows:
        cells = [cell(median([s[n] for s in samples if n in s]), fmt) for n in present]
        ratios = [ratio(samples, o) for o, _ in RATIOS if o in present]
        print(f"| {label} | " + " | ".join(cells + ratios) + " |")
    print()
    print("per run, CPU s: " + "; ".join(", ".join(f"{n} {r[n]['cpu']:.3f}" for n in NAMES if n in r) for r in runs))


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "sample":
        sample(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 4 and sys.argv[1] == "table":
        args = sys.argv[3:]
        options = {}
        notice = "--notice" in args
        if notice:
            args.remove("--notice")
        for key in ("--startup", "--title"):
            if key in args:
                i = args.index(key)
                options[key] = args[i + 1]
                del args[i : i + 2]
        table(float(sys.argv[2]), args, options.get("--startup"), options.get("--title"), notice)
    else:
        raise SystemExit(__doc__)
