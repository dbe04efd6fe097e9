#!/usr/bin/env python3
"""Reads the items.json a tarvoclean command wrote, for the Wine suite (tarvoclean-wine.sh).

  items.py check FILE COMMAND EXITCODE   the shape scripts and fleet tools rely on, and the
                                         exit code against the outcomes; prints what is wrong
  items.py set FILE OUTCOME...           "kind<TAB>target" of every item with one of the
                                         outcomes, sorted, targets case-blind with runs of backslashes as one
  items.py find FILE KIND TARGET         "outcome<TAB>code<TAB>reason" of the items of that kind
                                         whose target ends with TARGET (case-blind)
  items.py counts FILE                   "outcome=N" for every outcome, in the file's order
  items.py compare PREVIEW RUN           the preview's would-remove set against what the run took
                                         (removed, pending-restart, failed), by kind and target:
                                         one line per difference, with what it points to
"""
import json
import re
import sys

KINDS = {"registry-key", "registry-value", "file", "folder", "service", "process", "driver-package",
         "product", "install-manager", "device-driver"}
OUTCOMES = ["removed", "absent", "kept", "refused", "failed", "pending-restart", "would-remove"]
TOP = ["command", "started", "finished", "computer", "build", "exitCode", "counts", "preCleanup", "components"]
ITEM = ["kind", "entry", "target", "outcome", "reason", "code"]
ISO = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$")


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf"):
        raise ValueError("items.json starts with a byte order mark")
    return json.loads(data.decode("utf-8"))


def items(doc):
    for item in doc["preCleanup"]:
        yield item
    for component in doc["components"]:
        for item in component["items"]:
            yield item


def check(doc, command, exit_code):
    wrong = []
    if list(doc.keys()) != TOP:
        wrong.append("top-level members %s, not %s" % (list(doc.keys()), TOP))
        return wrong
    if command not in doc["command"].split():
        wrong.append("command %r does not name %s" % (doc["command"], command))
    for when in ("started", "finished"):
        if not isinstance(doc[when], str) or not ISO.match(doc[when]):
            wrong.append("%s %r is no ISO 8601 time with its offset" % (when, doc[when]))
    if doc["started"] > doc["finished"] and doc["started"][19:] == doc["finished"][19:]:
        wrong.append("finished before it started")
    if not isinstance(doc["computer"], str) or not doc["computer"]:
        wrong.append("no computer name")
    if not isinstance(doc["build"], str) or not re.match(r"^\d+\.\d+", doc["build"]):
        wrong.append("build %r is no Windows version" % doc["build"])
    if doc["exitCode"] != exit_code:
        wrong.append("exitCode %r, the process ended with %d" % (doc["exitCode"], exit_code))
    if not isinstance(doc["preCleanup"], list) or not isinstance(doc["components"], list):
        wrong.append("preCleanup and components are not lists")
        return wrong
    for component in doc["components"]:
        if list(component.keys()) != ["key", "type", "status", "items"]:
            wrong.append("component members %s" % list(component.keys()))
            return wrong
        if component["type"] not in ("driver", "application"):
            wrong.append("component %s has type %r" % (component["key"], component["type"]))
        if not component["key"]:
            wrong.append("a component without its key")
    tally = dict.fromkeys(OUTCOMES, 0)
    for item in items(doc):
        if list(item.keys()) != ITEM:
            wrong.append("item members %s" % list(item.keys()))
            return wrong
        if item["kind"] not in KINDS:
            wrong.append("kind %r" % item["kind"])
        if item["outcome"] not in OUTCOMES:
            wrong.append("outcome %r" % item["outcome"])
            continue
        if not isinstance(item["code"], int):
            wrong.append("code %r is no number" % item["code"])
        if not item["entry"] or not item["target"]:
            wrong.append("an item without its entry or target: %s" % item)
        if item["outcome"] in ("kept", "refused", "failed", "pending-restart") and not item["reason"]:
            wrong.append("a %s item gives no reason: %s" % (item["outcome"], item["target"]))
        tally[item["outcome"]] += 1
    if list(doc["counts"].keys()) != OUTCOMES:
        wrong.append("counts %s, not one number per outcome %s" % (list(doc["counts"].keys()), OUTCOMES))
    elif doc["counts"] != tally:
        wrong.append("counts %s, the items give %s" % (doc["counts"], tally))
    if tally["removed"] + tally["would-remove"] + tally["absent"] == 0:
        wrong.append("no item was looked at")
    # The exit code and the results agree.
    if command == "run" and exit_code in (0, 1, 3010):
        expected = 1 if tally["failed"] else 3010 if tally["pending-restart"] else 0
        if exit_code != expected:
            wrong.append("run ended with %d, its items give %d (%s)" % (exit_code, expected, tally))
    if command == "run" and tally["would-remove"]:
        wrong.append("a run reports would-remove items")
    if command in ("preview", "verify") and (tally["removed"] or tally["pending-restart"]):
        wrong.append("%s reports removed items" % command)
    if command == "verify" and exit_code in (0, 1) and exit_code != (1 if tally["would-remove"] else 0):
        wrong.append("verify ended with %d while %d items are still there" % (exit_code, tally["would-remove"]))
    return wrong


def fold(text):
    """A target as compared here: case-blind, a run of backslashes as one (the document's
    entries may double them, and Windows reads them as one)."""
    return re.sub(r"\\+", r"\\", text.upper())


def taken(doc, outcomes):
    return {(i["kind"], fold(i["target"])) for i in items(doc) if i["outcome"] in outcomes}


def outcomes_of(doc, kind, target):
    said = []
    for i in items(doc):
        if i["kind"] == kind and fold(i["target"]) == target:
            text = i["outcome"] + (" (%s)" % i["reason"] if i["reason"] else "")
            if text not in said:
                said.append(text)
    return said


def why(side, kind, target, preview, run, run_taken):
    """What a difference points to, as measured on the demo machine."""
    if side == "preview":
        user = re.match(r"^HKEY_USERS\\S-1-5-21-[0-9-]+\\(.*)$", target)
        if kind == "registry-key" and user and ("registry-key", "HKEY_CURRENT_USER\\" + user.group(1)) in run_taken:
            return "the signed-in user's own hive, one key with HKEY_CURRENT_USER\\%s, which the run took " \
                   "first; the preview did not read the two names as one key (the token's user?)" % user.group(1)
        service = re.match(r"^HKEY_LOCAL_MACHINE\\SYSTEM\\CURRENTCONTROLSET\\SERVICES\\([^\\]+)$", target)
        if kind == "registry-key" and service and ("service", service.group(1)) in run_taken:
            return "the key of the service %s, which the service manager deletes with the service; the " \
                   "preview's deletion of the service left it" % service.group(1)
        if kind == "registry-key" and re.search(r"\\CURRENTVERSION\\UNINSTALL\\\{", target):
            return "a product's registration, which the product's uninstall took in the run; the preview " \
                   "kept it after msiexec /x would have run"
        return "the run found it %s" % "/".join(outcomes_of(run, kind, target))
    return "the preview found it %s" % "/".join(outcomes_of(preview, kind, target))


def compare(preview, run):
    would = taken(preview, {"would-remove"})
    run_taken = taken(run, {"removed", "pending-restart", "failed"})
    lines = []
    for kind, target in sorted(would - run_taken):
        lines.append("preview only: %s %s: %s" % (kind, target, why("preview", kind, target, preview, run, run_taken)))
    for kind, target in sorted(run_taken - would):
        lines.append("run only: %s %s: %s" % (kind, target, why("run", kind, target, preview, run, run_taken)))
    return lines


def main():
    what, path = sys.argv[1], sys.argv[2]
    try:
        doc = load(path)
    except (OSError, ValueError) as e:
        print("cannot read %s: %s" % (path, e))
        return 1
    if what == "check":
        wrong = check(doc, sys.argv[3], int(sys.argv[4]))
        for line in wrong:
            print(line)
        return 1 if wrong else 0
    if what == "set":
        wanted = set(sys.argv[3:])
        lines = {"%s\t%s" % (i["kind"], fold(i["target"])) for i in items(doc) if i["outcome"] in wanted}
        for line in sorted(lines):
            print(line)
        return 0
    if what == "find":
        kind, tail = sys.argv[3], fold(sys.argv[4])
        for i in items(doc):
            if i["kind"] == kind and fold(i["target"]).endswith(tail):
                print("%s\t%s\t%s" % (i["outcome"], i["code"], i["reason"]))
        return 0
    if what == "compare":
        try:
            run = load(sys.argv[3])
        except (OSError, ValueError) as e:
            print("cannot read %s: %s" % (sys.argv[3], e))
            return 1
        lines = compare(doc, run)
        for line in lines:
            print(line)
        return 1 if lines else 0
    if what == "counts":
        print(" ".join("%s=%s" % kv for kv in doc["counts"].items()))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
