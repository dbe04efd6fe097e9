#!/usr/bin/env python3
"""Write the batch file an administrator would run instead of TarvoCleanupUtil.

The script removes what the configuration document names with the commands
Windows gives an administrator (reg, del, rd, sc, taskkill, msiexec), in the
order the program removes them: the install manager, the driver packages of
the installed drivers, the standalone products, then every component (all
application entries, then the driver entries) with its processes, services
(stop, start, delete), registry keys, registry values, files and folders.

It reads the document the way the engine does (the same entries, items and
order), keeps the same rules (vendor keys only when empty, the user-key
placeholder, the Windows 8 key of driver entries, star entries that are no
driver-store pattern) and refuses what the engine refuses: an entry that
resolves to a protected location gets a REM line and no command. The maker's
names and the protected folders and keys are the engine's own tables, read
from data/removal-rules.txt (printed by tarvo-rule-tables).

Usage: gen_batch.py [--config data/ONDIXCONFIG.XML] [--inbox CLASS ...] [-o OUT]
"""

import argparse
import ntpath
import os
import re
import sys
import xml.etree.ElementTree as ET

ROOT_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_CONFIG = os.path.join(ROOT_DIR, "data", "ONDIXCONFIG.XML")

HIVES = {
    "HKEY_CLASSES_ROOT": "HKCR",
    "HKEY_CURRENT_USER": "HKCU",
    "HKEY_LOCAL_MACHINE": "HKLM",
    "HKEY_USERS": "HKU",
    "HKEY_CURRENT_CONFIG": "HKCC",
}
WIN8_KEY = ("HKEY_LOCAL_MACHINE", "SOFTWARE\\\\Tarvo\\\\Plosk")
FOLDER_VARIABLES = ("APPDATA", "LOCALAPPDATA")
DRIVER_STORE = "WINDOWS\\SYSTEM32\\DRIVERSTORE\\FILEREPOSITORY"
# The engine's removal rules, printed from its own tables by tarvo-rule-tables.
RULES_FILE = os.path.join(ROOT_DIR, "data", "removal-rules.txt")


def _upper(text):
    """Upper case one character for one, as the engine compares names."""
    return "".join(c.upper() if len(c.upper()) == 1 else c for c in text)


def read_rules(path=RULES_FILE):
    """(maker names, protected folders, Windows-owned keys) from the engine's rule data.

    A folder is a list of upper-case names below the system drive, None standing for any
    one name (a profile); a key is (store, names, its values are the products')."""
    makers, fixed, profile_data, keys = set(), [], [], []
    with open(path, encoding="utf-8") as data:
        for line in data:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "maker":
                makers.add(_upper(fields[1]))
            elif fields[0] == "folder":
                fixed.append((fields[1].split("\\"), fields[2:] == ["profiles"]))
            elif fields[0] == "profile-data":
                profile_data.append(fields[1].split("\\"))
            elif fields[0] == "key":
                keys.append((fields[1], fields[2].split("\\"), fields[3:] == ["values"]))
            else:
                raise ValueError("%s: unknown rule %r" % (path, fields[0]))
    folders = [names for names, _ in fixed]
    for names, holds_profiles in fixed:
        if holds_profiles:
            folders += [names + [None]] + [names + [None] + inside for inside in profile_data]
    return makers, folders, keys


MAKER_NAMES, PROTECTED_FOLDERS, WINDOWS_OWNED_KEYS = read_rules()


class Item:
    """One configured item, with the kinds the engine's steps read."""

    def __init__(self, kind, text):
        self.kind = kind
        self.text = text


# ---------------------------------------------------------------------------
# Reading the document as the engine's queries select it
# ---------------------------------------------------------------------------

def _children_named(element, name):
    return [e for e in element.iter() if e is not element and e.tag == name]


def _doc_order(root, elements):
    wanted = {id(e) for e in elements}
    return [e for e in root.iter() if id(e) in wanted]


def _text(element):
    return "".join(element.itertext())


class Document:
    """The entries of one configuration document, read as the engine reads them."""

    def __init__(self, root):
        self.root = root if root.tag == "ROOT" else None

    @classmethod
    def parse(cls, path):
        return cls(ET.parse(path).getroot())

    @classmethod
    def from_text(cls, text):
        return cls(ET.fromstring(text))

    def _groups(self, group):
        if self.root is None:
            return []
        return _children_named(self.root, group)

    def _entries(self, group, entry):
        found = []
        for g in self._groups(group):
            found += _children_named(g, entry)
        return _doc_order(self.root, found) if self.root is not None else []

    def application_keys(self):
        # ROOT//TarvoApplications//Applications//@Key
        owners = []
        for entry in self._entries("TarvoApplications", "Applications"):
            owners += list(entry.iter())
        return [e.get("Key") for e in _doc_order(self.root, owners) if e.get("Key") is not None] \
            if self.root is not None else []

    def driver_keys(self):
        # ROOT//TarvoDrivers//@Key: every element at or below a TarvoDrivers group
        owners = []
        for g in self._groups("TarvoDrivers"):
            owners += list(g.iter())
        return [e.get("Key") for e in _doc_order(self.root, owners) if e.get("Key") is not None] \
            if self.root is not None else []

    def upgrade_codes(self):
        # ROOT//TarvoApplications//Applications//@id
        return self._ids("TarvoApplications", "Applications")

    def driver_ids(self):
        # ROOT//TarvoDrivers//Drivers//@id
        return self._ids("TarvoDrivers", "Drivers")

    def _ids(self, group, entry):
        owners = []
        for e in self._entries(group, entry):
            owners += list(e.iter())
        return [e.get("id") for e in _doc_order(self.root, owners) if e.get("id") is not None] \
            if self.root is not None else []

    def driver_id_of(self, key):
        # ROOT//TarvoDrivers//Drivers[@Key='key']//@id, first in document order
        owners = []
        for e in self._entries("TarvoDrivers", "Drivers"):
            if e.get("Key") == key:
                owners += list(e.iter())
        ids = [e.get("id") for e in _doc_order(self.root, owners) if e.get("id") is not None]
        return ids[0] if ids else ""

    def items(self, driver, key, group, kind):
        """The texts of prefix[@Key='key']//group//kind in document order."""
        entries = [e for e in self._entries("TarvoDrivers" if driver else "TarvoApplications",
                                            "Drivers" if driver else "Applications") if e.get("Key") == key]
        found = []
        for e in entries:
            for g in _children_named(e, group):
                found += _children_named(g, kind)
        return [_text(e) for e in _doc_order(self.root, found)] if found else []


# The engine's eight steps, in their order: (group, item element, step name).
STEPS = [
    ("PROCESSES", "PROCESSSTOP", "process"),
    ("SERVICES", "SERVICESTOP", "service-stop"),
    ("SERVICES", "SERVICESTART", "service-start"),
    ("SERVICES", "SERVICEDELETE", "service-delete"),
    ("REGISTRY", "RVAL", "key"),
    ("REGISTRY", "KVAL", "value"),
    ("FILES", "FILE", "file"),
    ("DIRECTORIES", "DIRECTORY", "directory"),
]


# ---------------------------------------------------------------------------
# Turning entries into locations, with the engine's safety rules
# ---------------------------------------------------------------------------

class Refused(Exception):
    """An entry that names no location the script may touch."""


def _strip_trailing(text):
    return text.rstrip("\\/")


def _fold_separators(path):
    """Doubled separators and forward slashes folded to one backslash."""
    return re.sub(r"[\\/]+", r"\\", path)


def _normalise_folder(relative):
    """A drive-relative path with . and .. resolved; Refused when it climbs above the drive."""
    parts = []
    for part in _fold_separators(relative).split("\\"):
        if part in ("", "."):
            continue
        if part == "..":
            if not parts:
                raise Refused("climbs above the drive root")
            parts.pop()
            continue
        parts.append(part)
    return "\\".join(parts)


def _short_name(name):
    """An 8.3 alias as Windows makes them (PROGRA~1)."""
    return re.match(r"^[^.~]{0,7}~[0-9]+(\.[^.]{0,3})?$", name) is not None and len(name.split(".")[0]) <= 8


def _may_stand_for(short, long_name):
    compact = long_name.replace(" ", "").replace(".", "")
    lead = short.split("~")[0]
    return compact.startswith(lead) or (len(lead) >= 2 and compact[:2] == lead[:2])


def _same_name(name, listed, index):
    return listed is None or name == listed or (index > 0 and _short_name(name) and _may_stand_for(name, listed))


def _protected_folder(normalised):
    """True when the drive-relative folder is, holds or (by a short name) may be a protected one."""
    names = [n for n in _upper(normalised).split("\\") if n]
    for protected in PROTECTED_FOLDERS:
        if len(names) <= len(protected) and all(_same_name(n, protected[i], i + 1) for i, n in enumerate(names)):
            return True
    return False


def split_key(entry):
    """[hive, key path] the way the engine splits a key entry (the doubled separator after the hive)."""
    entry = _strip_trailing(entry)
    pos = entry.find("\\")
    if pos == 0:
        raise Refused("begins with a separator")
    if pos < 0:
        return entry, ""
    return entry[:pos], entry[pos + 2:]


def split_value(entry):
    """[hive, key path, value name] the way the engine splits a value entry."""
    entry = _strip_trailing(entry)
    pos = entry.find("\\")
    if pos <= 0:
        raise Refused("no hive")
    last = max(entry.rfind("\\"), entry.rfind("/"))
    if last <= pos + 1:
        raise Refused("no value name")
    return entry[:pos], entry[pos + 2:last + 1], entry[last + 1:]


def _in_classes(names):
    # The 32-bit view of the classes holds the same keys.
    return "classes", names[1:] if len(names) >= 2 and names[0] == "WOW6432NODE" else names


def _in_hive(store, names):
    """Where a key of the machine's or a user's hive lies once every alias and link is read."""
    if len(names) >= 3 and names[:2] == ["SOFTWARE", "WOW6432NODE"]:
        names = names[:1] + names[2:]
    if names[:2] == ["SOFTWARE", "CLASSES"]:
        return _in_classes(names[2:])
    if store == "machine" and len(names) >= 2 and names[0] == "SYSTEM" and re.fullmatch(r"CONTROLSET[0-9]{3}",
                                                                                         names[1]):
        names = ["SYSTEM", "CURRENTCONTROLSET"] + names[2:]
    if store == "machine" and len(names) >= 4 and names[:3] == ["SYSTEM", "CURRENTCONTROLSET", "HARDWARE PROFILES"] \
            and (names[3] == "CURRENT" or re.fullmatch(r"[0-9]{4}", names[3])):
        return "profile", names[4:]
    return store, names


def _key_names(path):
    """A key path's names as the engine compares them: upper case, "." dropped, ".." taking the
    name before it (never the first)."""
    names = []
    for name in _upper(_fold_separators(path)).split("\\"):
        if name in ("", "."):
            continue
        if name == "..":
            if len(names) > 1:
                names.pop()
            continue
        names.append(name)
    return names


def check_key(hive, path, of_value=False):
    """Refused when hive/path is a key the engine refuses: a hive root, a first-level key, a
    Windows-owned key or one that holds it, under any spelling Windows reaches it by;
    `of_value`: a value of that key is refused (those of a few Windows keys are the products')."""
    if hive not in HIVES:
        raise Refused("selects no hive")
    names = _key_names(path)
    if hive == "HKEY_LOCAL_MACHINE":
        store, names = _in_hive("machine", names)
    elif hive == "HKEY_CURRENT_USER":
        store, names = _in_hive("user", names)
    elif hive == "HKEY_CLASSES_ROOT":
        store, names = _in_classes(names)
    elif hive == "HKEY_CURRENT_CONFIG":
        store = "profile"
    elif len(names) < 2:
        store = "users"
    elif names[0].endswith("_CLASSES") and len(names[0]) > len("_CLASSES"):
        store, names = _in_classes(names[1:])
    else:
        store, names = _in_hive("user", names[1:])
    if not names:
        raise Refused("is a hive root")
    if len(names) == 1 and store != "classes":
        raise Refused("is a first-level key")
    for owned_store, listed, values in WINDOWS_OWNED_KEYS:
        if owned_store != store or len(names) > len(listed):
            continue
        if any(l != "<ANY>" and n != l for n, l in zip(names, listed)):
            continue
        if of_value and values and len(names) == len(listed):
            continue
        raise Refused("is a Windows-owned class key" if store == "classes" else "is a Windows-owned key")


def is_vendor_key(path):
    """The vendor-key rule: a key whose last name is one of the maker's names (case-blind)."""
    return _upper(_fold_separators(path).strip("\\").split("\\")[-1]) in MAKER_NAMES


def registry_path(hive, path):
    """The key as reg.exe takes it: short hive name, one backslash between names.

    HKEY_CURRENT_CONFIG is the current hardware profile's key, and Wine's reg.exe
    opens no key under the short name, so the script names the profile key itself."""
    folded = _fold_separators(path).strip("\\")
    if hive == "HKEY_CURRENT_CONFIG":
        return "HKLM\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\" + folded
    return HIVES[hive] + "\\" + folded


def compose_file_location(entry):
    """(batch path, drive-relative normalised path or None) for a file or folder entry."""
    if entry.startswith("%"):
        name = entry[1:entry.rfind("%")] if entry.rfind("%") > 0 else ""
        if name not in FOLDER_VARIABLES:
            raise Refused("names no known folder")
        rest = entry[entry.rfind("%") + 1:]
        normalised = _normalise_folder(rest)
        if not normalised:
            raise Refused("is the known folder itself")
        return "%" + name + "%\\" + normalised, None
    normalised = _normalise_folder(entry)
    if _protected_folder(normalised):
        raise Refused("is a protected folder")
    return "%SystemDrive%\\" + normalised, normalised


# ---------------------------------------------------------------------------
# Writing the script
# ---------------------------------------------------------------------------

def quote(text):
    """A quoted batch argument; % doubled so cmd keeps it literal."""
    if '"' in text or any(ord(c) < 32 for c in text):
        raise Refused("holds a quotation mark or a control character")
    return '"' + text.replace("%", "%%") + '"'


def _quote_expanding(text):
    """Quoted, but a leading %VARIABLE% is left for cmd to expand."""
    m = re.match(r"^%([A-Za-z]+)%(.*)$", text, re.S)
    if m:
        return '"%' + m.group(1) + '%' + quote(m.group(2))[1:]
    return quote(text)


def _remark(text):
    return "rem " + re.sub(r"[&|<>^%\"()!]", "_", text)


HEADER = r"""@echo off
rem Tarvo clean uninstall, as an administrator would run it by hand.
rem Generated by tools/gen_batch.py from the configuration document; do not edit.
rem
rem What it removes, in this order: the Ondix install manager (its own
rem uninstaller), the driver packages of the installed Tarvo drivers, the
rem standalone Windows Installer products (msiexec /x), then per component
rem (applications first, then drivers) its processes (taskkill), services
rem (sc stop, sc start, sc delete), registry keys and values (reg delete),
rem files (del) and folders (rd).
rem
rem Driver-store packages: pnputil /delete-driver is the command Windows
rem gives for this, and Wine has none. The nearest equivalent here deletes
rem what pnputil would: the package's published INF (oemN.inf with its .pnf)
rem in %%windir%%\INF and the package's folder under
rem DriverStore\FileRepository. The package of an installed driver is found
rem as the program finds it: a present device of the driver's class must run
rem the driver's service (the devices Windows lists under Enum, in the order
rem it lists them; as in the program, a device of the class without a
rem service is passed over), then the class key's driver keys give the
rem package (provider not Microsoft, a Tarvo device id; the first whose INF
rem names the class, else the last); it is removed by force. Devices that
rem Windows keeps but are not present cannot be told apart from cmd without
rem pnputil: every device under Enum counts. A star folder entry removes its first matching
rem package only when no driver key of the machine still names it, as an
rem uninstall without force is refused while a device uses the package
rem (written with --store-entries none, for Wine, whose SetupAPI carries
rem out no uninstall without force, such entries remove nothing).
rem The in-box device classes are given to the generator (INBOX below) and
rem their driver entries are left alone.
rem
rem Entries that resolve to a protected location (drive roots, Windows and
rem system folders, hive roots, first-level and Windows-owned keys) are
rem listed as "refused" and get no command.
setlocal EnableExtensions DisableDelayedExpansion
set "TARVO_WIN8="
ver | find " 6.2." >nul
if not errorlevel 1 set "TARVO_WIN8=1"
set "TARVO_NATIVE64="
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "TARVO_NATIVE64=1"
if /i "%PROCESSOR_ARCHITEW6432%"=="AMD64" set "TARVO_NATIVE64=1"
set "TARVO_TMP=%TEMP%\tarvo-cleanup-%RANDOM%.txt"
set "TARVO_ENUM=%TEMP%\tarvo-devices-%RANDOM%.txt"
set "TARVO_ENUMREAD="
"""

SUBROUTINES = r"""
:ondixfailed
echo Ondix was not removed: nothing else is done.
del /f /q "%TARVO_TMP%" >nul 2>&1
exit /b 1

:ondix
set "TARVO_OM_KEY=HKLM\SOFTWARE\Kelby Technologies\Install\Kelby Brisel Install Manager"
set "TARVO_OM_EXE=Bin\Setup.exe"
if defined TARVO_NATIVE64 set "TARVO_OM_KEY=HKLM\SOFTWARE\Wow6432Node\Kelby Technologies\Install\Kelby Brisel Install Manager"
if defined TARVO_NATIVE64 set "TARVO_OM_EXE=Bin64\Setup.exe"
set "TARVO_OM_DIR="
for /f "tokens=1,2,*" %%a in ('reg query "%TARVO_OM_KEY%" /v InstallDir 2^>nul') do if /i "%%a"=="InstallDir" set "TARVO_OM_DIR=%%c"
if not defined TARVO_OM_DIR exit /b 0
start "" /wait "%TARVO_OM_DIR%%TARVO_OM_EXE%" -UNINSTALL ALL
exit /b %errorlevel%

:products
rem Product codes of one upgrade code (TARVO_UC, packed) from Windows Installer's own keys.
reg query "HKLM\SOFTWARE\Classes\Installer\UpgradeCodes\%TARVO_UC%" > "%TARVO_TMP%" 2>nul
if errorlevel 1 exit /b 0
for /f "usebackq tokens=1" %%p in ("%TARVO_TMP%") do call :product %%p
exit /b 0

:product
set "p=%~1"
if "%p:~31,1%"=="" exit /b 0
if not "%p:~32,1%"=="" exit /b 0
set "TARVO_PC={%p:~7,1%%p:~6,1%%p:~5,1%%p:~4,1%%p:~3,1%%p:~2,1%%p:~1,1%%p:~0,1%-%p:~11,1%%p:~10,1%%p:~9,1%%p:~8,1%-%p:~15,1%%p:~14,1%%p:~13,1%%p:~12,1%-%p:~17,1%%p:~16,1%%p:~19,1%%p:~18,1%-%p:~21,1%%p:~20,1%%p:~23,1%%p:~22,1%%p:~25,1%%p:~24,1%%p:~27,1%%p:~26,1%%p:~29,1%%p:~28,1%%p:~31,1%%p:~30,1%}"
echo msiexec /x %TARVO_PC% /qn
msiexec.exe /x %TARVO_PC% /qn REBOOT=ReallySuppress
exit /b 0

:installed
rem TARVO_SVC is installed when its ImagePath names an existing file below SYSTEM32.
set "TARVO_IMG="
for /f "tokens=1,2,*" %%a in ('reg query "HKLM\SYSTEM\CurrentControlSet\Services\%TARVO_SVC%" /v ImagePath 2^>nul') do if /i "%%a"=="ImagePath" set "TARVO_IMG=%%c"
if not defined TARVO_IMG exit /b 1
set "TARVO_REST=%TARVO_IMG:*system32=%"
if "%TARVO_REST%"=="%TARVO_IMG%" (set "TARVO_IMGPATH=%windir%\%TARVO_IMG%") else set "TARVO_IMGPATH=%windir%\SYSTEM32%TARVO_REST%"
if exist "%TARVO_IMGPATH%" exit /b 0
exit /b 1

:driverpackage
rem The Tarvo package of class TARVO_CLASS for installed service TARVO_SVC, removed by force.
rem (Wine's cmd ends a for loop whose body calls a subroutine holding a for loop of its
rem own, so the lines are read into variables first and walked with goto.)
call :installed
if errorlevel 1 exit /b 0
call :presentdevice
if not defined TARVO_DEVMATCH exit /b 0
set "TARVO_CK=HKLM\SYSTEM\CurrentControlSet\Control\Class\%TARVO_CLASS%"
reg query "%TARVO_CK%" > "%TARVO_TMP%" 2>nul
if errorlevel 1 exit /b 0
set "TARVO_FOUND=" & set "TARVO_LAST="
call :lines "%TARVO_TMP%" TARVO_DKL
set /a TARVO_I=0
:driverpackage_next
set /a TARVO_I+=1
if %TARVO_I% GTR %TARVO_DKL_N% goto :driverpackage_done
call set "TARVO_DK=%%TARVO_DKL%TARVO_I%%%"
call :driverkey
if not defined TARVO_FOUND goto :driverpackage_next
:driverpackage_done
if not defined TARVO_FOUND set "TARVO_FOUND=%TARVO_LAST%"
if not defined TARVO_FOUND exit /b 0
set "TARVO_PUB=%TARVO_FOUND%"
call :unpublish
exit /b 0

:presentdevice
rem Sets TARVO_DEVMATCH when a device of class TARVO_CLASS runs service TARVO_SVC: among the
rem services listed for the class when the devices were read (see :readdevices).
if not defined TARVO_ENUMREAD call :readdevices
set "TARVO_DEVMATCH="
call set "TARVO_DEVLIST=%%TARVO_DEVS_%TARVO_CLASS%%%"
if not defined TARVO_DEVLIST exit /b 0
for %%s in (%TARVO_DEVLIST%) do if "%%s"=="%TARVO_SVC%" set "TARVO_DEVMATCH=1"
exit /b 0

:readdevices
rem Once: the devices Windows lists under Enum, in its order; per class (variable names ignore
rem case, as class GUIDs do) the services of its devices; a device without one is passed over,
rem as the program passes it over: TARVO_DEVS_{class}=svc;svc;...
set "TARVO_ENUMREAD=1"
reg query "HKLM\SYSTEM\CurrentControlSet\Enum" /s > "%TARVO_ENUM%" 2>nul
set "TARVO_DEVCLASS=" & set "TARVO_DEVSVC=" & set "TARVO_DEVHASSVC="
for /f "usebackq delims=" %%l in ("%TARVO_ENUM%") do call :enumline "%%l"
call :enumdevice
exit /b 0

:enumline
rem One line of reg query's listing: a key starts the next device, a value belongs to the last key.
set "TARVO_EL=%~1"
if not "%TARVO_EL:~0,5%"=="HKEY_" goto :enumline_value
call :enumdevice
set "TARVO_DEVCLASS=" & set "TARVO_DEVSVC=" & set "TARVO_DEVHASSVC="
exit /b 0
:enumline_value
if /i "%TARVO_EL:~0,27%"=="    ClassGUID    REG_SZ    " set "TARVO_DEVCLASS=%TARVO_EL:~27%"
if /i not "%TARVO_EL:~0,25%"=="    Service    REG_SZ    " exit /b 0
set "TARVO_DEVSVC=%TARVO_EL:~25%"
set "TARVO_DEVHASSVC=1"
exit /b 0

:enumdevice
rem The key just listed, if a device with a service: the service joins its class's list.
if not defined TARVO_DEVCLASS exit /b 0
if not defined TARVO_DEVHASSVC exit /b 0
call set "TARVO_DEVS_%TARVO_DEVCLASS%=%%TARVO_DEVS_%TARVO_DEVCLASS%%%;%TARVO_DEVSVC%"
exit /b 0

:driverkey
rem A driver key of the class: a Tarvo one (provider not Microsoft, a Tarvo device id) naming a
rem published INF by its bare name. The first whose INF names the class wins, else the last.
if not "%TARVO_DK:~0,5%"=="HKEY_" exit /b 0
if /i "%TARVO_DK%"=="HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\%TARVO_CLASS%" exit /b 0
set "TARVO_PROV=" & set "TARVO_MDI=" & set "TARVO_INFP="
for /f "tokens=1,2,*" %%a in ('reg query "%TARVO_DK%" 2^>nul') do (
  if /i "%%a"=="ProviderName" set "TARVO_PROV=%%c"
  if /i "%%a"=="MatchingDeviceId" set "TARVO_MDI=%%c"
  if /i "%%a"=="InfPath" set "TARVO_INFP=%%c"
)
if not defined TARVO_PROV exit /b 0
if "%TARVO_PROV%"=="Microsoft" exit /b 0
if not defined TARVO_MDI exit /b 0
if "%TARVO_MDI:ven_7c4e=%"=="%TARVO_MDI%" exit /b 0
set "TARVO_LAST="
if not defined TARVO_INFP exit /b 0
rem A name with a separator could point the deletion outside the INF folder.
if not "%TARVO_INFP:\=%"=="%TARVO_INFP%" exit /b 0
if not "%TARVO_INFP:/=%"=="%TARVO_INFP%" exit /b 0
if not "%TARVO_INFP::=%"=="%TARVO_INFP%" exit /b 0
if not exist "%windir%\INF\%TARVO_INFP%" exit /b 0
set "TARVO_LAST=%TARVO_INFP%"
set "TARVO_INFCLASS="
for /f "usebackq eol=; tokens=1,2 delims== " %%a in ("%windir%\INF\%TARVO_INFP%") do if /i "%%a"=="ClassGuid" set "TARVO_INFCLASS=%%b"
if /i "%TARVO_INFCLASS%"=="%TARVO_CLASS%" set "TARVO_FOUND=%TARVO_INFP%"
exit /b 0

:lines
rem Reads the lines of file %1 into variables %2N1, %2N2, ... and their count into %2_N.
set /a %2_N=0
for /f "usebackq delims=" %%l in (%1) do call :line %2 "%%l"
exit /b 0

:line
set /a %1_N+=1
call set "%1%%%1_N%%=%~2"
exit /b 0

:unpublish
rem Deletes published INF TARVO_PUB, its .pnf and the store folder holding the same INF.
set "TARVO_PUBPATH=%windir%\INF\%TARVO_PUB%"
if not exist "%TARVO_PUBPATH%" exit /b 0
set "TARVO_STOREDIR="
dir /b /ad "%SystemRoot%\System32\DriverStore\FileRepository" > "%TARVO_TMP%" 2>nul
call :lines "%TARVO_TMP%" TARVO_SDL
set /a TARVO_J=0
:unpublish_next
set /a TARVO_J+=1
if %TARVO_J% GTR %TARVO_SDL_N% goto :unpublish_done
call set "TARVO_CAND=%SystemRoot%\System32\DriverStore\FileRepository\%%TARVO_SDL%TARVO_J%%%"
call :samepackage
if not defined TARVO_STOREDIR goto :unpublish_next
:unpublish_done
del /f /q "%TARVO_PUBPATH%" >nul 2>&1
del /f /q "%TARVO_PUBPATH:~0,-4%.pnf" >nul 2>&1
if defined TARVO_STOREDIR rd /s /q "%TARVO_STOREDIR%" >nul 2>&1
exit /b 0

:samepackage
dir /b /a-d "%TARVO_CAND%\*.inf" > "%TARVO_TMP%" 2>nul
call :lines "%TARVO_TMP%" TARVO_CIL
set /a TARVO_K=0
:samepackage_next
set /a TARVO_K+=1
if %TARVO_K% GTR %TARVO_CIL_N% exit /b 0
call set "TARVO_CINF=%%TARVO_CIL%TARVO_K%%%"
call :samebytes "%TARVO_CAND%\%TARVO_CINF%" "%TARVO_PUBPATH%" "%TARVO_CAND%" TARVO_STOREDIR
goto :samepackage_next

:storeentry
rem A star folder entry: the first package folder matching TARVO_PATTERN in TARVO_REPO,
rem uninstalled without force (kept while a driver key names it).
set "TARVO_PKG="
for /f "delims=" %%d in ('dir /b /ad "%TARVO_REPO%\%TARVO_PATTERN%" 2^>nul') do if not defined TARVO_PKG set "TARVO_PKG=%TARVO_REPO%\%%d"
if not defined TARVO_PKG exit /b 0
set "TARVO_PKGINF="
for /f "delims=" %%f in ('dir /b /a-d "%TARVO_PKG%\*.inf*" 2^>nul') do set "TARVO_PKGINF=%TARVO_PKG%\%%f"
if not defined TARVO_PKGINF exit /b 0
set "TARVO_PUB="
dir /b /a-d "%windir%\INF\oem*.inf" > "%TARVO_TMP%" 2>nul
call :lines "%TARVO_TMP%" TARVO_OIL
set /a TARVO_K=0
:storeentry_next
set /a TARVO_K+=1
if %TARVO_K% GTR %TARVO_OIL_N% goto :storeentry_done
call set "TARVO_OINF=%%TARVO_OIL%TARVO_K%%%"
call :samebytes "%windir%\INF\%TARVO_OINF%" "%TARVO_PKGINF%" "%TARVO_OINF%" TARVO_PUB
goto :storeentry_next
:storeentry_done
if not defined TARVO_PUB exit /b 0
reg query "HKLM\SYSTEM\CurrentControlSet\Control\Class" /s /v InfPath > "%TARVO_TMP%" 2>nul
set "TARVO_INUSE="
for /f "usebackq tokens=1,2,*" %%a in ("%TARVO_TMP%") do if /i "%%a"=="InfPath" if /i "%%c"=="%TARVO_PUB%" set "TARVO_INUSE=1"
if defined TARVO_INUSE exit /b 0
call :unpublish
exit /b 0

:samebytes
rem Sets variable %4 to %3 when files %1 and %2 are the same INF (the first match wins): the
rem same size and the same first line, since Wine's fc.exe ends in a stack overflow. (Wine's
rem set /p reads a whole file, so the line comes from for /f; its text may hold quotes, so it
rem is compared with delayed expansion.)
if defined %4 exit /b 0
if not "%~z1"=="%~z2" exit /b 0
set "TARVO_L1=" & set "TARVO_L2="
for /f "usebackq eol=| delims=" %%l in ("%~1") do if not defined TARVO_L1 set "TARVO_L1=%%l"
for /f "usebackq eol=| delims=" %%l in ("%~2") do if not defined TARVO_L2 set "TARVO_L2=%%l"
setlocal EnableDelayedExpansion
set "TARVO_SAME="
if "!TARVO_L1!"=="!TARVO_L2!" set "TARVO_SAME=1"
endlocal & set "TARVO_SAME=%TARVO_SAME%"
if not defined TARVO_SAME exit /b 0
set "%~4=%~3"
exit /b 0

:vendorkey
rem A vendor key goes only when no subkey is left under it. reg query lists the key's own
rem name only when it holds values, then one line per subkey, each under the full hive name.
reg query "%TARVO_KEY%" > "%TARVO_TMP%" 2>nul
if errorlevel 1 exit /b 0
set "TARVO_KEYFULL=%TARVO_KEY%"
if /i "%TARVO_KEY:~0,5%"=="HKLM\" set "TARVO_KEYFULL=HKEY_LOCAL_MACHINE\%TARVO_KEY:~5%"
if /i "%TARVO_KEY:~0,5%"=="HKCU\" set "TARVO_KEYFULL=HKEY_CURRENT_USER\%TARVO_KEY:~5%"
if /i "%TARVO_KEY:~0,5%"=="HKCR\" set "TARVO_KEYFULL=HKEY_CLASSES_ROOT\%TARVO_KEY:~5%"
if /i "%TARVO_KEY:~0,4%"=="HKU\" set "TARVO_KEYFULL=HKEY_USERS\%TARVO_KEY:~4%"
set "TARVO_LINES=0"
for /f "usebackq delims=" %%k in ("%TARVO_TMP%") do call :keyline "%%k"
if %TARVO_LINES% GTR 0 exit /b 0
reg delete "%TARVO_KEY%" /f >nul 2>&1
exit /b 0

:keyline
set "TARVO_L=%~1"
if /i "%TARVO_L%"=="%TARVO_KEYFULL%" exit /b 0
if "%TARVO_L:~0,5%"=="HKEY_" set /a TARVO_LINES+=1
exit /b 0

:usersid
rem The last subkey of HKEY_USERS whose name holds TARVO_SIDPREFIX and is no _Classes key.
set "TARVO_SID="
reg query HKU > "%TARVO_TMP%" 2>nul
if errorlevel 1 exit /b 0
for /f "usebackq delims=" %%k in ("%TARVO_TMP%") do call :sidline "%%k"
exit /b 0

:sidline
set "TARVO_N=%~1"
if not "%TARVO_N:~0,11%"=="HKEY_USERS\" exit /b 0
set "TARVO_N=%TARVO_N:~11%"
if "%TARVO_N%"=="" exit /b 0
if not "%TARVO_N:_Classes=%"=="%TARVO_N%" exit /b 0
call set "TARVO_T=%%TARVO_N:%TARVO_SIDPREFIX%=%%"
if not "%TARVO_T%"=="%TARVO_N%" set "TARVO_SID=%TARVO_N%"
exit /b 0
"""

SID_PREFIX_RE = re.compile(r"^[A-Za-z0-9._-]+$")


def packed_guid(text):
    """Windows Installer's packed form of a GUID in braces, or None."""
    m = re.match(r"^\{([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{12})\}$",
                 text)
    if not m:
        return None
    a, b, c, d, e = (g.upper() for g in m.groups())
    swap = lambda s: "".join(s[i + 1] + s[i] for i in range(0, len(s), 2))
    return a[::-1] + b[::-1] + c[::-1] + swap(d) + swap(e)


def split_driver_id(text):
    """(class, service) tokens of a driver id, split at ' ;\\t\\n' as wcstok does."""
    tokens = [t for t in re.split(r"[ ;\t\n]", text) if t]
    if len(tokens) < 2:
        return None
    return tokens[0], tokens[1]


class Script:
    def __init__(self, store_without_force=True):
        self.store_without_force = store_without_force
        self.lines = []
        self.refused = []
        self.sid_prefixes = {}

    def add(self, line):
        self.lines.append(line)

    def refuse(self, what, entry, reason):
        self.refused.append((what, entry, reason))
        self.add(_remark("refused %s %s: %s" % (what, entry, reason)))

    def sid_variable(self, prefix):
        if prefix not in self.sid_prefixes:
            self.sid_prefixes[prefix] = "TARVO_SID%d" % (len(self.sid_prefixes) + 1)
        return self.sid_prefixes[prefix]


def _process(script, name):
    if "\\" in name or "/" in name or not name:
        script.add(_remark("process %s: a path never matches a running program" % name))
        return
    script.add("taskkill /f /im %s >nul 2>&1" % quote(name))


def _service(script, verb, name):
    script.add("sc %s %s >nul 2>&1" % (verb, quote(name)))


def _key(script, entry, driver):
    hive, path = split_key(entry)
    if "***" in path:
        if hive != "HKEY_USERS":
            raise Refused("user-key placeholder outside HKEY_USERS")
        prefix, rest = path.split("***", 1)
        if not SID_PREFIX_RE.match(prefix):
            raise Refused("user-key placeholder after no plain SID prefix")
        if not _fold_separators(rest).strip("\\"):
            raise Refused("user-key placeholder with no key after it")
        # The placeholder is a user's hive: what follows is judged as a key of one.
        check_key("HKEY_CURRENT_USER", rest)
        variable = script.sid_variable(prefix)
        rest = _fold_separators(rest).strip("\\")
        script.add("if defined %s reg delete \"HKU\\%%%s%%\\%s\" /f >nul 2>&1"
                   % (variable, variable, quote(rest)[1:-1]))
        return
    check_key(hive, path)
    target = registry_path(hive, path)
    guard = ""
    if driver and (hive, path) == WIN8_KEY:
        guard = "if not defined TARVO_WIN8 "
    if is_vendor_key(path):
        script.add(guard + "(set \"TARVO_KEY=%s\" & call :vendorkey)" % quote(target)[1:-1])
        return
    script.add(guard + "reg delete %s /f >nul 2>&1" % quote(target))


def _value(script, entry):
    hive, path, name = split_value(entry)
    if hive not in HIVES:
        raise Refused("selects no hive")
    if not _fold_separators(path).strip("\\"):
        raise Refused("names a value of a hive root")
    check_key(hive, path, of_value=True)
    script.add("reg delete %s /v %s /f >nul 2>&1" % (quote(registry_path(hive, path)), quote(name)))


def _file(script, entry):
    if "*" in entry or "?" in entry:
        script.add(_remark("file %s: a wildcard names no file" % entry))
        return
    location, _ = compose_file_location(entry)
    q = _quote_expanding(location)
    # A folder named as a file is left alone, as DeleteFileW leaves it.
    script.add("set \"TARVO_A=\" & for %%a in (" + q + ") do set \"TARVO_A=%%~aa\"")
    # DeleteFileW refuses a read-only file (an accepted code), so the script leaves it too.
    script.add("if defined TARVO_A if not \"%TARVO_A:~0,1%\"==\"d\" if not \"%TARVO_A:~1,1%\"==\"r\" del /f /q /a "
               + q + " >nul 2>&1")


def _directory(script, entry):
    if not entry.startswith("%") and "*" in entry:
        folder, _, pattern = _fold_separators(entry).rpartition("\\")
        normalised = _normalise_folder(folder) if folder else ""
        if _upper(normalised) != DRIVER_STORE or "\\" in pattern or pattern.count("*") != 1 \
                or not pattern.endswith("*") or len(pattern) < 2:
            script.add(_remark("folder %s: a star outside the driver store names no folder" % entry))
            return
        if not script.store_without_force:
            script.add(_remark("package %s: uninstalled without force, which Wine's SetupAPI answers and "
                               "does not carry out" % entry))
            return
        script.add("set \"TARVO_REPO=%%SystemDrive%%\\%s\" & set \"TARVO_PATTERN=%s\" & call :storeentry"
                   % (quote(normalised)[1:-1], quote(pattern)[1:-1]))
        return
    if "*" in entry or "?" in entry:
        script.add(_remark("folder %s: a wildcard names no folder" % entry))
        return
    location, _ = compose_file_location(entry)
    script.add("rd /s /q %s >nul 2>&1" % _quote_expanding(location))


def _component(script, doc, driver, key):
    script.add("")
    script.add("echo " + re.sub(r"[&|<>^%\"()!]", "_", ("Driver " if driver else "Application ") + key))
    for group, kind, step in STEPS:
        for text in doc.items(driver, key, group, kind):
            try:
                if step == "process":
                    _process(script, text)
                elif step == "service-stop":
                    _service(script, "stop", text)
                elif step == "service-start":
                    _service(script, "start", text)
                elif step == "service-delete":
                    _service(script, "delete", text)
                elif step == "key":
                    _key(script, text, driver)
                elif step == "value":
                    _value(script, text)
                elif step == "file":
                    _file(script, text)
                else:
                    _directory(script, text)
            except Refused as why:
                script.refuse(step, text, str(why))


def generate(doc, inbox=(), store_entries="unused"):
    """The batch file's text for a Document; in-box classes leave their driver entries alone.

    store_entries says what a star folder entry's uninstall without force does: "unused"
    removes the package unless a driver key names it (Windows), "none" removes nothing
    (Wine, whose SetupUninstallOEMInfW carries out only a forced uninstall)."""
    script = Script()
    body = Script(store_without_force=(store_entries == "unused"))
    body.sid_prefixes = script.sid_prefixes

    body.add("")
    body.add("echo Ondix install manager")
    body.add("call :ondix")
    body.add("if errorlevel 1 goto :ondixfailed")

    body.add("")
    body.add("echo Driver packages of the installed drivers")
    for text in doc.driver_ids():
        tokens = split_driver_id(text)
        if tokens is None:
            body.add(_remark("driver id %s: no service" % text))
            continue
        cls, svc = tokens
        if cls in inbox:
            body.add(_remark("driver %s: its class is served in-box" % text))
            continue
        try:
            body.add("set \"TARVO_CLASS=%s\" & set \"TARVO_SVC=%s\" & call :driverpackage"
                     % (quote(cls)[1:-1], quote(svc)[1:-1]))
        except Refused as why:
            body.refuse("driver", text, str(why))

    body.add("")
    body.add("echo Standalone products")
    for code in doc.upgrade_codes():
        packed = packed_guid(code)
        if packed is None:
            body.add(_remark("upgrade code %s: not a GUID" % code))
            continue
        body.add("set \"TARVO_UC=%s\" & call :products" % packed)

    for key in doc.application_keys():
        _component(body, doc, False, key)
    for key in doc.driver_keys():
        if any(doc.driver_id_of(key).startswith(c) for c in inbox):
            body.add("")
            body.add(_remark("driver %s: its class is served in-box" % key))
            continue
        _component(body, doc, True, key)

    script.lines += HEADER.rstrip("\n").split("\n")
    for text in inbox:
        script.add(_remark("INBOX %s" % text))
    for prefix, variable in script.sid_prefixes.items():
        script.add("set \"TARVO_SIDPREFIX=%s\" & call :usersid" % prefix)
        script.add("set \"%s=%%TARVO_SID%%\"" % variable)
    script.lines += body.lines
    script.refused += body.refused
    script.add("")
    script.add("del /f /q \"%TARVO_TMP%\" >nul 2>&1")
    script.add("del /f /q \"%TARVO_ENUM%\" >nul 2>&1")
    script.add("echo done")
    script.add("exit /b 0")
    script.lines += SUBROUTINES.rstrip("\n").split("\n")
    return script


def render(script):
    return "\r\n".join(script.lines) + "\r\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--config", default=DEFAULT_CONFIG, help="configuration document")
    parser.add_argument("--inbox", action="append", default=[], help="device class text served in-box")
    parser.add_argument("--store-entries", choices=("unused", "none"), default="unused",
                        help="what an uninstall without force removes: unused packages (Windows) or none (Wine)")
    parser.add_argument("-o", "--output", help="batch file to write (standard output without)")
    args = parser.parse_args(argv)
    script = generate(Document.parse(args.config), tuple(args.inbox), args.store_entries)
    text = render(script)
    if args.output:
        with open(args.output, "w", newline="", encoding="utf-8") as out:
            out.write(text)
    else:
        sys.stdout.write(text)
    for what, entry, reason in script.refused:
        print("refused %s %s: %s" % (what, entry, reason), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
