#!/usr/bin/env python3
"""Generate data/ONDIXCONFIG.XML, the removal list shipped with TarvoCleanupUtil.

The document lists, per driver package and per application, the registry
keys, files, directories, services and processes that a clean uninstall
removes.  Every component appears as a base entry (Key="Name") and, where it
makes sense, as a 64-bit twin (Key="Name64") that carries the same items plus
the leftovers a 64-bit install has in addition (SysWOW64, Wow6432Node,
Program Files (x86)).

Table conventions
-----------------
* Paths are written as ordinary Windows paths with single backslashes.  On
  output every separator is doubled, because that is how Ondix has always
  written them into the XML text.  A handful of items inherited from the old
  hand-maintained file are wrapped in Legacy(...) and keep single
  separators where the engine passes them on unchanged: inside a file path,
  and inside a key path after the doubled separator that follows the hive
  (the engine skips two characters there, so that one is always doubled).
* File system items carry no drive letter; they are resolved against the
  system drive, or start with %APPDATA% / %LOCALAPPDATA% and are resolved per
  user profile.
* A parent key or folder is always listed after the children beneath it.
* "S-1-5-21-***" stands for every user SID found under HKEY_USERS.

Run from anywhere:  python3 tools/gen_config.py
The output is byte-for-byte deterministic.
"""

import os
import re
import sys
import uuid
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

ROOT_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_PATH = os.path.join(ROOT_DIR, "data", "ONDIXCONFIG.XML")

# Namespace for the upgrade codes, product codes and CLSIDs we mint.
TARVO_NS = uuid.UUID("6f1c2e4a-9b3d-5c7e-8a10-4d2b6e8f0c31")

# Windows device setup classes used by the driver packages.
CLASS_DISPLAY = "4d36e968-e325-11ce-bfc1-08002be10318"
CLASS_MEDIA = "4d36e96c-e325-11ce-bfc1-08002be10318"
CLASS_HID = "745a17a0-74d3-11d0-b6fe-00a0c90f57da"
CLASS_SYSTEM = "4d36e97d-e325-11ce-bfc1-08002be10318"

HKLM = "HKEY_LOCAL_MACHINE"
HKCU = "HKEY_CURRENT_USER"
HKU = r"HKEY_USERS\S-1-5-21-***"
HKCR = "HKEY_CLASSES_ROOT"
HKCC = "HKEY_CURRENT_CONFIG"

SERVICES = HKLM + r"\SYSTEM\CurrentControlSet\Services"
UNINSTALL = HKLM + r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALL_WOW = HKLM + r"\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall"
APP_PATHS = HKLM + r"\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths"

PF = "Program Files"
PF86 = "Program Files (x86)"
SYS32 = r"Windows\System32"
WOW64 = r"Windows\SysWOW64"
DRIVERS = r"Windows\System32\drivers"
DRIVERSTORE = r"Windows\System32\DriverStore\FileRepository"


class Legacy(str):
    """An item kept with single backslash separators."""


def guid(name, upper=True):
    text = "{%s}" % uuid.uuid5(TARVO_NS, name)
    return text.upper() if upper else text


def upgrade_code(key):
    return guid("upgrade:" + key)


def product_code(key):
    return guid("product:" + key)


def clsid(progid):
    return guid("clsid:" + progid)


def under(folder, names):
    """Join every name onto folder."""
    return [folder + "\\" + n for n in names]


def progid_keys(progid):
    """Keys a COM class registration leaves under HKEY_CLASSES_ROOT."""
    return [
        HKCR + "\\CLSID\\" + clsid(progid),
        HKCR + "\\" + progid,
    ]


# ---------------------------------------------------------------------------
# Component tables
#
# Each component produces the base entry and, if twin64 is set, the entry
# Key + "64".  For every group the 64-bit twin gets the x64 extras first,
# followed by the common items; the base entry gets its own extras the same
# way.  Parents sit at the end of the common lists, so they stay behind their
# children in both entries.
# ---------------------------------------------------------------------------

def component(key, productver, size, size64=None, ids=None, twin64=True,
              registry=(), files=(), dirs=(), services=(), processes=(),
              registry_base=(), files_base=(), dirs_base=(), processes_base=(),
              registry64=(), files64=(), dirs64=(), productver64=None):
    return dict(key=key, productver=productver, productver64=productver64 or productver,
                size=size, size64=size64 if size64 is not None else size,
                ids=ids, twin64=twin64,
                common=dict(REGISTRY=list(registry), FILES=list(files),
                            DIRECTORIES=list(dirs), SERVICES=list(services),
                            PROCESSES=list(processes)),
                base=dict(REGISTRY=list(registry_base), FILES=list(files_base),
                          DIRECTORIES=list(dirs_base), PROCESSES=list(processes_base)),
                x64=dict(REGISTRY=list(registry64), FILES=list(files64),
                         DIRECTORIES=list(dirs64)))


def driver_id(class_guid, service, upper):
    g = class_guid.upper() if upper else class_guid.lower()
    return "{%s};%s" % (g, service)


DRIVER_COMPONENTS = [
    # Main display driver.  The 32- and 64-bit packages register different
    # services, so the twins carry different ids.
    component(
        "TarvoDisplayDriver", "27.20.1408.7", 412, 538,
        ids=(driver_id(CLASS_DISPLAY, "tvdisp", True),
             driver_id(CLASS_DISPLAY, "tvdisp64", False)),
        registry=[
            SERVICES + r"\tvdisp",
            SERVICES + r"\tvdisp64",
            SERVICES + r"\EventLog\System\tvdisp",
            SERVICES + r"\tvdispsvc",
            HKLM + r"\SOFTWARE\Tarvo\Display\Driver",
            HKLM + r"\SOFTWARE\Tarvo\Display\Profiles",
            HKLM + r"\SOFTWARE\Tarvo\Display\Overlay",
            HKLM + r"\SOFTWARE\Tarvo\Display",
            HKLM + r"\SOFTWARE\Tarvo\Plosk",
            HKCC + r"\System\CurrentControlSet\Control\Video\Tarvo",
            HKCU + r"\Software\Tarvo\Display",
            HKU + r"\Software\Tarvo\Display",
            HKLM + r"\SOFTWARE\Tarvo",
        ],
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\Display",
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\Plosk",
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo",
        ],
        files=under(DRIVERS, ["tvdisp.sys", "tvdispkm.sys", "tvvidmem.sys"]) +
        under(SYS32, [
            "tvdispum.dll", "tvdispum2.dll", "tvdispcl.dll", "tvdispcl2.dll",
            "tvgfxcmp.dll", "tvgfxcmp2.dll", "tvshdc.dll", "tvshdc2.dll",
            "tvgl.dll", "tvgl2.dll", "tvvk.dll", "tvvk.json", "tvcompute.dll",
            "tvdispcfg.dll", "tvdispsvc.exe", "tvdisprs.dll", "tvedid.dll",
            "tvmonitor.icm", "tvgamma.dat", "tvdispco.dll", "tvdisp.cat",
        ]) +
        under(r"Windows\INF", ["tvdisp.inf", "tvdisp.pnf"]),
        files64=under(WOW64, [
            "tvdispum32.dll", "tvdispum232.dll", "tvdispcl32.dll", "tvgfxcmp32.dll",
            "tvshdc32.dll", "tvgl32.dll", "tvvk32.dll", "tvvk32.json",
            "tvcompute32.dll", "tvdispcfg32.dll", "tvdisprs32.dll", "tvedid32.dll",
        ]),
        dirs=[
            DRIVERSTORE + r"\tvdisp.inf_*",
            DRIVERSTORE + r"\tvdispco.inf_*",
            SYS32 + r"\Tarvo\DisplayCache",
            SYS32 + r"\Tarvo",
            r"%LOCALAPPDATA%\Tarvo\ShaderCache",
            r"%LOCALAPPDATA%\Tarvo\DisplayProfiles",
        ],
        dirs64=[
            WOW64 + r"\Tarvo",
        ],
    ),
    # Second display package for the workstation boards, sharing one service
    # name between both builds.
    component(
        "TarvoDisplayDriverPro", "27.20.1408.7", 388, 486,
        ids=(driver_id(CLASS_DISPLAY, "tvdispx", False),) * 2,
        registry=[
            SERVICES + r"\tvdispx",
            SERVICES + r"\EventLog\System\tvdispx",
            HKLM + r"\SOFTWARE\Tarvo\DisplayPro\Certified",
            HKLM + r"\SOFTWARE\Tarvo\DisplayPro\Mosaic",
            HKLM + r"\SOFTWARE\Tarvo\DisplayPro",
            HKLM + r"\SOFTWARE\Tarvo\Plosk",
            HKCU + r"\Software\Tarvo\DisplayPro",
            HKU + r"\Software\Tarvo\DisplayPro",
            HKLM + r"\SOFTWARE\Tarvo",
        ],
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\DisplayPro",
        ],
        files=under(DRIVERS, ["tvdispx.sys", "tvdispxkm.sys"]) +
        under(SYS32, [
            "tvdispxum.dll", "tvdispxcl.dll", "tvglpro.dll", "tvvkpro.dll",
            "tvvkpro.json", "tvsync.dll", "tvmosaic.dll", "tvwarp.dll",
            "tvdispxcfg.dll", "tvdispx.cat",
        ]) +
        under(r"Windows\INF", ["tvdispx.inf", "tvdispx.pnf"]),
        files64=under(WOW64, [
            "tvdispxum32.dll", "tvdispxcl32.dll", "tvglpro32.dll", "tvvkpro32.dll",
            "tvvkpro32.json", "tvsync32.dll", "tvwarp32.dll",
        ]),
        dirs=[
            DRIVERSTORE + r"\tvdispx.inf_*",
            DRIVERSTORE + r"\tvdispxco*",
            r"%LOCALAPPDATA%\Tarvo\ProShaderCache",
        ],
    ),
    component(
        "TarvoAudioDriver", "6.0.9120.1", 64, 78,
        ids=(driver_id(CLASS_MEDIA, "tvaudio", True),) * 2,
        registry=[
            SERVICES + r"\tvaudio",
            SERVICES + r"\tvaudioapo",
            SERVICES + r"\EventLog\System\tvaudio",
            HKLM + r"\SOFTWARE\Tarvo\Audio\Effects",
            HKLM + r"\SOFTWARE\Tarvo\Audio\Endpoints",
            HKLM + r"\SOFTWARE\Tarvo\Audio",
            HKCU + r"\Software\Tarvo\Audio",
            HKLM + r"\SOFTWARE\Tarvo",
        ] + progid_keys("TarvoAudio.EffectsApo"),
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\Audio",
        ],
        files=under(DRIVERS, ["tvaudio.sys", "tvaudbus.sys"]) +
        under(SYS32, [
            "tvaudapo.dll", "tvaudfx.dll", "tvaudprop.dll", "tvaudres.dll",
            "tvaudio.cat",
        ]) +
        under(r"Windows\INF", ["tvaudio.inf", "tvaudio.pnf"]),
        files64=under(WOW64, ["tvaudapo32.dll", "tvaudprop32.dll"]),
        dirs=[
            DRIVERSTORE + r"\tvaudio*",
            DRIVERSTORE + r"\tvaudapo.inf_*",
            r"%LOCALAPPDATA%\Tarvo\Audio",
        ],
    ),
    # Input filter driver for the Kelby keyboards and pointing devices.
    component(
        "KelbyHidFilter", "3.4.0.212", 6, 8,
        ids=(driver_id(CLASS_HID, "tvhidflt", False),) * 2,
        registry=[
            SERVICES + r"\tvhidflt",
            HKLM + r"\SOFTWARE\Kelby Technologies\HidFilter",
            HKLM + r"\SOFTWARE\Kelby Technologies",
            HKLM + r"\SOFTWARE\Kelby\HidFilter",
            HKLM + r"\SOFTWARE\Kelby",
        ],
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Kelby Technologies",
        ],
        files=under(DRIVERS, ["tvhidflt.sys"]) +
        under(SYS32, ["tvhidco.dll", "tvhidflt.cat"]) +
        under(r"Windows\INF", ["tvhidflt.inf"]),
        files64=under(WOW64, ["tvhidco32.dll"]),
        dirs=[
            DRIVERSTORE + r"\tvhidflt.inf_*",
            r"%APPDATA%\Kelby\HidFilter",
        ],
    ),
    component(
        "TarvoChipsetDriver", "10.1.18.4", 12, 14,
        ids=(driver_id(CLASS_SYSTEM, "tvchipset", True),) * 2,
        registry=[
            SERVICES + r"\tvchipset",
            SERVICES + r"\tvsmbus",
            SERVICES + r"\tvgpio",
            SERVICES + r"\EventLog\System\tvchipset",
            HKLM + r"\SOFTWARE\Tarvo\Chipset",
            HKLM + r"\SOFTWARE\Tarvo",
        ],
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\Chipset",
            # The vendor key again: this is the last component with a key below it.
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo",
        ],
        files=under(DRIVERS, ["tvchipset.sys", "tvsmbus.sys", "tvgpio.sys"]) +
        under(r"Windows\INF", ["tvchipset.inf", "tvsmbus.inf", "tvgpio.inf"]) +
        under(SYS32, ["tvchipset.cat"]),
        dirs=[
            DRIVERSTORE + r"\tvchipset.inf_*",
            DRIVERSTORE + r"\tvsmbus.inf_*",
            DRIVERSTORE + r"\tvgpio*",
        ],
    ),
]


def app_reg(name, key_name=None, users=True):
    """The usual registry footprint of a Tarvo application."""
    key_name = key_name or name
    regs = [
        HKLM + r"\SOFTWARE\Tarvo" + "\\" + key_name,
        HKCU + r"\Software\Tarvo" + "\\" + key_name,
    ]
    if users:
        regs.append(HKU + r"\Software\Tarvo" + "\\" + key_name)
    return regs


APPLICATION_COMPONENTS = [
    component(
        "TarvoControlCentre", "8.3.1.1024", 46, 58,
        registry=app_reg("ControlCentre") + [
            HKLM + r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Run\TarvoControlCentre",
            APP_PATHS + r"\tvcc.exe",
            UNINSTALL + "\\" + product_code("TarvoControlCentre"),
        ] + progid_keys("TarvoCC.Panel") + progid_keys("TarvoCC.ShellExt") + [
            HKLM + r"\SOFTWARE\Tarvo",
        ],
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\ControlCentre",
            UNINSTALL_WOW + "\\" + product_code("TarvoControlCentre64"),
        ],
        files=under(PF + r"\Tarvo\Control Centre", [
            "tvcc.exe", "tvccpanel.exe", "tvccshell.dll", "tvccres.dll",
            "tvccui.dll", "tvcc.chm", "tvcc.ini",
        ]) + [
            r"%LOCALAPPDATA%\Tarvo\ControlCentre\settings.xml",
            r"%LOCALAPPDATA%\Tarvo\ControlCentre\layout.dat",
        ],
        files64=under(PF86 + r"\Tarvo\Control Centre", ["tvccshell32.dll"]),
        dirs=[
            PF + r"\Tarvo\Control Centre\Skins",
            PF + r"\Tarvo\Control Centre",
            r"%LOCALAPPDATA%\Tarvo\ControlCentre",
            PF + r"\Tarvo",
        ],
        dirs64=[
            PF86 + r"\Tarvo\Control Centre",
        ],
        processes_base=["tvccpanel.exe"],
    ),
    # Install manager.  Removed last by the engine, so it owns the vendor
    # roots as well.
    component(
        "Ondix", "4.2.0.318", 22, 27,
        registry=[
            HKLM + r"\SOFTWARE\Tarvo\Ondix\Packages",
            HKLM + r"\SOFTWARE\Tarvo\Ondix\Cache",
            HKLM + r"\SOFTWARE\Tarvo\Ondix",
            HKCU + r"\Software\Tarvo\Ondix",
            HKU + r"\Software\Tarvo\Ondix",
            UNINSTALL + "\\" + product_code("Ondix"),
            UNINSTALL + r"\TarvoOndix",
        ] + progid_keys("Ondix.Installer") + [
            HKLM + r"\SOFTWARE\Tarvo",
            HKLM + r"\SOFTWARE\Kelby Technologies",
        ],
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\Ondix",
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo",
        ],
        files=under(PF + r"\Tarvo\Ondix", [
            "ondix.exe", "ondixcore.dll", "ondixui.dll", "ondixres.dll",
            "ondixlog.dll", "ondix.ini", "ONDIXCONFIG.XML",
        ]) + [
            r"%LOCALAPPDATA%\Tarvo\Ondix\ondix.log",
            r"%LOCALAPPDATA%\Tarvo\Ondix\session.dat",
        ],
        files64=under(PF86 + r"\Tarvo\Ondix", ["ondixcore32.dll"]),
        dirs=[
            PF + r"\Tarvo\Ondix\Packages",
            PF + r"\Tarvo\Ondix",
            r"%LOCALAPPDATA%\Tarvo\Ondix",
            PF + r"\Tarvo",
            r"%LOCALAPPDATA%\Tarvo",
        ],
        dirs64=[
            PF86 + r"\Tarvo\Ondix",
            PF86 + r"\Tarvo",
        ],
    ),
    component(
        "TarvoMediaPlayer", "5.1.7.880", 38, 44,
        registry=app_reg("MediaPlayer") + [
            UNINSTALL + "\\" + product_code("TarvoMediaPlayer"),
            APP_PATHS + r"\tvplayer.exe",
            HKCR + r"\TarvoMediaPlayer.Playlist",
            HKCR + r"\TarvoMediaPlayer.Video",
            HKCR + r"\.tvpl",
        ] + progid_keys("TarvoMP.Engine"),
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\MediaPlayer",
        ],
        files=under(PF + r"\Tarvo\Media Player", [
            "tvplayer.exe", "tvmpengine.dll", "tvmpui.dll", "tvmpres.dll",
            "tvmpvis.dll", "tvmpcodec.dll", "tvmp.ini",
        ]) + [
            r"%APPDATA%\Tarvo\MediaPlayer\library.db",
            r"%APPDATA%\Tarvo\MediaPlayer\playlists.xml",
        ],
        dirs=[
            PF + r"\Tarvo\Media Player\Skins",
            PF + r"\Tarvo\Media Player",
            r"%APPDATA%\Tarvo\MediaPlayer",
            r"%LOCALAPPDATA%\Tarvo\MediaPlayer\Cache",
            r"%LOCALAPPDATA%\Tarvo\MediaPlayer",
        ],
    ),
    component(
        "TarvoCapture", "2.6.3.140", 31, 36,
        registry=app_reg("Capture") + [
            UNINSTALL + "\\" + product_code("TarvoCapture"),
        ] + progid_keys("TarvoCapture.Source"),
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\Capture",
        ],
        files=under(PF + r"\Tarvo\Capture", [
            "tvcapture.exe", "tvcapsrc.dll", "tvcapenc.dll", "tvcapui.dll",
            "tvcapres.dll", "tvcapovl.dll",
        ]) + [
            r"%LOCALAPPDATA%\Tarvo\Capture\capture.ini",
        ],
        files64=under(WOW64, ["tvcapsrc32.dll"]),
        dirs=[
            PF + r"\Tarvo\Capture\Plugins",
            PF + r"\Tarvo\Capture",
            r"%LOCALAPPDATA%\Tarvo\Capture\Thumbnails",
            r"%LOCALAPPDATA%\Tarvo\Capture",
        ],
    ),
    component(
        "TarvoHotkeys", "1.9.2.57", 4, 5,
        registry=app_reg("Hotkeys") + [
            HKLM + r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Run\TarvoHotkeys",
            HKCU + r"\Software\Microsoft\Windows\CurrentVersion\Run\TarvoHotkeys",
            UNINSTALL + "\\" + product_code("TarvoHotkeys"),
        ],
        files=under(PF + r"\Tarvo\Hotkeys", [
            "tvhotkey.exe", "tvhkhook.dll", "tvhkres.dll", "tvhotkey.ini",
        ]) + [
            r"%APPDATA%\Tarvo\Hotkeys\bindings.xml",
        ],
        files64=under(PF86 + r"\Tarvo\Hotkeys", ["tvhkhook32.dll"]),
        dirs=[
            PF + r"\Tarvo\Hotkeys",
            r"%APPDATA%\Tarvo\Hotkeys",
        ],
    ),
    component(
        "TarvoDisplayWizard", "3.0.4.212", 12, 14,
        registry=app_reg("DisplayWizard") + [
            UNINSTALL + "\\" + product_code("TarvoDisplayWizard"),
            HKCC + r"\Software\Tarvo\DisplayWizard",
        ] + progid_keys("TarvoDW.Calibrator"),
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\DisplayWizard",
        ],
        files=under(PF + r"\Tarvo\Display Wizard", [
            "tvdwiz.exe", "tvdwcal.dll", "tvdwres.dll", "tvdwui.dll", "tvdwpat.dat",
        ]) + [
            r"%LOCALAPPDATA%\Tarvo\DisplayWizard\calibration.icm",
        ],
        dirs=[
            PF + r"\Tarvo\Display Wizard\Patterns",
            PF + r"\Tarvo\Display Wizard",
            r"%LOCALAPPDATA%\Tarvo\DisplayWizard",
        ],
    ),
    component(
        "TarvoAudioConsole", "6.0.9120.1", 18, 21,
        registry=app_reg("AudioConsole") + [
            HKLM + r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Run\TarvoAudioConsole",
            UNINSTALL + "\\" + product_code("TarvoAudioConsole"),
        ] + progid_keys("TarvoAC.Mixer"),
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\AudioConsole",
        ],
        files=under(PF + r"\Tarvo\Audio Console", [
            "tvaudcon.exe", "tvaudmix.dll", "tvaudeq.dll", "tvaudconres.dll",
            "presets.dat",
        ]) + [
            r"%APPDATA%\Tarvo\AudioConsole\user.eq",
        ],
        dirs=[
            PF + r"\Tarvo\Audio Console\Presets",
            PF + r"\Tarvo\Audio Console",
            r"%APPDATA%\Tarvo\AudioConsole",
        ],
    ),
    component(
        "KelbyInputTools", "3.4.0.212", 15, 19,
        registry=[
            HKLM + r"\SOFTWARE\Kelby Technologies\InputTools",
            HKCU + r"\Software\Kelby Technologies\InputTools",
            HKU + r"\Software\Kelby Technologies\InputTools",
            HKLM + r"\SOFTWARE\Kelby\InputTools",
            HKLM + r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Run\KelbyInputTools",
            UNINSTALL + "\\" + product_code("KelbyInputTools"),
        ] + progid_keys("Kelby.InputProfile") + [
            HKLM + r"\SOFTWARE\Kelby Technologies",
            HKLM + r"\SOFTWARE\Kelby",
        ],
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Kelby Technologies\InputTools",
            HKLM + r"\SOFTWARE\Wow6432Node\Kelby Technologies",
        ],
        files=under(PF + r"\Kelby\Input Tools", [
            "kbinput.exe", "kbprofile.dll", "kbmacro.dll", "kbinputres.dll",
            "kbosd.exe",
        ]) + [
            r"%APPDATA%\Kelby\InputTools\profiles.xml",
            r"%APPDATA%\Kelby\InputTools\macros.dat",
        ],
        files64=under(PF86 + r"\Kelby\Input Tools", ["kbprofile32.dll"]),
        dirs=[
            PF + r"\Kelby\Input Tools",
            r"%APPDATA%\Kelby\InputTools",
            PF + r"\Kelby",
            r"%APPDATA%\Kelby",
        ],
    ),
    # The update agent is the only application with a service of its own.
    component(
        "TarvoUpdateAgent", "2.11.0.406", 9, 11,
        registry=app_reg("UpdateAgent") + [
            SERVICES + r"\TarvoUpdateSvc",
            SERVICES + r"\EventLog\Application\TarvoUpdateSvc",
            UNINSTALL + "\\" + product_code("TarvoUpdateAgent"),
            HKLM + r"\SOFTWARE\Microsoft\Windows\CurrentVersion\Run\TarvoUpdateNotify",
        ] + progid_keys("TarvoUpdate.Client"),
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\UpdateAgent",
        ],
        files=under(PF + r"\Tarvo\Update Agent", [
            "tvupdsvc.exe", "tvupdnotify.exe", "tvupdcore.dll", "tvupdres.dll",
            "tvupd.ini", "tvupdcert.dat",
        ]) + [
            r"%LOCALAPPDATA%\Tarvo\UpdateAgent\history.xml",
        ],
        dirs=[
            PF + r"\Tarvo\Update Agent\Downloads",
            PF + r"\Tarvo\Update Agent",
            r"%LOCALAPPDATA%\Tarvo\UpdateAgent\Logs",
            r"%LOCALAPPDATA%\Tarvo\UpdateAgent",
        ],
        services=["TarvoUpdateSvc"],
    ),
    # Help files predate the current packaging; both builds share one
    # upgrade code and keep some entries in their original form.
    component(
        "TarvoHelp", "1.2.0.30", 7, 7,
        ids=(upgrade_code("TarvoHelp"),) * 2,
        registry=[
            Legacy(HKLM + r"\SOFTWARE\Tarvo\Help"),
            HKCU + r"\Software\Tarvo\Help",
            HKU + r"\Software\Tarvo\Help",
            UNINSTALL + "\\" + product_code("TarvoHelp"),
            HKCR + r"\TarvoHelp.Topic",
        ],
        files=[
            Legacy(PF + r"\Tarvo\Help\tvhelp.chm"),
            Legacy(PF + r"\Tarvo\Help\tvhelp.chi"),
        ] + under(PF + r"\Tarvo\Help", [
            "tvhelpdisp.chm", "tvhelpaud.chm", "tvhelpinput.chm",
        ]),
        dirs=[
            PF + r"\Tarvo\Help\Locale",
            PF + r"\Tarvo\Help",
        ],
    ),
    component(
        "TarvoSdkRuntime", "7.1.0.55", 26, 34,
        registry=[
            HKLM + r"\SOFTWARE\Tarvo\SdkRuntime\Modules",
            HKLM + r"\SOFTWARE\Tarvo\SdkRuntime",
            UNINSTALL + "\\" + product_code("TarvoSdkRuntime"),
        ] + progid_keys("TarvoSdk.Device") + progid_keys("TarvoSdk.Stream"),
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\SdkRuntime",
        ],
        files=under(SYS32, [
            "tvsdkrt.dll", "tvsdkdev.dll", "tvsdkstrm.dll", "tvsdkmath.dll",
        ]) + under(PF + r"\Tarvo\SDK Runtime", [
            "tvsdkreg.exe", "license.txt",
        ]),
        files64=under(WOW64, [
            "tvsdkrt32.dll", "tvsdkdev32.dll", "tvsdkstrm32.dll", "tvsdkmath32.dll",
        ]),
        dirs=[
            PF + r"\Tarvo\SDK Runtime\Samples",
            PF + r"\Tarvo\SDK Runtime",
            r"%LOCALAPPDATA%\Tarvo\SdkRuntime",
        ],
    ),
    component(
        "TarvoVideoCodecs", "4.4.2.97", 14, 17,
        registry=[
            HKLM + r"\SOFTWARE\Tarvo\VideoCodecs",
            HKCU + r"\Software\Tarvo\VideoCodecs",
            UNINSTALL + "\\" + product_code("TarvoVideoCodecs"),
        ] + progid_keys("TarvoCodec.Decoder") + progid_keys("TarvoCodec.Encoder"),
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Tarvo\VideoCodecs",
        ],
        files=under(SYS32, ["tvcodecdec.dll", "tvcodecenc.dll", "tvcodecmft.dll"]),
        files64=under(WOW64, ["tvcodecdec32.dll", "tvcodecenc32.dll", "tvcodecmft32.dll"]),
        dirs=[
            r"%LOCALAPPDATA%\Tarvo\VideoCodecs",
        ],
    ),
    component(
        "TarvoPowerProfiles", "1.6.1.73", 3, 4,
        registry=app_reg("PowerProfiles") + [
            UNINSTALL + "\\" + product_code("TarvoPowerProfiles"),
        ],
        files=under(PF + r"\Tarvo\Power Profiles", [
            "tvpower.exe", "tvpowerprof.dll", "tvpowerres.dll", "profiles.dat",
        ]) + [
            r"%LOCALAPPDATA%\Tarvo\PowerProfiles\current.dat",
        ],
        dirs=[
            PF + r"\Tarvo\Power Profiles",
            r"%LOCALAPPDATA%\Tarvo\PowerProfiles",
        ],
    ),
    component(
        "KelbyGamepadConfig", "2.0.8.19", 8, 10,
        registry=[
            HKLM + r"\SOFTWARE\Kelby Technologies\GamepadConfig",
            HKCU + r"\Software\Kelby Technologies\GamepadConfig",
            HKU + r"\Software\Kelby Technologies\GamepadConfig",
            UNINSTALL + "\\" + product_code("KelbyGamepadConfig"),
            HKLM + r"\SOFTWARE\Kelby Technologies",
        ],
        registry64=[
            HKLM + r"\SOFTWARE\Wow6432Node\Kelby Technologies\GamepadConfig",
        ],
        files=under(PF + r"\Kelby\Gamepad Config", [
            "kbpad.exe", "kbpadmap.dll", "kbpadres.dll", "kbpadfw.bin",
        ]) + [
            r"%APPDATA%\Kelby\GamepadConfig\mappings.xml",
        ],
        dirs=[
            PF + r"\Kelby\Gamepad Config",
            r"%APPDATA%\Kelby\GamepadConfig",
        ],
    ),
    component(
        "TarvoDiagnostics", "1.3.5.66", 11, 13,
        registry=app_reg("Diagnostics") + [
            UNINSTALL + "\\" + product_code("TarvoDiagnostics"),
        ],
        files=under(PF + r"\Tarvo\Diagnostics", [
            "tvdiag.exe", "tvdiagprobe.dll", "tvdiagrep.dll", "tvdiagres.dll",
        ]) + [
            r"%LOCALAPPDATA%\Tarvo\Diagnostics\diag.log",
            r"%LOCALAPPDATA%\Tarvo\Diagnostics\lastreport.xml",
        ],
        dirs=[
            PF + r"\Tarvo\Diagnostics\Reports",
            PF + r"\Tarvo\Diagnostics",
            r"%LOCALAPPDATA%\Tarvo\Diagnostics",
        ],
    ),
    component(
        "TarvoLanguagePacks", "8.3.1.1024", 19, 19,
        registry=[
            HKLM + r"\SOFTWARE\Tarvo\LanguagePacks",
            HKCU + r"\Software\Tarvo\LanguagePacks",
            UNINSTALL + "\\" + product_code("TarvoLanguagePacks"),
        ],
        files=under(PF + r"\Tarvo\Language Packs", [
            "tvlang_de.dll", "tvlang_fr.dll", "tvlang_es.dll", "tvlang_it.dll",
            "tvlang_ja.dll", "tvlang_ko.dll", "tvlang_zh.dll", "tvlang_pt.dll",
            "tvlang_ru.dll",
        ]),
        dirs=[
            PF + r"\Tarvo\Language Packs",
        ],
    ),
]


# ---------------------------------------------------------------------------
# Document assembly
# ---------------------------------------------------------------------------

GROUPS = [
    ("REGISTRY", "RVAL"),
    ("FILES", "FILE"),
    ("DIRECTORIES", "DIRECTORY"),
    ("SERVICES", "SERVICEDELETE"),
    ("PROCESSES", "PROCESSSTOP"),
]


def entries(comp, default_id):
    """Yield (key, id, productver, size, groups) for a component's entries."""
    ids = comp["ids"] or (default_id(comp["key"]), default_id(comp["key"] + "64"))
    variants = [("", ids[0], comp["productver"], comp["size"], comp["base"])]
    if comp["twin64"]:
        variants.append(("64", ids[1], comp["productver64"], comp["size64"], comp["x64"]))
    for suffix, ident, ver, size, extra in variants:
        groups = {}
        for group, _ in GROUPS:
            groups[group] = extra.get(group, []) + comp["common"][group]
        yield comp["key"] + suffix, ident, ver, size, groups


def item_text(item):
    if isinstance(item, Legacy):
        hive, sep, rest = item.partition("\\")
        if hive in HIVES and sep:
            return escape(hive + "\\\\" + rest)
        return escape(item)
    return escape(item.replace("\\", "\\\\"))


def attr(value):
    return escape(value, {'"': "&quot;"})


def render_section(lines, section, element, components, default_id):
    lines.append("  <%s>" % section)
    for comp in components:
        for key, ident, ver, size, groups in entries(comp, default_id):
            lines.append('    <%s Key="%s" id="%s" productver="%s" size="%d">'
                         % (element, attr(key), attr(ident), attr(ver), size))
            for group, item_tag in GROUPS:
                items = groups[group]
                if not items:
                    continue
                lines.append("      <%s>" % group)
                for item in items:
                    lines.append("        <%s>%s</%s>" % (item_tag, item_text(item), item_tag))
                lines.append("      </%s>" % group)
            lines.append("    </%s>" % element)
    lines.append("  </%s>" % section)


def no_default_id(key):
    raise ValueError("driver entry %s needs an explicit id" % key)


def build():
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<ROOT>"]
    render_section(lines, "TarvoDrivers", "Drivers", DRIVER_COMPONENTS, no_default_id)
    render_section(lines, "TarvoApplications", "Applications",
                   APPLICATION_COMPONENTS, upgrade_code)
    lines.append("</ROOT>")
    return b"\xef\xbb\xbf" + ("\r\n".join(lines) + "\r\n").encode("utf-8")


# ---------------------------------------------------------------------------
# Self-check
# ---------------------------------------------------------------------------

EXPECTED = {
    "Drivers": 10, "Applications": 32,
    "RVAL": 332, "FILE": 362, "DIRECTORY": 134,
    "SERVICEDELETE": 2, "PROCESSSTOP": 1,
    "KVAL": 0, "SERVICESTOP": 0, "SERVICESTART": 0,
}

HIVES = ("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_USERS",
         "HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG")


# The maker's vendor names: the engine keeps a key of that last name while it has subkeys.
VENDOR_NAMES = ("Tarvo", "Kelby", "Kelby Technologies")

LONE_BACKSLASH = re.compile(r"(?<!\\)\\(?!\\)")


def check(data, counted=True):
    """Counts and problems of a document; `counted` also holds it to the expected counts."""
    problems = []
    if not data.startswith(b"\xef\xbb\xbf"):
        problems.append("missing byte-order mark")
    body = data[3:]
    if body.replace(b"\r\n", b"").count(b"\n") or body.replace(b"\r\n", b"").count(b"\r"):
        problems.append("line ends other than CR LF")
    root = ET.fromstring(body)

    counts = {tag: len(root.findall(".//" + tag)) for tag in EXPECTED}
    for tag, want in EXPECTED.items():
        if counted and counts[tag] != want:
            problems.append("%s: %d, expected %d" % (tag, counts[tag], want))

    entries_all = root.findall("./TarvoDrivers/Drivers") + \
        root.findall("./TarvoApplications/Applications")
    keys = [e.get("Key") for e in entries_all]
    if len(set(keys)) != len(keys):
        problems.append("duplicate Key attributes")
    if any("'" in k for k in keys):
        problems.append("apostrophe in a Key")

    driver_ids = {e.get("id") for e in root.findall("./TarvoDrivers/Drivers")}
    counts["distinct driver ids"] = len(driver_ids)
    if counted and len(driver_ids) != 6:
        problems.append("%d distinct driver ids, expected 6" % len(driver_ids))
    app_ids = [e.get("id") for e in root.findall("./TarvoApplications/Applications")]
    counts["shared upgrade codes"] = len(app_ids) - len(set(app_ids))
    if counted and counts["shared upgrade codes"] != 1:
        problems.append("expected exactly one shared upgrade code")

    # Within one group of one entry an item may not repeat, and a parent key
    # or folder must not come before anything beneath it.
    for entry in entries_all:
        for group in entry:
            seen = []
            for el in group:
                text = el.text.replace("\\\\", "\\").lower()
                if text in seen:
                    problems.append("%s: %s listed twice" % (entry.get("Key"), el.text))
                for earlier in seen:
                    if not earlier.endswith("*") and text.startswith(earlier + "\\"):
                        problems.append("%s: %s listed before its child %s"
                                        % (entry.get("Key"), earlier, el.text))
                seen.append(text)

    # A vendor key goes only once nothing is left below it, so the last entry the engine
    # processes (applications, then drivers, each in document order) that removes a key
    # below it, or one after it, must list it; otherwise a run leaves it and only a second
    # run takes it.
    processing = root.findall("./TarvoApplications/Applications") + root.findall("./TarvoDrivers/Drivers")
    keys_of = [[el.text.replace("\\\\", "\\") for el in e.iter("RVAL")] for e in processing]
    for vendor in sorted({k for ks in keys_of for k in ks if k.rsplit("\\", 1)[-1] in VENDOR_NAMES}):
        below = [i for i, ks in enumerate(keys_of) if any(k.startswith(vendor + "\\") for k in ks)]
        if below and not any(vendor in ks for ks in keys_of[below[-1]:]):
            problems.append("%s: vendor key not listed by %s, the last entry that removes a key below it,"
                            " nor after it" % (vendor, processing[below[-1]].get("Key")))

    single = 0
    for tag in ("RVAL", "KVAL"):
        for el in root.iter(tag):
            text = el.text
            hive, _, rest = text.partition("\\")
            if hive not in HIVES:
                problems.append("bad hive: " + text)
            # The engine skips two characters after the hive: one backslash there
            # would cost the key path its first letter.
            if not rest.startswith("\\") or rest.startswith("\\\\"):
                problems.append("hive not followed by exactly two backslashes: " + text)
            if text.endswith("\\"):
                problems.append("trailing separator: " + text)
            if LONE_BACKSLASH.search(rest[2:]):
                single += 1
    for tag in ("FILE", "DIRECTORY"):
        for el in root.iter(tag):
            text = el.text
            if text != text.strip() or text[1:3] == ":\\":
                problems.append("bad path: " + text)
            if text.endswith("\\"):
                problems.append("trailing separator: " + text)
            # A driver-store pattern is recognised by its doubled separators: with single
            # ones a pattern that matches nothing looks like a match.
            if tag == "DIRECTORY" and "*" in text and "\\\\" not in text:
                problems.append("driver-store pattern with single separators: " + text)
            if LONE_BACKSLASH.search(text):
                single += 1
    counts["single-separator items"] = single
    return counts, problems


# Items the check must refuse, each in an otherwise sound document.
BAD_ITEMS = [
    ("RVAL", HKLM + "\\SOFTWARE\\Tarvo\\Help"),       # one backslash after the hive
    ("RVAL", HKLM + "\\\\\\SOFTWARE\\\\Tarvo"),     # three after the hive
    ("RVAL", HKLM + "\\\\SOFTWARE\\\\Tarvo\\\\"),  # a trailing separator
    ("KVAL", HKCU + "\\Software\\Tarvo\\Level"),
    ("DIRECTORY", DRIVERSTORE + "\\tvdisp*"),           # store pattern with single separators
    ("FILE", "Program Files\\\\Tarvo\\\\"),
]


def self_test():
    """The check refuses each bad item and accepts the shipped document."""
    failures = []
    good = build()
    if check(good)[1]:
        failures.append("the generated document fails its own check")
    for tag, text in BAD_ITEMS:
        group = {"RVAL": "REGISTRY", "KVAL": "REGISTRY", "FILE": "FILES",
                 "DIRECTORY": "DIRECTORIES"}[tag]
        doc = ('<?xml version="1.0" encoding="utf-8"?>\r\n<ROOT><TarvoApplications>'
               '<Applications Key="Bad" id="{0}" productver="1" size="1"><%s><%s>%s</%s>'
               '</%s></Applications></TarvoApplications></ROOT>\r\n') % (group, tag, escape(text), tag, group)
        if not check(b"\xef\xbb\xbf" + doc.encode("utf-8"), counted=False)[1]:
            failures.append("not refused: %s %s" % (tag, text))
    # A vendor key listed only before a later entry removes a key below it is refused; listed
    # by that later entry as well, it is accepted.
    vendor = HKLM + r"\\SOFTWARE\\Wow6432Node\\Tarvo"
    def two_entries(second_lists_vendor):
        def entry(key, rvals):
            return ('<Drivers Key="%s" id="{0};x" productver="1" size="1"><REGISTRY>%s</REGISTRY></Drivers>'
                    % (key, "".join("<RVAL>%s</RVAL>" % escape(r) for r in rvals)))
        second = [vendor + r"\\Chipset"] + ([vendor] if second_lists_vendor else [])
        doc = ('<?xml version="1.0" encoding="utf-8"?>\r\n<ROOT><TarvoDrivers>%s%s</TarvoDrivers></ROOT>\r\n'
               % (entry("First", [vendor + r"\\Display", vendor]), entry("Second", second)))
        return check(b"\xef\xbb\xbf" + doc.encode("utf-8"), counted=False)[1]
    if not two_entries(False):
        failures.append("not refused: a vendor key listed before a later entry removes a key below it")
    if two_entries(True):
        failures.append("refused: a vendor key listed again by the last entry below it")
    return failures


def main():
    if "--self-test" in sys.argv:
        failures = self_test()
        with open(OUT_PATH, "rb") as f:
            if f.read() != build():
                failures.append("%s is not what this script generates" % os.path.relpath(OUT_PATH, ROOT_DIR))
        for failure in failures:
            print("ERROR: " + failure, file=sys.stderr)
        return 1 if failures else 0
    os.makedirs(os.path.dirname(OUT_PATH), exist_ok=True)
    with open(OUT_PATH, "wb") as f:
        f.write(build())
    with open(OUT_PATH, "rb") as f:
        data = f.read()
    counts, problems = check(data)
    print("wrote %s (%d bytes)" % (os.path.relpath(OUT_PATH, ROOT_DIR), len(data)))
    for tag, n in counts.items():
        print("  %-24s %d" % (tag, n))
    if problems:
        for p in problems:
            print("ERROR: " + p, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
