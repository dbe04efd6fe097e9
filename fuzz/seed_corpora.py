#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora (fuzz/corpus/<harness>/) from the shipped
configuration document: a few whole entries as small documents for the reader,
item texts for the splitters and the path composition, log lines for the log
writer; and, for the protected-location check, byte strings that pick each
protected location with a few rewrites (the harness reads its input as choices). Run it again when the document changes; the output is committed."""
import hashlib
import pathlib
import re

here = pathlib.Path(__file__).resolve().parent
doc = (here.parent / "data" / "ONDIXCONFIG.XML").read_bytes().decode("utf-8-sig")
corpus = here / "corpus"


def write(harness, items):
    folder = corpus / harness
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    for item in items:
        data = item if isinstance(item, bytes) else item.encode("utf-8")
        (folder / hashlib.sha1(data).hexdigest()[:16]).write_bytes(data)


def items(tag):
    seen = []
    for value in re.findall(r"<%s>([^<]*)</%s>" % (tag, tag), doc):
        if value not in seen:
            seen.append(value)
    return seen


def spread(values, count):
    """Up to `count` values taken evenly across the list, first and last included."""
    if len(values) <= count:
        return values
    step = (len(values) - 1) / (count - 1)
    return [values[round(i * step)] for i in range(count)]


# The reader: the document's head with one entry of each group, and a few single entries.
entries = re.findall(r"(    <(Drivers|Applications) .*?\n    </\2>|    <(?:Drivers|Applications) [^>]*/>)", doc, re.S)
drivers = [e for e, g in entries if g == "Drivers" or e.lstrip().startswith("<Drivers")]
apps = [e for e, g in entries if g == "Applications" or e.lstrip().startswith("<Applications")]
head = '<?xml version="1.0" encoding="utf-8"?>\n<ROOT>\n'


def document(driver_entries, app_entries):
    out = head
    if driver_entries:
        out += "  <TarvoDrivers>\n" + "\n".join(driver_entries) + "\n  </TarvoDrivers>\n"
    if app_entries:
        out += "  <TarvoApplications>\n" + "\n".join(app_entries) + "\n  </TarvoApplications>\n"
    return "\ufeff" + (out + "</ROOT>\n").replace("\n", "\r\n")


reader = [document(drivers[:1], apps[:1]), document(drivers[-1:], []), document([], apps[-1:]),
          document(drivers[1:3], apps[1:3]), document([], [])]
write("config_reader", reader)

registry = items("RVAL") + items("KVAL")
registry_seeds = spread(registry, 40) + [
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Help\\Version",
    "HKEY_CURRENT_USER\\\\Software\\\\Tarvo/Level",
    "HKEY_USERS\\\\S-1-5-21-***\\\\Software\\\\Tarvo",
]
write("registry_split", registry_seeds)
write("registry_removal", registry_seeds)

paths = items("FILE") + items("DIRECTORY")
# Two entries that reach the harness's junction into the system folder: one holding it, one through it.
write("file_path", spread(paths, 40) + ["%APPDATA%\\\\Tarvo", "Program Files\\\\Tarvo%Data", "",
                                        "Program Files\\\\Tarvo", "Program Files\\\\Tarvo\\\\Shared\\\\drivers"])

US = "\x1f"
write("log_writer", [
    "Info" + US + "CDeleteFiles::DeleteFiles" + US + "Entered DeleteFiles",
    "Error" + US + "CDeleteFiles::DeletethisDirectory" + US + "Couldnot delete folder C:\\\\x. Return code is (2).\n",
    "Exception" + US + " CParseXML::LoadXML" + US + "Inside Catch",
    "Success" + US + "CDeleteFiles::DeleteSpecifiedFile" + US + "Deleted the File sucessfully:C:\\\\Windows\\\\tvö.sys",
    "Info" + US + "" + US + "",
])

# The protected-location harness reads choices: group, location, rewrite steps.
write("protected_locations", [bytes((i * 37 + k * 11) % 256 for k in range(24)) for i in range(32)])

ids = []
for value in re.findall(r'<Drivers [^>]*id="([^"]*)"', doc):
    if value not in ids:
        ids.append(value)
write("driver_id", ids + [" {4D36E968-E325-11CE-BFC1-08002BE10318} ;\ttvdisp\n", ";;", "{4d36e968-e325-11ce-bfc1-08002be10318}"])

write("inf_path", ["oem12.inf", "oem3.inf", "tvdisp.inf", "..\\x.inf", "C:\\other.inf"])

# The report writer reads records (0x1E between them) of key, version, size and status (0x1F).
RS, FS = "\x1e", "\x1f"
entries_attrs = re.findall(r'<(?:Drivers|Applications) Key="([^"]*)" id="[^"]*" productver="([^"]*)" size="([^"]*)"', doc)
statuses = ["1", "0", "-1", "2"]
records = [FS.join([k, v, n, statuses[i % 4]]) for i, (k, v, n) in enumerate(entries_attrs)]
write("report_writer", [RS.join(records[i:i + 3]) for i in range(0, len(records), 6)] +
      ["Tarvo & <Help>" + FS + '1.0 "beta"' + FS + "0" + FS + "1" + RS + "Tarvo & <Help>" + FS + "2" + FS + "3" + FS + "-1"])
