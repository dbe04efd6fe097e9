#!/usr/bin/env python3
"""Generate the demo machines: data/demo-machine.txt, a 64-bit Windows 7 machine
holding the full installation of the shipped configuration document, and
data/demo-machine-x86.txt, a 32-bit Windows 7 machine holding what the
maker's 32-bit installation lays there; each with a few things of another
maker that a clean uninstall must leave alone.

The installation is read from data/ONDIXCONFIG.XML itself, so the demo
follows the document when the document changes:

* every RVAL becomes a key (HKEY_USERS\\S-1-5-21-*** becomes the signed-in
  user's key, written HKEY_USERS\\%USERSID%);
* every FILE a file and every DIRECTORY a folder (drive-relative paths on C:,
  %APPDATA% and %LOCALAPPDATA% kept for the planter to resolve);
* every driver-store pattern (a DIRECTORY with "*") one driver-store package,
  published as its own oemN.inf;
* every driver id a kernel service whose image is one of the component's
  .sys files, and, for the drivers a 64-bit machine runs, a present device
  of the class with the maker's driver key;
* every SERVICEDELETE an own-process service, every PROCESSSTOP a running
  process of the component's executable;
* the applications registered under Uninstall\\{product code} by their
  installers become Windows Installer products;
* the install manager, whose uninstaller succeeds.

The 32-bit machine has one registry view and one system folder: it holds the
components without the "64" twins (the document's entries for the 32-bit
parts of a 64-bit installation: Wow6432Node, SysWOW64, Program Files (x86)),
its driver-store folders are x86 ones, its products x86 products, and its
display board runs the 32-bit driver's service.

Run from anywhere:  python3 tools/gen_demo_machine.py
The output is byte-for-byte deterministic; --check only says whether the
committed files are what the document makes now.  The format is described in
docs/machine-description.md.
"""

import hashlib
import os
import re
import sys
import xml.etree.ElementTree as ET

TOOLS_DIR = os.path.dirname(os.path.abspath(__file__))
ROOT_DIR = os.path.dirname(TOOLS_DIR)
DOC_PATH = os.path.join(ROOT_DIR, "data", "ONDIXCONFIG.XML")
OUT_PATHS = {"x64": os.path.join(ROOT_DIR, "data", "demo-machine.txt"),
             "x86": os.path.join(ROOT_DIR, "data", "demo-machine-x86.txt")}

sys.path.insert(0, TOOLS_DIR)
import gen_config  # noqa: E402  (product codes are minted there)

STORE = r"C:\Windows\System32\DriverStore\FileRepository"
FIRST_OEM = 10
FIRST_DRIVER_KEY = 100

# Device descriptions and hardware ids of the maker's boards, by service.
# None of them names the operating system's maker: these are the maker's own
# drivers, not in-box ones. The display board runs the 64-bit driver's service
# on a 64-bit machine and the 32-bit driver's on a 32-bit one.
BOARDS = [
    ({"x64": "tvdisp64", "x86": "tvdisp"}, "Tarvo Graphics TG-900", r"PCI\VEN_7C4E&DEV_0900&SUBSYS_00017C4E"),
    ("tvdispx", "Tarvo Graphics TG-900 Pro", r"PCI\VEN_7C4E&DEV_0910&SUBSYS_00027C4E"),
    ("tvaudio", "Tarvo High Definition Audio", r"HDAUDIO\FUNC_01&VEN_7C4E&DEV_0A10"),
    ("tvhidflt", "Kelby Keyboard Filter", r"HID\VEN_7C4E&DEV_0B01"),
    ("tvchipset", "Tarvo SMBus Controller", r"PCI\VEN_7C4E&DEV_0C20"),
]


def boards_of(arch):
    return {(s if isinstance(s, str) else s[arch]): (d, h) for s, d, h in BOARDS}


# Applications whose installers registered them under Uninstall\{product code}.
PRODUCTS = ["TarvoControlCentre", "TarvoControlCentre64", "TarvoMediaPlayer", "TarvoUpdateAgent"]

# What only a 64-bit machine has: a 32-bit machine's installation names none of it.
WOW64_ONLY = re.compile(r"Wow6432Node|SysWOW64|Program Files \(x86\)", re.I)

HID_CLASS = "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}"


def foreign(arch):
    store_arch = "amd64" if arch == "x64" else "x86"
    return [
        "# Another maker's things: a clean uninstall leaves every one of them.",
        "# A foreign subkey under the vendor key Kelby keeps that key.",
        r"key HKEY_LOCAL_MACHINE\SOFTWARE\Kelby\Vexlow Pad Bridge",
        r"value HKEY_LOCAL_MACHINE\SOFTWARE\Kelby\Vexlow Pad Bridge | Path | sz | C:\Program Files\Vexlow\Pad",
        r"key HKEY_LOCAL_MACHINE\SOFTWARE\Vexlow\Pad",
        r"value HKEY_LOCAL_MACHINE\SOFTWARE\Vexlow\Pad | Version | sz | 2.4.1",
        r"value HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Run | VexlowPad | sz | "
        r'"C:\Program Files\Vexlow\Pad\vexpad.exe" /tray',
        r"key HKEY_USERS\%USERSID%\Software\Vexlow\Pad",
        r"folder C:\Program Files\Vexlow\Pad",
        r"file C:\Program Files\Vexlow\Pad\vexpad.exe",
        r"file %APPDATA%\Vexlow\Pad\pad.ini",
        r"file C:\Windows\System32\drivers\vexpad.sys",
        r"service vexpad | type=kernel | image=\SystemRoot\System32\drivers\vexpad.sys",
        r"package %s\vexpad.inf_%s_4e1f09c2 | inf=vexpad.inf | published=oem90.inf | class=%s | provider=Vexlow"
        % (STORE, store_arch, HID_CLASS),
        r"device %s | Vexlow USB Pad | service=vexpad | driverkey=0190 | provider=Vexlow | "
        r"hardwareid=HID\VID_1D2C&PID_0101 | inf=oem90.inf" % HID_CLASS,
        "product {6B3E2A51-0C7D-4F1A-9E2B-5D8C4A7F1E03} | {A2C4E6F8-1B3D-4F5A-8C7E-9D0B2A4C6E81} | "
        "Vexlow Pad Utilities | version=2.4.1 | platform=" + arch,
    ]


def single(path):
    """Doubled separators (as the document writes them) become single ones."""
    return re.sub(r"\\+", r"\\", path).rstrip("\\")


def on_disk(item):
    path = single(item)
    if path.upper().startswith(("%APPDATA%", "%LOCALAPPDATA%")):
        return path
    return "C:\\" + path


def key_path(item):
    path = single(item)
    return re.sub(r"^HKEY_USERS\\S-1-5-21-\*\*\*", r"HKEY_USERS\\%USERSID%", path)


def words(key):
    """TarvoControlCentre64 -> Tarvo Control Centre (64-bit twin)."""
    base = key[:-2] if key.endswith("64") else key
    name = re.sub(r"(?<=[a-z])(?=[A-Z])", " ", base)
    return name + (" (32-bit)" if key.endswith("64") else "")


def short_hash(text):
    return hashlib.sha1(text.encode()).hexdigest()[:8]


class Demo:
    def __init__(self, doc, arch):
        self.doc = doc
        self.arch = arch
        self.seen = set()
        self.sections = []

    def unique(self, lines):
        """Lines not written before, compared case-insensitively as Windows compares names."""
        out = []
        for line in lines:
            if line.lower() not in self.seen:
                self.seen.add(line.lower())
                out.append(line)
        return out

    def section(self, title, lines):
        lines = self.unique(lines)
        if lines:
            self.sections.append(["# " + title] + lines)

    def entries(self):
        """The components this machine's installation holds: on a 32-bit machine none of the
        "64" twins, which name the 32-bit parts of a 64-bit installation."""
        for group in ("TarvoDrivers", "TarvoApplications"):
            for entry in self.doc.getroot().iter(group):
                for e in entry:
                    if self.arch == "x64" or not e.get("Key").endswith("64"):
                        yield group, e

    def build(self):
        entries = list(self.entries())
        files_of = {}
        for _, e in entries:
            files_of[e.get("Key")] = [on_disk(f.text) for f in e.iter("FILE")]

        packages = {}  # pattern (lower) -> (folder, inf, class)
        for group, e in entries:
            key = e.get("Key")
            lines = [key_path(r.text) for r in e.iter("RVAL")]
            lines += ["value %s | %s | sz | %s" % (key_path(v.text).rsplit("\\", 1)[0],
                                                   key_path(v.text).rsplit("\\", 1)[1], key)
                      for v in e.iter("KVAL")]
            lines = ["key " + line if not line.startswith("value ") else line for line in lines]
            # The component's own settings key carries its version, as its installer wrote it.
            own = [r for r in lines if re.match(r"key HKEY_LOCAL_MACHINE\\SOFTWARE\\(Tarvo|Kelby)[^\\]*\\[^\\]+$",
                                                r, re.I)]
            if own:
                lines.insert(lines.index(own[0]) + 1,
                             "value %s | Version | sz | %s" % (own[0][len("key "):], e.get("productver")))
            lines += ["file " + f for f in files_of[key]]
            for d in e.iter("DIRECTORY"):
                if "*" in d.text:
                    klass = e.get("id").split(";")[0].lower() if group == "TarvoDrivers" else None
                    pattern = single(d.text)
                    prefix = pattern.rsplit("\\", 1)[1].split("*")[0]
                    base = prefix[:-len(".inf_")] if prefix.lower().endswith(".inf_") else prefix
                    folder = "%s\\%s.inf_%s_%s" % (STORE, base, "amd64" if self.arch == "x64" else "x86",
                                                    short_hash(base))
                    packages.setdefault(folder.lower(), (folder, base + ".inf", klass))
                else:
                    lines.append("folder " + on_disk(d.text))
            self.section("%s (%s %s)" % (key, "driver" if group == "TarvoDrivers" else "application",
                                         e.get("productver")), lines)

        # Driver-store packages, each published under its own oemN.inf.
        published = {}
        lines = []
        for n, (folder, inf, klass) in enumerate(sorted(packages.values())):
            name = "oem%d.inf" % (FIRST_OEM + n)
            published[inf.lower()] = name
            line = "package %s | inf=%s | published=%s" % (folder, inf, name)
            lines.append(line + (" | class=" + klass if klass else ""))
        self.section("Driver-store packages", lines)

        # One kernel service per driver id; present devices for the drivers the machine
        # runs, with the maker's driver key pointing at the package's INF.
        boards = boards_of(self.arch)
        services, devices = [], []
        driver_keys = {}
        for group, e in entries:
            if group != "TarvoDrivers":
                continue
            klass, service = e.get("id").split(";")
            sys_files = [f for f in files_of[e.get("Key")] if f.lower().endswith(".sys")]
            own = [f for f in sys_files if f.lower().endswith("\\" + service.lower() + ".sys")]
            image = (own or sys_files)[0].replace("C:\\Windows", "\\SystemRoot", 1)
            services.append("service %s | type=kernel | start=demand | image=%s" % (service, image))
            if service in boards:
                description, hardware = boards[service]
                infs = [published[f.rsplit("\\", 1)[1].lower()] for f in files_of[e.get("Key")]
                        if f.lower().endswith(".inf") and f.rsplit("\\", 1)[1].lower() in published]
                n = driver_keys.setdefault(service, FIRST_DRIVER_KEY + len(driver_keys))
                devices.append("device %s | %s | service=%s | driverkey=%04d | provider=Tarvo | "
                               "hardwareid=%s | inf=%s" % (klass.lower(), description, service, n, hardware,
                                                           infs[0]))
        named = set()
        for group, e in entries:
            for s in e.iter("SERVICEDELETE"):
                if s.text.lower() in named:
                    continue
                named.add(s.text.lower())
                exe = [f for f in files_of[e.get("Key")] if f.lower().endswith("svc.exe")]
                services.append("service %s | type=own | start=demand | state=stopped | display=%s | image=%s"
                                % (s.text, words(e.get("Key")) + " Service", exe[0]))
        self.section("Services (drivers are registered, not started: Wine cannot start a kernel driver)", services)
        self.section("Present devices", devices)

        processes = []
        for _, e in entries:
            for p in e.iter("PROCESSSTOP"):
                exe = [f for f in files_of[e.get("Key")] if f.lower().endswith("\\" + p.text.lower())]
                processes.append("process " + exe[0])
        self.section("Running processes", processes)

        by_key = {e.get("Key"): e for _, e in entries}
        products = []
        for key in [k for k in PRODUCTS if k in by_key]:
            code = gen_config.product_code(key)
            uninstall = [single(r.text) for r in by_key[key].iter("RVAL") if r.text.upper().endswith(code)]
            platform = "x86" if self.arch == "x86" or "Wow6432Node" in uninstall[0] else "x64"
            products.append("product %s | %s | %s | version=%s | platform=%s"
                            % (by_key[key].get("id"), code, words(key), by_key[key].get("productver"), platform))
        self.section("Windows Installer products (built with wixl, installed by msiexec)", products)

        self.section("The install manager; its uninstaller succeeds",
                     [r"installmanager C:\Program Files\Tarvo\Ondix\ | exitcode=0"])
        self.sections.append(foreign(self.arch))
        if self.arch == "x86":
            wow64 = [line for s in self.sections for line in s if WOW64_ONLY.search(line)]
            if wow64:
                raise SystemExit("the 32-bit machine names what only a 64-bit one has: %s" % wow64[0])

    def text(self):
        if self.arch == "x64":
            head = ["# The demo machine: a 64-bit Windows 7 machine with the full installation of",
                    "# data/ONDIXCONFIG.XML and a few things of another maker."]
        else:
            head = ["# The 32-bit demo machine: a 32-bit Windows 7 machine with what the maker's",
                    "# 32-bit installation of data/ONDIXCONFIG.XML lays there (no Wow6432Node, no",
                    "# SysWOW64, x86 products and driver-store folders, the install manager's",
                    "# 32-bit key), and a few things of another maker."]
        head += ["# Generated by tools/gen_demo_machine.py; the format is docs/machine-description.md.",
                 "windows 6.1.7601",
                 "architecture " + self.arch]
        return "\n".join(head + [""] + ["\n".join(s) + "\n" for s in self.sections])


def main():
    doc = ET.parse(DOC_PATH)
    stale = []
    for arch, path in OUT_PATHS.items():
        demo = Demo(doc, arch)
        demo.build()
        name = os.path.relpath(path, ROOT_DIR)
        if "--check" in sys.argv[1:]:
            with open(path, encoding="utf-8", newline="") as committed:
                if committed.read() != demo.text():
                    stale.append(name)
            continue
        with open(path, "w", encoding="utf-8", newline="\n") as out:
            out.write(demo.text())
        print("wrote %s (%d items)" % (name, sum(1 for s in demo.sections for line in s if not line.startswith("#"))))
    if "--check" in sys.argv[1:]:
        if stale:
            print("%s not what the document makes: run tools/gen_demo_machine.py" % " and ".join(stale))
            sys.exit(1)
        print("the demo machines match the document")


if __name__ == "__main__":
    main()
