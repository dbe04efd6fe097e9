"""Checks the DOM Chromium rendered from report.html: every package of the
report is shown with its name, its result label and its version; given the run's
items and error lines, every item per component (failures first) and every error
line in the Error Messages section. The packages
expected come from a tab-separated list (name, label, version) or from the
report.xml the page was made from."""
import sys
import xml.etree.ElementTree as ElementTree
from html.parser import HTMLParser


class Cells(HTMLParser):
    """The text of every cell whose class is one of the package fields, in order."""

    FIELDS = {"package", "result", "version"}

    def __init__(self):
        super().__init__()
        self.cells = []
        self._open = None

    def handle_starttag(self, tag, attrs):
        if tag == "td" and dict(attrs).get("class") in self.FIELDS:
            self._open = [dict(attrs)["class"], ""]

    def handle_endtag(self, tag):
        if tag == "td" and self._open:
            self.cells.append((self._open[0], self._open[1].strip()))
            self._open = None

    def handle_data(self, data):
        if self._open:
            self._open[1] += data


class Items(HTMLParser):
    """The page's item rows (component, outcome, target) and its error lines, in order."""

    def __init__(self):
        super().__init__()
        self.rows = []
        self.errors = []
        self._component = None
        self._cell = None
        self._row = {}

    def handle_starttag(self, tag, attrs):
        kind = dict(attrs).get("class")
        if tag == "th" and kind == "component":
            self._cell = ["component", ""]
        elif tag == "td" and kind in ("outcome", "target", "error"):
            self._cell = [kind, ""]

    def handle_endtag(self, tag):
        if tag not in ("td", "th") or not self._cell:
            return
        kind, text = self._cell
        self._cell = None
        if kind == "component":
            self._component = text.rsplit(" (", 1)[0]
        elif kind == "error":
            self.errors.append(text)
        elif kind == "outcome":
            self._row = {"outcome": text}
        elif kind == "target":
            self.rows.append((self._component, self._row.get("outcome"), text))

    def handle_data(self, data):
        if self._cell:
            self._cell[1] += data


# Failures first, as the page promises.
RANK = {"failed": 0, "pending-restart": 1, "refused": 2, "kept": 3, "would-remove": 4, "removed": 5, "absent": 6}


def check_items(dom, items_path, errors_path):
    parser = Items()
    parser.feed(dom)
    if items_path == "-":
        # No list of the run's items to compare with: the page must show some.
        if not parser.rows:
            sys.exit("the page shows no items")
    else:
        with open(items_path, encoding="utf-8") as f:
            expected = [tuple(line.rstrip("\n").split("\t")) for line in f if line.strip()]
        if not expected:
            sys.exit("the sample recorded no items")
        if sorted(parser.rows) != sorted(expected):
            sys.exit(f"page shows items {parser.rows}\nthe run recorded {expected}")
    for i in range(1, len(parser.rows)):
        (c0, o0, _), (c1, o1, _) = parser.rows[i - 1], parser.rows[i]
        if c0 == c1 and RANK[o0] > RANK[o1]:
            sys.exit(f"{c1}: {o1} shown after {o0}: failures come first")
    with open(errors_path, encoding="utf-8") as f:
        errors = [line.rstrip("\n") for line in f if line.strip()]
    if not errors:
        sys.exit("the sample logged no error lines")
    if parser.errors != errors:
        sys.exit(f"Error Messages shows {parser.errors}\nthe log has {errors}")
    print(f"page shows all {len(parser.rows)} items, failures first, and {len(errors)} error lines")


def expected_from_report(path):
    """(name, label, version) of every package to uninstall, the label as the page shows it."""
    with open(path, "rb") as f:
        root = ElementTree.fromstring(f.read().decode("utf-16"))
    labels = {"Succeed": "succeed", "Fail": "fail", "Warn": "Warn"}
    resource = root.find("resource")
    out = []
    for package in root.findall("uninstall/package"):
        result = (package.findtext("result") or "").strip()
        label = resource.findtext(labels[result]) if result in labels else ""
        out.append((package.findtext("description"), label, package.findtext("version")))
    return out


def main(dom_path, expected_path, items_path=None, errors_path=None):
    parser = Cells()
    with open(dom_path, encoding="utf-8") as f:
        dom = f.read()
    parser.feed(dom)
    shown = []
    for i in range(0, len(parser.cells) - 2, 3):
        (k1, name), (k2, result), (k3, version) = parser.cells[i : i + 3]
        if (k1, k2, k3) != ("package", "result", "version"):
            sys.exit(f"unexpected cell order at {i}: {parser.cells[i:i + 3]}")
        shown.append((name, result, version))
    if expected_path.endswith(".xml"):
        expected = expected_from_report(expected_path)
    else:
        with open(expected_path, encoding="utf-8") as f:
            expected = [tuple((line.rstrip("\n").split("\t") + ["", ""])[:3]) for line in f if line.strip()]
    if not expected:
        sys.exit("the sample reported no packages")
    if shown != expected:
        sys.exit(f"page shows {shown}\nreport has {expected}")
    print(f"page shows all {len(shown)} packages: {shown}")
    if items_path:
        check_items(dom, items_path, errors_path)


if __name__ == "__main__":
    main(*sys.argv[1:])
