// A machine that works against the cleanup: the log's place missing, taken or
// out of reach, names in other scripts in every kind of entry, and entries by
// the ten thousand. Each case ends without a crash, with the program's message box or
// a clear log line, and with nothing removed that the entries do not name.
#include <gtest/gtest.h>

#include <functional>

#include "Cleanup.h"
#include "Documents.h"
#include "Machine.h"
#include "SimMachineFixture.h"
#include "ModuleState.h"
#include "ParseXML.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteFiles.h"
#include "removal/CDeleteProcesses.h"
#include "removal/CDeleteRegistry.h"
#include "removal/CDeleteServices.h"

namespace {

namespace err = platform::err;

class HostileMachineTest : public simtest::MachineTest {
 protected:
  // A reference and not a copy, so a change made through it, such as a new tempPath, reaches the
  // code under test.
  sim::SimFileSystem& files = machine.files;

  std::string Log() { return files.Content(LogFilePath()); }
  std::vector<std::wstring> Boxes() const {
    std::vector<std::wstring> texts;
    for (const auto& box : machine.ui.shown) texts.push_back(box.text);
    return texts;
  }
  // Counts matches that do not overlap, since each search starts behind the last match. The part
  // must not be empty: the search would then find the same position again and never end.
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
  }
};

// ---- the log's place -----------------------------------------------------------------

TEST_F(HostileMachineTest, LogPathTakenByAFolderShowsTheBoxAndTheRemovalGoesOn) {
  // Planting a file below the log's path turns that path into a folder, which cannot be opened as
  // a file for writing.
  files.PlantFile(LogFilePath() + L"\\inside.txt", "kept");
  files.PlantFile(L"C:\\Tarvo\\a.dll", "x");
  // The result is still 1, so a log that cannot be written does not change what the removal
  // reports.
  EXPECT_EQ(CDeleteFiles().DeleteFiles({L"Tarvo\\\\a.dll"}), 1);
  EXPECT_FALSE(files.Exists(L"C:\\Tarvo\\a.dll"));
  // One box for each line the removal tried to write: entered, drive, deleting, deleted.
  EXPECT_EQ(Boxes(), std::vector<std::wstring>(4, L"Unable to open log file for writing"));
  EXPECT_TRUE(files.IsDir(LogFilePath()));
  EXPECT_EQ(files.Content(LogFilePath() + L"\\inside.txt"), "kept");
}

TEST_F(HostileMachineTest, LogHeldOpenByAnotherProgramShowsTheBoxAndIsLeftAsItWas) {
  files.PlantFile(LogFilePath(), "earlier run\r\n");
  files.HoldOpen(LogFilePath());
  WriteLog(L"Info", L"Main", L"lost");
  // The line is dropped after the box, and the earlier contents must stay byte for byte.
  EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Unable to open log file for writing"});
  EXPECT_EQ(Log(), "earlier run\r\n");
}

TEST_F(HostileMachineTest, ReadOnlyTemporaryFolderStillTakesTheLog) {
  // Windows ignores a folder's read-only attribute when a file is created in it.
  files.PlantDir(L"C:\\Users\\someone\\AppData\\Local\\Temp");
  files.SetFileAttributesW(L"C:\\Users\\someone\\AppData\\Local\\Temp",
                           platform::kFileAttributeDirectory | platform::kFileAttributeReadOnly);
  WriteLog(L"Info", L"Main", L"written");
  EXPECT_EQ(Log(), "Info::Main::written\r\n");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(HostileMachineTest, TemporaryFolderTooLongForItsBufferLeavesNoLogAnywhere) {
  // GetTempPathW fills nothing into a buffer of 260 characters that the folder does not fit.
  files.tempPath = L"C:\\" + std::wstring(300, L't') + L"\\";
  // The folder's path has 304 characters: 3 for the drive, 300 letters and the closing backslash.
  // Comparing listings from before and after, instead of looking for one file, also catches a log
  // under an unexpected name.
  const std::vector<std::wstring> before = files.List(L"C:\\");
  WriteLog(L"Info", L"Main", L"lost");
  EXPECT_EQ(files.List(L"C:\\"), before);
  EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Unable to create folder"});
}

TEST_F(HostileMachineTest, TemporaryFolderOfTwoHundredCharactersTakesTheLog) {
  // This one fits: the folder takes 204 characters and the log's name 23, which makes 227 and
  // stays below 260.
  files.tempPath = L"C:\\" + std::wstring(200, L't') + L"\\";
  WriteLog(L"Info", L"Main", L"written");
  // The path is spelled out here instead of asking LogFilePath(), so the test also fixes the log's
  // name and place.
  EXPECT_EQ(files.Content(files.tempPath + L"TarvoCleanupUtility.log"), "Info::Main::written\r\n");
}

// ---- a machine that will not let go -------------------------------------------------

TEST_F(HostileMachineTest, ServiceThatNeverStopsIsReportedAsNotStoppedAndMarkedWithoutWaiting) {
  // The service is planted while stopping and stays that way. With one entry in the list and that
  // one failing, the answer is -1 and not 0.
  machine.services.PlantService(L"TvStuck", platform::kServiceStopPending);
  EXPECT_EQ(CDeleteServices().StopTarvoServices({L"TvStuck"}), -1);
  EXPECT_NE(Log().find("Error::CDeleteServices::StopeachService::CDeleteServices::StopeachServiceService not Stopped "
                       ":TvStuckError Code is:1061\r\n"),
            std::string::npos)
      << Log();
  // Deletion marks it; the manager removes it once it has stopped.
  EXPECT_EQ(CDeleteServices().DeleteTarvoServices({L"TvStuck"}), 1);
  EXPECT_TRUE(machine.services.MarkedForDelete(L"TvStuck"));
  EXPECT_EQ(machine.services.State(L"TvStuck"), platform::kServiceStopPending);
  // The stop that failed and the deletion that only marked the service must both have closed what
  // they opened.
  simtest::ExpectNothingLeftOpen(machine);
}

TEST_F(HostileMachineTest, DocumentReplacedAfterItWasLoadedChangesNothingTheRunReads) {
  const std::wstring config = files.tempPath + L"\\ONDIXCONFIG.XML";
  files.PlantFile(config, fixtures::AsShipped(fixtures::kReaderDocument));
  CCleanup cleanup(config);
  ASSERT_EQ(cleanup.ValidateConfigXMLExists(), 1);
  // Another program writes its own document in the same place.
  files.PlantFile(config, fixtures::AsShipped(fixtures::kApplicationsOnly));
  // The lists come from the document parsed at load time. Reading the file again here would give
  // the id of kApplicationsOnly and a different number of drivers.
  EXPECT_EQ(cleanup.GetStandaloneDrvInfo().size(), 4u);
  EXPECT_EQ(cleanup.GetStandaloneAppInfo(), (std::list<std::wstring>{L"{8F83EC19-A06B-5E57-A2AB-D78EF320F662}",
                                                                     L"{8F83EC19-A06B-5E57-A2AB-D78EF320F662}"}));
  // This class has no TearDown of its own that empties the parser, so the test drops the loaded
  // document itself.
  g_parser.reset();
}

TEST_F(HostileMachineTest, SecondCleanupInOneProcessReportsOnlyItsOwnComponents) {
  const std::wstring config = files.tempPath + L"\\ONDIXCONFIG.XML";
  files.PlantFile(config, fixtures::AsShipped(fixtures::kReaderDocument));
  files.PlantFile(L"C:\\Windows\\System32\\tvdispum.dll", "held");
  // The planned sharing violation on this one file is what brings the first run down to 0, which
  // gives the second run a failure it must not inherit.
  machine.kernel.Fail("DeleteFileW", L"C:\\Windows\\System32\\tvdispum.dll", err::kSharingViolation, 1);
  {
    CCleanup first(config);
    ASSERT_EQ(first.ValidateConfigXMLExists(), 1);
    EXPECT_EQ(first.PerformCleanup({}), 0);  // one component failed, the others did not
  }
  files.PlantFile(config, fixtures::AsShipped(fixtures::kApplicationsOnly));
  CCleanup second(config);
  ASSERT_EQ(second.ValidateConfigXMLExists(), 1);
  // The status has to come from this run alone: a failure carried over from the first one would
  // keep it from being 1.
  EXPECT_EQ(second.PerformCleanup({}), 1);
  const std::string bytes = files.Content(files.tempPath + L"\\report.xml");
  // The report is UTF-16 behind a byte-order mark of two bytes. The size is checked first because
  // substr(2) throws on a shorter string.
  ASSERT_GT(bytes.size(), 2u);
  const std::string report = text::ToUtf8(text::FromUtf16Bytes(bytes.substr(2)));
  EXPECT_NE(report.find("<description>Ondix</description>"), std::string::npos) << report;
  // TarvoDisplayDriver belongs to the first document, so finding it here would mean that results
  // pile up across runs in one process.
  EXPECT_EQ(report.find("TarvoDisplayDriver"), std::string::npos) << report;
}

// ---- names in other scripts ------------------------------------------------------------

TEST_F(HostileMachineTest, NamesInOtherScriptsAreRemovedInEveryKindOfEntryAndLoggedAsUtf8) {
  // The path is read from the fixture's machine but used on the machine each case creates, so both
  // have to start with the same localAppData.
  const std::wstring local = files.localAppData;
  // One row for each kind of entry. It plants the named item beside a neighbour that must survive,
  // such as ete.txt next to the same name with accents, so a conversion that loses characters
  // would hit the wrong one or miss the right one.
  struct Case {
    const char* kind;
    std::function<void(sim::Machine&)> plant;
    // Takes no machine, because the removal classes work on whichever one is installed when they
    // are called.
    std::function<int()> remove;
    std::function<bool(sim::Machine&)> gone;
    std::function<bool(sim::Machine&)> neighbourKept;
    // The expected text as UTF-8 bytes. Some literals are split in two because a letter that is
    // also a hex digit, like the e after \xA9, would otherwise be read as part of the escape.
    std::string logged;
  };
  const Case cases[] = {
      {"file",
       [](sim::Machine& m) {
         m.files.PlantFile(L"C:\\Program Files\\Tarvo\\Donn\u00E9es\\\u00E9t\u00E9.txt", "x");
         m.files.PlantFile(L"C:\\Program Files\\Tarvo\\Donn\u00E9es\\ete.txt", "x");
       },
       [] { return CDeleteFiles().DeleteFiles({L"Program Files\\\\Tarvo\\\\Donn\u00E9es\\\\\u00E9t\u00E9.txt"}); },
       [](sim::Machine& m) { return !m.files.Exists(L"C:\\Program Files\\Tarvo\\Donn\u00E9es\\\u00E9t\u00E9.txt"); },
       [](sim::Machine& m) { return m.files.Exists(L"C:\\Program Files\\Tarvo\\Donn\u00E9es\\ete.txt"); },
       "Deleted the File sucessfully:C:\\\\Program Files\\\\Tarvo\\\\Donn\xC3\xA9"
       "es\\\\\xC3\xA9t\xC3\xA9.txt"},
      {"folder",
       [local](sim::Machine& m) {
         // The entry names this folder through %LOCALAPPDATA%, so the case also covers expanding
         // the variable, and the file inside shows that a folder with contents is removed.
         m.files.PlantFile(local + L"\\Tarvo\\\u041F\u0443\u043B\u044C\u0442\\a.bin", "x");
         m.files.PlantFile(local + L"\\Tarvo\\Pult\\a.bin", "x");
       },
       [] { return CDeleteFiles().DeleteDirs({L"%LOCALAPPDATA%\\\\Tarvo\\\\\u041F\u0443\u043B\u044C\u0442"}); },
       [local](sim::Machine& m) { return !m.files.Exists(local + L"\\Tarvo\\\u041F\u0443\u043B\u044C\u0442"); },
       [local](sim::Machine& m) { return m.files.Exists(local + L"\\Tarvo\\Pult\\a.bin"); },
       "Deleted the Directory:C:\\Users\\someone\\AppData\\Local\\\\Tarvo\\\\\xD0\x9F\xD1\x83\xD0\xBB\xD1\x8C\xD1\x82"},
      {"key",
       [](sim::Machine& m) {
         // The subkey makes the case cover a key that is not empty; the entry names its parent,
         // which must go together with it.
         m.registry.PlantKey(platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\\u65E5\u672C\\Sub");
         m.registry.PlantKey(platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Other");
       },
       [] {
         CDeleteRegistry r;
         // The entry's text is first split into root and key, and DeleteRegKey works on that
         // result. Values have a split of their own, which also separates the value's name.
         return r.DeleteRegKey(r.SeperateHKEYandKey(L"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Tarvo\\\\\u65E5\u672C"));
       },
       [](sim::Machine& m) {
         return !m.registry.KeyExists(platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\\u65E5\u672C");
       },
       [](sim::Machine& m) { return m.registry.KeyExists(platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Other"); },
       "Deleted the Reg Key:SOFTWARE\\\\Tarvo\\\\\xE6\x97\xA5\xE6\x9C\xAC"},
      {"value",
       [](sim::Machine& m) {
         m.registry.PlantValue(platform::kHkeyCurrentUser, L"Software\\Tarvo\\R\u00E9glages", L"Th\u00E8me");
         m.registry.PlantValue(platform::kHkeyCurrentUser, L"Software\\Tarvo\\R\u00E9glages", L"Theme");
       },
       [] {
         CDeleteRegistry r;
         return r.DeleteRegKeyValue(
             r.SeperateHKEYKeyandVal(L"HKEY_CURRENT_USER\\\\Software\\\\Tarvo\\\\R\u00E9glages\\\\Th\u00E8me"));
       },
       [](sim::Machine& m) {
         return !m.registry.ValueExists(platform::kHkeyCurrentUser, L"Software\\Tarvo\\R\u00E9glages", L"Th\u00E8me");
       },
       [](sim::Machine& m) {
         return m.registry.ValueExists(platform::kHkeyCurrentUser, L"Software\\Tarvo\\R\u00E9glages", L"Theme");
       },
       "Deleted the Reg Key Value:Software\\\\Tarvo\\\\R\xC3\xA9glages\\\\Th\xC3\xA8me"},
      {"service",
       [](sim::Machine& m) {
         m.services.PlantService(L"Tarvo Stra\u00DFe", platform::kServiceStopped);
         m.services.PlantService(L"Tarvo Strasse", platform::kServiceStopped);
       },
       [] { return CDeleteServices().DeleteTarvoServices({L"Tarvo Stra\u00DFe"}); },
       [](sim::Machine& m) {
         // Either state counts as gone, since Windows keeps a service that is marked for deletion
         // until it has stopped and its handles are closed.
         return !m.services.Exists(L"Tarvo Stra\u00DFe") || m.services.MarkedForDelete(L"Tarvo Stra\u00DFe");
       },
       [](sim::Machine& m) {
         // The neighbour must also be unmarked, since a marked service still exists for a while
         // and would pass a plain existence check.
         return m.services.Exists(L"Tarvo Strasse") && !m.services.MarkedForDelete(L"Tarvo Strasse");
       },
       "Tarvo Stra\xC3\x9F"
       "e"},
      {"process",
       [](sim::Machine& m) {
         m.processes.Start(L"tv\u043F\u0430\u043D\u0435\u043B\u044C.exe");
         m.processes.Start(L"tvpanel.exe");
       },
       [] { return CDeleteProcesses().StopTarvoProcesses({L"tv\u043F\u0430\u043D\u0435\u043B\u044C.exe"}); },
       [](sim::Machine& m) { return m.processes.Running(L"tv\u043F\u0430\u043D\u0435\u043B\u044C.exe") == 0; },
       [](sim::Machine& m) { return m.processes.Running(L"tvpanel.exe") == 1; },
       "tv\xD0\xBF\xD0\xB0\xD0\xBD\xD0\xB5\xD0\xBB\xD1\x8C.exe"},
  };
  for (const auto& c : cases) {
    sim::Machine m;
    // Installing has to come before plant and remove, because remove finds its machine through
    // this installation. The guard lasts to the end of the round.
    auto installed = m.Install();
    c.plant(m);
    EXPECT_EQ(c.remove(), 1) << c.kind;
    EXPECT_TRUE(c.gone(m)) << c.kind;
    EXPECT_TRUE(c.neighbourKept(m)) << c.kind;
    EXPECT_NE(m.files.Content(LogFilePath()).find(c.logged), std::string::npos) << c.kind << "\n"
                                                                                << m.files.Content(LogFilePath());
  }
}

// ---- entries by the ten thousand -------------------------------------------------------

TEST_F(HostileMachineTest, TenThousandFileEntriesAreEachHandledOnceInOrder) {
  std::list<std::wstring> entries;
  for (int i = 0; i < 10000; ++i) {
    const std::wstring name = L"Tarvo\\\\Many\\\\f" + std::to_wstring(i) + L".bin";
    entries.push_back(name);
    // Files with even numbers exist, the other 5,000 entries name nothing. The call below must
    // still give 1, so a missing file does not count as a failure.
    if (i % 2 == 0) files.PlantFile(L"C:\\Tarvo\\Many\\f" + std::to_wstring(i) + L".bin", "x");
  }
  files.PlantFile(L"C:\\Tarvo\\Many\\unnamed.bin", "x");
  EXPECT_EQ(CDeleteFiles().DeleteFiles(entries), 1);
  // The listing starts with the folder itself, so two lines mean that the unnamed file is the one
  // thing left in it.
  EXPECT_EQ(files.List(L"C:\\Tarvo\\Many"),
            (std::vector<std::wstring>{L"C:\\Tarvo\\Many", L"C:\\Tarvo\\Many\\unnamed.bin"}));
  const std::string log = Log();
  EXPECT_EQ(Count(log, "Info::CDeleteFiles::DeleteFiles::Deleting the Files:"), 10000u);
  EXPECT_EQ(Count(log, "Success::CDeleteFiles::DeleteSpecifiedFile::Deleted the File sucessfully:"), 5000u);
  // f9998 has an even number, so its announcement is followed directly by its success line, and
  // both must stand before f9999 is announced. If the first text is missing, find gives npos, the
  // largest value, and the comparison fails as well.
  EXPECT_LT(log.find("f9998.bin\r\nSuccess"), log.rfind("Deleting the Files:C:\\\\Tarvo\\\\Many\\\\f9999.bin"));
}

TEST_F(HostileMachineTest, TenThousandKeyEntriesTakeTheirKeysAndNoOther) {
  CDeleteRegistry registry;
  for (int i = 0; i < 10000; ++i)
    machine.registry.PlantKey(platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Many\\k" + std::to_wstring(i));
  machine.registry.PlantKey(platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Many\\unnamed");
  // The sum works as a count because each success returns 1; any 0 or -1 would leave it below
  // 10,000.
  int removed = 0;
  for (int i = 0; i < 10000; ++i)
    removed += registry.DeleteRegKey(
        registry.SeperateHKEYandKey(L"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Tarvo\\\\Many\\\\k" + std::to_wstring(i)));
  EXPECT_EQ(removed, 10000);
  // What remains below Many must be exactly the key that was planted without an entry.
  EXPECT_EQ(machine.registry.SubKeyNames(platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Many"),
            std::vector<std::wstring>{L"unnamed"});
  // One registry object made all the deletions, so a handle left open by a single call would show
  // up here.
  simtest::ExpectNothingLeftOpen(machine);
}

TEST_F(HostileMachineTest, TenThousandItemsOfOneEntryAreReadInDocumentOrder) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ROOT><TarvoApplications>"
      "<Applications Key=\"Many\" id=\"{D36FCB94-A5F9-5AC9-A5BF-24C644B103F7}\" productver=\"1\" size=\"1\"><FILES>";
  for (int i = 0; i < 10000; ++i) xml += "<FILE>Tarvo\\\\f" + std::to_string(i) + ".bin</FILE>";
  xml += "</FILES></Applications></TarvoApplications></ROOT>\n";
  files.PlantFile(L"C:\\Temp\\ONDIXCONFIG.XML", fixtures::AsShipped(xml));
  // A local parser is used instead of g_parser, so the large document goes away with the test.
  CParseXML parser;
  ASSERT_TRUE(parser.LoadXML(L"C:\\Temp\\ONDIXCONFIG.XML"));
  const std::list<std::wstring> items =
      parser.GetNodeValues(L"ROOT//TarvoApplications//Applications[@Key='Many']//FILES//FILE");
  // The size is asserted because front() and back() are undefined on an empty list.
  ASSERT_EQ(items.size(), 10000u);
  EXPECT_EQ(items.front(), L"Tarvo\\\\f0.bin");
  EXPECT_EQ(items.back(), L"Tarvo\\\\f9999.bin");
}

}  // namespace
