// The whole program over a machine whose calls fail: each row makes one platform call
// on one object fail with one code (or raise inside the adapter), and the run, silent
// and interactive, must end, show the failure wherever it reports, and still handle
// every other item.
#include <gtest/gtest.h>

#include <memory>

#include "Documents.h"
#include "Program.h"
#include "Machine.h"
#include "ProgramResources.h"
#include "ProgramState.h"
#include "common/Text.h"
#include "resource.h"

namespace {

// Two applications: the first owns every object a row fails, the second only
// objects no row touches.
const char kInstallation[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <TarvoApplications>
    <Applications Key="TarvoAgent" id="{1B0C7F52-3D4E-5A61-9B7C-0D2E4F6A8B91}" productver="2.1" size="7">
      <REGISTRY>
        <RVAL>HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Agent</RVAL>
      </REGISTRY>
      <FILES>
        <FILE>Program Files\\Tarvo\\Agent\\tvagent.dll</FILE>
      </FILES>
      <DIRECTORIES>
        <DIRECTORY>Program Files\\Tarvo\\Agent\\Cache</DIRECTORY>
      </DIRECTORIES>
      <SERVICES>
        <SERVICESTOP>TvAgentSvc</SERVICESTOP>
        <SERVICEDELETE>TvAgentSvc</SERVICEDELETE>
      </SERVICES>
      <PROCESSES>
        <PROCESSSTOP>tvagent.exe</PROCESSSTOP>
      </PROCESSES>
    </Applications>
    <Applications Key="TarvoNotes" id="{6E2A9D14-7C3B-5F80-A1D2-3B4C5E6F7A82}" productver="1.4" size="3">
      <REGISTRY>
        <RVAL>HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Notes</RVAL>
      </REGISTRY>
      <FILES>
        <FILE>Program Files\\Tarvo\\Notes\\tvnotes.dll</FILE>
      </FILES>
      <DIRECTORIES>
        <DIRECTORY>Program Files\\Tarvo\\Notes\\Skins</DIRECTORY>
      </DIRECTORIES>
    </Applications>
  </TarvoApplications>
</ROOT>
)";

const wchar_t kAgentKey[] = L"SOFTWARE\\Tarvo\\Agent";
const wchar_t kAgentKeyPath[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Agent";
const wchar_t kNotesKey[] = L"SOFTWARE\\Tarvo\\Notes";
const wchar_t kAgentFile[] = L"C:\\Program Files\\Tarvo\\Agent\\tvagent.dll";
const wchar_t kAgentDir[] = L"C:\\Program Files\\Tarvo\\Agent\\Cache";
const wchar_t kNotesFile[] = L"C:\\Program Files\\Tarvo\\Notes\\tvnotes.dll";
const wchar_t kNotesDir[] = L"C:\\Program Files\\Tarvo\\Notes\\Skins";
const wchar_t kConfig[] = L"C:\\Users\\someone\\AppData\\Local\\Temp\\ONDIXCONFIG.XML";
const wchar_t kKept[] = L"C:\\Program Files\\Vexlow\\Pad\\vexpad.exe";

constexpr std::uint32_t kRaise = 0xFFFFFFFFu;  // the row raises inside the adapter

struct Row {
  const char* call;
  const wchar_t* object;
  std::uint32_t code;  // kRaise: an exception instead of a code
  const char* logLine;  // a line (or its start) the log must hold
};

bool Accepted(std::uint32_t code) {
  for (std::uint32_t accepted : {0u, 5u, 183u, 1060u, 1072u})
    if (code == accepted) return true;
  return false;
}

std::string RowName(const Row& row) {
  return std::string(row.call) + " " + text::ToUtf8(row.object) + " " +
         (row.code == kRaise ? std::string("raises") : std::to_string(row.code));
}

// One machine planted with the installation, its own for each row.
struct Installation {
  sim::Machine machine;
  std::unique_ptr<platform::ScopedPlatform> guard = machine.Install();

  Installation() {
    ResetProgramState();
    sim::PlantProgramResources(machine, fixtures::AsShipped(kInstallation));
    machine.registry.PlantValue(platform::kHkeyLocalMachine, kAgentKey, L"Version", platform::kRegSz,
                                text::ToUtf16Bytes(L"2.1"));
    machine.registry.PlantValue(platform::kHkeyLocalMachine, kNotesKey, L"Version", platform::kRegSz,
                                text::ToUtf16Bytes(L"1.4"));
    machine.files.PlantFile(kAgentFile, "agent");
    machine.files.PlantFile(std::wstring(kAgentDir) + L"\\cache.bin", "cache");
    machine.files.PlantFile(kNotesFile, "notes");
    machine.files.PlantFile(std::wstring(kNotesDir) + L"\\blue.skin", "skin");
    machine.files.PlantFile(kKept, "another maker's");
    machine.services.PlantService(L"TvAgentSvc", platform::kServiceRunning);
    machine.processes.Start(L"tvagent.exe");
  }
  ~Installation() { ResetProgramState(); }

  // Runs the program; interactive runs agree, close the finish dialog and refuse the restart.
  int Run(const std::string& tail) {
    machine.windowing.input = {sim::SimWindowing::Click(L"Tarvo CleanUninstall Utility", platform::kIdOk)};
    machine.ui.answers = {platform::kIdOk, platform::kIdNo};
    const int code = RunTarvoCleanupUtil(tail);
    machine.mutexes.ProcessEnded();
    return code;
  }
  std::wstring Temp() const { return machine.files.tempPath; }
  std::string Log() const { return machine.files.Content(Temp() + L"TarvoCleanupUtility.log"); }
  // report.xml is UTF-16 with a byte order mark.
  std::string Report() const {
    const std::string bytes = machine.files.Content(Temp() + L"report.xml");
    return bytes.size() < 2 ? std::string() : text::ToUtf8(text::FromUtf16Bytes(bytes.substr(2)));
  }
  // The result the report gives the package, or "" when it has none.
  std::string ResultOf(const std::string& package) const {
    const std::string report = Report();
    const std::size_t at = report.find("<description>" + package + "</description>");
    if (at == std::string::npos) return "";
    const std::size_t open = report.find("<result>", at);
    const std::size_t close = report.find("</result>", open);
    return report.substr(open + 8, close - open - 8);
  }
  std::wstring FinishText() const {
    for (const auto& [h, w] : machine.windowing.windows)
      if (w.dialog && w.templateId == IDD_FINISH) return machine.windowing.ControlText(h, IDC_STATUS_TEXT);
    return L"";
  }
  void Fault(const Row& row) {
    if (row.code == kRaise)
      machine.kernel.Raise(row.call, row.object);
    else
      machine.kernel.Fail(row.call, row.object, row.code);
  }
};

// Calls the removal of one item makes, each failing on an object of the first application
// only, with the line its failure leaves in the log.
const Row kItemRows[] = {
    {"SHDeleteKeyW", kAgentKeyPath, 2, "Reg Key not Deleted :SOFTWARE\\\\Tarvo\\\\AgentError Code is:2"},
    {"SHDeleteKeyW", kAgentKeyPath, 5, "Inside Acceptable Return Code and return code is (5)."},
    {"SHDeleteKeyW", kAgentKeyPath, 87, "Reg Key not Deleted :SOFTWARE\\\\Tarvo\\\\AgentError Code is:87"},
    {"SHDeleteKeyW", kAgentKeyPath, 1115, "Reg Key not Deleted :SOFTWARE\\\\Tarvo\\\\AgentError Code is:1115"},
    {"SHDeleteKeyW", kAgentKeyPath, kRaise, "Exception::CDeleteRegistry::DeleteRegKey::Inside Catch"},
    {"DeleteFileW", kAgentFile, 2, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:2"},
    {"DeleteFileW", kAgentFile, 3, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:3"},
    {"DeleteFileW", kAgentFile, 5, "Inside Acceptable Return Code and return code is (5)."},
    {"DeleteFileW", kAgentFile, 6, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:6"},
    {"DeleteFileW", kAgentFile, 32, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:32"},
    {"DeleteFileW", kAgentFile, 87, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:87"},
    {"DeleteFileW", kAgentFile, 122, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:122"},
    {"DeleteFileW", kAgentFile, 183, "Inside Acceptable Return Code and return code is (183)."},
    {"DeleteFileW", kAgentFile, 1115, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:1115"},
    {"DeleteFileW", kAgentFile, kRaise, "Exception::CDeleteFiles::DeleteSpecifiedFile::Inside Catch"},
    {"SHFileOperationW", kAgentDir, 5, "Inside Acceptable Return Code and return code is (5)."},
    {"SHFileOperationW", kAgentDir, 32, "Directory not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\CacheError Code is:32"},
    {"SHFileOperationW", kAgentDir, 122, "Directory not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\CacheError Code is:122"},
    {"SHFileOperationW", kAgentDir, kRaise, "Exception::CDeleteFiles::DeleteSpecifiedDir::Inside Catch"},
    {"OpenServiceW", L"TvAgentSvc", 1060, "Service not Running :TvAgentSvcError Code is:1060"},
    {"OpenServiceW", L"TvAgentSvc", kRaise, "Exception::CDeleteServices::StopeachService::Inside Catch"},
    {"ControlService", L"TvAgentSvc", 1062, "Service not Stopped :TvAgentSvcError Code is:1062"},
    {"ControlService", L"TvAgentSvc", 1072, "Inside Acceptable Return Code and return code is (1072)."},
    {"ControlService", L"TvAgentSvc", 1115, "Service not Stopped :TvAgentSvcError Code is:1115"},
    {"ControlService", L"TvAgentSvc", kRaise, "Exception::CDeleteServices::StopeachService::Inside Catch"},
    {"DeleteService", L"TvAgentSvc", 5, "Inside Acceptable Return Code and return code is (5)."},
    {"DeleteService", L"TvAgentSvc", 1072, "Inside Acceptable Return Code and return code is (1072)."},
    {"DeleteService", L"TvAgentSvc", 1115, "Service not Deleted :TvAgentSvcError Code is:1115"},
    {"DeleteService", L"TvAgentSvc", kRaise, "Exception::CDeleteServices::DeleteeachService::Inside Catch"},
    {"TerminateProcess", L"tvagent.exe", 5, "Inside Acceptable Return Code and return code is (5)."},
    {"TerminateProcess", L"tvagent.exe", 6, "Process not Stopped:tvagent.exeError Code is:6"},
    {"TerminateProcess", L"tvagent.exe", 259, "Process not Stopped:tvagent.exeError Code is:259"},
    {"TerminateProcess", L"tvagent.exe", kRaise, "Exception::CDeleteProcesses::StopeachProcess"},
};

TEST(FaultMatrixTest, EachFailingCallIsReportedAndEveryOtherItemIsStillRemoved) {
  for (const Row& row : kItemRows) {
    for (const char* tail : {"silent", ""}) {
      const bool silent = *tail != 0;
      SCOPED_TRACE(RowName(row) + (silent ? " silent" : " interactive"));
      Installation m;
      m.Fault(row);
      EXPECT_EQ(m.Run(tail), 0);
      // The message loop ran out of messages only after the run's own end.
      EXPECT_FALSE(m.machine.windowing.starved);
      EXPECT_TRUE(m.machine.windowing.missedInput.empty());
      const bool done = row.code != kRaise && Accepted(row.code);
      EXPECT_EQ(CleanupResult, done ? 1 : -1);
      EXPECT_EQ(m.ResultOf("TarvoAgent"), done ? "Succeed" : "Fail");
      EXPECT_EQ(m.ResultOf("TarvoNotes"), "Succeed");
      if (silent) {
        EXPECT_TRUE(m.machine.ui.shown.empty());
      } else {
        EXPECT_EQ(m.FinishText(), done ? L"The TarvoCleanupUtility has successfully completed."
                                       : L"The TarvoCleanupUtility has not completed successfully.");
      }
      EXPECT_NE(m.Log().find(row.logLine), std::string::npos) << m.Log();
      // Every other item is still handled; nothing the document does not name is touched.
      EXPECT_FALSE(m.machine.registry.KeyExists(platform::kHkeyLocalMachine, kNotesKey));
      EXPECT_FALSE(m.machine.files.Exists(kNotesFile));
      EXPECT_FALSE(m.machine.files.Exists(kNotesDir));
      EXPECT_EQ(m.machine.files.Content(kKept), "another maker's");
      EXPECT_EQ(m.machine.processes.Running(L"tvagent.exe"), std::string(row.call) == "TerminateProcess" ? 1 : 0);
      const std::string call = row.call;
      EXPECT_EQ(m.machine.registry.KeyExists(platform::kHkeyLocalMachine, kAgentKey), call == "SHDeleteKeyW");
      EXPECT_EQ(m.machine.files.Exists(kAgentFile), call == "DeleteFileW");
      EXPECT_EQ(m.machine.files.Exists(kAgentDir), call == "SHFileOperationW");
    }
  }
}

// Calls of the run sequence itself, before the engine: the run stops with the box the
// program shows for a document it cannot place (answered in an interactive run), cleans
// nothing, writes no report and still ends by itself.
const Row kStopRows[] = {
    {"CreateFileW", kConfig, 5, "Info::Main::ONDIXCONFIGXML Path is:"},
    {"CreateFileW", kConfig, 32, "Info::Main::ONDIXCONFIGXML Path is:"},
    {"CreateFileW", kConfig, 87, "Info::Main::ONDIXCONFIGXML Path is:"},
    {"CreateFileW", kConfig, kRaise, "Info::Main::ONDIXCONFIGXML Path is:"},
    {"CreateDomDocument60", L"", 0x80004005u,
     "Error::CParseXML::LoadXML::Did not load the xml file because: the XML DOM document could not be created "
     "(0x80004005)"},
    {"CreateDomDocument60", L"", kRaise, "Exception:: CParseXML::LoadXML::Inside Catch"},
};

TEST(FaultMatrixTest, FailingCallOfTheRunSequenceStopsTheRunBeforeAnyRemoval) {
  for (const Row& row : kStopRows) {
    for (const char* tail : {"silent", ""}) {
      SCOPED_TRACE(RowName(row) + (*tail ? " silent" : " interactive"));
      Installation m;
      m.Fault(row);
      EXPECT_EQ(m.Run(tail), 0);
      EXPECT_FALSE(m.machine.windowing.starved);
      ASSERT_FALSE(m.machine.ui.shown.empty());
      EXPECT_EQ(m.machine.ui.shown.back().text, L"Supporting data File is Missing, Please Ensure the file Existance");
      EXPECT_EQ(m.machine.ui.shown.back().type, 0x30u);
      EXPECT_EQ(m.Report(), "");
      EXPECT_EQ(m.FinishText(), L"");
      EXPECT_NE(m.Log().find(row.logLine), std::string::npos) << m.Log();
      EXPECT_TRUE(m.machine.registry.KeyExists(platform::kHkeyLocalMachine, kAgentKey));
      EXPECT_TRUE(m.machine.files.Exists(kAgentFile));
      EXPECT_TRUE(m.machine.files.Exists(kNotesFile));
      EXPECT_TRUE(m.machine.services.Exists(L"TvAgentSvc"));
      EXPECT_EQ(m.machine.processes.Running(L"tvagent.exe"), 1);
    }
  }
}

}  // namespace
