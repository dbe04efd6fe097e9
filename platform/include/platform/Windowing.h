// Windows, dialogs, the message loop, GUI resources and the little drawing the
// program does (user32, gdi32). Window and dialog procedures are plain
// functions over platform types; the Win32 adapter binds them to real windows.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

// A window or dialog procedure: LRESULT for windows, INT_PTR for dialogs.
using WindowProc = std::intptr_t (*)(Handle window, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam);

struct Message {
  Handle window = kNullHandle;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// WNDCLASSEXW with its resources named by handle, as LoadIconW and LoadCursorW gave them.
struct WindowClass {
  std::uint32_t style = 0;
  WindowProc proc = nullptr;
  std::int32_t classExtra = 0, windowExtra = 0;
  Handle instance = kNullHandle;
  Handle icon = kNullHandle;
  Handle cursor = kNullHandle;
  Handle background = kNullHandle;  // a brush handle or a system colour + 1
  int menuId = 0;                   // MAKEINTRESOURCE of the class menu; 0 for none
  std::wstring className;
  Handle smallIcon = kNullHandle;
};

namespace msg {
constexpr std::uint32_t kDestroy = 0x0002;
constexpr std::uint32_t kPaint = 0x000F;
constexpr std::uint32_t kQuit = 0x0012;
constexpr std::uint32_t kSetIcon = 0x0080;
constexpr std::uint32_t kKeyDown = 0x0100;
constexpr std::uint32_t kChar = 0x0102;
constexpr std::uint32_t kSysChar = 0x0106;
constexpr std::uint32_t kInitDialog = 0x0110;
constexpr std::uint32_t kCommand = 0x0111;
constexpr std::uint32_t kLButtonDown = 0x0201;
constexpr std::uint32_t kLButtonUp = 0x0202;
}  // namespace msg

constexpr std::uint32_t kCsVRedraw = 0x0001;
constexpr std::uint32_t kCsHRedraw = 0x0002;
constexpr std::uint32_t kWsOverlappedWindow = 0x00CF0000;
constexpr std::int32_t kCwUseDefault = std::int32_t(0x80000000u);
constexpr int kColorWindow = 5;
constexpr int kIdcArrow = 32512;
constexpr int kIconBig = 1;
constexpr int kSwShowNormal = 1;
constexpr std::uint32_t kSwpNoSize = 0x0001;
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint32_t kVkReturn = 0x0D;
constexpr std::uint32_t kVkEscape = 0x1B;
constexpr std::uint32_t kVkTab = 0x09;

inline std::uint16_t LowWord(std::uintptr_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

class Windowing {
 public:
  virtual ~Windowing() = default;

  // LoadStringW into a buffer of `bufferChars`: the characters copied (cut to fit), 0 when missing.
  [[nodiscard]] virtual int LoadStringW(Handle instance, int id, int bufferChars, std::wstring& out) = 0;
  // LoadIconW, LoadCursorW (a null instance names a system cursor), LoadAcceleratorsW and
  // LoadBitmapW by integer id: kNullHandle with the last error set when the resource is missing.
  [[nodiscard]] virtual Handle LoadIconW(Handle instance, int id) = 0;
  [[nodiscard]] virtual Handle LoadCursorW(Handle instance, int id) = 0;
  [[nodiscard]] virtual Handle LoadAcceleratorsW(Handle instance, int id) = 0;
  [[nodiscard]] virtual Handle LoadBitmapW(Handle instance, int id) = 0;
  // DeleteObject of a bitmap: false for an unknown object.
  [[nodiscard]] virtual bool DeleteObject(Handle object) = 0;

  // RegisterClassExW: the class atom, 0 with the last error set (1410 when the class exists).
  [[nodiscard]] virtual std::uint16_t RegisterClassExW(const WindowClass& windowClass) = 0;
  // CreateWindowExW: kNullHandle with the last error set (1407 for an unknown class).
  [[nodiscard]] virtual Handle CreateWindowExW(std::uint32_t exStyle, const std::wstring& className,
                                               const std::wstring& title, std::uint32_t style, std::int32_t x,
                                               std::int32_t y, std::int32_t width, std::int32_t height, Handle parent,
                                               Handle menu, Handle instance) = 0;
  // CreateDialogParamW of template `id`: the dialog (hidden unless its template says WS_VISIBLE)
  // after its WM_INITDIALOG; kNullHandle when the template is missing.
  [[nodiscard]] virtual Handle CreateDialogParamW(Handle instance, int id, Handle owner, WindowProc proc,
                                                  std::intptr_t param) = 0;
  // DialogBoxParamW: runs the modal dialog; EndDialog's result, -1 when it cannot be made.
  [[nodiscard]] virtual std::intptr_t DialogBoxParamW(Handle instance, int id, Handle owner, WindowProc proc,
                                                      std::intptr_t param) = 0;
  // EndDialog: hides a dialog (and ends a modal one with `result`); false for a non-dialog.
  [[nodiscard]] virtual bool EndDialog(Handle dialog, std::intptr_t result) = 0;
  // DestroyWindow: sends WM_DESTROY; false for an unknown window.
  [[nodiscard]] virtual bool DestroyWindow(Handle window) = 0;
  // DefWindowProcW.
  [[nodiscard]] virtual std::intptr_t DefWindowProcW(Handle window, std::uint32_t message, std::uintptr_t wParam,
                                                     std::intptr_t lParam) = 0;
  // SendMessageW: the procedure's result.
  [[nodiscard]] virtual std::intptr_t SendMessageW(Handle window, std::uint32_t message, std::uintptr_t wParam,
                                                   std::intptr_t lParam) = 0;
  // GetParent: kNullHandle for a top-level window without owner.
  [[nodiscard]] virtual Handle GetParent(Handle window) = 0;
  [[nodiscard]] virtual Handle GetDesktopWindow() = 0;
  // GetWindowRect in screen coordinates: false for an unknown window.
  [[nodiscard]] virtual bool GetWindowRect(Handle window, Rect& out) = 0;
  // SetWindowPos: false for an unknown window.
  [[nodiscard]] virtual bool SetWindowPos(Handle window, Handle insertAfter, std::int32_t x, std::int32_t y,
                                          std::int32_t cx, std::int32_t cy, std::uint32_t flags) = 0;
  // ShowWindow: whether the window was visible before.
  [[nodiscard]] virtual bool ShowWindow(Handle window, int command) = 0;
  // GetDlgItem: kNullHandle when the dialog has no such control.
  [[nodiscard]] virtual Handle GetDlgItem(Handle dialog, int id) = 0;
  // SetWindowTextW: false for an unknown window.
  [[nodiscard]] virtual bool SetWindowTextW(Handle window, const std::wstring& text) = 0;
  // GetWindowTextW into a buffer of 260 characters: the length copied, 0 for an unknown window.
  [[nodiscard]] virtual int GetWindowTextW(Handle window, std::wstring& out) = 0;

  // BeginPaint and EndPaint around a WM_PAINT: the paint DC, kNullHandle on failure.
  [[nodiscard]] virtual Handle BeginPaint(Handle window) = 0;
  [[nodiscard]] virtual bool EndPaint(Handle window) = 0;
  // GetDC of a window's client area, ReleaseDC, CreateCompatibleDC, DeleteDC.
  [[nodiscard]] virtual Handle GetDC(Handle window) = 0;
  [[nodiscard]] virtual int ReleaseDC(Handle window, Handle dc) = 0;
  [[nodiscard]] virtual Handle CreateCompatibleDC(Handle dc) = 0;
  [[nodiscard]] virtual bool DeleteDC(Handle dc) = 0;
  // SelectObject: the object it replaced, kNullHandle on failure.
  [[nodiscard]] virtual Handle SelectObject(Handle dc, Handle object) = 0;
  // BitBlt: false on failure.
  [[nodiscard]] virtual bool BitBlt(Handle dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                    Handle source, std::int32_t sourceX, std::int32_t sourceY, std::uint32_t rop) = 0;

  // GetMessageW: 0 for WM_QUIT (its exit code in wParam), -1 on failure, otherwise non-zero.
  [[nodiscard]] virtual int GetMessageW(Message& out, Handle window, std::uint32_t first, std::uint32_t last) = 0;
  // TranslateAcceleratorW: non-zero when the message was an accelerator and its command was sent.
  [[nodiscard]] virtual int TranslateAcceleratorW(Handle window, Handle accelerators, const Message& message) = 0;
  // IsDialogMessageW: true when the dialog took the message (keyboard navigation included).
  [[nodiscard]] virtual bool IsDialogMessageW(Handle dialog, const Message& message) = 0;
  [[nodiscard]] virtual bool TranslateMessage(const Message& message) = 0;
  [[nodiscard]] virtual std::intptr_t DispatchMessageW(const Message& message) = 0;
  // PostQuitMessage: WM_QUIT with `exitCode` once the queue is empty.
  virtual void PostQuitMessage(int exitCode) = 0;
};

}  // namespace platform
