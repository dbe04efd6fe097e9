// The whole run over a machine that works against it: a Dir.txt that holds a command,
// a process that is started again whenever it is ended, another program that tries
// to replace the configuration document while the run reads it, and a temporary folder
// that is a junction to another folder.
#include <gtest/gtest.h>

#include "Documents.h"
#include "Program.h"
#include "ProgramFixture.h"
#include "text/Text.h"
#include "platform/Owners.h"

namespace {

namespace err = platform::err;

using programtest::ProgramTest;

const char kWatchedDocument[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <TarvoApplications>
    <Applications Key="TarvoWatch" id="{2C4E6A80-9B1D-5F3E-8A7C-6D5E4F3A2B10}" productver="1.0" size="2">
      <PROCESSES>
        <PROCESSSTOP>tvwatch.exe</PROCESSSTOP>
      </PROCESSES>
      <FILES>
        <FILE>Program Files\\Tarvo\\Watch\\tvwatch.dll</FILE>
      </FILES>
    </Applications>
  </TarvoApplications>
</ROOT>
)";

const wchar_t kOndixKey[] = L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install\\Kelby Brisel Install Manager";
const wchar_t kOndixDir[] = L"C:\\Program Files (x86)\\Kelby\\Brisel\\";

class HostileRunTest : public ProgramTest {
 protected:
  explicit HostileRunTest(const std::string& document = DefaultDocument()) : ProgramTest(document) {}
};

TEST_F(HostileRunTest, DirTxtHoldingACommandIsNeverRunAndNeverReachesRunOnce) {
  machine.resources.programPath = L"C:\\Tarvo Tools\\Clean Up\\TarvoCleanupUtil.exe";
  bool started = false;
  machine.processes.InstallProgram(L"C:\\Windows\\System32\\cmd.exe", [&](const std::wstring&) {
    started = true;
    return 0u;
  });
  for (const char* line : {"cmd.exe /c del /s /q C:\\Users & C:\\Elsewhere\\",
                           "\"C:\\Windows\\System32\\cmd.exe\" /c rd /s /q C:\\ & rem ",
                           "C:\\Elsewhere\\\r\ncmd.exe /c del C:\\x\r\n"}) {
    SCOPED_TRACE(line);
    machine.files.PlantFile(Temp() + L"\\Dir.txt", line);
    machine.windowing.endedByRestart = false;
    machine.windowing.input = {sim::SimWindowing::Click(L"Tarvo CleanUninstall Utility", platform::kIdOk)};
    machine.ui.answers = {platform::kIdOk, platform::kIdYes};
    Run("");
    EXPECT_TRUE(machine.windowing.endedByRestart);
    EXPECT_EQ(RunOnceCommand(), L"\"C:\\Tarvo Tools\\Clean Up\\TarvoCleanupUtil.exe\" silent");
    EXPECT_FALSE(started);
    for (const auto& launch : machine.processes.launches)
      EXPECT_EQ(launch.commandLine.find(L"cmd.exe"), std::wstring::npos) << text::ToUtf8(launch.commandLine);
    EXPECT_TRUE(machine.files.Exists(L"C:\\Users"));
  }
}

class WatchedProcessTest : public HostileRunTest {
 protected:
  WatchedProcessTest() : HostileRunTest(fixtures::AsShipped(kWatchedDocument)) {}
};

TEST_F(WatchedProcessTest, ProcessStartedAgainWhenEndedEndsTheRunWithTheStepFailed) {
  sim::ProcessTraits watched;
  watched.restartsWhenEnded = true;
  machine.processes.Start(L"tvwatch.exe", watched);
  machine.processes.Start(L"tvwatch.exe", watched);
  machine.files.PlantFile(L"C:\\Program Files\\Tarvo\\Watch\\tvwatch.dll", "watch");
  EXPECT_EQ(Run("silent"), 0);
  EXPECT_FALSE(machine.windowing.starved);
  // Each process of the one snapshot was ended once; their restarts still run.
  EXPECT_EQ(machine.processes.Running(L"tvwatch.exe"), 2);
  EXPECT_NE(Log().find("Error::CDeleteProcesses::StopeachProcess::Process still running after it was stopped:"
                       "tvwatch.exe\r\n"),
            std::string::npos)
      << Log();
  EXPECT_EQ(CleanupResult, -1);
  // The rest of the application is still removed.
  EXPECT_FALSE(machine.files.Exists(L"C:\\Program Files\\Tarvo\\Watch\\tvwatch.dll"));
}

TEST_F(WatchedProcessTest, ProcessEndedForGoodIsNotReportedAsStartedAgain) {
  machine.processes.Start(L"tvwatch.exe");
  EXPECT_EQ(Run("silent"), 0);
  EXPECT_EQ(machine.processes.Running(L"tvwatch.exe"), 0);
  EXPECT_EQ(Log().find("still running"), std::string::npos);
  EXPECT_EQ(CleanupResult, 1);
}

TEST_F(HostileRunTest, TemporaryFolderTooLongForItsBufferStopsTheRunBeforeAnythingIsWrittenOrRemoved) {
  // GetTempPathW fills nothing into the run's 260-character buffer: paths built from the
  // empty text would name "\\ONDIXCONFIG.XML", a network name on Windows and the current
  // drive's root under Wine. The run must treat the document as missing.
  machine.files.tempPath = L"C:\\" + std::wstring(300, L't') + L"\\";
  for (const char* tail : {"silent", ""}) {
    SCOPED_TRACE(tail);
    machine.ui.shown.clear();
    machine.ui.answers = {platform::kIdOk, platform::kIdOk};
    const std::size_t before = machine.kernel.journal.size();
    EXPECT_EQ(Run(tail), 0);
    std::size_t missing = 0;
    for (const auto& box : machine.ui.shown) {
      if (box.text == L"Supporting data File is Missing, Please Ensure the file Existance") ++missing;
    }
    EXPECT_EQ(missing, 1u);
    for (std::size_t i = before; i < machine.kernel.journal.size(); ++i)
      ADD_FAILURE() << "changed: " << text::ToUtf8(machine.kernel.journal[i]);
  }
}

TEST_F(HostileRunTest, DocumentIsHeldAgainstWritingWhileTheRunUsesIt) {
  // The install manager's uninstaller runs in the middle of the run; as it does, it tries
  // to put a document of its own in the program's place.
  machine.registry.PlantValue(platform::kHkeyLocalMachine, kOndixKey, L"InstallDir", platform::kRegSz,
                              text::ToUtf16Bytes(kOndixDir));
  const std::wstring config = Temp() + L"\\ONDIXCONFIG.XML";
  std::uint32_t writeError = 0, deleteError = 0, moveError = 0;
  machine.processes.InstallProgram(std::wstring(kOndixDir) + L"Bin64\\Setup.exe", [&](const std::wstring&) {
    auto& files = platform::FileSystemPort();
    machine.files.PlantFile(Temp() + L"\\other.xml", "<ROOT><TarvoApplications/></ROOT>");
    platform::FileHandle file(files.CreateFileW(config, platform::kGenericWrite, 0, platform::kCreateAlways, 0));
    if (!file) writeError = platform::SystemPort().GetLastError();
    if (!files.DeleteFileW(config)) deleteError = platform::SystemPort().GetLastError();
    if (!files.MoveFileW(Temp() + L"\\other.xml", config)) moveError = platform::SystemPort().GetLastError();
    // Cleanup: the key may be gone already.
    (void)platform::RegistryPort().SHDeleteKeyW(platform::kHkeyLocalMachine, L"SOFTWARE\\Wow6432Node\\Kelby Technologies");
    return 0u;
  });
  const std::string shipped = machine.files.Content(config);
  EXPECT_EQ(Run("silent"), 0);
  EXPECT_EQ(writeError, err::kSharingViolation);
  EXPECT_EQ(deleteError, err::kSharingViolation);
  EXPECT_NE(moveError, 0u);     // the name is taken and held
  EXPECT_TRUE(machine.files.Exists(Temp() + L"\\report.xml"));
  EXPECT_NE(Log().find("Success::ValidateConfigXMLExists::XML Loaded Sucessfully"), std::string::npos);
  // Once the run is done the document is released again.
  EXPECT_TRUE(platform::FileSystemPort().DeleteFileW(config));
}

const char kTemporaryFolderDocument[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <TarvoApplications>
    <Applications Key="TarvoCache" id="{6A1F3C52-8E4B-5D7A-9C20-3B8E1F4D6A95}" productver="1.0" size="1">
      <FILES>
        <FILE>%LOCALAPPDATA%\\Temp\\tvcache.dat</FILE>
      </FILES>
      <DIRECTORIES>
        <DIRECTORY>%LOCALAPPDATA%\\Temp\\TarvoCache</DIRECTORY>
        <DIRECTORY>Program Files\\Tarvo\\Cache</DIRECTORY>
      </DIRECTORIES>
    </Applications>
  </TarvoApplications>
</ROOT>
)";

class JunctionTemporaryFolderTest : public HostileRunTest {
 protected:
  JunctionTemporaryFolderTest() : HostileRunTest(fixtures::AsShipped(kTemporaryFolderDocument)) {}
};

// The temporary folder is a junction: the run's own files go where Windows puts them (into
// the folder the junction names), and no entry removes anything through it, whatever that
// folder is.
TEST_F(JunctionTemporaryFolderTest, RunWritesThroughItAndRemovesNothingThroughIt) {
  const std::wstring temp = Temp().substr(0, Temp().size() - 1);
  const std::wstring targets[] = {L"C:\\Elsewhere\\Temp", L"C:\\Windows"};
  const wchar_t* const ownFiles[] = {L"TarvoCleanupUtility.log", L"ONDIXCONFIG.XML", L"report.xml",
                                     L"report.xml.xsl", L"report.html", L"Cleanup.dll", L"difxapi.dll"};
  for (const std::wstring& target : targets) {
    SCOPED_TRACE(text::ToUtf8(target));
    machine.files.Remove(temp);
    machine.files.PlantFile(target + L"\\TarvoCache\\cache.bin", "another's cache");
    machine.files.PlantFile(target + L"\\tvcache.dat", "another's data");
    machine.files.PlantFile(target + L"\\notepad.exe", "system");
    machine.files.PlantJunction(temp, target);
    machine.files.PlantFile(L"C:\\Program Files\\Tarvo\\Cache\\a.bin", "x");
    const std::vector<std::wstring> before = machine.files.List(target);
    machine.kernel.journal.clear();

    EXPECT_EQ(Run("silent"), 0);
    const std::string log = machine.files.Content(target + L"\\TarvoCleanupUtility.log");
    EXPECT_EQ(log, Log());
    const std::string way = ", the folder C:\\Users\\someone\\AppData\\Local\\\\Temp on its way is a junction or "
                            "symbolic link (a reparse point)";
    EXPECT_NE(log.find("Error::CDeleteFiles::DeleteFiles::Not deleted: %LOCALAPPDATA%\\\\Temp\\\\tvcache.dat, it "
                       "resolves to C:\\Users\\someone\\AppData\\Local\\\\Temp\\\\tvcache.dat" + way),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Error::CDeleteFiles::DeleteDirs::Not deleted: %LOCALAPPDATA%\\\\Temp\\\\TarvoCache, it "
                       "resolves to C:\\Users\\someone\\AppData\\Local\\\\Temp\\\\TarvoCache" + way),
              std::string::npos)
        << log;
    EXPECT_NE(CleanupResult, 1);
    EXPECT_TRUE(machine.files.Exists(target + L"\\report.xml"));
    EXPECT_TRUE(machine.files.Exists(target + L"\\ONDIXCONFIG.XML"));
    // The junction is still one, everything the folder held is still there, and the only
    // removals made in it are of the run's own files.
    EXPECT_NE(machine.files.GetFileAttributesW(temp) & platform::kFileAttributeReparsePoint, 0u);
    for (const std::wstring& node : before) EXPECT_TRUE(machine.files.Exists(node)) << text::ToUtf8(node);
    EXPECT_EQ(machine.files.Content(target + L"\\tvcache.dat"), "another's data");
    for (const std::wstring& change : machine.kernel.journal) {
      const bool removal = change.rfind(L"DeleteFileW ", 0) == 0 || change.rfind(L"SHFileOperationW ", 0) == 0 ||
                           change.rfind(L"RemoveDirectoryW ", 0) == 0 || change.rfind(L"MoveFileW ", 0) == 0;
      if (!removal || sim::FoldPath(change).find(sim::FoldPath(target) + L"\\") == std::wstring::npos) continue;
      bool own = false;
      for (const wchar_t* name : ownFiles)
        own = own || sim::FoldPath(change).find(sim::FoldPath(target + L"\\" + name)) != std::wstring::npos;
      EXPECT_TRUE(own) << text::ToUtf8(change);
    }
    // The run goes on with the entry that reaches no link.
    EXPECT_FALSE(machine.files.Exists(L"C:\\Program Files\\Tarvo\\Cache"));
    machine.files.Remove(target + L"\\TarvoCleanupUtility.log");
  }
}

}  // namespace
