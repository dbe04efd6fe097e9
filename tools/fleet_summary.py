#!/usr/bin/env python3
"""What a cleanup across a fleet left: every items.json under a folder, one line per machine
and one line per item still present anywhere.

    fleet_summary.py FOLDER [--csv FILE]

FOLDER is where the runs left their results (a share with a folder per computer, or the
folder a deployment engine fetched them into); every file named items.json below it is read,
one per machine. The machine is the file's "computer", or the folder holding the file when
the file names none. When two files name one computer, the later run (by "finished", then
"started") is the machine's result and the other is named on standard error.

Per machine: the run's exit code and what it means, the items removed, the items left (failed:
the run meant to remove them and they are still there) and the items waiting for a restart,
counted as the run's exit code counts them. Per item still present (left or waiting for a
restart) on any machine: its kind and target, on how many machines and on which (with the
outcome on each). Items kept by a rule or refused by the safety net stay by decision and are
not leftovers. Targets are compared as Windows compares
names, case-blind. --csv FILE writes the same rows as CSV (UTF-8): a "record" column says
"machine" or "item".

A run that could write no items.json (1618: another run holds the machine; 1603 before its
folder was made) is known by the exit code its deployment engine recorded: a file named
exit-code.txt holding the number, in the machine's folder. It counts when the folder has no
readable items.json; the machine is the folder's name and its counts are unknown ("-"). When
both are there and disagree, the items.json is of another run (one left from an earlier run,
most likely): it is named on standard error and the engine's code counts.

A file that cannot be read (empty, not UTF-8, not JSON, cut off mid-way, missing a field or a
field of the wrong type) is named on standard error with the reason and skipped; the others
are still summed up. A UTF-8 byte order mark (as Windows PowerShell 5 writes one) is named on
standard error and read past.

Exit codes:
  0  at least one items.json (or exit-code.txt) was read (some others may have been skipped, see standard error)
  1  nothing could be read: no items.json or exit-code.txt under FOLDER, or every one was skipped
  2  bad command line, FOLDER is not a folder, or the CSV file cannot be written
"""

import argparse
import csv
import datetime
import json
import os
import re
import sys

PROGRAM = "fleet_summary.py"
RESULTS_FILE = "items.json"
EXIT_CODE_FILE = "exit-code.txt"

# The outcome of an item the run meant to remove and left (as the exit code counts it: 1 exactly
# when some item has it).
LEFT = ("failed",)
PENDING = "pending-restart"
OUTCOMES = ("removed", "absent", "kept", "refused", "failed", "pending-restart", "would-remove")

# What the command line's exit codes mean, as a deployment engine reads them.
RESULTS = {
    0: "done",
    3010: "done, restart needed",
    1: "items left",
    1602: "stopped before the end",
    1603: "could not run",
    1618: "another run in progress",
    87: "bad command line",
}

CSV_FIELDS = ("record", "machine", "exitCode", "result", "removed", "left", "pendingRestart",
              "command", "finished", "file", "kind", "target", "machineCount", "machines")


class BadFile(Exception):
    """A results file that cannot be read, with the reason."""


def fold(text):
    """A name as Windows compares it: case-blind, and a run of backslashes inside a path one
    separator (C:\\Windows\\x.dll is C:\\Windows\\x.dll), a leading \\\\ of a share kept."""
    head = "\\\\" if text.startswith("\\\\") else ""
    return head + re.sub(r"\\+", r"\\", text[len(head):]).upper()


def moment(text):
    """An ISO 8601 time as a comparable moment (UTC); None when it is not one."""
    try:
        when = datetime.datetime.fromisoformat(text)
    except (TypeError, ValueError):
        return None
    if when.tzinfo is None:
        when = when.replace(tzinfo=datetime.timezone.utc)
    return when.astimezone(datetime.timezone.utc)


def result_text(code):
    return RESULTS.get(code, "exit code %d" % code)


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def field(obj, name, kind, where, required=True):
    """obj[name] checked against kind ("str", "int", "list", "object"); None when it is optional and missing."""
    if name not in obj or obj[name] is None:
        if required:
            raise BadFile("%s has no \"%s\"" % (where, name))
        return None
    value = obj[name]
    ok = {"str": lambda v: isinstance(v, str), "int": is_int,
          "list": lambda v: isinstance(v, list), "object": lambda v: isinstance(v, dict)}[kind](value)
    if not ok:
        raise BadFile("%s: \"%s\" is %s, not %s" % (where, name, type(value).__name__,
                                                      {"str": "text", "int": "a whole number",
                                                       "list": "a list", "object": "an object"}[kind]))
    return value


def read_item(item, where):
    if not isinstance(item, dict):
        raise BadFile("%s is not an object" % where)
    kind = field(item, "kind", "str", where)
    target = field(item, "target", "str", where)
    outcome = field(item, "outcome", "str", where)
    if outcome not in OUTCOMES:
        raise BadFile("%s: unknown outcome \"%s\"" % (where, outcome))
    code = field(item, "code", "int", where, required=False)
    return {"kind": kind, "target": target, "outcome": outcome, "code": code}


class Machine:
    """One machine's run, as its items.json tells it (items None: only its exit code is known)."""

    def __init__(self, path, name, doc, notes):
        self.path = path
        self.name = name
        self.notes = notes
        self.exit_code = doc["exitCode"]
        self.command = doc.get("command") or ""
        self.started = doc.get("started") or ""
        self.finished = doc.get("finished") or ""
        self.items = doc["items"]
        self.when = doc.get("when") or moment(self.finished) or moment(self.started)

    def count(self, outcomes):
        if self.items is None:
            return None
        return sum(1 for item in self.items if item["outcome"] in outcomes)

    @property
    def removed(self):
        return self.count(("removed",))

    @property
    def left(self):
        return self.count(LEFT)

    @property
    def pending(self):
        return self.count((PENDING,))


def unclosed(text):
    """True when the text ends inside a string, an object or a list: a document cut off mid-way."""
    depth, in_string, escaped = 0, False, False
    for ch in text:
        if in_string:
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                in_string = False
        elif ch == '"':
            in_string = True
        elif ch in "[{":
            depth += 1
        elif ch in "]}":
            depth -= 1
    return in_string or depth > 0


def read_results(path):
    """The Machine of one items.json; raises BadFile with the reason it cannot be read."""
    notes = []
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise BadFile("cannot be opened (%s)" % (e.strerror or e))
    if not data.strip():
        raise BadFile("empty file")
    if data.startswith(b"\xef\xbb\xbf"):
        notes.append("starts with a UTF-8 byte order mark (read past it)")
        data = data[3:]
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise BadFile("not UTF-8 text (byte %d)" % e.start)
    try:
        doc = json.loads(text)
    except json.JSONDecodeError as e:
        if unclosed(text):
            raise BadFile("cut off (it ends inside the document, after %d characters)" % len(text))
        raise BadFile("not JSON (line %d column %d: %s)" % (e.lineno, e.colno, e.msg))
    if not isinstance(doc, dict):
        raise BadFile("not a results document (a JSON %s, not an object)" % type(doc).__name__)
    field(doc, "exitCode", "int", "the file")
    computer = field(doc, "computer", "str", "the file", required=False)
    for name in ("command", "started", "finished"):
        field(doc, name, "str", "the file", required=False)
    items = []
    pre = field(doc, "preCleanup", "list", "the file", required=False) or []
    for i, item in enumerate(pre):
        items.append(read_item(item, "preCleanup item %d" % (i + 1)))
    components = field(doc, "components", "list", "the file")
    for c, component in enumerate(components):
        where = "component %d" % (c + 1)
        if not isinstance(component, dict):
            raise BadFile("%s is not an object" % where)
        key = field(component, "key", "str", where)
        for i, item in enumerate(field(component, "items", "list", "component %s" % key)):
            items.append(read_item(item, "component %s item %d" % (key, i + 1)))
    if not computer or not computer.strip():
        computer = os.path.basename(os.path.dirname(os.path.abspath(path)))
        notes.append("names no computer: taken as %s, its folder" % computer)
    doc = dict(doc, items=items)
    return Machine(path, computer.strip(), doc, notes)


def read_exit_code(path):
    """The Machine of an engine's exit-code.txt: the folder's name and the code alone."""
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8-sig").strip()
    except OSError as e:
        raise BadFile("cannot be opened (%s)" % (e.strerror or e))
    except UnicodeDecodeError:
        raise BadFile("not UTF-8 text")
    if not re.fullmatch(r"-?[0-9]+", text):
        raise BadFile("holds no exit code (\"%s\")" % text[:40])
    when = datetime.datetime.fromtimestamp(os.path.getmtime(path), datetime.timezone.utc)
    name = os.path.basename(os.path.dirname(os.path.abspath(path)))
    return Machine(path, name, {"exitCode": int(text), "items": None, "when": when}, [])


def find_results(folder):
    """(items.json or None, exit-code.txt or None) of every folder under folder holding either
    (names compared case-blind), in a stable order."""
    found = []
    for parent, dirs, files in os.walk(folder):
        dirs.sort()
        named = {name.lower(): os.path.join(parent, name) for name in sorted(files, reverse=True)}
        results, code = named.get(RESULTS_FILE), named.get(EXIT_CODE_FILE)
        if results or code:
            found.append((results, code))
    return found


def later(a, b):
    """The later of two runs of one machine: by when it finished (or started, or the engine
    recorded it), then by path."""
    never = datetime.datetime.min.replace(tzinfo=datetime.timezone.utc)
    return max(a, b, key=lambda m: (m.when or never, m.path))


def read_folder(results, code, folder, warn):
    """The Machine of one folder: its items.json, else the engine's exit code; None when neither reads."""
    machine = None
    if results:
        try:
            machine = read_results(results)
        except BadFile as e:
            warn("skipped %s: %s" % (os.path.relpath(results, folder), e))
    recorded = None
    if code:
        try:
            recorded = read_exit_code(code)
        except BadFile as e:
            warn("skipped %s: %s" % (os.path.relpath(code, folder), e))
    if machine and recorded and machine.exit_code != recorded.exit_code:
        warn("%s says %d, %s %d: the items.json is of another run than the one the engine recorded "
             "last; the engine's code counts" %
             (os.path.relpath(results, folder), machine.exit_code, os.path.relpath(code, folder),
              recorded.exit_code))
        return recorded
    return machine or recorded


def summarise(folder, warn):
    """(machines sorted by name, items still present sorted by machines then target, files read)."""
    machines = {}
    read = 0
    for results, code in find_results(folder):
        machine = read_folder(results, code, folder, warn)
        if machine is None:
            continue
        read += 1
        for note in machine.notes:
            warn("%s %s" % (os.path.relpath(machine.path, folder), note))
        key = fold(machine.name)
        if key in machines:
            kept = later(machines[key], machine)
            dropped = machine if kept is not machine else machines[key]
            warn("%s is an earlier result of %s than %s: not counted" %
                 (os.path.relpath(dropped.path, folder), machine.name, os.path.relpath(kept.path, folder)))
            machines[key] = kept
        else:
            machines[key] = machine
    ordered = sorted(machines.values(), key=lambda m: fold(m.name))
    present = {}
    for machine in ordered:
        for item in machine.items or []:
            if item["outcome"] not in LEFT + (PENDING,):
                continue
            key = (item["kind"], fold(item["target"]))
            entry = present.setdefault(key, {"kind": item["kind"], "target": item["target"], "on": {}})
            outcome = item["outcome"] + (" %d" % item["code"] if item["outcome"] == "failed" and item["code"] else "")
            entry["on"].setdefault(fold(machine.name), (machine.name, outcome))
    items = sorted(present.values(), key=lambda e: (-len(e["on"]), e["kind"], fold(e["target"])))
    return ordered, items, read


def machine_result(m):
    return result_text(m.exit_code) + (" (no items.json)" if m.items is None else "")


def machines_of(entry):
    return ["%s (%s)" % on for on in sorted(entry["on"].values(), key=lambda on: fold(on[0]))]


def table(rows):
    widths = [max(len(str(row[i])) for row in rows) for i in range(len(rows[0]))]
    return ["  ".join(str(cell).ljust(w) for cell, w in zip(row, widths)).rstrip() for row in rows]


def report(machines, items, skipped):
    lines = ["%d machine(s) read%s" % (len(machines), ", %d file(s) skipped (see standard error)" % skipped
                                         if skipped else "")]
    rows = [("machine", "exit", "result", "removed", "left", "pending restart")]
    for m in machines:
        counts = ["-" if n is None else n for n in (m.removed, m.left, m.pending)]
        rows.append([m.name, m.exit_code, machine_result(m)] + counts)
    lines += table(rows)
    lines.append("")
    if not items:
        lines.append("no item is still present on any machine")
    else:
        lines.append("%d item(s) still present" % len(items))
        rows = [("kind", "target", "machines", "which")]
        for e in items:
            rows.append((e["kind"], e["target"], len(e["on"]), ", ".join(machines_of(e))))
        lines += table(rows)
    return lines


def write_csv(path, machines, items, folder):
    with open(path, "w", newline="", encoding="utf-8") as f:
        out = csv.DictWriter(f, fieldnames=CSV_FIELDS)
        out.writeheader()
        for m in machines:
            out.writerow({"record": "machine", "machine": m.name, "exitCode": m.exit_code,
                          "result": machine_result(m), "removed": m.removed, "left": m.left,
                          "pendingRestart": m.pending, "command": m.command, "finished": m.finished,
                          "file": os.path.relpath(m.path, folder)})
        for e in items:
            out.writerow({"record": "item", "kind": e["kind"], "target": e["target"],
                          "machineCount": len(e["on"]), "machines": "; ".join(machines_of(e))})


def main(argv=None, stdout=None, stderr=None):
    stdout = stdout or sys.stdout
    stderr = stderr or sys.stderr
    parser = argparse.ArgumentParser(prog=PROGRAM, description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__[__doc__.index("Exit codes:"):])
    parser.add_argument("folder", help="the folder holding the machines' items.json files")
    parser.add_argument("--csv", metavar="FILE", help="also write the summary as CSV to FILE")
    try:
        args = parser.parse_args(argv)
    except SystemExit as e:
        return e.code if isinstance(e.code, int) else 2
    if not os.path.isdir(args.folder):
        print("%s: %s is not a folder" % (PROGRAM, args.folder), file=stderr)
        return 2
    skipped = []

    def warn(text):
        if text.startswith("skipped "):
            skipped.append(text)
        print("%s: %s" % (PROGRAM, text), file=stderr)

    machines, items, read = summarise(args.folder, warn)
    if read == 0:
        print("%s: no readable items.json or exit-code.txt under %s" % (PROGRAM, args.folder), file=stderr)
        return 1
    for line in report(machines, items, len(skipped)):
        print(line, file=stdout)
    if args.csv:
        try:
            write_csv(args.csv, machines, items, args.folder)
        except OSError as e:
            print("%s: cannot write %s: %s" % (PROGRAM, args.csv, e.strerror or e), file=stderr)
            return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
