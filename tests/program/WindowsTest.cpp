// The main window, the mutex, the tray icon record, the About dialog and the
// finish dialog's drawing, over the simulated machine.
#include "FinishDialog.h"
#include "MainWindow.h"
#include "ProgramFixture.h"
#include "resource.h"

namespace {

namespace err = platform::err;

using programtest::ProgramTest;
using sim::SimWindowing;

// Tests of the main window work through program globals, so the order matters: LoadTexts fills
// TitleText and WindowClassName, RegisterMainWindowClass comes next, and CreateMainWindow last.
class WindowsTest : public ProgramTest {
 protected:
  platform::Handle Instance() { return platform::ResourcesPort().GetModuleHandleW(L""); }
  void LoadTexts() {
    // A missing string leaves the buffer empty.
    (void)platform::WindowingPort().LoadStringW(Instance(), IDS_APP_TITLE, 100, TitleText);
    (void)platform::WindowingPort().LoadStringW(Instance(), IDC_TARVOCLEANUPUTILITY, 100, WindowClassName);
  }
  // Top-level windows the program made (the desktop excluded).
  std::vector<SimWindowing::Window> ProgramWindows() {
    // The windows are copied, so the list is a snapshot that later calls do not change. The
    // destroyed flag is not looked at: a window that was destroyed but still has its record is
    // counted.
    std::vector<SimWindowing::Window> out;
    for (const auto& [h, w] : machine.windowing.windows)
      if (h != machine.windowing.GetDesktopWindow() && w.kind.empty()) out.push_back(w);
    return out;
  }
};

TEST_F(WindowsTest, MainWindowClassCarriesTheProgramsIconsMenuAndName) {
  LoadTexts();
  ASSERT_NE(RegisterMainWindowClass(Instance()), 0);
  // Must stop the test when it fails, because the next line indexes the first class.
  ASSERT_EQ(machine.windowing.classes.size(), 1u);
  const platform::WindowClass& c = machine.windowing.classes[0];
  EXPECT_EQ(c.className, L"TARVOCLEANUPUTILITY");
  EXPECT_EQ(c.style, 3u);
  EXPECT_EQ(c.menuId, 109);
  EXPECT_EQ(c.background, platform::Handle(6));
  // Icons are compared by handle. This relies on the port giving the same handle whenever the same
  // module and icon number are loaded.
  EXPECT_EQ(c.icon, machine.windowing.LoadIconW(Instance(), 107));
  EXPECT_EQ(c.smallIcon, machine.windowing.LoadIconW(Instance(), 108));
  EXPECT_NE(c.cursor, platform::kNullHandle);
  EXPECT_EQ(c.proc, &MainWndProc);
}

// SilentMode is not touched here, so this is the interactive start. The tray record is only filled
// in memory; the checks read the global and not an icon on show.
TEST_F(WindowsTest, InteractiveStartMakesAHiddenMainWindowAndFillsTheTrayRecord) {
  LoadTexts();
  RegisterMainWindowClass(Instance());
  ASSERT_TRUE(CreateMainWindow(Instance()));
  EXPECT_EQ(InstanceHandle, Instance());
  EXPECT_TRUE(machine.mutexes.Exists(L"TarvoCleanupUtility"));
  const auto windows = ProgramWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].text, L"TarvoCleanupUtility");
  EXPECT_FALSE(windows[0].visible);

  const platform::NotifyIconData& t = TrayIconData;
  // The record holds handles, so its size follows the pointer width of the test build: 968 bytes
  // with 8-byte pointers, 952 otherwise.
  EXPECT_EQ(t.cbSize, sizeof(void*) == 8 ? 968u : 952u);
  EXPECT_NE(t.hWnd, platform::kNullHandle);
  EXPECT_EQ(t.uID, 107u);
  EXPECT_EQ(t.uFlags, 0x16u);
  EXPECT_EQ(t.uCallbackMessage, 0u);
  // The tray shows the same icon as the window class's large one, and uID above carries the same
  // number.
  EXPECT_EQ(t.hIcon, machine.windowing.LoadIconW(Instance(), 107));
  EXPECT_EQ(t.szTip, L"Tarvo Clean Uninstall Inprogress.. ");
  EXPECT_EQ(t.szInfo, L"Removing Drivers, Applications, Utilities");
  EXPECT_EQ(t.uTimeout, 5u);
  EXPECT_EQ(t.szInfoTitle, L"Tarvo Clean Uninstall");
  EXPECT_EQ(t.dwInfoFlags, 1u);
}

TEST_F(WindowsTest, SilentStartTakesTheMutexButMakesNoWindowAndNoTrayRecord) {
  LoadTexts();
  RegisterMainWindowClass(Instance());
  // Has to be set before CreateMainWindow, which decides by it whether to make the window.
  SilentMode = true;
  ASSERT_TRUE(CreateMainWindow(Instance()));
  // The name is the one the interactive start takes, so a silent and an interactive run exclude
  // each other.
  EXPECT_TRUE(machine.mutexes.Exists(L"TarvoCleanupUtility"));
  EXPECT_TRUE(ProgramWindows().empty());
  // A filled record has a non-zero cbSize, so zero shows that it was never filled.
  EXPECT_EQ(TrayIconData.cbSize, 0u);
  EXPECT_EQ(TrayIconData.hWnd, platform::kNullHandle);
}

TEST_F(WindowsTest, SecondInstanceIsRefusedBeforeAnyWindow) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "interactive");
    // The second pass must not see what the first one left in the globals. The texts and
    // SilentMode are set after the reset, so it cannot undo them.
    ResetProgramState();
    machine.mutexes.PlantHeldElsewhere(L"TarvoCleanupUtility");
    LoadTexts();
    RegisterMainWindowClass(Instance());
    SilentMode = silent;
    EXPECT_FALSE(CreateMainWindow(Instance()));
    // The class is registered and the texts are loaded, so the mutex held elsewhere is what stops
    // the start, and it does so before a window exists.
    EXPECT_TRUE(ProgramWindows().empty());
    EXPECT_EQ(TrayIconData.cbSize, 0u);
  }
}

TEST_F(WindowsTest, MainWindowThatCannotBeMadeEndsTheStart) {
  LoadTexts();
  RegisterMainWindowClass(Instance());
  // The failure is planted for this call and this class name, so the start gets as far as the main
  // window and fails there.
  machine.kernel.Fail("CreateWindowExW", L"TARVOCLEANUPUTILITY", err::kNotEnoughMemory);
  EXPECT_FALSE(CreateMainWindow(Instance()));
  // The record needs the window's handle, so it must stay unfilled when there is none.
  EXPECT_EQ(TrayIconData.cbSize, 0u);
}

TEST_F(WindowsTest, ExitCommandDestroysTheMainWindowAndQuitsWithZero) {
  LoadTexts();
  RegisterMainWindowClass(Instance());
  ASSERT_TRUE(CreateMainWindow(Instance()));
  // The main window's handle is read from TrayIconData, which an interactive start fills. A silent
  // start would leave it null.
  auto& win = platform::WindowingPort();
  // Drawing and placement are best effort: a failure leaves the window as it is.
  (void)win.SendMessageW(TrayIconData.hWnd, platform::msg::kCommand, IDM_EXIT, 0);
  // SendMessageW returns after the window procedure has run, so the outcome can be read without a
  // message loop. The record outlives the window, which is why its flag is still there.
  EXPECT_TRUE(machine.windowing.windows[TrayIconData.hWnd].destroyed);
  EXPECT_TRUE(machine.windowing.quitPosted);
  EXPECT_EQ(machine.windowing.quitCode, 0);
}

// Each way of closing is tried twice: once by opening the dialog directly, to see its result, and
// once through the menu command, to see that the main window opens it.
TEST_F(WindowsTest, AboutOpensOnCommand104AndClosesWithOkEnterOrEsc) {
  struct Case {
    const char* name;
    SimWindowing::Input input;
    std::intptr_t result;
  };
  const Case cases[] = {{"OK", SimWindowing::Click(L"About", platform::kIdOk), platform::kIdOk},
                        {"Enter", SimWindowing::Key(platform::kVkReturn), platform::kIdOk},
                        {"Esc", SimWindowing::Key(platform::kVkEscape), platform::kIdCancel}};
  LoadTexts();
  RegisterMainWindowClass(Instance());
  ASSERT_TRUE(CreateMainWindow(Instance()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A modal dialog runs its own loop until something closes it, so the closing input has to be
    // queued before the call.
    machine.windowing.input = {c.input};
    // The modal dialog's result is what DialogBoxParamW gives back; the main window answers 0.
    EXPECT_EQ(platform::WindowingPort().DialogBoxParamW(Instance(), IDD_ABOUTBOX, TrayIconData.hWnd, AboutDlgProc, 0),
              c.result);
    // The first dialog used up the input, so the second needs its own.
    machine.windowing.input = {c.input};
    EXPECT_EQ(platform::WindowingPort().SendMessageW(TrayIconData.hWnd, platform::msg::kCommand, IDM_ABOUT, 0), 0);
    // The main window answers 0 however the dialog was closed, so the used-up input is the proof
    // that the dialog ran.
    EXPECT_TRUE(machine.windowing.input.empty());
    EXPECT_FALSE(machine.windowing.starved);
    EXPECT_TRUE(machine.windowing.missedInput.empty());
  }
}

TEST_F(WindowsTest, AltQuestionMarkAndAltSlashReachTheAboutCommand) {
  LoadTexts();
  RegisterMainWindowClass(Instance());
  ASSERT_TRUE(CreateMainWindow(Instance()));
  auto& win = platform::WindowingPort();
  const platform::Handle table = win.LoadAcceleratorsW(Instance(), 109);
  for (wchar_t key : {L'?', L'/'}) {
    // TranslateAcceleratorW does not return until the command is handled, here until the About
    // dialog closes, so the Esc must be waiting beforehand.
    machine.windowing.input = {SimWindowing::Key(platform::kVkEscape)};
    // Bit 29 of the last value is how WM_SYSCHAR says that Alt is held down; the plain message
    // below has it clear.
    const platform::Message alt{TrayIconData.hWnd, platform::msg::kSysChar, std::uintptr_t(key), 0x20000000};
    EXPECT_EQ(win.TranslateAcceleratorW(TrayIconData.hWnd, table, alt), 1);
    // The About dialog ran (and took the Esc) inside the accelerator's command.
    EXPECT_TRUE(machine.windowing.input.empty());
  }
  // The same character typed without Alt is not translated and stays ordinary input. No Esc is
  // queued, since no dialog may open.
  const platform::Message plain{TrayIconData.hWnd, platform::msg::kChar, std::uintptr_t(L'?'), 0};
  EXPECT_EQ(win.TranslateAcceleratorW(TrayIconData.hWnd, table, plain), 0);
}

// A drawing test sets CleanupResult, calls MakeShownDialog and then Paint; the picture appears
// only in that last step. Neither LoadTexts nor the main window is needed.
class FinishDialogTest : public WindowsTest {
 protected:
  // Uses EXPECT because an ASSERT cannot return from a function that gives back a value. The
  // handle is returned even when a check failed.
  platform::Handle MakeShownDialog() {
    const platform::Handle dialog = CreateFinishDialog(Instance());
    EXPECT_NE(dialog, platform::kNullHandle);
    EXPECT_FALSE(machine.windowing.windows[dialog].visible);  // created hidden
    // The answer is the window's previous visibility, not a failure.
    (void)platform::WindowingPort().ShowWindow(dialog, platform::kSwShowNormal);
    return dialog;
  }
  // Delivers the WM_PAINT the shown dialog is due.
  void Paint(platform::Handle dialog) {
    platform::Message m;
    // GetMessageW gives 0 for a quit message and -1 for an error, so only 1 means there is a
    // message to look at. A failed ASSERT leaves Paint but not the test that called it.
    ASSERT_EQ(platform::WindowingPort().GetMessageW(m, platform::kNullHandle, 0, 0), 1);
    ASSERT_EQ(m.message, platform::msg::kPaint);
    // The table test leaves its earlier dialogs open, so the paint has to be shown to belong to
    // this one.
    ASSERT_EQ(m.window, dialog);
    // The window procedure's answer is of no use to the loop.
    (void)platform::WindowingPort().DispatchMessageW(m);
  }
};

TEST_F(FinishDialogTest, EachResultPaintsItsPictureAndSentence) {
  struct Case {
    int result;
    // Zero stands for a result that draws no picture, as for 2 and -2, the values just outside the
    // known range of -1 to 1.
    int bitmap;
    const wchar_t* text;
  };
  const Case cases[] = {
      {-1, 136, L"The TarvoCleanupUtility has not completed successfully."},
      {0, 138, L"The TarvoCleanupUtility has completed with warnings."},
      {1, 137, L"The TarvoCleanupUtility has successfully completed."},
      {2, 0, L""},
      {-2, 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // The machine lives through the whole loop, so the draws of earlier passes must go before this
    // one's are counted.
    machine.windowing.draws.clear();
    CleanupResult = c.result;
    const platform::Handle dialog = MakeShownDialog();
    // Drawing and placement are best effort: a failure leaves the window as it is.
    (void)platform::WindowingPort().SetWindowTextW(platform::WindowingPort().GetDlgItem(dialog, IDC_STATUS_TEXT), L"stale");
    Paint(dialog);
    if (c.bitmap != 0) {
      ASSERT_EQ(machine.windowing.draws.size(), 1u);
      const auto& d = machine.windowing.draws[0];
      EXPECT_EQ(d.window, dialog);
      EXPECT_EQ(d.bitmapId, c.bitmap);
      EXPECT_EQ(d.x, 90);
      EXPECT_EQ(d.y, 25);
      EXPECT_EQ(d.width, 530);
      EXPECT_EQ(d.height, 450);
    } else {
      EXPECT_TRUE(machine.windowing.draws.empty());
    }
    EXPECT_EQ(machine.windowing.ControlText(dialog, IDC_STATUS_TEXT), c.text);
    // Everything a paint takes it gives back.
    EXPECT_EQ(machine.windowing.liveDcs, 0);
    EXPECT_EQ(machine.windowing.liveBitmaps, 0);
  }
}

TEST_F(FinishDialogTest, NothingIsDrawnBeforeTheFirstPaintAndEveryPaintDrawsAgain) {
  CleanupResult = 1;
  const platform::Handle dialog = MakeShownDialog();
  // Showing the dialog only makes a paint due; nothing is drawn until the message is dispatched.
  EXPECT_TRUE(machine.windowing.draws.empty());
  EXPECT_EQ(machine.windowing.ControlText(dialog, IDC_STATUS_TEXT), L"");
  Paint(dialog);
  // Drawing and placement are best effort: a failure leaves the window as it is.
  (void)platform::WindowingPort().SendMessageW(dialog, platform::msg::kPaint, 0, 0);
  // One draw comes from the queued paint and one from the message sent straight to the window.
  EXPECT_EQ(machine.windowing.draws.size(), 2u);
}

TEST_F(FinishDialogTest, DialogIsCentredOnTheDesktopWithTheSmallIcon) {
  const platform::Handle dialog = MakeShownDialog();
  const auto& w = machine.windowing.windows[dialog];
  // 1024 x 768 desktop, 687 x 165 dialog: the halves of the spare room, truncated.
  EXPECT_EQ(w.rect.left, 168);
  // (768 - 165) / 2 is 301.5 and gives 301, just as (1024 - 687) / 2 is 168.5 and gives 168 for
  // the left edge.
  EXPECT_EQ(w.rect.top, 301);
  EXPECT_EQ(w.rect.right - w.rect.left, 687);
  // The dialog's big icon is number 108, which the main window's class uses as its small one.
  EXPECT_EQ(w.bigIcon, machine.windowing.LoadIconW(Instance(), 108));
  EXPECT_EQ(w.text, L"Tarvo CleanUninstall Utility");
}

TEST_F(FinishDialogTest, DestroyingTheDialogQuitsWithZero) {
  const platform::Handle dialog = MakeShownDialog();
  // A window that is gone already needs no destroying.
  (void)platform::WindowingPort().DestroyWindow(dialog);
  // The finish dialog ends the message loop by itself when it goes; no main window exists in this
  // test.
  EXPECT_TRUE(machine.windowing.quitPosted);
  EXPECT_EQ(machine.windowing.quitCode, 0);
}

}  // namespace
