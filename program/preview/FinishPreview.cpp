// tarvo-finish-preview.exe RESULT: the program's finish dialog, drawn by the
// program's own code and resources for the given engine status, for pictures
// and pixel checks. Its buttons only close it: nothing is deleted or restarted.
#include <windows.h>

#include <cstdlib>

#include "FinishDialog.h"
#include "ProgramState.h"

namespace {
std::intptr_t PreviewDlgProc(platform::Handle dialog, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
  if (message == platform::msg::kCommand) {
    platform::WindowingPort().PostQuitMessage(0);
    return 1;
  }
  return FinishDlgProc(dialog, message, wParam, lParam);
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  CleanupResult = std::atoi(commandLine != nullptr ? commandLine : "1");
  auto& win = platform::WindowingPort();
  const auto self = reinterpret_cast<platform::Handle>(instance);
  const platform::Handle dialog = CreateFinishDialog(self);
  if (dialog == platform::kNullHandle) return 1;
  // The program's dialog with the preview's own procedure, placed where the program puts it.
  platform::Rect placed;
  win.GetWindowRect(dialog, placed);
  // Hidden, not destroyed: its procedure would post the quit request.
  win.EndDialog(dialog, 0);
  const platform::Handle preview = win.CreateDialogParamW(self, 135, platform::kNullHandle, PreviewDlgProc, 0);
  win.SetWindowPos(preview, platform::kNullHandle, placed.left, placed.top, 0, 0, platform::kSwpNoSize);
  win.ShowWindow(preview, platform::kSwShowNormal);
  platform::Message m;
  while (win.GetMessageW(m, platform::kNullHandle, 0, 0) > 0) {
    if (!win.IsDialogMessageW(preview, m)) win.DispatchMessageW(m);
  }
  return 0;
}
