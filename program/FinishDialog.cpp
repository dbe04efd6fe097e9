#include "FinishDialog.h"

#include "ProgramState.h"
#include "ReportViewer.h"
#include "Restart.h"
#include "resource.h"

FinishStatus StatusFor(int cleanupResult) {
  switch (cleanupResult) {
    case -1:
      return {IDB_FAILURE, L"The TarvoCleanupUtility has not completed successfully."};
    case 0:
      return {IDB_WARNING, L"The TarvoCleanupUtility has completed with warnings."};
    case 1:
      return {IDB_SUCCESS, L"The TarvoCleanupUtility has successfully completed."};
    default:
      return {0, L""};
  }
}

void DrawStatus(platform::Handle dialog) {
  auto& win = platform::WindowingPort();
  const FinishStatus status = StatusFor(CleanupResult);
  if (status.bitmapId != 0) {
    const platform::Handle bitmap = win.LoadBitmapW(platform::ResourcesPort().GetModuleHandleW(L""), status.bitmapId);
    const platform::Handle dc = win.GetDC(dialog);
    const platform::Handle memory = win.CreateCompatibleDC(dc);
    const platform::Handle previous = win.SelectObject(memory, bitmap);
    // Client pixels; the area is larger than every picture, which is drawn unscaled.
    // Drawing and placement are best effort: a failure leaves the window as it is.
    (void)win.BitBlt(dc, 90, 25, 530, 450, memory, 0, 0, platform::kSrcCopy);
    (void)win.SelectObject(memory, previous);
    (void)win.DeleteDC(memory);
    (void)win.ReleaseDC(dialog, dc);
    if (bitmap != platform::kNullHandle) (void)win.DeleteObject(bitmap);
  }
  // Drawing and placement are best effort: a failure leaves the window as it is.
  (void)win.SetWindowTextW(win.GetDlgItem(dialog, IDC_STATUS_TEXT), status.text);
}

std::intptr_t FinishDlgProc(platform::Handle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
  switch (message) {
    case platform::msg::kDestroy:
      platform::WindowingPort().PostQuitMessage(0);
      return 1;
    case platform::msg::kPaint:
      DrawStatus(dialog);
      return 0;  // the dialog's own painting runs as well
    case platform::msg::kCommand:
      switch (platform::LowWord(wParam)) {
        case platform::kIdOk:
        case platform::kIdCancel:
          OnFinish(dialog);
          return 1;
        case IDC_VIEW_REPORT:
          onViewReport();
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

platform::Handle CreateFinishDialog(platform::Handle instance) {
  auto& win = platform::WindowingPort();
  const platform::Handle dialog =
      win.CreateDialogParamW(instance, IDD_FINISH, platform::kNullHandle, FinishDlgProc, 0);
  if (dialog == platform::kNullHandle) return dialog;
  // Drawing and placement are best effort: a failure leaves the window as it is.
  (void)win.SendMessageW(dialog, platform::msg::kSetIcon, platform::kIconBig,
                         static_cast<std::intptr_t>(win.LoadIconW(instance, IDI_SMALL)));

  platform::Handle owner = win.GetParent(dialog);
  if (owner == platform::kNullHandle) owner = win.GetDesktopWindow();
  platform::Rect ownerRect, dialogRect;
  // Drawing and placement are best effort: a failure leaves the window as it is.
  (void)win.GetWindowRect(owner, ownerRect);
  (void)win.GetWindowRect(dialog, dialogRect);
  const std::int32_t spareWidth = (ownerRect.right - ownerRect.left) - (dialogRect.right - dialogRect.left);
  const std::int32_t spareHeight = (ownerRect.bottom - ownerRect.top) - (dialogRect.bottom - dialogRect.top);
  // Drawing and placement are best effort: a failure leaves the window as it is.
  (void)win.SetWindowPos(dialog, platform::kNullHandle, ownerRect.left + spareWidth / 2,
                         ownerRect.top + spareHeight / 2, 0, 0, platform::kSwpNoSize);
  return dialog;
}
