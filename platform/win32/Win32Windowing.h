// The Win32 window, dialog, drawing and message-loop adapter (user32, gdi32).
#pragma once
#include "platform/Platform.h"

namespace platform::win32 {

// The class declares no fields, so the caller keeps the handles and must pair the calls that open
// and close: BeginPaint with EndPaint, GetDC with ReleaseDC, CreateCompatibleDC with DeleteDC.
class Win32Windowing : public Windowing {
 public:
  int LoadStringW(Handle instance, int id, int bufferChars, std::wstring& out) override;
  Handle LoadIconW(Handle instance, int id) override;
  Handle LoadCursorW(Handle instance, int id) override;
  Handle LoadAcceleratorsW(Handle instance, int id) override;
  Handle LoadBitmapW(Handle instance, int id) override;
  // GDI does not delete a bitmap that is still selected into a device context, so select the
  // earlier object back first.
  bool DeleteObject(Handle object) override;
  std::uint16_t RegisterClassExW(const WindowClass& windowClass) override;
  Handle CreateWindowExW(std::uint32_t exStyle, const std::wstring& className, const std::wstring& title,
                         std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                         Handle parent, Handle menu, Handle instance) override;
  // Makes a modeless dialog: the call returns at once, the caller's message loop must offer it
  // messages through IsDialogMessageW, and DestroyWindow ends it.
  Handle CreateDialogParamW(Handle instance, int id, Handle owner, WindowProc proc, std::intptr_t param) override;
  // Makes a modal dialog: the call returns when the dialog procedure calls EndDialog, and the
  // result given there is the value returned here.
  std::intptr_t DialogBoxParamW(Handle instance, int id, Handle owner, WindowProc proc, std::intptr_t param) override;
  bool EndDialog(Handle dialog, std::intptr_t result) override;
  bool DestroyWindow(Handle window) override;
  std::intptr_t DefWindowProcW(Handle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) override;
  std::intptr_t SendMessageW(Handle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) override;
  Handle GetParent(Handle window) override;
  Handle GetDesktopWindow() override;
  bool GetWindowRect(Handle window, Rect& out) override;
  bool SetWindowPos(Handle window, Handle insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                    std::int32_t cy, std::uint32_t flags) override;
  bool ShowWindow(Handle window, int command) override;
  Handle GetDlgItem(Handle dialog, int id) override;
  bool SetWindowTextW(Handle window, const std::wstring& text) override;
  int GetWindowTextW(Handle window, std::wstring& out) override;
  // The signature has no PAINTSTRUCT, so the caller receives just the device context and names the
  // window again to finish.
  Handle BeginPaint(Handle window) override;
  bool EndPaint(Handle window) override;
  Handle GetDC(Handle window) override;
  int ReleaseDC(Handle window, Handle dc) override;
  Handle CreateCompatibleDC(Handle dc) override;
  bool DeleteDC(Handle dc) override;
  // Returns the object that was replaced. Keep it, because it has to be selected back before the
  // new one is deleted.
  Handle SelectObject(Handle dc, Handle object) override;
  bool BitBlt(Handle dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, Handle source,
              std::int32_t sourceX, std::int32_t sourceY, std::uint32_t rop) override;
  // An int because Win32 has three answers: positive for a message, 0 for WM_QUIT and -1 for an
  // error. A loop that tests for non-zero would keep running on -1.
  int GetMessageW(Message& out, Handle window, std::uint32_t first, std::uint32_t last) override;
  // Non-zero means the message was consumed, so it must not go on to TranslateMessage and
  // DispatchMessageW.
  int TranslateAcceleratorW(Handle window, Handle accelerators, const Message& message) override;
  bool IsDialogMessageW(Handle dialog, const Message& message) override;
  bool TranslateMessage(const Message& message) override;
  std::intptr_t DispatchMessageW(const Message& message) override;
  void PostQuitMessage(int exitCode) override;
};

class Win32TrayIcon : public TrayIcon {
 public:
  bool Shell_NotifyIconW(std::uint32_t action, const NotifyIconData& data) override;
};

class Win32Shell : public Shell {
 public:
  // The result is a number and not a real handle: values above 32 mean success.
  std::intptr_t ShellExecuteW(Handle window, const std::wstring& verb, const std::wstring& file,
                              const std::wstring& parameters, const std::wstring& directory, int show) override;
};

class Win32Shutdown : public Shutdown {
 public:
  bool OpenProcessToken(std::uint32_t access, Handle& token) override;
  bool LookupPrivilegeValueW(const std::wstring& name, Luid& out) override;
  // Win32 reports success even when the privilege was not granted; the last error tells the two
  // apart.
  bool AdjustTokenPrivileges(Handle token, const Luid& privilege, std::uint32_t attributes) override;
  bool CloseToken(Handle token) override;
  bool ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) override;
};

class Win32Mutexes : public Mutexes {
 public:
  // A name already in use still yields a handle, so a single-instance test has to look at the last
  // error as well.
  Handle CreateMutexW(bool initialOwner, const std::wstring& name) override;
};

}  // namespace platform::win32
