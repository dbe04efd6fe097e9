#!/usr/bin/env python3
"""report.items.json after a run under Wine: it must be strict JSON of the documented shape,
its counts must be its items', and every file or folder it calls removed must be gone from the
prefix's drive_c (looked up case-blind, as Windows names them). Given the planter's inventory
after the run (tools/inventory.sh), every removed item the inventory knows must be absent there.
Prints the counts.
Usage: check-items-json.py ITEMS_JSON DRIVE_C [INVENTORY_AFTER]"""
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


def single(path):
    """A Windows path with each run of separators read as one, case-blind."""
    out = ""
    for c in path:
        if c != "\\" or not out.endswith("\\"):
            out += c
    return out.rstrip("\\").lower()


def inventory_names(item):
    """The inventory's (kind, name) lines the item may stand as."""
    kind, target = item["kind"], item["target"]
    if kind == "registry-key":
        return [("key", single(target))]
    if kind == "registry-value":
        key, _, name = target.rpartition("\\")
        return [("value", single(key) + " | " + name.lower())]
    if kind in ("file", "folder"):
        return [(kind, single(target))]
    if kind == "driver-package":
        return [("package", single(target))]
    if kind == "service":
        return [("service", target.lower())]
    return []


def check_inventory(items, path):
    present, known = set(), set()
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 3:
                continue
            name = (parts[1], parts[2].lower() if parts[1] in ("value", "service") else single(parts[2]))
            if parts[1] == "product":
                name = ("product", parts[2].rpartition(" | ")[2].lower())
            known.add(name)
            if parts[0] == "present":
                present.add(name)
    matched = 0
    for item in items:
        if item["outcome"] != "removed":
            continue
        names = inventory_names(item)
        if item["kind"] == "product":
            names = [("product", item["target"].lower())]
        for name in names:
            if name in known:
                matched += 1
                if name in present:
                    fail("called removed, the inventory has it: %s %s" % name)
    if matched == 0:
        fail("no removed item is in the inventory")
    return matched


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
    # The program's pre-cleanup and Cleanup.dll's components in one file: the record crossed
    # the module boundary.
    if not doc["preCleanup"] or not doc["components"]:
        fail("pre-cleanup items %d, components %d: one record holds both" % (len(doc["preCleanup"]),
                                                                            len(doc["components"])))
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
    checked = ""
    if len(sys.argv) > 3:
        checked = " (%d removed items gone by the inventory)" % check_inventory(items, sys.argv[3])
    print(" ".join("%s=%d" % (o, counted[o]) for o in OUTCOMES) + checked)


main()
