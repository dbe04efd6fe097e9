"""Checks the DOM Chromium rendered from report.html: every package of the
report is shown with its name, its result label and its version. The packages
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


def main(dom_path, expected_path):
    parser = Cells()
    with open(dom_path, encoding="utf-8") as f:
        parser.feed(f.read())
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


if __name__ == "__main__":
    main(*sys.argv[1:])
