// The whole program over the simulated machine: what a silent and an
// interactive run do, the runs that stop early, and the restart followed by
// the resumed run.
#include <stdexcept>

#include "Program.h"
#include "ProgramFixture.h"
#include "common/Text.h"
#include "resource.h"

namespace {

using programtest::ProgramTest;
using sim::SimWindowing;

const wchar_t kConsent[] =
    L"This will remove ALL Tarvo driver and application components. This may include graphics drivers, chipset "
    L"drivers, USB drivers, audio drivers, and software components such as Dovodev Iveduv and PANOVEX";
const wchar_t kMissing[] = L"Supporting data File is Missing, Please Ensure the file Existance";
const wchar_t kRestartQuestion[] =
    L"Actions taken by Tarvo CleanUninstall Utility require a system reboot. Would you like to reboot now?";

class RunSequenceTest : public ProgramTest {
 protected:
  int Run(const std::string& tail) {
    ResetProgramState();
    const int code = RunTarvoCleanupUtil(tail);
    machine.mutexes.ProcessEnded();
    return code;
  }
  std::string Log() const { return machine.files.Content(Temp() + L"TarvoCleanupUtility.log"); }
  int StartLines() const {
    const std::string log = Log();
    int n = 0;
    for (std::size_t at = log.find("--- Start Time:"); at != std::string::npos; at = log.find("--- Start Time:", at + 1))
      ++n;
    return n;
  }
  bool Shown(const std::wstring& text) const {
    for (const auto& box : machine.ui.shown)
      if (box.text == text) return true;
    return false;
  }
  // Windows of the program that were ever made visible or still are (dialogs included).
  int VisibleProgramWindows() const {
    int n = 0;
    for (const auto& [h, w] : machine.windowing.windows)
      if (h != machine.windowing.Desktop() && w.kind.empty() && w.visible) ++n;
    return n;
  }
  bool TrayIconAdded() const {
    for (const auto& call : machine.trayIcon.calls)
      if (call.action == platform::kNimAdd && call.result) return true;
    return false;
  }
  platform::Handle FinishDialogWindow() const {
    for (const auto& [h, w] : machine.windowing.windows)
      if (w.dialog && w.templateId == IDD_FINISH) return h;
    return platform::kNullHandle;
  }
  bool ReportWritten() const { return machine.files.Exists(Temp() + L"report.xml"); }
  void FinishWith(int answer) {
    machine.windowing.input = {SimWindowing::Click(L"Tarvo CleanUninstall Utility", platform::kIdOk)};
    machine.ui.answers = {platform::kIdOk, answer};
  }
};

TEST_F(RunSequenceTest, SilentRunAsksNothingShowsNothingAndQuitsAfterTheCleanup) {
  EXPECT_EQ(Run("silent"), 0);
  EXPECT_TRUE(machine.ui.shown.empty());
  EXPECT_EQ(VisibleProgramWindows(), 0);
  EXPECT_FALSE(TrayIconAdded());
  // The finish dialog is made but never shown, so Finish never runs.
  EXPECT_NE(FinishDialogWindow(), platform::kNullHandle);
  EXPECT_TRUE(ReportWritten());
  EXPECT_FALSE(RunOnceValueExists());
  EXPECT_EQ(machine.shutdown.exitWindowsCalls, 0);
  EXPECT_FALSE(machine.windowing.starved);
  EXPECT_EQ(StartLines(), 1);
  EXPECT_TRUE(machine.files.Exists(Temp() + L"\\ONDIXCONFIG.XML"));  // left for the next run
}

TEST_F(RunSequenceTest, InteractiveRunAsksShowsTheResultAndEndsOnNo) {
  FinishWith(platform::kIdNo);
  EXPECT_EQ(Run(""), 0);
  ASSERT_EQ(machine.ui.shown.size(), 2u);
  EXPECT_EQ(machine.ui.shown[0].text, kConsent);
  EXPECT_EQ(machine.ui.shown[0].caption, L"Tarvo CleanUninstall Utility");
  EXPECT_EQ(machine.ui.shown[0].type, 0x41u);
  EXPECT_EQ(machine.ui.shown[1].text, kRestartQuestion);
  EXPECT_TRUE(TrayIconAdded());
  EXPECT_TRUE(machine.trayIcon.icons.empty());  // removed again
  EXPECT_TRUE(ReportWritten());
  EXPECT_FALSE(RunOnceValueExists());
  EXPECT_TRUE(machine.windowing.missedInput.empty());
  EXPECT_FALSE(machine.windowing.starved);
  const platform::Handle finish = FinishDialogWindow();
  ASSERT_NE(finish, platform::kNullHandle);
  EXPECT_EQ(machine.windowing.ControlText(finish, IDC_STATUS_TEXT),
            L"The TarvoCleanupUtility has successfully completed.");
  ASSERT_FALSE(machine.windowing.draws.empty());
  EXPECT_EQ(machine.windowing.draws.back().bitmapId, IDB_SUCCESS);
}

TEST_F(RunSequenceTest, OnlyTheExactWordMakesTheRunSilent) {
  for (const char* tail : {"Silent", "SILENT", "silent ", "silent now", "/silent"}) {
    SCOPED_TRACE(tail);
    machine.ui.shown.clear();
    machine.ui.answers = {platform::kIdCancel};
    EXPECT_EQ(Run(tail), 0);
    ASSERT_FALSE(machine.ui.shown.empty());
    EXPECT_EQ(machine.ui.shown[0].text, kConsent);
  }
}

TEST_F(RunSequenceTest, RefusedConsentChangesNothingAndEndsWithZero) {
  machine.ui.answers = {platform::kIdCancel};
  const std::size_t before = machine.kernel.journal.size();
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(machine.ui.shown.size(), 1u);
  EXPECT_FALSE(TrayIconAdded());
  EXPECT_FALSE(ReportWritten());
  EXPECT_EQ(FinishDialogWindow(), platform::kNullHandle);
  // The only changes are the payload files and the log.
  for (std::size_t i = before; i < machine.kernel.journal.size(); ++i) {
    const std::wstring& change = machine.kernel.journal[i];
    EXPECT_TRUE(change.find(L"ONDIXCONFIG.XML") != std::wstring::npos || change.find(L"difxapi.dll") != std::wstring::npos ||
                change.find(L"TarvoCleanupUtility.log") != std::wstring::npos)
        << text::ToUtf8(change);
  }
  EXPECT_TRUE(machine.files.Exists(Temp() + L"\\ONDIXCONFIG.XML"));
  EXPECT_TRUE(machine.files.Exists(Temp() + L"\\difxapi.dll"));
}

TEST_F(RunSequenceTest, DocumentThatCannotBeWrittenStopsTheRunWithTheBoxInBothModes) {
  for (const char* tail : {"", "silent"}) {
    SCOPED_TRACE(*tail ? tail : "interactive");
    machine.ui.shown.clear();
    // Another program holds a document of its own at the path.
    machine.files.PlantFile(Temp() + L"\\ONDIXCONFIG.XML", "<ROOT/>");
    const platform::Handle held = machine.files.HoldOpen(Temp() + L"\\ONDIXCONFIG.XML");
    machine.ui.answers = {platform::kIdOk, platform::kIdOk};
    EXPECT_EQ(Run(tail), 0);
    const auto& last = machine.ui.shown.back();
    EXPECT_EQ(last.text, kMissing);
    EXPECT_EQ(last.caption, L"Tarvo Clean Uninstall Utility");
    EXPECT_EQ(last.type, 0x30u);
    EXPECT_FALSE(ReportWritten());
    EXPECT_EQ(FinishDialogWindow(), platform::kNullHandle);
    EXPECT_TRUE(machine.trayIcon.icons.empty());
    machine.files.CloseHandle(held);
  }
}

TEST_F(RunSequenceTest, SecondInstanceEndsAtOnceWithoutALogLine) {
  for (const char* tail : {"", "silent"}) {
    SCOPED_TRACE(*tail ? tail : "interactive");
    machine.mutexes.PlantHeldElsewhere(L"TarvoCleanupUtility");
    EXPECT_EQ(Run(tail), 0);
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(machine.ui.shown.empty());
    EXPECT_FALSE(machine.files.Exists(Temp() + L"\\ONDIXCONFIG.XML"));
  }
}

TEST_F(RunSequenceTest, PayloadPathsAreLoggedWithTheirDoubledSeparator) {
  EXPECT_EQ(Run("silent"), 0);
  const std::string temp = text::ToUtf8(Temp());
  EXPECT_NE(Log().find("Info::Main::ONDIXCONFIGXML Path is:" + temp + "\\ONDIXCONFIG.XML\r\n"), std::string::npos);
  EXPECT_NE(Log().find("Info::Main::DifxApidll Path is:" + temp + "\\difxapi.dll\r\n"), std::string::npos);
}

TEST_F(RunSequenceTest, DifxCopyIsTheMachinesArchitecture) {
  machine.kernel.architecture = platform::kProcessorArchitectureIntel;
  EXPECT_EQ(Run("silent"), 0);
  EXPECT_EQ(machine.files.Content(Temp() + L"\\difxapi.dll"), sim::kDifxPayloadX86);
}

TEST_F(RunSequenceTest, DocumentIsReleasedOnceTheEngineIsDone) {
  EXPECT_EQ(Run("silent"), 0);
  EXPECT_TRUE(platform::Files().DeleteFileW(Temp() + L"\\ONDIXCONFIG.XML"));
}

TEST_F(RunSequenceTest, YesRegistersTheResumedRunWhichRunsSilentlyOnce) {
  machine.resources.programPath = L"C:\\Tarvo Tools\\Clean Up\\TarvoCleanupUtil.exe";
  machine.files.PlantFile(Temp() + L"\\Dir.txt", "C:\\Elsewhere\\\n");
  FinishWith(platform::kIdYes);
  Run("");
  EXPECT_TRUE(machine.windowing.endedByRestart);
  ASSERT_EQ(machine.shutdown.restarts.size(), 1u);
  const std::wstring command = RunOnceCommand();
  EXPECT_EQ(command, L"\"C:\\Tarvo Tools\\Clean Up\\TarvoCleanupUtil.exe\" silent");

  // Windows starts the command once after the restart and deletes the value.
  machine.windowing.endedByRestart = false;
  machine.ui.shown.clear();
  machine.registry.PlantKey(platform::kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
  EXPECT_EQ(Run(CommandLineTail(text::ToUtf8(command))), 0);
  EXPECT_TRUE(machine.ui.shown.empty());
  EXPECT_EQ(StartLines(), 2);
  EXPECT_EQ(machine.shutdown.restarts.size(), 1u);  // no second restart
}

// A message-box port that fails as no Windows call does, to reach the run's last guard.
class ThrowingUi : public platform::Ui {
 public:
  int MessageBoxW(platform::Handle, const std::wstring&, const std::wstring&, std::uint32_t) override {
    throw std::runtime_error("box");
  }
};

TEST_F(RunSequenceTest, ExceptionEndsTheRunWithTheDocumentedCode) {
  ThrowingUi ui;
  platform::Platform p = platform::Current();
  p.ui = &ui;
  platform::ScopedPlatform throwing(p);
  // The code the README documents.
  EXPECT_EQ(Run(""), 3);
  EXPECT_FALSE(ReportWritten());
}

}  // namespace
