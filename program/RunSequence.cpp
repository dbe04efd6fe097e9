#include <memory>

#include "Cleanup.h"
#include "FinishDialog.h"
#include "MainWindow.h"
#include "Payload.h"
#include "PreCleanup.h"
#include "Program.h"
#include "ProgramState.h"
#include "common/ItemResults.h"
#include "common/ItemsJson.h"
#include "common/LogFile.h"
#include "platform/Owners.h"
#include "resource.h"

namespace {

constexpr std::uint32_t kMaxPath = 260;
constexpr int kTextBufferChars = 100;

// Where the work leaves the run: the quit check before the loop, or the loop itself (the
// install manager's failure has posted its own quit request).
enum class Next { kQuitCheck, kMessageLoop };

void RemoveTrayIcon() { (void)platform::TrayIconPort().Shell_NotifyIconW(platform::kNimDelete, TrayIconData); }

void ShowMissingDocumentBox() {
  // The box only informs: its answer is not asked for.
  (void)platform::UiPort().MessageBoxW(platform::kNullHandle,
                                       L"Supporting data File is Missing, Please Ensure the file Existance",
                                       L"Tarvo Clean Uninstall Utility", platform::kMbOk | platform::kMbIconWarning);
}

Next Work(platform::Handle instance) {
  std::wstring temp;
  // A folder the buffer cannot take is given as no text at all: the paths built from it would
  // name "\\ONDIXCONFIG.XML", a network name on Windows and the current drive's root under
  // Wine, so nothing is written and the document counts as missing.
  const bool haveTemp = platform::FileSystemPort().GetTempPathW(kMaxPath, temp) != 0 && !temp.empty();
  ConfigXmlPath = temp + L"\\ONDIXCONFIG.XML";
  DifxApiPath = temp + L"\\difxapi.dll";
  // Held against writing and deletion by others until the engine is done with it.
  platform::FileHandle document;
  const bool documentWritten = haveTemp && ExtractAndHoldConfigDocument(instance, ConfigXmlPath, document);
  if (haveTemp) (void)ExtractPayloadResource(instance, IsNativeX64() ? IDR_DIFXAPI_X64 : IDR_DIFXAPI_X86, DifxApiPath);
  WriteLog(L"Info", L"Main", L"ONDIXCONFIGXML Path is:" + ConfigXmlPath);
  WriteLog(L"Info", L"Main", L"DifxApidll Path is:" + DifxApiPath);

  if (!SilentMode) {
    const int answer = platform::UiPort().MessageBoxW(
        platform::kNullHandle,
        L"This will remove ALL Tarvo driver and application components. This may include graphics drivers, "
        L"chipset drivers, USB drivers, audio drivers, and software components such as Dovodev Iveduv and PANOVEX",
        L"Tarvo CleanUninstall Utility", platform::kMbOkCancel | platform::kMbIconInformation);
    if (answer != platform::kIdOk) {
      QuitRequested = 1;
      return Next::kQuitCheck;
    }
  }

  // A record without a window (a silent run's) asks for no icon: Windows refuses it, while
  // Wine's tray keeps an empty icon whose removal at the end then waits about two seconds.
  if (TrayIconData.hWnd != platform::kNullHandle)
    (void)platform::TrayIconPort().Shell_NotifyIconW(platform::kNimAdd, TrayIconData);

  auto cleanup = std::make_unique<CCleanup>(ConfigXmlPath);
  // A document that could not be written as shipped is no document: whatever lies at its
  // path is not ours to act on.
  if (!documentWritten || cleanup->ValidateConfigXMLExists() == 0) {
    QuitRequested = 1;
    ShowMissingDocumentBox();
    return Next::kQuitCheck;
  }

  // One record for the run: the pre-cleanup's items and, through the hand-over, the engine's
  // (Cleanup.dll keeps its own record otherwise).
  results::Record& record = results::CurrentRecord();
  record.Clear();
  results::RunInfo run = results::StartRun(SilentMode ? L"TarvoCleanupUtil silent" : L"TarvoCleanupUtil");
  CleanupUseRecord(&record, &results::StopFlag());

  if (!RemoveInstallManager()) {
    CleanupUseRecord(nullptr, nullptr);
    return Next::kMessageLoop;
  }

  RunDriverAndProductSteps(*cleanup);

  CleanupResult = cleanup->PerformCleanup(InboxDriverList);
  CleanupUseRecord(nullptr, nullptr);
  cleanup.reset();
  document.Reset();
  // Beside the report: every item of the run, as scripts and fleet tools read it. The program
  // returns 0 on every quit, and says so.
  run.finished = results::IsoTimeNow();
  run.exitCode = 0;
  const std::wstring itemsPath = temp + L"\\report.items.json";
  if (haveTemp && !results::WriteItemsJson(itemsPath, run, record))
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
