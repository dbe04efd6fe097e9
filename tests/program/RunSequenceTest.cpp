// The whole program over the simulated machine: what a silent and an
// interactive run do, the runs that stop early, and the restart followed by
// the resumed run.
#include <stdexcept>

#include "Documents.h"

#include "Program.h"
#include "ProgramFixture.h"
#include "text/Text.h"
#include "resource.h"

namespace {

namespace err = platform::err;

using programtest::ProgramTest;
using sim::SimWindowing;

// Compared whole with the box's text, so the spaces at the ends of the joined literals count:
// without the one after "chipset" the expectation would read "chipsetdrivers" and fail.
const wchar_t kConsent[] =
    L"This will remove ALL Tarvo driver and application components. This may include graphics drivers, chipset "
    L"drivers, USB drivers, audio drivers, and software components such as Dovodev Iveduv and PANOVEX";
// The tests compare this with == against the box, so wording and capitals must follow the
// program's own string to the letter.
const wchar_t kMissing[] = L"Supporting data File is Missing, Please Ensure the file Existance";
const wchar_t kRestartQuestion[] =
    L"Actions taken by Tarvo CleanUninstall Utility require a system reboot. Would you like to reboot now?";

// Each test sets up the simulated machine, calls Run with a command-line tail and then reads the
// outcome back through these helpers. The machine lives as long as the fixture, so a test that
// calls Run more than once sees files, boxes and log lines of its earlier runs unless it clears
// them.
class RunSequenceTest : public ProgramTest {
 protected:
  // The document has to be settled at construction, before a test body runs, which is why the
  // fixtures with other documents pass theirs up through this constructor. The default argument
  // lets the test framework build the fixture without one.
  explicit RunSequenceTest(const std::string& document = DefaultDocument()) : ProgramTest(document) {}
  // Counts over the whole log, not the last run: two runs that append to one log give 2. The
  // search resumes one character after each hit, so no header is counted twice.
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
    // The desktop and windows with a non-empty kind are left out, so a hidden finish dialog adds
    // nothing here while a shown one would.
    int n = 0;
    for (const auto& [h, w] : machine.windowing.windows)
      if (h != machine.windowing.Desktop() && w.kind.empty() && w.visible) ++n;
    return n;
  }
  // Goes through the recorded calls, not the icons present now, so the answer stays true after the
  // icon has been removed. An add that was refused does not count.
  bool TrayIconAdded() const {
    for (const auto& call : machine.trayIcon.calls)
      if (call.action == platform::kNimAdd && call.result) return true;
    return false;
  }
  // A null handle means that no finish dialog is among the windows; the tests of runs that stop
  // early take it as the sign that the program never got as far as creating one.
  platform::Handle FinishDialogWindow() const {
    for (const auto& [h, w] : machine.windowing.windows)
      if (w.dialog && w.templateId == IDD_FINISH) return h;
    return platform::kNullHandle;
  }
  // Temp() already ends in a separator, so the report's name is joined directly. The payload names
  // elsewhere bring a backslash of their own because the program builds those paths that way.
  bool ReportWritten() const { return machine.files.Exists(Temp() + L"report.xml"); }
  // Call it before Run. The answers are used in the order the boxes appear: OK to the consent
  // question, then the given answer to the restart question, which the click on the dialog's OK
  // button brings up. Both queues are replaced, not extended.
  void FinishWith(int answer) {
    machine.windowing.input = {SimWindowing::Click(L"Tarvo CleanUninstall Utility", platform::kIdOk)};
    machine.ui.answers = {platform::kIdOk, answer};
  }
};

TEST_F(RunSequenceTest, SilentRunAsksNothingShowsNothingAndQuitsAfterTheCleanup) {
  // The tail must be exactly this word; any box in this mode would leave an entry in the list
  // checked next.
  EXPECT_EQ(Run("silent"), 0);
  EXPECT_TRUE(machine.ui.shown.empty());
  EXPECT_EQ(VisibleProgramWindows(), 0);
  EXPECT_FALSE(TrayIconAdded());
  // Not even asked for: the empty record that Windows refuses, Wine's tray would keep.
  for (const auto& call : machine.trayIcon.calls) EXPECT_NE(call.action, platform::kNimAdd);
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
  // An assertion that stops the test, because the lines below index both entries and would read
  // past the end of a shorter list.
  ASSERT_EQ(machine.ui.shown.size(), 2u);
  EXPECT_EQ(machine.ui.shown[0].text, kConsent);
  EXPECT_EQ(machine.ui.shown[0].caption, L"Tarvo CleanUninstall Utility");
  // The type is compared as one value, so a change of the buttons or of the icon alone is enough
  // to fail here.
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
  // back() on an empty list is undefined, so the test must stop here if nothing was drawn. The
  // last drawing is the one that counts, as it is what the user is left looking at.
  ASSERT_FALSE(machine.windowing.draws.empty());
  EXPECT_EQ(machine.windowing.draws.back().bitmapId, IDB_SUCCESS);
}

TEST_F(RunSequenceTest, OnlyTheExactWordMakesTheRunSilent) {
  // The variants differ from the accepted word by case, by a trailing space, by a further word and
  // by a leading slash. An interactive run gives itself away by asking for consent.
  for (const char* tail : {"Silent", "SILENT", "silent ", "silent now", "/silent"}) {
    SCOPED_TRACE(tail);
    // Boxes pile up over the runs of one test; without this, the consent box of the first pass
    // would satisfy the checks of the later ones.
    machine.ui.shown.clear();
    // Cancel ends each run at the consent question, so no finish dialog has to be operated.
    machine.ui.answers = {platform::kIdCancel};
    EXPECT_EQ(Run(tail), 0);
    ASSERT_FALSE(machine.ui.shown.empty());
    EXPECT_EQ(machine.ui.shown[0].text, kConsent);
  }
}

TEST_F(RunSequenceTest, RefusedConsentChangesNothingAndEndsWithZero) {
  machine.ui.answers = {platform::kIdCancel};
  // Setting up the machine may have left entries already; only those from this index on belong to
  // the run.
  const std::size_t before = machine.kernel.journal.size();
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(machine.ui.shown.size(), 1u);
  EXPECT_FALSE(TrayIconAdded());
  EXPECT_FALSE(ReportWritten());
  EXPECT_EQ(FinishDialogWindow(), platform::kNullHandle);
  // The only changes are the payload files and the log.
  for (std::size_t i = before; i < machine.kernel.journal.size(); ++i) {
    const std::wstring& change = machine.kernel.journal[i];
    // Each change has to name one of three files; any other file or registry change fails and is
    // printed in full.
    EXPECT_TRUE(change.find(L"ONDIXCONFIG.XML") != std::wstring::npos || change.find(L"difxapi.dll") != std::wstring::npos ||
                change.find(L"TarvoCleanupUtility.log") != std::wstring::npos)
        << text::ToUtf8(change);
  }
  // Refusing does not take the payload back: both files are still there when the program ends.
  EXPECT_TRUE(machine.files.Exists(Temp() + L"\\ONDIXCONFIG.XML"));
  EXPECT_TRUE(machine.files.Exists(Temp() + L"\\difxapi.dll"));
}

TEST_F(RunSequenceTest, DocumentThatCannotBeWrittenStopsTheRunWithTheBoxInBothModes) {
  for (const char* tail : {"", "silent"}) {
    SCOPED_TRACE(*tail ? tail : "interactive");
    machine.ui.shown.clear();
    // Another program holds a document of its own at the path.
    machine.files.PlantFile(Temp() + L"\\ONDIXCONFIG.XML", "<ROOT/>");
    // The open handle is what makes the program's write fail; the planted file alone would not
    // show whether the program copes with a document it cannot replace.
    const platform::Handle held = machine.files.HoldOpen(Temp() + L"\\ONDIXCONFIG.XML");
    // Two answers are enough for a consent box followed by the error box; a run that shows only
    // the error uses just the first.
    machine.ui.answers = {platform::kIdOk, platform::kIdOk};
    EXPECT_EQ(Run(tail), 0);
    // Looking at the last box lets the same checks serve both modes, whether or not a consent
    // question came before it. The silent mode does not suppress this message.
    const auto& last = machine.ui.shown.back();
    EXPECT_EQ(last.text, kMissing);
    EXPECT_EQ(last.caption, L"Tarvo Clean Uninstall Utility");
    EXPECT_EQ(last.type, 0x30u);
    EXPECT_FALSE(ReportWritten());
    EXPECT_EQ(FinishDialogWindow(), platform::kNullHandle);
    EXPECT_TRUE(machine.trayIcon.icons.empty());
    // Released so that the second pass can plant and hold the file again from the same starting
    // point.
    machine.files.CloseHandle(held);
  }
}

TEST_F(RunSequenceTest, SecondInstanceEndsAtOnceWithoutALogLine) {
  for (const char* tail : {"", "silent"}) {
    SCOPED_TRACE(*tail ? tail : "interactive");
    // The name must equal the one the program creates its mutex under, or the run would take
    // itself for the first instance and go on.
    machine.mutexes.PlantHeldElsewhere(L"TarvoCleanupUtility");
    EXPECT_EQ(Run(tail), 0);
    // An empty log and an absent document together show that the instance check comes before both
    // logging and the unpacking of the payload.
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
  // Set before Run, since the program picks the copy while it runs; the 32-bit Intel value must
  // lead to the x86 payload.
  machine.kernel.architecture = platform::kProcessorArchitectureIntel;
  EXPECT_EQ(Run("silent"), 0);
  EXPECT_EQ(machine.files.Content(Temp() + L"\\difxapi.dll"), sim::kDifxPayloadX86);
}

TEST_F(RunSequenceTest, DocumentIsReleasedOnceTheEngineIsDone) {
  EXPECT_EQ(Run("silent"), 0);
  // The deletion goes through the file port and would be refused while the run still had the
  // document open.
  EXPECT_TRUE(platform::FileSystemPort().DeleteFileW(Temp() + L"\\ONDIXCONFIG.XML"));
}

TEST_F(RunSequenceTest, YesRegistersTheResumedRunWhichRunsSilentlyOnce) {
  // The spaces matter: unquoted, the command would be cut at "C:\Tarvo" when Windows starts it, so
  // the expected command has the whole path in quotes.
  machine.resources.programPath = L"C:\\Tarvo Tools\\Clean Up\\TarvoCleanupUtil.exe";
  // Dir.txt names a different folder, yet the command expected below carries the program's own
  // path.
  machine.files.PlantFile(Temp() + L"\\Dir.txt", "C:\\Elsewhere\\\n");
  FinishWith(platform::kIdYes);
  Run("");
  // Run's result is not checked here, because the simulated restart, not an ordinary quit, ends
  // this run.
  EXPECT_TRUE(machine.windowing.endedByRestart);
  ASSERT_EQ(machine.shutdown.restarts.size(), 1u);
  const std::wstring command = RunOnceCommand();
  EXPECT_EQ(command, L"\"C:\\Tarvo Tools\\Clean Up\\TarvoCleanupUtil.exe\" silent");

  // Windows starts the command once after the restart and deletes the value.
  machine.windowing.endedByRestart = false;
  machine.ui.shown.clear();
  machine.registry.PlantKey(platform::kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
  // The tail is cut from the command that was registered rather than typed in, so a command with
  // wrong quoting or a wrong word would show up as a run that asks questions.
  EXPECT_EQ(Run(CommandLineTail(text::ToUtf8(command))), 0);
  EXPECT_TRUE(machine.ui.shown.empty());
  // The resumed run adds its header to the existing log, so the first run's lines survive the
  // restart: 1 + 1 = 2.
  EXPECT_EQ(StartLines(), 2);
  EXPECT_EQ(machine.shutdown.restarts.size(), 1u);  // no second restart
}

// Wow6432Node is where 64-bit Windows keeps the keys of 32-bit programs. A value under this key is
// what makes the program take the install manager as present.
const wchar_t kOndixKey[] = L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install\\Kelby Brisel Install Manager";
// The trailing separator is needed: the uninstaller's path is formed by appending
// "Bin64\Setup.exe" directly.
const wchar_t kOndixDir[] = L"C:\\Program Files (x86)\\Kelby\\Brisel\\";

TEST_F(RunSequenceTest, InstallManagerThatWillNotGoStopsTheRunBeforeTheEngine) {
  for (const char* tail : {"", "silent"}) {
    SCOPED_TRACE(*tail ? tail : "interactive");
    machine.ui.shown.clear();
    // Without removing the log, the lines written in the first pass would satisfy the searches of
    // the second.
    machine.files.Remove(Temp() + L"TarvoCleanupUtility.log");
    machine.registry.PlantValue(platform::kHkeyLocalMachine, kOndixKey, L"InstallDir", platform::kRegSz,
                                text::ToUtf16Bytes(kOndixDir));
    machine.processes.InstallProgram(std::wstring(kOndixDir) + L"Bin64\\Setup.exe", [](const std::wstring&) { return 1u; });
    machine.ui.answers = {platform::kIdOk, platform::kIdOk};
    EXPECT_EQ(Run(tail), 0);
    const auto& last = machine.ui.shown.back();
    EXPECT_EQ(last.text, L"Issue occured during Brisel Install Manager uninstallation. Please Uninstall Ondix "
                         L"Manually and then try to Run this Utility.");
    EXPECT_EQ(last.caption, L"Tarvo Clean Uninstall Utility");
    EXPECT_EQ(last.type, 0x30u);
    EXPECT_NE(Log().find("Info::Main::Ondix Exists\r\n"), std::string::npos);
    EXPECT_NE(Log().find("Error::Main::Ondix Not Removed Successfully\r\n"), std::string::npos);
    EXPECT_FALSE(ReportWritten());
    EXPECT_EQ(FinishDialogWindow(), platform::kNullHandle);
    EXPECT_TRUE(machine.trayIcon.icons.empty());
    EXPECT_FALSE(machine.windowing.starved);
  }
}

TEST_F(RunSequenceTest, AbsentInstallManagerIsLoggedAndTheRunGoesOn) {
  // No install manager key is planted, so the check finds nothing and the run goes on to the
  // engine, which the report proves; the test above differs by having the key.
  EXPECT_EQ(Run("silent"), 0);
  EXPECT_NE(Log().find("Info::Main::Ondix and its corresponding Tarvo drivers and Applications are not Installed on the "
                       "System.\r\n"),
            std::string::npos);
  EXPECT_TRUE(ReportWritten());
}

// Each id joins a class GUID and a service name with a semicolon. The first two entries share the
// audio class but not the service, which lets the tests tell decisions made by class from those
// made by driver.
const char kDriverDocument[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <TarvoDrivers>
    <Drivers Key="TarvoAudio" id="{4D36E96C-E325-11CE-BFC1-08002BE10318};tvaudio" productver="1" size="1"/>
    <Drivers Key="TarvoAudioExtra" id="{4D36E96C-E325-11CE-BFC1-08002BE10318};tvaudio2" productver="1" size="1"/>
    <Drivers Key="TarvoDisplay" id="{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp" productver="1" size="1"/>
  </TarvoDrivers>
</ROOT>
)";
// Must stay equal to the GUID text in the documents: the expected lists and log lines are built
// from it and compared as text.
const wchar_t kAudio[] = L"{4D36E96C-E325-11CE-BFC1-08002BE10318}";
const wchar_t kDisplay[] = L"{4D36E968-E325-11CE-BFC1-08002BE10318}";

// Adds installed drivers, devices and driver packages to the machine. All of them have to be
// planted before Run, which reads them to build InboxDriverList and to choose what to clean.
class DriverRunTest : public RunSequenceTest {
 protected:
  explicit DriverRunTest(const char* document = kDriverDocument) : RunSequenceTest(fixtures::AsShipped(document)) {}
  // An installed driver needs both halves: the file and a service key whose ImagePath points to
  // it. For tvaudio these are C:\Windows\System32\drivers\tvaudio.sys and
  // \SystemRoot\System32\drivers\tvaudio.sys, \SystemRoot being the kernel's name for the Windows
  // folder.
  void InstallDriver(const std::wstring& service) {
    machine.files.PlantFile(L"C:\\Windows\\System32\\drivers\\" + service + L".sys");
    machine.registry.PlantValue(platform::kHkeyLocalMachine, L"System\\CurrentControlSet\\Services\\" + service,
                                L"ImagePath", platform::kRegExpandSz,
                                text::ToUtf16Bytes(L"\\SystemRoot\\System32\\drivers\\" + service + L".sys"));
  }
  // The class text must be a well-formed GUID in braces, since the parsed result is dereferenced
  // unchecked. Tests of the in-box list end the maker's device description in "(Microsoft)"; the
  // package test leaves that out.
  void PlantDevice(const wchar_t* classText, const std::wstring& description, const std::wstring& service) {
    machine.devices.PlantDevice(*sim::GuidFromText(classText), description, service);
  }
  // The formatted line ends in a line feed of its own: the log shows an empty line after it.
  static std::string Line(const std::wstring& text) { return text::ToUtf8(L"Info::Main::" + text) + "\r\n\r\n"; }
  // The maker's driver key (0000) of the class and a package it names; the package's published INF.
  std::wstring PlantMakersPackage(const wchar_t* classText, const std::wstring& folder) {
    // Class and provider repeat what the registry key below says, so that the package and the
    // driver key describe the same driver.
    const std::string inf = "[Version]\r\nClassGuid=" + text::ToUtf8(classText) + "\r\nProvider=Tarvo\r\n";
    const std::wstring published = machine.driverPackages.PlantPackage(folder, L"tv.inf", inf);
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + std::wstring(classText) + L"\\0000";
    // InfPath holds the bare file name: everything after the last backslash of the published path.
    // Were there no backslash, npos + 1 would wrap to 0 and keep the whole string.
    for (const auto& [name, value] :
         std::vector<std::pair<std::wstring, std::wstring>>{{L"ProviderName", L"Tarvo"},
                                                             {L"MatchingDeviceId", L"pci\\ven_7c4e&dev_0001"},
                                                             {L"InfPath", published.substr(published.rfind(L'\\') + 1)}})
      machine.registry.PlantValue(platform::kHkeyLocalMachine, key, name, platform::kRegSz, text::ToUtf16Bytes(value));
    // The full path is returned so that a test can check later that the published file is gone.
    return published;
  }
  std::string Report() const { return Utf16LeText(machine.files.Content(Temp() + L"report.xml")); }
  static std::string Utf16LeText(const std::string& bytes) {
    std::string out;
    // Starts at 2 to skip the byte order mark and keeps the low byte of each pair: FF FE 41 00 42
    // 00 gives "AB". An empty file gives an empty string, and an odd last byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) out += bytes[i];  // the keys are ASCII
    return out;
  }
  // The key is matched together with its tags, so TarvoAudio is not found inside TarvoAudioExtra.
  bool Reported(const char* key) const {
    return Report().find(std::string("<description>") + key + "</description>") != std::string::npos;
  }
  // Takes one copy of the log, so the positions stay valid for the whole search.
  std::size_t Count(const std::string& text) const {
    std::size_t n = 0;
    const std::string log = Log();
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
};

TEST_F(DriverRunTest, TwoInstalledDriversOfOneInboxClassAreListedTwiceAndAddedNoMore) {
  InstallDriver(L"tvaudio");
  InstallDriver(L"tvaudio2");
  PlantDevice(kAudio, L"Tarvo High Definition Audio (Microsoft)", L"tvaudio");
  EXPECT_EQ(Run("silent"), 0);
  // Each of the two installed drivers records its class, so the same GUID stands twice. The later
  // look finds it present both times, logs that twice and adds no third entry.
  EXPECT_EQ(InboxDriverList, (std::vector<std::wstring>{kAudio, kAudio}));
  const std::string already = Line(L"Already this ID is in list (" + std::wstring(kAudio) + L").");
  const std::size_t first = Log().find(already);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(Log().find(already, first + 1), std::string::npos);
  EXPECT_EQ(Log().find("to InBox Driver List"), std::string::npos);
}

TEST_F(DriverRunTest, InboxClassTheDriverStepDidNotRecordIsAddedOnce) {
  InstallDriver(L"tvaudio");
  PlantDevice(kAudio, L"Tarvo High Definition Audio (Microsoft)", L"tvaudio");
  // The driver step's own in-box question finds no devices; the run's second look does.
  machine.kernel.Fail("SetupDiGetClassDevsW", kAudio, err::kInvalidData, 1);
  EXPECT_EQ(Run("silent"), 0);
  EXPECT_EQ(InboxDriverList, std::vector<std::wstring>{kAudio});
  EXPECT_NE(Log().find(Line(L"Added (" + std::wstring(kAudio) + L") to InBox Driver List")), std::string::npos);
}

TEST_F(DriverRunTest, BasicDisplayAdapterTakesTheDisplayClassOffTheInboxList) {
  InstallDriver(L"tvdisp");
  PlantDevice(kDisplay, L"Tarvo Display Adapter (Microsoft)", L"tvdisp");
  // The pass without the adapter has to come first, because a planted device stays on the machine
  // for the next run.
  for (bool basic : {false, true}) {
    SCOPED_TRACE(basic ? "basic display adapter present" : "no basic display adapter");
    if (basic) PlantDevice(kDisplay, L"Microsoft Basic Display Adapter", L"BasicDisplay");
    EXPECT_EQ(Run("silent"), 0);
    EXPECT_EQ(InboxDriverList, basic ? std::vector<std::wstring>{} : std::vector<std::wstring>{kDisplay});
  }
}

// The in-box list the program builds is the one the engine spares: the class's components are
// neither cleaned nor reported, every other one is.
TEST_F(DriverRunTest, InboxClassReachesTheEngineWhichSparesItsComponents) {
  // Only tvaudio is installed, yet TarvoAudioExtra must be spared as well: the class decides, not
  // the single driver. TarvoDisplay is cleaned although its driver is not installed.
  InstallDriver(L"tvaudio");
  PlantDevice(kAudio, L"Tarvo High Definition Audio (Microsoft)", L"tvaudio");
  EXPECT_EQ(Run("silent"), 0);
  EXPECT_EQ(InboxDriverList, std::vector<std::wstring>{kAudio});
  EXPECT_FALSE(Reported("TarvoAudio"));
  EXPECT_FALSE(Reported("TarvoAudioExtra"));
  EXPECT_TRUE(Reported("TarvoDisplay"));
  // The searched text is also the beginning of the line for TarvoAudioExtra, so this rules out
  // both audio components at once.
  EXPECT_EQ(Log().find("Performing Cleanup for Component::TarvoAudio"), std::string::npos);
  EXPECT_NE(Log().find("Performing Cleanup for Component::TarvoDisplay"), std::string::npos);
}

// Installed entries that follow one another alike are taken up once; alike ones apart are not merged.
const char kRepeatedDocument[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <TarvoDrivers>
    <Drivers Key="TarvoAudio" id="{4D36E96C-E325-11CE-BFC1-08002BE10318};tvaudio" productver="1" size="1"/>
    <Drivers Key="TarvoAudio64" id="{4D36E96C-E325-11CE-BFC1-08002BE10318};tvaudio" productver="1" size="1"/>
    <Drivers Key="TarvoDisplay" id="{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp" productver="1" size="1"/>
    <Drivers Key="TarvoAudioAgain" id="{4D36E96C-E325-11CE-BFC1-08002BE10318};tvaudio" productver="1" size="1"/>
  </TarvoDrivers>
</ROOT>
)";

// The document has four entries whose ids run audio, audio, display, audio. The two neighbours
// differ in Key, so it is not the Key that makes entries alike.
class RepeatedDriverRunTest : public DriverRunTest {
 protected:
  RepeatedDriverRunTest() : DriverRunTest(kRepeatedDocument) {}
};

TEST_F(RepeatedDriverRunTest, AdjacentDuplicateEntriesAreTakenUpOnce) {
  InstallDriver(L"tvaudio");
  InstallDriver(L"tvdisp");
  PlantDevice(kAudio, L"Tarvo High Definition Audio", L"tvaudio");
  const std::wstring published = PlantMakersPackage(kAudio, L"tvaudio.inf_amd64_1");
  EXPECT_EQ(Run("silent"), 0);
  // The published name is not fixed by the test, so the expected log text is put together from
  // what the planting returned.
  const std::string inf = "INFFile Path is: ::C:\\Windows\\inf\\" + text::ToUtf8(published.substr(published.rfind(L'\\') + 1));
  // The first two entries once, the fourth again: the package is gone by then.
  EXPECT_EQ(Count(inf), 2u) << Log();
  // Audio, audio, display, audio shrinks to audio, display, audio. The first audio entry removes
  // the package and succeeds; the last finds nothing to remove and logs the error, hence one line
  // of each.
  EXPECT_EQ(Count("Success::DriverHelperUtility::UnInstallDriver::Driver uninstalled Sucessfully"), 1u);
  EXPECT_EQ(Count("Error::DriverHelperUtility::UnInstallDriver. Driver NOT uninstalled Sucessfully."), 1u);
  EXPECT_FALSE(machine.files.Exists(published));
}

// Several display drivers of an in-box display class with a basic display adapter present:
// the class comes off the list whole, and every display component is cleaned.
const char kDisplaysDocument[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <TarvoDrivers>
    <Drivers Key="TarvoDisplay" id="{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp" productver="1" size="1"/>
    <Drivers Key="TarvoDisplay64" id="{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp64" productver="1" size="1"/>
    <Drivers Key="TarvoDisplayPro" id="{4D36E968-E325-11CE-BFC1-08002BE10318};tvdispx" productver="1" size="1"/>
    <Drivers Key="TarvoAudio" id="{4D36E96C-E325-11CE-BFC1-08002BE10318};tvaudio" productver="1" size="1"/>
  </TarvoDrivers>
</ROOT>
)";

// Three of the four entries belong to the display class, so that class can be listed several times
// before the adapter check.
class DisplaysRunTest : public DriverRunTest {
 protected:
  DisplaysRunTest() : DriverRunTest(kDisplaysDocument) {}
};

TEST_F(DisplaysRunTest, BasicDisplayAdapterTakesTheDisplayClassOffHoweverManyDisplayDriversListIt) {
  for (const wchar_t* service : {L"tvdisp", L"tvdisp64", L"tvdispx", L"tvaudio"}) InstallDriver(service);
  PlantDevice(kDisplay, L"Tarvo Display Adapter (Microsoft)", L"tvdisp");
  PlantDevice(kAudio, L"Tarvo High Definition Audio (Microsoft)", L"tvaudio");
  PlantDevice(kDisplay, L"Microsoft Basic Display Adapter", L"BasicDisplay");
  EXPECT_EQ(Run("silent"), 0);
  // With three display drivers listing their class, taking off only the first match would leave
  // two copies behind; the exact comparison catches that.
  EXPECT_EQ(InboxDriverList, std::vector<std::wstring>{kAudio});
  for (const char* key : {"TarvoDisplay", "TarvoDisplay64", "TarvoDisplayPro"}) EXPECT_TRUE(Reported(key)) << key;
  EXPECT_FALSE(Reported("TarvoAudio"));
}

TEST_F(DriverRunTest, NoInstalledDriverLeavesTheInboxListEmpty) {
  // The device alone is not enough: without an installed driver from the document its class is not
  // considered, so not even an "already in list" line appears.
  PlantDevice(kAudio, L"Tarvo High Definition Audio (Microsoft)", L"tvaudio");
  EXPECT_EQ(Run("silent"), 0);
  EXPECT_TRUE(InboxDriverList.empty());
  EXPECT_EQ(Log().find("InBox Driver List"), std::string::npos);
}

TEST_F(RunSequenceTest, MessageLoopThatFailsEndsTheProgramWithMinusOne) {
  for (const char* tail : {"silent", ""}) {
    SCOPED_TRACE(*tail ? tail : "interactive");
    machine.ui.answers = {platform::kIdOk};
    // GetMessageW reports failure as -1, which a loop testing only for non-zero would treat as a
    // message. The failure is set anew in each pass because it serves one call.
    machine.kernel.Fail("GetMessageW", L"", platform::err::kInvalidHandle, 1);
    EXPECT_EQ(Run(tail), -1);
    // The report exists although the loop failed at once, so the cleanup does not depend on
    // messages being handled.
    EXPECT_TRUE(ReportWritten());
    EXPECT_EQ(machine.shutdown.exitWindowsCalls, 0);
    EXPECT_FALSE(machine.windowing.starved);
  }
}

// A message box that cannot be shown answers 0: neither consent nor a yes to the restart.
TEST_F(RunSequenceTest, ConsentBoxThatFailsRemovesNothing) {
  machine.ui.answers = {0};
  const std::size_t before = machine.kernel.journal.size();
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(machine.ui.shown.size(), 1u);
  EXPECT_FALSE(TrayIconAdded());
  EXPECT_FALSE(ReportWritten());
  // The permitted changes are the same as after a refusal: payload files and log, nothing else.
  for (std::size_t i = before; i < machine.kernel.journal.size(); ++i) {
    const std::wstring& change = machine.kernel.journal[i];
    EXPECT_TRUE(change.find(L"ONDIXCONFIG.XML") != std::wstring::npos || change.find(L"difxapi.dll") != std::wstring::npos ||
                change.find(L"TarvoCleanupUtility.log") != std::wstring::npos)
        << text::ToUtf8(change);
  }
}

TEST_F(RunSequenceTest, RestartQuestionThatFailsRestartsNothing) {
  // 0 is neither yes nor no, so only an explicit yes may register the resumed run and restart.
  FinishWith(0);
  EXPECT_EQ(Run(""), 0);
  ASSERT_EQ(machine.ui.shown.size(), 2u);
  EXPECT_EQ(machine.ui.shown[1].text, kRestartQuestion);
  EXPECT_FALSE(RunOnceValueExists());
  EXPECT_EQ(machine.shutdown.exitWindowsCalls, 0);
  EXPECT_TRUE(machine.shutdown.restarts.empty());
  EXPECT_TRUE(machine.trayIcon.icons.empty());
  EXPECT_FALSE(machine.windowing.endedByRestart);
}

// Keys reach the finish dialog through the program's own loop: an accelerator of the main
// window pressed there opens nothing, Tab and Enter press View Report, Esc is Finish.
TEST_F(RunSequenceTest, KeysThroughTheProgramsLoopReachTheFinishDialog) {
  machine.ui.answers = {platform::kIdOk, platform::kIdNo};
  machine.windowing.input = {SimWindowing::AltChar(L'?'), SimWindowing::Key(platform::kVkTab),
                             SimWindowing::Key(platform::kVkReturn), SimWindowing::Key(platform::kVkEscape)};
  EXPECT_EQ(Run(""), 0);
  EXPECT_TRUE(machine.windowing.input.empty());
  EXPECT_TRUE(machine.windowing.missedInput.empty());
  EXPECT_FALSE(machine.windowing.starved);
  for (const auto& [h, w] : machine.windowing.windows) EXPECT_NE(w.templateId, IDD_ABOUTBOX);
  // Exactly one request: Enter opened the report once, and none of the other keys did.
  EXPECT_EQ(machine.shell.requests.size(), 1u);
  // The second box proves that Esc went through Finish, which asks about the restart, instead of
  // merely closing the dialog.
  ASSERT_EQ(machine.ui.shown.size(), 2u);
  EXPECT_EQ(machine.ui.shown[1].text, kRestartQuestion);
  EXPECT_FALSE(RunOnceValueExists());
}

TEST_F(RunSequenceTest, ExceptionEndsTheRunWithTheDocumentedCode) {
  // A message box that throws, as no Windows call does, reaches the run's last guard.
  machine.kernel.Raise("MessageBoxW", L"");
  // The code the README documents.
  EXPECT_EQ(Run(""), 3);
  // The exception strikes at the consent question, before the engine has started, so there is no
  // report.
  EXPECT_FALSE(ReportWritten());
}

}  // namespace
