#!/usr/bin/env python3
"""The batch-file generator: what it reads, in which order it removes, and what it refuses."""

import os
import re
import sys
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import gen_batch  # noqa: E402


def document(apps="", drivers=""):
    return gen_batch.Document.from_text(
        "<ROOT><TarvoApplications>%s</TarvoApplications><TarvoDrivers>%s</TarvoDrivers></ROOT>" % (apps, drivers))


def app(key, body, uc="{1C3A5E7F-2B4D-4F60-8A1C-3E5F7A9B0D2C}"):
    return '<Applications Key="%s" id="%s" productver="1" size="1">%s</Applications>' % (key, uc, body)


def driver(key, body, id_="{4D36E97D-E325-11CE-BFC1-08002BE10318};tvx"):
    return '<Drivers Key="%s" id="%s" productver="1" size="1">%s</Drivers>' % (key, id_, body)


def body(script):
    """The script's lines before its subroutines."""
    return script.lines[:script.lines.index("exit /b 0")]


def commands(script):
    """The body lines that do something: no comments or echoes."""
    return [l for l in body(script) if l and not l.startswith(("rem ", "echo ", "@echo"))]


def component_lines(script, name):
    """The command lines of one component's block."""
    start = script.lines.index("echo " + name)
    out = []
    for line in script.lines[start + 1:]:
        if line == "" or line.startswith("echo "):
            break
        out.append(line)
    return out


class ReadingTest(unittest.TestCase):
    def test_items_are_found_at_any_depth_in_document_order(self):
        doc = document(app("A", "<FILES><FILE>one</FILE><Group><FILE>two</FILE></Group></FILES>"
                                "<Other><FILES><FILE>three</FILE></FILES></Other>"))
        self.assertEqual(doc.items(False, "A", "FILES", "FILE"), ["one", "two", "three"])

    def test_entries_sharing_a_key_each_run_with_the_items_of_both(self):
        doc = document(app("A", "<FILES><FILE>one</FILE></FILES>") + app("A", "<FILES><FILE>two</FILE></FILES>"))
        self.assertEqual(doc.application_keys(), ["A", "A"])
        self.assertEqual(doc.items(False, "A", "FILES", "FILE"), ["one", "two"])

    def test_applications_and_drivers_do_not_share_items(self):
        doc = document(app("A", "<FILES><FILE>app</FILE></FILES>"), driver("A", "<FILES><FILE>drv</FILE></FILES>"))
        self.assertEqual(doc.items(False, "A", "FILES", "FILE"), ["app"])
        self.assertEqual(doc.items(True, "A", "FILES", "FILE"), ["drv"])

    def test_a_document_without_root_has_nothing(self):
        doc = gen_batch.Document.from_text("<OTHER><TarvoApplications>%s</TarvoApplications></OTHER>"
                                           % app("A", ""))
        self.assertEqual(doc.application_keys(), [])
        self.assertEqual(doc.driver_keys(), [])


class OrderTest(unittest.TestCase):
    def test_every_component_runs_the_eight_steps_in_their_order_whatever_the_document_order(self):
        body = ("<DIRECTORIES><DIRECTORY>Tarvo\\\\Dir</DIRECTORY></DIRECTORIES>"
                "<FILES><FILE>Tarvo\\\\f.dll</FILE></FILES>"
                "<REGISTRY><KVAL>HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\TarvoV\\\\Level</KVAL>"
                "<RVAL>HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\TarvoK\\\\Sub</RVAL></REGISTRY>"
                "<SERVICES><SERVICEDELETE>svcD</SERVICEDELETE><SERVICESTART>svcS</SERVICESTART>"
                "<SERVICESTOP>svcT</SERVICESTOP></SERVICES>"
                "<PROCESSES><PROCESSSTOP>tool.exe</PROCESSSTOP></PROCESSES>")
        lines = component_lines(gen_batch.generate(document(app("A", body))), "Application A")
        kinds = []
        for line in lines:
            for pattern, kind in [(r"^taskkill", "process"), (r"^sc stop", "stop"), (r"^sc start", "start"),
                                  (r"^sc delete", "delete"), (r"^reg delete .* /v ", "value"),
                                  (r"^reg delete", "key"), (r" del /f", "file"), (r"^rd /s", "directory")]:
                if re.search(pattern, line):
                    kinds.append(kind)
                    break
        self.assertEqual(kinds, ["process", "stop", "start", "delete", "key", "value", "file", "directory"])

    def test_install_manager_then_driver_packages_then_products_then_applications_then_drivers(self):
        script = gen_batch.generate(document(app("A", ""), driver("D", "")))
        marks = [l for l in body(script) if l.startswith("echo ") and l != "echo done"]
        self.assertEqual(marks, ["echo Ondix install manager", "echo Driver packages of the installed drivers",
                                 "echo Standalone products", "echo Application A", "echo Driver D"])
        order = [i for i, l in enumerate(script.lines)
                 if l.startswith(("call :ondix", 'set "TARVO_CLASS=', 'set "TARVO_UC='))]
        self.assertEqual(len(order), 3)
        self.assertEqual(order, sorted(order))

    def test_a_failed_install_manager_ends_the_script_before_anything_else(self):
        script = gen_batch.generate(document(app("A", "")))
        at = script.lines.index("call :ondix")
        self.assertEqual(script.lines[at + 1], "if errorlevel 1 goto :ondixfailed")
        failed = script.lines.index(":ondixfailed")
        self.assertIn("exit /b 1", script.lines[failed:failed + 4])

    def test_in_box_classes_leave_their_driver_entries_and_packages_alone(self):
        inbox = "{4D36E97D-E325-11CE-BFC1-08002BE10318}"
        doc = document("", driver("Sys", "<FILES><FILE>Tarvo\\\\sys.dll</FILE></FILES>") +
                       driver("Other", "<FILES><FILE>Tarvo\\\\other.dll</FILE></FILES>",
                              "{4D36E968-E325-11CE-BFC1-08002BE10318};tvd") +
                       driver("Lower", "<FILES><FILE>Tarvo\\\\lower.dll</FILE></FILES>",
                              "{4d36e97d-e325-11ce-bfc1-08002be10318};tvl"))
        text = gen_batch.render(gen_batch.generate(doc, (inbox,)))
        self.assertNotIn("sys.dll", text)
        self.assertNotIn('TARVO_SVC=tvx"', text)
        self.assertIn("other.dll", text)
        self.assertIn("lower.dll", text)  # the comparison is case-sensitive, as the engine's


class ProtectedTest(unittest.TestCase):
    REFUSED = [
        ("directory", ""),
        ("directory", "\\\\"),
        ("directory", "Windows"),
        ("directory", "windows\\\\"),
        ("directory", "Windows/System32"),
        ("directory", "Windows\\\\SysWOW64"),
        ("directory", "Windows\\\\INF"),
        ("directory", "Windows\\\\System32\\\\DriverStore"),
        ("directory", "Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\"),
        ("directory", "Program Files"),
        ("directory", "Program Files (x86)"),
        ("directory", "ProgramData"),
        ("directory", "Users"),
        ("directory", "Users\\\\someone"),
        ("directory", "Tarvo\\\\..\\\\Windows"),
        ("directory", "Tarvo\\\\..\\\\.."),
        ("directory", ".\\\\Program Files\\\\."),
        ("directory", "%APPDATA%"),
        ("directory", "%LOCALAPPDATA%\\\\"),
        ("directory", "%TEMP%\\\\Tarvo"),
        ("directory", "PROGRA~1"),
        ("directory", "Windows\\\\SYSTEM~1"),
        ("directory", "Users\\\\someone\\\\AppData"),
        ("directory", "Users\\\\someone\\\\AppData\\\\Roaming"),
        ("directory", "Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\.."),
        ("file", "%APPDATA%\\\\.."),
        ("key", "HKEY_LOCAL_MACHINE"),
        ("key", "HKEY_LOCAL_MACHINE\\\\SOFTWARE"),
        ("key", "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\"),
        ("key", "HKEY_LOCAL_MACHINE\\\\software\\\\microsoft"),
        ("key", "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion"),
        ("key", "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall"),
        ("key", "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall"),
        ("key", "HKEY_LOCAL_MACHINE\\\\SYSTEM\\\\CurrentControlSet\\\\Services"),
        ("key", "HKEY_CURRENT_USER\\\\Software"),
        ("key", "HKEY_USERS\\\\S-1-5-21-0-0-0-1000"),
        ("key", "HKEY_CURRENT_CONFIG\\\\System"),
        ("key", "HKEY_CLASSES_ROOT\\\\CLSID"),
        ("key", "HKEY_CLASSES_ROOT\\\\*"),
        ("key", "HKEY_CLASSES_ROOT\\\\Directory"),
        ("key", "HKLM\\\\SOFTWARE\\\\Tarvo"),
        ("key", "\\\\SOFTWARE\\\\Tarvo"),
        ("key", "HKEY_USERS\\\\S-1-5-21-***"),
        ("key", "HKEY_USERS\\\\S-1-5-21-***\\\\"),
        ("key", "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\***\\\\Tarvo"),
        ("key", "HKEY_CURRENT_USER\\\\***\\\\Software\\\\Tarvo"),
        ("value", "HKEY_LOCAL_MACHINE\\\\Level"),
        # The engine's judgement under every spelling Windows reaches a key by.
        ("key", "HKEY_USERS\\\\S-1-5-21-***\\\\Software"),
        ("key", "HKEY_CLASSES_ROOT\\\\*\\\\shellex"),
        ("key", "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Classes\\\\CLSID"),
        ("key", "HKEY_LOCAL_MACHINE\\\\SYSTEM\\\\ControlSet001\\\\Services"),
        ("key", "HKEY_LOCAL_MACHINE\\\\SYSTEM\\\\CurrentControlSet\\\\Hardware Profiles\\\\0001\\\\Software\\\\Fonts"),
        ("value", "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Level"),
        ("value", "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Level"),
        ("directory", "Users\\\\someone\\\\AppData\\\\LocalLow"),
    ]
    ALLOWED = [
        ("directory", "Windows\\\\System32\\\\Tarvo", 'rd /s /q "%SystemDrive%\\Windows\\System32\\Tarvo"'),
        ("directory", "Program Files\\\\Tarvo\\\\", 'rd /s /q "%SystemDrive%\\Program Files\\Tarvo"'),
        ("directory", "Users\\\\someone\\\\Tarvo", 'rd /s /q "%SystemDrive%\\Users\\someone\\Tarvo"'),
        ("directory", "%APPDATA%\\\\Tarvo", 'rd /s /q "%APPDATA%\\Tarvo"'),
        ("directory", "Tarvo\\\\old\\\\..\\\\new", 'rd /s /q "%SystemDrive%\\Tarvo\\new"'),
        ("directory", "PROGRA~1\\\\Tarvo", 'rd /s /q "%SystemDrive%\\PROGRA~1\\Tarvo"'),
        ("directory", "Users\\\\someone\\\\AppData\\\\Local\\\\Tarvo",
         'rd /s /q "%SystemDrive%\\Users\\someone\\AppData\\Local\\Tarvo"'),
        ("file", "Windows\\\\INF\\\\tvx.inf", 'del /f /q /a "%SystemDrive%\\Windows\\INF\\tvx.inf"'),
        ("key", "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\{X}",
         'reg delete "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{X}" /f'),
        ("key", "HKEY_LOCAL_MACHINE\\\\SYSTEM\\\\CurrentControlSet\\\\Services\\\\tvx",
         'reg delete "HKLM\\SYSTEM\\CurrentControlSet\\Services\\tvx" /f'),
        ("key", "HKEY_CLASSES_ROOT\\\\TarvoPanel.Document", 'reg delete "HKCR\\TarvoPanel.Document" /f'),
        ("key", "HKEY_CLASSES_ROOT\\\\.tvx", 'reg delete "HKCR\\.tvx" /f'),
        ("key", "HKEY_CLASSES_ROOT\\\\CLSID\\\\{X}", 'reg delete "HKCR\\CLSID\\{X}" /f'),
        ("key", "HKEY_CURRENT_USER\\\\Software\\\\TarvoPanel", 'reg delete "HKCU\\Software\\TarvoPanel" /f'),
        ("key", "HKEY_USERS\\\\S-1-5-21-***\\\\Software\\\\TarvoPanel",
         'if defined TARVO_SID1 reg delete "HKU\\%TARVO_SID1%\\Software\\TarvoPanel" /f'),
        ("key", "HKEY_CURRENT_CONFIG\\\\Software\\\\TarvoPanel",
         'reg delete "HKLM\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\TarvoPanel" /f'),
        ("value", "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\TarvoPanel\\\\Level",
         'reg delete "HKLM\\SOFTWARE\\TarvoPanel" /v "Level" /f'),
        # The values of the Run key are the products'.
        ("value", "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\\\\TarvoTray",
         'reg delete "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run" /v "TarvoTray" /f'),
    ]
    TAGS = {"directory": ("DIRECTORIES", "DIRECTORY"), "file": ("FILES", "FILE"),
            "key": ("REGISTRY", "RVAL"), "value": ("REGISTRY", "KVAL")}

    def run_entry(self, kind, text):
        group, item = self.TAGS[kind]
        body = "<%s><%s>%s</%s></%s>" % (group, item, text, item, group)
        return gen_batch.generate(document(app("A", body)))

    def test_an_entry_resolving_to_a_protected_location_gets_no_command(self):
        for kind, text in self.REFUSED:
            with self.subTest(kind=kind, entry=text):
                script = self.run_entry(kind, text)
                self.assertEqual(component_lines(script, "Application A")[0][:12], "rem refused ")
                self.assertEqual(len(component_lines(script, "Application A")), 1)
                self.assertEqual(len(script.refused), 1)

    def test_entries_just_below_a_protected_location_are_removed(self):
        for kind, text, expected in self.ALLOWED:
            with self.subTest(kind=kind, entry=text):
                script = self.run_entry(kind, text)
                self.assertEqual(script.refused, [])
                self.assertIn(expected, "\n".join(component_lines(script, "Application A")))


class RulesTest(unittest.TestCase):
    def lines(self, body, driver_entry=False):
        doc = document("", driver("D", body)) if driver_entry else document(app("A", body))
        return component_lines(gen_batch.generate(doc), "Driver D" if driver_entry else "Application A")

    def test_vendor_keys_go_only_when_empty(self):
        # Any spelling Windows opens as the maker's key is the maker's key, as in the engine.
        for name in ["Tarvo", "Kelby", "Kelby Technologies", "Kelby Technologies\\\\", "tarvo", "KELBY TECHNOLOGIES"]:
            with self.subTest(name=name):
                (line,) = self.lines("<REGISTRY><RVAL>HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\%s</RVAL></REGISTRY>" % name)
                self.assertTrue(line.endswith("call :vendorkey)"), line)
        (line,) = self.lines("<REGISTRY><RVAL>HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\TarvoPanel</RVAL></REGISTRY>")
        self.assertTrue(line.startswith("reg delete"), line)

    def test_the_windows_8_key_is_kept_on_6_2_by_driver_entries_only(self):
        body = "<REGISTRY><RVAL>HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Tarvo\\\\Plosk</RVAL></REGISTRY>"
        (driver_line,) = self.lines(body, driver_entry=True)
        (app_line,) = self.lines(body)
        self.assertTrue(driver_line.startswith("if not defined TARVO_WIN8 reg delete"), driver_line)
        self.assertTrue(app_line.startswith("reg delete"), app_line)
        single = "<REGISTRY><RVAL>HKEY_LOCAL_MACHINE\\\\SOFTWARE\\Tarvo\\Plosk</RVAL></REGISTRY>"
        (single_line,) = self.lines(single, driver_entry=True)
        self.assertTrue(single_line.startswith("reg delete"), single_line)

    def test_the_key_path_starts_two_characters_after_the_hive_as_the_engine_splits_it(self):
        (line,) = self.lines("<REGISTRY><RVAL>HKEY_LOCAL_MACHINE\\SOFTWARE\\TarvoX</RVAL></REGISTRY>")
        self.assertEqual(line, 'reg delete "HKLM\\OFTWARE\\TarvoX" /f >nul 2>&1')

    def test_star_and_question_mark_entries(self):
        cases = [
            ("<FILES><FILE>Tarvo\\\\*.dll</FILE></FILES>", "rem file"),
            ("<FILES><FILE>Tarvo\\\\a?.dll</FILE></FILES>", "rem file"),
            ("<DIRECTORIES><DIRECTORY>Tarvo\\\\cache*</DIRECTORY></DIRECTORIES>", "rem folder"),
            ("<DIRECTORIES><DIRECTORY>Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\a*\\\\b*"
             "</DIRECTORY></DIRECTORIES>", "rem folder"),
            ("<DIRECTORIES><DIRECTORY>Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\tvx.inf_*"
             "</DIRECTORY></DIRECTORIES>",
             'set "TARVO_REPO=%SystemDrive%\\Windows\\System32\\DriverStore\\FileRepository" & '
             'set "TARVO_PATTERN=tvx.inf_*" & call :storeentry'),
            ("<DIRECTORIES><DIRECTORY>windows\\\\system32\\\\driverstore\\\\filerepository\\\\tvx*"
             "</DIRECTORY></DIRECTORIES>", 'set "TARVO_REPO=%SystemDrive%\\windows\\system32'),
        ]
        for body, start in cases:
            with self.subTest(body=body):
                (line,) = self.lines(body)
                self.assertTrue(line.startswith(start), line)

    def test_star_entries_remove_nothing_where_an_uninstall_without_force_removes_nothing(self):
        body = ("<DIRECTORIES><DIRECTORY>Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\tvx.inf_*"
                "</DIRECTORY></DIRECTORIES>")
        (line,) = component_lines(gen_batch.generate(document(app("A", body)), (), "none"), "Application A")
        self.assertTrue(line.startswith("rem package"), line)

    def test_processes_named_with_a_path_never_match(self):
        (line,) = self.lines("<PROCESSES><PROCESSSTOP>C:\\\\Tarvo\\\\tool.exe</PROCESSSTOP></PROCESSES>")
        self.assertTrue(line.startswith("rem process"), line)

    def test_percent_signs_stay_literal_except_the_known_folder(self):
        lines = self.lines("<FILES><FILE>Tarvo\\\\50%.txt</FILE><FILE>%LOCALAPPDATA%\\\\Tarvo\\\\x.txt</FILE>"
                           "</FILES>")
        text = "\n".join(lines)
        self.assertIn('"%SystemDrive%\\Tarvo\\50%%.txt"', text)
        self.assertIn('"%LOCALAPPDATA%\\Tarvo\\x.txt"', text)

    def test_the_folder_variable_runs_to_the_last_percent_sign(self):
        # The engine takes the text between the first and the last "%" as the name.
        (line,) = self.lines("<FILES><FILE>%LOCALAPPDATA%\\\\Tarvo\\\\x%y.txt</FILE></FILES>")
        self.assertTrue(line.startswith("rem refused"), line)

    def test_known_folder_variables_are_case_sensitive(self):
        (line,) = self.lines("<DIRECTORIES><DIRECTORY>%appdata%\\\\Tarvo</DIRECTORY></DIRECTORIES>")
        self.assertTrue(line.startswith("rem refused"), line)

    def test_a_file_command_leaves_folders_and_read_only_files(self):
        first, second = self.lines("<FILES><FILE>Tarvo\\\\a.dll</FILE></FILES>")
        self.assertIn('for %%a in ("%SystemDrive%\\Tarvo\\a.dll") do set "TARVO_A=%%~aa"', first)
        self.assertTrue(second.startswith('if defined TARVO_A if not "%TARVO_A:~0,1%"=="d" '
                                          'if not "%TARVO_A:~1,1%"=="r" del '), second)

    def test_texts_cmd_cannot_quote_are_refused(self):
        (line,) = self.lines('<FILES><FILE>Tarvo\\\\a"b.dll</FILE></FILES>')
        self.assertTrue(line.startswith("rem refused"), line)

    def test_no_conditional_chaining_that_wine_cmd_runs_either_way(self):
        text = gen_batch.render(gen_batch.generate(gen_batch.Document.parse(gen_batch.DEFAULT_CONFIG)))
        self.assertNotIn("&&", text)
        self.assertNotIn("||", text)

    def test_no_construct_that_wine_cmd_cuts_short(self):
        # Wine's cmd ends a for loop early when its body calls a subroutine that holds a for
        # loop (directly or through the subroutines it calls), and its set /p reads a whole file.
        lines = gen_batch.generate(gen_batch.Document.parse(gen_batch.DEFAULT_CONFIG)).lines
        routines, name = {}, None
        for line in lines:
            if line.startswith(":") and not line.startswith("::"):
                name = line[1:].split()[0]
                routines.setdefault(name, [])
            elif name:
                routines[name].append(line)
        # A subroutine's own goto targets are named after it (":name_next") and continue it.
        def body(name):
            return [l for label in routines if label == name or label.startswith(name + "_")
                    for l in routines[label]]
        def holds_for(name, seen=()):
            if name in seen:
                return False
            text = body(name)
            if any(l.lstrip().startswith("for ") for l in text):
                return True
            called = {c for l in text for c in re.findall(r"call :(\w+)", l)}
            return any(holds_for(c, seen + (name,)) for c in called if c in routines)
        offending = []
        for name in routines:
            for line in routines[name]:
                if line.lstrip().startswith("for ") and " do " in line:
                    for called in re.findall(r"call :(\w+)", line.split(" do ", 1)[1]):
                        if holds_for(called):
                            offending.append((name, called))
        self.assertEqual(offending, [])
        self.assertFalse([l for l in lines if "set /p" in l and not l.startswith("rem ")])


class ProductsTest(unittest.TestCase):
    def test_packed_guid(self):
        self.assertEqual(gen_batch.packed_guid("{12345678-ABCD-EF01-2345-6789ABCDEF01}"),
                         "87654321DCBA10FE32547698BADCFE10")
        self.assertEqual(gen_batch.packed_guid("{12345678-abcd-ef01-2345-6789abcdef01}"),
                         "87654321DCBA10FE32547698BADCFE10")
        self.assertIsNone(gen_batch.packed_guid("12345678-ABCD-EF01-2345-6789ABCDEF01"))

    def test_the_scripts_unpacking_inverts_the_packing(self):
        template = re.search(r'set "TARVO_PC=(\{.*\})"', gen_batch.SUBROUTINES).group(1)
        for code in ["{12345678-ABCD-EF01-2345-6789ABCDEF01}", "{7E2D1C4B-5A69-4F38-9B07-1D2C3E4F5A6B}"]:
            packed = gen_batch.packed_guid(code)
            unpacked = re.sub(r"%p:~(\d+),1%", lambda m: packed[int(m.group(1))], template)
            self.assertEqual(unpacked, code)

    def test_every_upgrade_code_in_document_order(self):
        doc = document(app("A", "", "{11111111-2222-3333-4444-555555555555}") +
                       app("B", "", "not a guid") + app("C", "", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"))
        lines = [l for l in body(gen_batch.generate(doc)) if "TARVO_UC" in l or "upgrade code" in l]
        self.assertEqual(len(lines), 3)
        self.assertIn("11111111", lines[0])
        self.assertTrue(lines[1].startswith("rem upgrade code"))
        self.assertIn("AAAAAAAA", lines[2])


class ShippedDocumentTest(unittest.TestCase):
    def test_every_item_of_the_shipped_document_has_exactly_one_command(self):
        doc = gen_batch.Document.parse(gen_batch.DEFAULT_CONFIG)
        script = gen_batch.generate(doc)
        self.assertEqual(script.refused, [])
        tree = ET.parse(gen_batch.DEFAULT_CONFIG).getroot()
        counts = {tag: len(tree.findall(".//" + tag)) for tag in ["RVAL", "KVAL", "FILE", "DIRECTORY",
                                                                   "SERVICEDELETE", "PROCESSSTOP"]}
        lines = commands(script)
        keys = [l for l in lines if ("reg delete" in l and " /v " not in l) or "call :vendorkey" in l]
        self.assertEqual(len(keys), counts["RVAL"])
        self.assertEqual(len([l for l in lines if " del /f /q /a " in l]), counts["FILE"])
        self.assertEqual(len([l for l in lines if l.startswith("rd /s /q") or "call :storeentry" in l])
                         + len([l for l in script.lines if l.startswith("rem folder")]), counts["DIRECTORY"])
        self.assertEqual(len([l for l in lines if l.startswith("sc delete")]), counts["SERVICEDELETE"])
        self.assertEqual(len([l for l in lines if l.startswith("taskkill")]), counts["PROCESSSTOP"])

    def test_crlf_line_ends(self):
        text = gen_batch.render(gen_batch.generate(document(app("A", ""))))
        self.assertNotIn("\n", text.replace("\r\n", ""))


if __name__ == "__main__":
    unittest.main()
