/*
 * Sets up the program's main window and handles its messages. RegisterMainWindowClass has to run
 * before CreateMainWindow, which creates a window of that class after taking the run mutex. Both
 * sides share the globals of ProgramState.h: CreateMainWindow stores InstanceHandle, which
 * MainWndProc later needs for the About box, and fills TrayIconData without showing the icon
 * itself.
 */
#include "MainWindow.h"

#include "ProgramState.h"
#include "resource.h"

namespace {
// Without a "Global\" prefix the name belongs to the logon session, so runs in different sessions
// do not see each other's mutex.
constexpr wchar_t kMutexName[] = L"TarvoCleanupUtility";
}

std::uint16_t RegisterMainWindowClass(platform::Handle instance) {
  auto& win = platform::WindowingPort();
  platform::WindowClass wc;
  wc.style = platform::kCsHRedraw | platform::kCsVRedraw;
  wc.proc = MainWndProc;
  wc.instance = instance;
  wc.icon = win.LoadIconW(instance, IDI_TARVOCLEANUPUTILITY);
  wc.cursor = win.LoadCursorW(platform::kNullHandle, platform::kIdcArrow);
  // Windows expects a system colour as its index plus one, which keeps 0 free to mean no
  // background brush.
  wc.background = static_cast<platform::Handle>(platform::kColorWindow + 1);
  wc.menuId = IDC_TARVOCLEANUPUTILITY;
  wc.className = WindowClassName;
  wc.smallIcon = win.LoadIconW(instance, IDI_SMALL);
  return win.RegisterClassExW(wc);
}

bool TakeRunMutex() {
  // The handle is never closed: the first instance owns the name for its whole life.
  (void)platform::MutexesPort().CreateMutexW(true, kMutexName);
  // CreateMutexW also returns a handle when the name exists already, so only the last error tells
  // the two cases apart. It must be read before another system call changes it.
  return platform::SystemPort().GetLastError() != platform::err::kAlreadyExists;
}

bool CreateMainWindow(platform::Handle instance) {
  InstanceHandle = instance;
  if (!TakeRunMutex()) return false;
  // Comes after the mutex, so silent runs exclude other runs too. They get no window, and
  // TrayIconData stays as it was.
  if (SilentMode) return true;

  auto& win = platform::WindowingPort();
  const platform::Handle window =
      win.CreateWindowExW(0, WindowClassName, TitleText, platform::kWsOverlappedWindow, platform::kCwUseDefault, 0,
                          platform::kCwUseDefault, 0, platform::kNullHandle, platform::kNullHandle, instance);
  if (window == platform::kNullHandle) return false;

  platform::NotifyIconData& tray = TrayIconData;
  // Clears the shared record first, so that fields not set below hold their defaults.
  tray = platform::NotifyIconData{};
  tray.cbSize = platform::kNotifyIconDataV3Size;
  tray.hWnd = window;
  tray.uID = IDI_TARVOCLEANUPUTILITY;
  // No NIF_MESSAGE: the icon sends the program nothing.
  tray.uFlags = platform::kNifIcon | platform::kNifTip | platform::kNifInfo;
  tray.hIcon = win.LoadIconW(instance, IDI_TARVOCLEANUPUTILITY);
  tray.szTip = L"Tarvo Clean Uninstall Inprogress.. ";
  tray.szInfo = L"Removing Drivers, Applications, Utilities";
  tray.uTimeout = 5;
  tray.szInfoTitle = L"Tarvo Clean Uninstall";
  tray.dwInfoFlags = platform::kNiifInfo;
  return true;
}

std::intptr_t MainWndProc(platform::Handle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam) {
  auto& win = platform::WindowingPort();
  switch (message) {
    case platform::msg::kCommand:
      switch (platform::LowWord(wParam)) {
        case IDM_ABOUT:
          // The About box's answer is of no use.
          (void)win.DialogBoxParamW(InstanceHandle, IDD_ABOUTBOX, window, AboutDlgProc, 0);
          return 0;
        // Destroying the window sends kDestroy to this same procedure, which then posts the quit
        // message.
        case IDM_EXIT:
          // A window that is gone already needs no destroying.
          (void)win.DestroyWindow(window);
          return 0;
        default:
          return win.DefWindowProcW(window, message, wParam, lParam);
      }
    // The BeginPaint and EndPaint pair marks the window as painted; without it Windows would keep
    // sending paint messages.
    case platform::msg::kPaint:
      // Painting is best effort: a failure leaves the window as it is.
      (void)win.BeginPaint(window);
      (void)win.EndPaint(window);
      return 0;
    case platform::msg::kDestroy:
      win.PostQuitMessage(0);
      return 0;
    default:
      return win.DefWindowProcW(window, message, wParam, lParam);
  }
}

// Returning 1 tells the dialog manager the message was handled, 0 leaves it to the default
// handling. For kInitDialog, 1 also lets Windows set the first focus.
std::intptr_t AboutDlgProc(platform::Handle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
  if (message == platform::msg::kInitDialog) return 1;
  if (message == platform::msg::kCommand) {
    const int id = platform::LowWord(wParam);
    if (id == platform::kIdOk || id == platform::kIdCancel) {
      // A dialog that is gone already needs no ending.
      (void)platform::WindowingPort().EndDialog(dialog, id);
      return 1;
    }
  }
  return 0;
}
