// The Finish handler: payload copies, the restart question, the RunOnce value
// and the restart calls, over the simulated machine.
#include "FinishDialog.h"
#include "MainWindow.h"
#include "ProgramFixture.h"
#include "Restart.h"
#include "resource.h"

namespace {

namespace err = platform::err;

using programtest::ProgramTest;
using sim::SimWindowing;

const wchar_t kQuestion[] =
    L"Actions taken by Tarvo CleanUninstall Utility require a system reboot. Would you like to reboot now?";

class RestartTest : public ProgramTest {
 protected:
  // Brings the program to the point where the Finish dialog is on screen, with the tray icon added
  // and the payload copies in place, so a case can either call OnFinish directly or feed input to
  // Loop.
  RestartTest() {
    auto& win = platform::WindowingPort();
    const platform::Handle instance = platform::ResourcesPort().GetModuleHandleW(L"");
    // A missing string leaves the buffer empty.
    (void)win.LoadStringW(instance, IDS_APP_TITLE, 100, TitleText);
    (void)win.LoadStringW(instance, IDC_TARVOCLEANUPUTILITY, 100, WindowClassName);
    RegisterMainWindowClass(instance);
    // EXPECT is used because the ASSERT macros return from the function on failure, which a
    // constructor does not allow.
    EXPECT_TRUE(CreateMainWindow(instance));
    EXPECT_TRUE(platform::TrayIconPort().Shell_NotifyIconW(platform::kNimAdd, TrayIconData));
    // The names start with a backslash although Temp() ends in one, so the joined path has two in
    // a row. The checks further down build their paths the same way.
    for (const wchar_t* name : {L"\\ONDIXCONFIG.XML", L"\\difxapi.dll", L"\\Cleanup.dll"})
      machine.files.PlantFile(Temp() + name, "payload");
    CleanupResult = 1;
    dialog = CreateFinishDialog(instance);
    FinishDialog = dialog;
    // The answer is the window's previous visibility, not a failure.
    (void)win.ShowWindow(dialog, platform::kSwShowNormal);
  }

  // Runs the loop as the program does until it ends; what GetMessageW last said.
  int Loop() {
    auto& win = platform::WindowingPort();
    platform::Message m;
    for (;;) {
      const int got = win.GetMessageW(m, platform::kNullHandle, 0, 0);
      // GetMessageW gives 0 for the quit message and -1 for an error. Both end the loop, and a
      // test that expects 0 tells them apart.
      if (got <= 0) return got;
      // The dialog gets the first look at each message, which is how Esc, Enter and Tab become
      // button presses and focus moves. A message it has handled must not be dispatched a second
      // time.
      if (win.IsDialogMessageW(dialog, m)) continue;
      // The window procedure's answer is of no use to the loop.
      (void)win.DispatchMessageW(m);
    }
  }

  bool TrayIconShown() const { return !machine.trayIcon.icons.empty(); }

  platform::Handle dialog = platform::kNullHandle;
};

struct Press {
  const char* name;
  SimWindowing::Input input;
};
// The click names its window and button, while the two keys carry no target and depend on the
// dialog's keyboard handling.
const Press kPresses[] = {
    {"Finish clicked", SimWindowing::Click(L"Tarvo CleanUninstall Utility", platform::kIdOk)},
    {"Esc", SimWindowing::Key(platform::kVkEscape)},
    {"Enter on Finish", SimWindowing::Key(platform::kVkReturn)},
};

TEST_F(RestartTest, FinishEscAndEnterAllAskTheRestartQuestionAndNoEndsTheRun) {
  for (const Press& p : kPresses) {
    SCOPED_TRACE(p.name);
    // One machine serves all three presses, so each pass first undoes what the one before left:
    // the recorded question, the hidden dialog and the removed icon.
    machine.ui.shown.clear();
    machine.ui.answers = {platform::kIdNo};
    machine.windowing.input = {p.input};
    // Marking the dialog hidden first makes ShowWindow a real change from hidden to visible in
    // every pass, including the first, where the constructor has already shown it.
    machine.windowing.windows[dialog].visible = false;
    // The answer is the window's previous visibility, not a failure.
    (void)platform::WindowingPort().ShowWindow(dialog, platform::kSwShowNormal);
    // The handler took the icon away in the previous pass. Without adding it again, the later
    // check that it is gone would pass even if the handler did nothing.
    if (!TrayIconShown()) (void)platform::TrayIconPort().Shell_NotifyIconW(platform::kNimAdd, TrayIconData);  // checked below

    EXPECT_EQ(Loop(), 0);
    EXPECT_EQ(machine.windowing.quitCode, 0);
    ASSERT_EQ(machine.ui.shown.size(), 1u);
    EXPECT_EQ(machine.ui.shown[0].text, kQuestion);
    EXPECT_EQ(machine.ui.shown[0].caption, L"Tarvo CleanUninstall Utility");
    EXPECT_EQ(machine.ui.shown[0].type, 0x24u);
    EXPECT_FALSE(machine.windowing.windows[dialog].visible);
    EXPECT_FALSE(TrayIconShown());
    EXPECT_FALSE(RunOnceValueExists());
    EXPECT_EQ(machine.shutdown.exitWindowsCalls, 0);
  }
}

TEST_F(RestartTest, EitherAnswerLeavesNoPayloadCopyBehind) {
  for (int answer : {platform::kIdNo, platform::kIdYes}) {
    SCOPED_TRACE(answer);
    // The copies are planted anew for each answer, since the first pass deletes them and the
    // second would otherwise have nothing to prove.
    for (const wchar_t* name : {L"\\ONDIXCONFIG.XML", L"\\difxapi.dll", L"\\Cleanup.dll"})
      machine.files.PlantFile(Temp() + name, "payload");
    machine.ui.answers = {answer};
    OnFinish(dialog);
    for (const wchar_t* name : {L"\\ONDIXCONFIG.XML", L"\\difxapi.dll", L"\\Cleanup.dll"})
      EXPECT_FALSE(machine.files.Exists(Temp() + name)) << name;
  }
}

TEST_F(RestartTest, LockedOrMissingCopiesDoNotStopTheQuestion) {
  // A file held open cannot be deleted, so this copy is expected to survive, while the missing one
  // makes its deletion fail in a different way. Neither may keep the remaining copy from being
  // removed or the question from being asked once.
  machine.files.HoldOpen(Temp() + L"\\difxapi.dll");
  machine.files.Remove(Temp() + L"\\Cleanup.dll");
  machine.ui.answers = {platform::kIdNo};
  OnFinish(dialog);
  EXPECT_TRUE(machine.files.Exists(Temp() + L"\\difxapi.dll"));
  EXPECT_FALSE(machine.files.Exists(Temp() + L"\\ONDIXCONFIG.XML"));
  EXPECT_EQ(machine.ui.shown.size(), 1u);
}

TEST_F(RestartTest, YesRegistersThisProgramQuotedAndRestarts) {
  struct Case {
    const char* name;
    std::wstring programPath;
  };
  const Case cases[] = {
      {"plain folder", L"C:\\Tools\\Cleanup\\TarvoCleanupUtil.exe"},
      {"folder with spaces", L"C:\\Program Files\\Tarvo Tools\\Clean Up\\TarvoCleanupUtil.exe"},
  };
  // Whatever Dir.txt says (another folder, a trailing line feed) has no say in the command.
  machine.files.PlantFile(Temp() + L"\\Dir.txt", "C:\\Elsewhere\\\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine.resources.programPath = c.programPath;
    // The first pass's restart is cleared so that the count of one below belongs to the current
    // path alone.
    machine.shutdown.restarts.clear();
    machine.windowing.endedByRestart = false;
    machine.ui.answers = {platform::kIdYes};
    OnFinish(dialog);

    // The quotes enclose only the path and leave the argument outside, so a folder with spaces
    // still reads as one program name.
    const std::wstring expected = L"\"" + c.programPath + L"\" silent";
    EXPECT_EQ(RunOnceCommand(), expected);
    // The size includes the two-byte terminator, which the text comparison alone would not show.
    // For the plain folder the path has 37 characters, the quotes make 39 and " silent" makes 46,
    // so 2 * 46 + 2 = 94 bytes are stored.
    EXPECT_EQ(RunOnceDataBytes(), 2 * expected.size() + 2);
    ASSERT_EQ(machine.shutdown.restarts.size(), 1u);
    EXPECT_EQ(machine.shutdown.restarts[0].flags, 6u);
    EXPECT_EQ(machine.shutdown.restarts[0].reason, 0x80000001u);
    EXPECT_TRUE(machine.shutdown.restarts[0].privilegeEnabled);
    EXPECT_EQ(machine.shutdown.openTokens, 0);
    // Trouble with the token or the privilege is printed, so empty output means both steps
    // succeeded.
    EXPECT_EQ(machine.system.standardOutput, "");
    // Windows ends the process: the program neither quits nor takes its icon away itself.
    EXPECT_FALSE(machine.windowing.quitPosted);
    EXPECT_TRUE(TrayIconShown());
  }
}

TEST_F(RestartTest, RestartGoesAheadWithoutTheRunOnceValueWhenTheKeyWillNotOpen) {
  // The failure is tied to the RunOnce key's path. The command cannot be registered then, but the
  // user's Yes still leads to a restart.
  machine.kernel.Fail("RegOpenKeyExW",
                      L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", err::kAccessDenied);
  machine.ui.answers = {platform::kIdYes};
  OnFinish(dialog);
  EXPECT_FALSE(RunOnceValueExists());
  EXPECT_EQ(machine.shutdown.restarts.size(), 1u);
}

TEST_F(RestartTest, PrivilegeTroubleIsPrintedAndTheRestartStillAsked) {
  struct Case {
    const char* name;
    bool tokenFails;
    bool privilegeHeld;
    const char* printed;
  };
  // Each row breaks one step only: the first holds the privilege but cannot open the token, the
  // second opens the token but lacks the privilege. The output must be exactly the name of the
  // failed call, so a token failure must not also report the adjustment.
  const Case cases[] = {{"token will not open", true, true, "OpenProcessToken"},
                        {"privilege not held", false, false, "AdjustTokenPrivileges"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine.system.standardOutput.clear();
    machine.shutdown.exitWindowsCalls = 0;
    // A privilege enabled in one pass must not carry over into the next, where it would hide the
    // failure being tested.
    machine.shutdown.privilegeEnabled = false;
    machine.shutdown.tokenHasShutdownPrivilege = c.privilegeHeld;
    if (c.tokenFails) machine.kernel.Fail("OpenProcessToken", L"", err::kAccessDenied, 1);
    if (!TrayIconShown()) (void)platform::TrayIconPort().Shell_NotifyIconW(platform::kNimAdd, TrayIconData);  // checked below
    machine.ui.answers = {platform::kIdYes};
    OnFinish(dialog);
    EXPECT_EQ(machine.system.standardOutput, c.printed);
    // Calls are counted here, not completed restarts, because the point is that the program still
    // asks Windows after the trouble.
    EXPECT_EQ(machine.shutdown.exitWindowsCalls, 1);
    // Also holds when the adjustment fails after the token was opened: the handle is closed on
    // that path too.
    EXPECT_EQ(machine.shutdown.openTokens, 0);
  }
}

TEST_F(RestartTest, RefusedRestartRemovesTheIconAndEndsTheRunWithZero) {
  // When Windows refuses, the process lives on, so unlike after an accepted restart the program
  // has to remove its icon and post the quit message itself. Loop returning 0 shows that the
  // message arrived.
  machine.kernel.Fail("ExitWindowsEx", L"", err::kPrivilegeNotHeld);
  machine.ui.answers = {platform::kIdYes};
  machine.windowing.input = {SimWindowing::Click(L"Tarvo CleanUninstall Utility", platform::kIdOk)};
  EXPECT_EQ(Loop(), 0);
  EXPECT_EQ(machine.shutdown.exitWindowsCalls, 1);
  EXPECT_FALSE(TrayIconShown());
  EXPECT_EQ(machine.windowing.quitCode, 0);
  EXPECT_FALSE(machine.windowing.starved);
}

TEST_F(RestartTest, EnterPressesTheFocusedButtonAndTabMovesBetweenTheVisibleTwo) {
  machine.ui.answers = {platform::kIdNo};
  // The click opens the report and leaves the focus on its button, so the first Enter opens it
  // again, giving two requests. Tab then moves to Finish, and the second Enter asks the question
  // once; the No answer ends the loop.
  machine.windowing.input = {SimWindowing::Click(L"Tarvo CleanUninstall Utility", IDC_VIEW_REPORT),
                             SimWindowing::Key(platform::kVkReturn),  // View Report has the focus now
                             SimWindowing::Key(platform::kVkTab),     // past the hidden Cancel, to Finish
                             SimWindowing::Key(platform::kVkReturn)};
  EXPECT_EQ(Loop(), 0);
  EXPECT_EQ(machine.shell.requests.size(), 2u);
  EXPECT_EQ(machine.ui.shown.size(), 1u);
  EXPECT_TRUE(machine.windowing.missedInput.empty());
}

}  // namespace
