#!/usr/bin/env python3
"""The fleet summary over a share of made-up results: the machine lines, the items still
present, the CSV, and the files it must name and skip without stopping."""

import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "tools", "fleet_summary.py")
sys.path.insert(0, os.path.join(ROOT, "tools"))

import fleet_summary  # noqa: E402

AGENT = r"C:\Program Files\Tarvo\Update Agent\tvupdsvc.exe"
PANEL = r"C:\Program Files\Tarvo\Control Centre\tvccpanel.dll"


def item(kind, target, outcome, code=0, reason=""):
    return {"kind": kind, "entry": target, "target": target, "outcome": outcome, "reason": reason, "code": code}


def results(computer, exit_code, items=(), pre=(), finished="2026-12-21T22:10:00+00:00"):
    """An items.json as tarvoclean writes it: counts per outcome, one component holding the items."""
    counts = {}
    for i in list(items) + list(pre):
        counts[i["outcome"]] = counts.get(i["outcome"], 0) + 1
    doc = {"command": "tarvoclean run", "started": "2026-12-21T22:00:00+00:00", "finished": finished,
           "build": "x86_64", "exitCode": exit_code, "counts": counts, "preCleanup": list(pre),
           "components": [{"key": "Control Centre", "type": "application",
                           "status": "Fail" if exit_code == 1 else "Pass", "items": list(items)}]}
    if computer is not None:
        doc["computer"] = computer
    return doc


def clean():
    return [item("file", PANEL, "removed"), item("folder", r"C:\Program Files\Tarvo\Control Centre", "removed"),
            item("registry-key", r"HKLM\SOFTWARE\Tarvo\Control Centre", "removed"),
            item("file", r"C:\Windows\System32\tvold.dll", "absent"),
            item("file", r"C:\Windows\System32\msvcp140.dll", "kept", reason="a Windows file"),
            item("folder", r"C:\Windows", "refused", reason="a protected location")]


def fleet():
    """Six machines and a file cut mid-way, one folder per computer as a share holds them."""
    left = [item("file", PANEL, "removed"), item("file", AGENT, "failed", 32, "in use"),
            item("registry-key", r"HKLM\SOFTWARE\Tarvo\Control Centre", "removed")]
    # The same file on another machine, spelled in other case and with the doubled backslashes
    # of a document's entry: Windows names it alike.
    left_too = [item("file", AGENT.upper().replace("\\", "\\\\"), "failed", 5, "access denied"),
                item("file", PANEL, "removed")]
    pending = [item("file", PANEL, "removed"), item("service", "TarvoUpdateSvc", "pending-restart")]
    broken = json.dumps(results("PC-07", 0, clean()), indent=2)
    return {
        "PC-01/run-20261221-220000/items.json": results("PC-01", 0, clean()),
        "PC-02/run-20261221-220000/items.json": results("PC-02", 0, clean(), pre=[item("process", "tvccpanel.exe", "removed")]),
        "PC-03/run-20261221-220000/items.json": results("PC-03", 1, left),
        "PC-04/run-20261221-220000/items.json": results("PC-04", 3010, pending),
        # Another run held the machine: no items.json, the engine's record of the code.
        "PC-05/exit-code.txt": "1618\r\n",
        "PC-06/items.json": results("PC-06", 1, left_too),
        "PC-07/items.json": broken[:len(broken) // 2],
    }


def lay(folder, files):
    for rel, content in files.items():
        path = os.path.join(folder, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(content, dict):
            content = json.dumps(content, indent=2)
        if isinstance(content, str):
            content = content.encode("utf-8")
        with open(path, "wb") as f:
            f.write(content)


def run(folder, *extra):
    out, err = io.StringIO(), io.StringIO()
    code = fleet_summary.main([folder] + list(extra), stdout=out, stderr=err)
    return code, out.getvalue(), err.getvalue()


class Share(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.folder = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()


class FleetTest(Share):
    def setUp(self):
        super().setUp()
        lay(self.folder, fleet())
        self.csv = os.path.join(self.folder, "summary.csv")
        self.code, self.out, self.err = run(self.folder, "--csv", self.csv)
        with open(self.csv, newline="", encoding="utf-8") as f:
            self.rows = list(csv.DictReader(f))

    def test_one_line_per_machine_with_its_exit_code_and_counts(self):
        self.assertEqual(self.code, 0)
        expected = [  # machine, exit code, result, removed, left, pending restart
            ("PC-01", "0", "done", "3", "0", "0"),
            ("PC-02", "0", "done", "4", "0", "0"),
            ("PC-03", "1", "items left", "2", "1", "0"),
            ("PC-04", "3010", "done, restart needed", "1", "0", "1"),
            ("PC-05", "1618", "another run in progress (no items.json)", "", "", ""),
            ("PC-06", "1", "items left", "1", "1", "0"),
        ]
        got = [(r["machine"], r["exitCode"], r["result"], r["removed"], r["left"], r["pendingRestart"])
               for r in self.rows if r["record"] == "machine"]
        self.assertEqual(got, expected)
        printed = [line.split() for line in self.out.splitlines() if line.startswith("PC-")]
        self.assertEqual([(p[0], p[1], p[-3], p[-2], p[-1]) for p in printed],
                         [(e[0], e[1]) + tuple(n or "-" for n in e[3:]) for e in expected])
        self.assertIn("6 machine(s) read, 1 file(s) skipped", self.out)

    def test_an_item_left_on_two_machines_is_one_line_naming_both(self):
        items = [r for r in self.rows if r["record"] == "item"]
        self.assertEqual([(r["kind"], r["target"], r["machineCount"], r["machines"]) for r in items], [
            ("file", AGENT, "2", "PC-03 (failed 32); PC-06 (failed 5)"),
            ("service", "TarvoUpdateSvc", "1", "PC-04 (pending-restart)"),
        ])
        line = next(l for l in self.out.splitlines() if l.startswith("file "))
        self.assertIn(AGENT, line)
        self.assertIn("PC-03 (failed 32), PC-06 (failed 5)", line)
        # Removed and absent items are not "still present"; kept and refused ones stay by
        # decision (the exit code does not count them either).
        self.assertNotIn(PANEL, self.out)
        self.assertNotIn("msvcp140", self.out)
        self.assertNotIn("refused", self.out)

    def test_the_cut_file_is_named_and_the_rest_summed_up(self):
        self.assertIn(os.path.join("PC-07", "items.json"), self.err)
        self.assertIn("cut off", self.err)
        self.assertNotIn("PC-07", self.out)

    def test_the_program_itself_answers_the_same(self):
        done = subprocess.run([sys.executable, SCRIPT, self.folder], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout, self.out)
        self.assertIn("PC-07", done.stderr)


class BadFilesTest(Share):
    # Each file beside one good machine: named on standard error with its reason, skipped, never fatal.
    CASES = [
        ("empty", b"", "empty file"),
        ("blank", b"  \r\n", "empty file"),
        ("not JSON", b"exitCode=0\r\n", "not JSON"),
        ("cut mid-way", json.dumps(results("X", 0, clean())).encode()[:150], "cut off"),
        ("cut after the last item", json.dumps(results("X", 0, clean())).encode()[:-2], "cut off"),
        ("a list", b"[1, 2]", "not a results document"),
        ("no exit code", json.dumps({"computer": "X", "components": []}).encode(), '"exitCode"'),
        ("exit code as text", json.dumps(dict(results("X", 0), exitCode="0")).encode(), "not a whole number"),
        ("exit code true", json.dumps(dict(results("X", 0), exitCode=True)).encode(), "not a whole number"),
        ("no components", json.dumps({"computer": "X", "exitCode": 0}).encode(), '"components"'),
        ("computer a number", json.dumps(dict(results("X", 0), computer=7)).encode(), '"computer" is int'),
        ("items not a list", json.dumps(dict(results("X", 0), components=[{"key": "A", "items": {}}])).encode(),
         '"items" is dict'),
        ("item without target", json.dumps(results("X", 1, [{"kind": "file", "outcome": "failed"}])).encode(),
         'item 1 has no "target"'),
        ("unknown outcome", json.dumps(results("X", 1, [item("file", "C:\\a", "gone")])).encode(), 'unknown outcome "gone"'),
        ("UTF-16", json.dumps(results("X", 0)).encode("utf-16"), "not UTF-8"),
    ]

    def test_each_bad_file_is_named_and_skipped(self):
        for name, content, reason in self.CASES:
            with self.subTest(name):
                with tempfile.TemporaryDirectory() as folder:
                    lay(folder, {"good/items.json": results("GOOD", 0, clean()), "bad/items.json": content})
                    code, out, err = run(folder)
                    self.assertEqual(code, 0)
                    self.assertIn(os.path.join("bad", "items.json"), err)
                    self.assertIn(reason, err)
                    self.assertIn("GOOD", out)
                    self.assertIn("1 machine(s) read, 1 file(s) skipped", out)

    def test_a_byte_order_mark_is_named_and_read_past(self):
        lay(self.folder, {"PC-01/items.json": b"\xef\xbb\xbf" + json.dumps(results("PC-01", 1, [
            item("file", AGENT, "failed", 32)])).encode()})
        code, out, err = run(self.folder)
        self.assertEqual(code, 0)
        self.assertIn("byte order mark", err)
        self.assertIn(["PC-01", "1", "items", "left", "0", "1", "0"], [l.split() for l in out.splitlines()])
        self.assertIn(AGENT, out)


class MachinesTest(Share):
    def test_a_file_without_computer_is_named_after_its_folder(self):
        lay(self.folder, {"LAB-PC-9/items.json": results(None, 0, clean()),
                          "LAB-PC-8/items.json": results("  ", 3010, [item("service", "S", "pending-restart")])})
        code, out, err = run(self.folder)
        self.assertEqual(code, 0)
        self.assertEqual([l.split()[0] for l in out.splitlines() if l.startswith("LAB-")], ["LAB-PC-8", "LAB-PC-9"])
        self.assertIn(["service", "S", "1", "LAB-PC-8", "(pending-restart)"], [l.split() for l in out.splitlines()])
        self.assertIn("taken as LAB-PC-9", err)

    def test_two_runs_of_one_computer_count_once_the_later(self):
        # A run that answered 1618, then the retry that went through, in folders by start time;
        # the names differ in case as two shares may write them.
        lay(self.folder, {"PC-05/run-2/items.json": results("pc-05", 0, clean(), finished="2026-12-21T22:30:00+00:00"),
                          "PC-05/run-1/items.json": results("PC-05", 1618, [], finished="2026-12-21T22:20:00+00:00")})
        code, out, err = run(self.folder)
        self.assertEqual(code, 0)
        lines = [l for l in out.splitlines() if l.lower().startswith("pc-05")]
        self.assertEqual(len(lines), 1)
        self.assertEqual(lines[0].split()[1], "0")
        self.assertIn(os.path.join("PC-05", "run-1", "items.json") + " is an earlier result", err)

    def test_the_later_run_is_the_later_moment_whatever_the_offsets(self):
        # 23:30 at +02:00 is 21:30 UTC, before 22:00 UTC, though it sorts after it as text.
        cases = [  # name, finished of run-a (exit 1), finished of run-b (exit 0), exit code counted
            ("offsets", "2026-12-21T23:30:00+02:00", "2026-12-21T22:00:00+00:00", "0"),
            ("same offset", "2026-12-21T22:30:00+01:00", "2026-12-21T22:00:00+01:00", "1"),
            # An unreadable finish: its start (22:00 UTC in every made-up run) counts.
            ("a finish unreadable", "2026-12-21T22:30:00+00:00", "yesterday", "1"),
            ("a finish unreadable, its start later", "2026-12-21T21:30:00+00:00", "yesterday", "0"),
        ]
        for name, a, b, code in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                lay(folder, {"PC-05/run-a/items.json": results("PC-05", 1, [item("file", AGENT, "failed", 32)], finished=a),
                             "PC-05/run-b/items.json": results("PC-05", 0, clean(), finished=b)})
                rc, out, err = run(folder)
                row = next(l.split() for l in out.splitlines() if l.startswith("PC-05"))
                self.assertEqual(row[1], code)

    def test_only_files_named_items_json_are_read(self):
        lay(self.folder, {"PC-01/Items.JSON": results("PC-01", 0, clean()),
                          "PC-01/report.items.json": "not read", "PC-01/items.json.bak": "not read"})
        code, out, err = run(self.folder)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("1 machine(s) read\n", out)


class EngineRecordTest(Share):
    """exit-code.txt: what the deployment engine recorded for a run that wrote no items.json."""

    def test_the_engine_code_stands_for_a_run_without_results(self):
        cases = [  # name, files, exit code shown, counts shown, on standard error
            ("code alone", {"PC-09/exit-code.txt": "1618\n"}, "1618", ["-", "-", "-"], ""),
            ("code with a byte order mark", {"PC-09/exit-code.txt": b"\xef\xbb\xbf1603"}, "1603", ["-", "-", "-"], ""),
            ("items.json agrees", {"PC-09/exit-code.txt": "1", "PC-09/items.json": results("PC-09", 1, [
                item("file", AGENT, "failed", 32)])}, "1", ["0", "1", "0"], ""),
            # A folder reused: the run the engine recorded last wrote nothing, an older items.json stayed.
            ("items.json of an older run", {"PC-09/exit-code.txt": "1618", "PC-09/items.json": results("PC-09", 0, clean())},
             "1618", ["-", "-", "-"], "the engine's code counts"),
            ("items.json cut", {"PC-09/exit-code.txt": "1", "PC-09/items.json": "{\"exitCode\": 1, \"comp"},
             "1", ["-", "-", "-"], "cut off"),
        ]
        for name, files, code, counts, message in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                lay(folder, files)
                rc, out, err = run(folder)
                self.assertEqual(rc, 0)
                row = next(l.split() for l in out.splitlines() if l.startswith("PC-09"))
                self.assertEqual([row[1]] + row[-3:], [code] + counts)
                self.assertIn(message, err)
                if not message:
                    self.assertEqual(err, "")

    def test_a_code_file_without_a_number_is_named_and_skipped(self):
        lay(self.folder, {"PC-09/exit-code.txt": "busy", "PC-01/items.json": results("PC-01", 0, clean())})
        code, out, err = run(self.folder)
        self.assertEqual(code, 0)
        self.assertIn(os.path.join("PC-09", "exit-code.txt") + ": holds no exit code", err)
        self.assertNotIn("PC-09", out)


class ExitCodesTest(Share):
    def test_exit_codes(self):
        cases = [  # name, files, extra arguments, exit code, on standard error
            ("nothing under the folder", {"PC-01/log.txt": "x"}, [], 1, "no readable items.json"),
            ("every file bad", {"PC-01/items.json": "{", "PC-02/items.json": ""}, [], 1, "no readable items.json"),
            ("not a folder", {}, ["missing"], 2, "is not a folder"),
            ("CSV cannot be written", {"PC-01/items.json": results("PC-01", 0)}, ["--csv", "no/such/dir/s.csv"], 2,
             "cannot write"),
            ("unknown option", {}, ["--html"], 2, "unrecognized arguments"),
        ]
        for name, files, extra, code, message in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                lay(folder, files)
                args = [folder] + extra
                if extra[:1] == ["missing"]:
                    args = [os.path.join(folder, "missing")]
                if extra[:1] == ["--csv"]:
                    args = [folder, "--csv", os.path.join(folder, extra[1])]
                done = subprocess.run([sys.executable, SCRIPT] + args, capture_output=True, text=True)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr)


if __name__ == "__main__":
    unittest.main()
