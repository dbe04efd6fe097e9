#!/usr/bin/env python3
"""report.items.json after a run under Wine: it must be strict JSON of the documented shape,
its counts must be its items', and every file or folder it calls removed must be gone from the
prefix's drive_c (looked up case-blind, as Windows names them). Prints the counts."""
import json
import os
import sys

KINDS = {"registry-key", "registry-value", "file", "folder", "service", "process", "driver-package", "product",
         "install-manager", "device-driver"}
OUTCOMES = ["removed", "absent", "kept", "refused", "failed", "pending-restart", "would-remove"]


def fail(message):
    print("check-items-json: " + message, file=sys.stderr)
    sys.exit(1)


def on_drive_c(drive_c, target):
    """The host path of C:\\... when it exists (each name matched case-blind), else None."""
    if len(target) < 3 or target[1:3] != ":\\" or target[0].upper() != "C":
        return None
    here = drive_c
    for name in [n for n in target[3:].split("\\") if n]:
        try:
            match = [e for e in os.listdir(here) if e.lower() == name.lower()]
        except OSError:
            return None
        if not match:
            return None
        here = os.path.join(here, match[0])
    return here


def main():
    path, drive_c = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        raw = f.read()
    doc = json.loads(raw.decode("utf-8"), parse_constant=lambda c: fail("not JSON: " + c))
    if list(doc) != ["command", "started", "finished", "computer", "build", "exitCode", "counts", "preCleanup",
                     "components"]:
        fail("members: %s" % list(doc))
    if list(doc["counts"]) != OUTCOMES:
        fail("counts: %s" % list(doc["counts"]))
    items = list(doc["preCleanup"])
    for component in doc["components"]:
        if component["type"] not in ("driver", "application"):
            fail("component type " + component["type"])
        items += component["items"]
    counted = {o: 0 for o in OUTCOMES}
    for item in items:
        if list(item) != ["kind", "entry", "target", "outcome", "reason", "code"]:
            fail("item members: %s" % list(item))
        if item["kind"] not in KINDS or item["outcome"] not in OUTCOMES:
            fail("item: %s" % item)
        counted[item["outcome"]] += 1
        if item["outcome"] == "removed" and item["kind"] in ("file", "folder"):
            left = on_drive_c(drive_c, item["target"])
            if left is not None:
                fail("called removed, still there: %s (%s)" % (item["target"], left))
    if counted != doc["counts"]:
        fail("counts %s, items %s" % (doc["counts"], counted))
    if counted["removed"] == 0:
        fail("nothing removed")
    print(" ".join("%s=%d" % (o, counted[o]) for o in OUTCOMES))


main()
