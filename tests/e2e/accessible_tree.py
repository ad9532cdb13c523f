#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program as a screen reader gets it, over AT-SPI (pyatspi).

  accessible_tree.py tree APP
      prints the application's tree: role, name, description, value, relations, and
      whether each object is showing.
  accessible_tree.py meters APP CAPTION KIND SECONDS DOWN UP [WINDOW SHOTS]
      finds the frame named CAPTION and its two showing meters named Download and
      Upload (KIND: "dial" for the speedometers, "bar" for the LED bars), listens to
      their value-changed events for SECONDS, and prints one line per event:
          event NAME VALUE TEXT
      and at the end, per meter, "summary NAME EVENTS MEDIAN". With WINDOW (an X
      window id) and SHOTS (a file prefix), right after each of the first events of the
      download meter it takes a picture of the window and reads the value again, and
      prints "shot FILE VALUE" when the value had not changed meanwhile.
      DOWN and UP are the paced rates in kB/s; the exit status is 1 when a meter is
      missing, silent, or far from its rate.
  accessible_tree.py pairs APP CAPTION
      prints "pair CAPTION_NAME -> VALUE_NAME" for every label of the frame that labels
      another object, and fails when a name holds a tilde.

Every wait is bounded.
"""

import statistics
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# How far a meter's median may lie from the paced rate.
TOLERANCE = 0.12


def find_app(name, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    sys.exit(f"no application named {name!r} on the accessibility bus")


def children(obj):
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield child


def showing(obj):
    return obj.getState().contains(pyatspi.STATE_SHOWING)


def value_of(obj):
    try:
        value = obj.queryValue()
    except NotImplementedError:
        return None
    return value.currentValue, value.maximumValue


def describe(obj):
    parts = [f"[{obj.getRoleName()}]", repr(obj.name)]
    if obj.description:
        parts.append(f"description={obj.description!r}")
    value = value_of(obj)
    if value is not None:
        parts.append(f"value={value[0]:g} of {value[1]:g}")
    for relation in obj.getRelationSet():
        targets = [relation.getTarget(i) for i in range(relation.getNTargets())]
        parts.append(f"{relation.getRelationType().value_nick}={[t.name for t in targets if t is not None]!r}")
    parts.append("showing" if showing(obj) else "hidden")
    return " ".join(parts)


def print_tree(obj, depth=0, limit=12):
    print("  " * depth + describe(obj))
    if depth < limit:
        for child in children(obj):
            print_tree(child, depth + 1, limit)


def frame(app, caption, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for window in children(app):
            if window.name == caption and window.getRole() == pyatspi.ROLE_FRAME:
                return window
        time.sleep(0.2)
    tops = [f"{w.getRoleName()} {w.name!r}" for w in children(app)]
    print(f"FAIL: no frame named {caption!r}; the application's windows: {tops}")
    sys.exit(1)


def meters(window):
    found = {}
    for child in children(window):
        if child.getRole() == pyatspi.ROLE_PROGRESS_BAR and showing(child):
            found[child.name] = child
    return found


def number_in(text):
    """The leading number of a value text such as '299.6 kB/s'."""
    head = text.split(" ", 1)[0].replace(",", ".")
    try:
        return float(head)
    except ValueError:
        return None


def cmd_tree(app_name):
    print_tree(find_app(app_name))


def cmd_meters(app_name, caption, kind, seconds, down, up, window_id=None, shots=None):
    app = find_app(app_name)
    window = frame(app, caption)
    deadline = time.monotonic() + 10
    found = meters(window)
    while not {"Download", "Upload"} <= found.keys() and time.monotonic() < deadline:
        time.sleep(0.2)
        found = meters(window)
    if not {"Download", "Upload"} <= found.keys():
        print(f"FAIL: the frame has no showing meters named Download and Upload: {sorted(found)}")
        print_tree(window)
        return 1
    expected = {"Download": float(down), "Upload": float(up)}
    events = {"Download": [], "Upload": []}
    shot_count = [0]

    def on_value(event):
        source = event.source
        if source is None or source.name not in events or source.getRole() != pyatspi.ROLE_PROGRESS_BAR:
            return
        if not showing(source):
            return
        current, _ = value_of(source)
        text = source.description
        events[source.name].append((current, text))
        print(f"event {source.name} {current:g} {text!r}", flush=True)
        if window_id and shots and source.name == "Download" and shot_count[0] < 10:
            path = f"{shots}{shot_count[0]}.png"
            subprocess.run(["import", "-window", window_id, path], check=False)
            again, _ = value_of(source)
            if again == current:
                shot_count[0] += 1
                print(f"shot {path} {current:g}", flush=True)

    # As a reader does: the description a client keeps is renewed by its change events.
    def on_description(event):
        pass

    pyatspi.Registry.registerEventListener(on_description, "object:property-change:accessible-description")
    pyatspi.Registry.registerEventListener(on_value, "object:property-change:accessible-value")
    GLib.timeout_add(int(float(seconds) * 1000), lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_value, "object:property-change:accessible-value")
    pyatspi.Registry.deregisterEventListener(on_description, "object:property-change:accessible-description")

    status = 0
    for name in ("Download", "Upload"):
        seen = events[name]
        meter = found[name]
        # The first events are the rates of ticks that were only partly under traffic.
        steady = [v for v, _ in seen[2:]] or [v for v, _ in seen]
        median = statistics.median(steady) if steady else float("nan")
        print(f"summary {name} {len(seen)} {median:g}")
        print(describe(meter))
        if len(seen) < 4:
            print(f"FAIL: {name}: {len(seen)} value-changed events in {seconds} s of traffic")
            status = 1
            continue
        if abs(median - expected[name]) > expected[name] * TOLERANCE:
            print(f"FAIL: {name} reads {median:g} kB/s, the paced rate is {expected[name]:g} kB/s")
            status = 1
        for value, text in seen:
            shown = number_in(text or "")
            if shown is None or abs(shown - value) > 1e-9 or "kB/s" not in text:
                print(f"FAIL: {name}: value {value:g} read with the text {text!r}")
                status = 1
                break
            if kind == "bar" and " of 10 lit" not in text:
                print(f"FAIL: {name}: the LED bar does not say how many of ten are lit: {text!r}")
                status = 1
                break
        if kind == "bar" and status == 0:
            # The lamps follow the needle, the mean of two ticks, one tick late.
            full_scale = value_of(meter)[1]
            want = round(expected[name] / (full_scale / 10))
            lit = [int(t.rsplit(", ", 1)[1].split(" ")[0]) for _, t in seen[3:]]
            if not lit or abs(statistics.median(lit) - want) > 1:
                print(f"FAIL: {name}: {lit} of 10 lit, {want} expected at {expected[name]:g} of {full_scale:g}")
                status = 1
    return status


def cmd_pairs(app_name, caption):
    window = frame(find_app(app_name), caption)
    status = 0
    stack = [window]
    while stack:
        obj = stack.pop()
        stack.extend(children(obj))
        if "~" in (obj.name or ""):
            print(f"FAIL: a name with tildes: {obj.name!r}")
            status = 1
        for relation in obj.getRelationSet():
            if relation.getRelationType() != pyatspi.RELATION_LABEL_FOR:
                continue
            for i in range(relation.getNTargets()):
                target = relation.getTarget(i)
                back = [
                    r.getTarget(j).name
                    for r in target.getRelationSet()
                    if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                    for j in range(r.getNTargets())
                ]
                print(f"pair {obj.name!r} -> {target.name!r} [{target.getRoleName()}]")
                if obj.name not in back:
                    print(f"FAIL: {target.name!r} is not labelled by {obj.name!r} in return")
                    status = 1
    return status


def main(argv):
    if len(argv) >= 2 and argv[0] == "tree":
        cmd_tree(argv[1])
        return 0
    if len(argv) >= 7 and argv[0] == "meters":
        return cmd_meters(*argv[1:])
    if len(argv) == 3 and argv[0] == "pairs":
        return cmd_pairs(argv[1], argv[2])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
