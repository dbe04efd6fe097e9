#include "CleanupRun.h"
#include "FinishDialog.h"
#include "MainWindow.h"
#include "Program.h"
#include "ProgramState.h"
#include "common/ItemResults.h"
#include "common/ItemsJson.h"
#include "common/LogFile.h"
#include "platform/Owners.h"
#include "resource.h"

namespace {

constexpr int kTextBufferChars = 100;

// Where the work leaves the run: the quit check before the loop, or the loop itself (the
// install manager's failure has posted its own quit request).
enum class Next { kQuitCheck, kMessageLoop };

void RemoveTrayIcon() { (void)platform::TrayIconPort().Shell_NotifyIconW(platform::kNimDelete, TrayIconData); }

Next Work(platform::Handle instance) {
  results::RunInfo run = results::StartRun(SilentMode ? L"TarvoCleanupUtil silent" : L"TarvoCleanupUtil");
  const CleanupEnd end = RunCleanup(instance, [] {
    if (!SilentMode) {
      const int answer = platform::UiPort().MessageBoxW(
          platform::kNullHandle,
          L"This will remove ALL Tarvo driver and application components. This may include graphics drivers, "
          L"chipset drivers, USB drivers, audio drivers, and software components such as Dovodev Iveduv and PANOVEX",
          L"Tarvo CleanUninstall Utility", platform::kMbOkCancel | platform::kMbIconInformation);
      if (answer != platform::kIdOk) return false;
    }
    // A record without a window (a silent run's) asks for no icon: Windows refuses it, while
    // Wine's tray keeps an empty icon whose removal at the end then waits about two seconds.
    if (TrayIconData.hWnd != platform::kNullHandle)
      (void)platform::TrayIconPort().Shell_NotifyIconW(platform::kNimAdd, TrayIconData);
    return true;
  });
  switch (end) {
    case CleanupEnd::kDeclined:
    case CleanupEnd::kDocumentMissing:
      QuitRequested = 1;
      return Next::kQuitCheck;
    case CleanupEnd::kInstallManagerNotRemoved:
      // Its failure has posted its own quit request.
      return Next::kMessageLoop;
    case CleanupEnd::kCleaned:
      break;
  }

  // Beside the report: every item of the run, as scripts and fleet tools read it. The program
  // returns 0 on every quit, and says so.
  run.finished = results::IsoTimeNow();
  run.exitCode = 0;
  const std::wstring itemsPath = ConfigXmlPath.substr(0, ConfigXmlPath.rfind(L"\\ONDIXCONFIG.XML")) + L"\\report.items.json";
  if (!results::WriteItemsJson(itemsPath, run, results::CurrentRecord()))
    WriteLog(L"Error", L"Main", L"Item results not written:" + itemsPath);

  FinishDialog = CreateFinishDialog(instance);
  if (FinishDialog == platform::kNullHandle) {
    // Nothing would be left on screen to end the wait with: the result stays in the log and
    // the report.
    WriteLog(L"Error", L"Main", L"Finish dialog not created");
    QuitRequested = 1;
  } else if (SilentMode) {
    QuitRequested = 1;  // the dialog stays hidden
  } else {
    // The answer is the window's previous visibility, not a failure.
    (void)platform::WindowingPort().ShowWindow(FinishDialog, platform::kSwShowNormal);
  }
  return Next::kQuitCheck;
}

int MessageLoop() {
  auto& win = platform::WindowingPort();
  platform::Message message;
  for (;;) {
    const int got = win.GetMessageW(message, platform::kNullHandle, 0, 0);
    if (got == 0) break;
    if (got == -1) return -1;
    if (win.TranslateAcceleratorW(message.window, Accelerators, message) != 0) continue;
    if (FinishDialog != platform::kNullHandle && win.IsDialogMessageW(FinishDialog, message)) continue;
    // The answer says whether a character message was posted, not a failure.
    (void)win.TranslateMessage(message);
    // The window procedure's answer is of no use to the loop.
    (void)win.DispatchMessageW(message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace

int RunTarvoCleanupUtil(platform::Handle instance, const std::string& commandLineTail) {
  SilentMode = IsSilentCommand(commandLineTail);
  try {
    QuitRequested = 0;
    auto& win = platform::WindowingPort();
    // A missing string leaves the buffer empty.
    (void)win.LoadStringW(instance, IDS_APP_TITLE, kTextBufferChars, TitleText);
    (void)win.LoadStringW(instance, IDC_TARVOCLEANUPUTILITY, kTextBufferChars, WindowClassName);
    (void)RegisterMainWindowClass(instance);
    if (!CreateMainWindow(instance)) return 0;
    Accelerators = win.LoadAcceleratorsW(instance, IDC_TARVOCLEANUPUTILITY);

    CLogFile startLog;
    startLog.enabled = true;
    try {
      startLog.path = LogFilePath();
      startLog.Open();
      startLog.WriteStartLine();
    } catch (...) {
      // The log never decides the run.
    }
    startLog.Close();

    if (Work(instance) == Next::kQuitCheck && QuitRequested != 0) {
      RemoveTrayIcon();  // harmless when none was added
      win.PostQuitMessage(0);
    }
    return MessageLoop();
  } catch (...) {
    return kExitAfterException;
  }
}

int RunTarvoCleanupUtil(const std::string& commandLineTail) {
  return RunTarvoCleanupUtil(platform::ResourcesPort().GetModuleHandleW(L""), commandLineTail);
}
