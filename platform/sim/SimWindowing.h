// Simulated windows, dialogs and message loop. It models what the program
// relies on: window classes; top-level windows and dialogs made from planted
// templates (sizes in pixels); controls with focus, Tab order and the default
// push button; a posted-message queue in Windows' order (posted messages,
// WM_QUIT, WM_PAINT of a newly shown window, then the user's input); modal
// dialogs with their own loop; GUI resources (strings, icons, cursors,
// accelerators, bitmaps) and counts of live device contexts and bitmaps.
// The user is a script of clicks and keys consumed when the queue is empty;
// a loop with nothing left to deliver would wait for ever on Windows: here
// GetMessageW answers -1 and `starved` is set, so a test sees the hang.
#pragma once
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Kernel.h"
#include "platform/Windowing.h"

namespace sim {

struct DialogTemplate {
  struct Control {
    int id = 0;
    std::wstring kind;  // "button", "static" or "icon"
    std::wstring text;
    bool visible = true;
    bool tabStop = false;
    bool defaultButton = false;
  };
  std::wstring caption;
  std::int32_t width = 0, height = 0;  // the window's size in pixels
  bool visible = false;                // WS_VISIBLE in the template
  std::vector<Control> controls;       // in template (and Tab) order
};

struct Accelerator {
  wchar_t character = 0;  // a character key
  bool alt = false;
  int command = 0;
};

class SimWindowing : public platform::Windowing {
 public:
  explicit SimWindowing(Kernel& kernel);

  // Resources of the program's module.
  void PlantString(int id, std::wstring text) { strings_[id] = std::move(text); }
  void PlantIcon(int id) { icons_[id] = kernel_.NewHandle(); }
  void PlantAccelerators(int id, std::vector<Accelerator> table);
  void PlantBitmap(int id, std::int32_t width, std::int32_t height) { bitmaps_[id] = {width, height}; }
  void PlantDialog(int id, DialogTemplate dialog) { dialogs_[id] = std::move(dialog); }

  struct Window {
    std::wstring className;
    std::wstring text;
    platform::WindowProc proc = nullptr;
    bool dialog = false;
    int templateId = 0;
    bool modal = false;
    bool visible = false;
    bool destroyed = false;
    bool ended = false;
    std::intptr_t endResult = 0;
    bool needsPaint = false;
    platform::Handle parent = platform::kNullHandle;  // owner of a top-level window, dialog of a control
    platform::Rect rect;
    platform::Handle bigIcon = platform::kNullHandle;
    // Controls only.
    int controlId = 0;
    std::wstring kind;
    bool tabStop = false;
    bool defaultButton = false;
    std::vector<platform::Handle> controls;  // dialogs: their controls in template order
  };
  std::map<platform::Handle, Window> windows;

  // What the user does, consumed one at a time when the queue is empty.
  struct Input {
    enum Kind { kClick, kKey, kAltChar } kind;
    std::wstring caption;  // kClick: the visible window's caption
    int controlId = 0;     // kClick: the button
    std::uint32_t code = 0;  // kKey: the virtual key; kAltChar: the character
  };
  std::deque<Input> input;
  static Input Click(std::wstring caption, int controlId) { return Input{Input::kClick, std::move(caption), controlId, 0}; }
  static Input Key(std::uint32_t vk) { return Input{Input::kKey, {}, 0, vk}; }
  static Input AltChar(wchar_t c) { return Input{Input::kAltChar, {}, 0, static_cast<std::uint32_t>(c)}; }
  // Inputs that found nothing to act on (no such visible window or button).
  std::vector<std::wstring> missedInput;

  struct Draw {
    platform::Handle window;
    int bitmapId;
    std::int32_t x, y, width, height;
  };
  std::vector<Draw> draws;

  // Visible top-level window with this caption; kNullHandle when there is none.
  platform::Handle FindVisible(const std::wstring& caption) const;
  // Text of a dialog's control; empty when missing.
  std::wstring ControlText(platform::Handle dialog, int id) const;
  platform::Handle focus = platform::kNullHandle;
  std::vector<platform::WindowClass> classes;
  int liveDcs = 0;
  int liveBitmaps = 0;
  bool starved = false;
  bool quitPosted = false;
  int quitCode = 0;
  // Set by a restart of Windows: the process is ended, its loop returns at once.
  bool endedByRestart = false;

  int LoadStringW(platform::Handle instance, int id, int bufferChars, std::wstring& out) override;
  platform::Handle LoadIconW(platform::Handle instance, int id) override;
  platform::Handle LoadCursorW(platform::Handle instance, int id) override;
  platform::Handle LoadAcceleratorsW(platform::Handle instance, int id) override;
  platform::Handle LoadBitmapW(platform::Handle instance, int id) override;
  bool DeleteObject(platform::Handle object) override;
  std::uint16_t RegisterClassExW(const platform::WindowClass& windowClass) override;
  platform::Handle CreateWindowExW(std::uint32_t exStyle, const std::wstring& className, const std::wstring& title,
                                   std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                                   std::int32_t height, platform::Handle parent, platform::Handle menu,
                                   platform::Handle instance) override;
  // Scripted fault: "CreateDialogParamW" on the template id as decimal text.
  platform::Handle CreateDialogParamW(platform::Handle instance, int id, platform::Handle owner,
                                      platform::WindowProc proc, std::intptr_t param) override;
  std::intptr_t DialogBoxParamW(platform::Handle instance, int id, platform::Handle owner, platform::WindowProc proc,
                                std::intptr_t param) override;
  bool EndDialog(platform::Handle dialog, std::intptr_t result) override;
  bool DestroyWindow(platform::Handle window) override;
  std::intptr_t DefWindowProcW(platform::Handle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) override;
  std::intptr_t SendMessageW(platform::Handle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) override;
  platform::Handle GetParent(platform::Handle window) override;
  platform::Handle GetDesktopWindow() override { return desktop_; }
  platform::Handle Desktop() const { return desktop_; }
  bool GetWindowRect(platform::Handle window, platform::Rect& out) override;
  bool SetWindowPos(platform::Handle window, platform::Handle insertAfter, std::int32_t x, std::int32_t y,
                    std::int32_t cx, std::int32_t cy, std::uint32_t flags) override;
  bool ShowWindow(platform::Handle window, int command) override;
  platform::Handle GetDlgItem(platform::Handle dialog, int id) override;
  bool SetWindowTextW(platform::Handle window, const std::wstring& text) override;
  int GetWindowTextW(platform::Handle window, std::wstring& out) override;
  platform::Handle BeginPaint(platform::Handle window) override;
  bool EndPaint(platform::Handle window) override;
  platform::Handle GetDC(platform::Handle window) override;
  int ReleaseDC(platform::Handle window, platform::Handle dc) override;
  platform::Handle CreateCompatibleDC(platform::Handle dc) override;
  bool DeleteDC(platform::Handle dc) override;
  platform::Handle SelectObject(platform::Handle dc, platform::Handle object) override;
  bool BitBlt(platform::Handle dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              platform::Handle source, std::int32_t sourceX, std::int32_t sourceY, std::uint32_t rop) override;
  // Scripted fault: "GetMessageW" (any object) answers -1 with the code as the last error.
  int GetMessageW(platform::Message& out, platform::Handle window, std::uint32_t first, std::uint32_t last) override;
  int TranslateAcceleratorW(platform::Handle window, platform::Handle accelerators,
                            const platform::Message& message) override;
  bool IsDialogMessageW(platform::Handle dialog, const platform::Message& message) override;
  bool TranslateMessage(const platform::Message&) override { return false; }
  std::intptr_t DispatchMessageW(const platform::Message& message) override;
  void PostQuitMessage(int exitCode) override;

 private:
  platform::Handle MakeDialog(int id, platform::Handle owner, platform::WindowProc proc, std::intptr_t param,
                              bool modal);
  platform::Handle TopLevelOf(platform::Handle window) const;
  void FocusFirstTabStop(platform::Handle dialog);
  bool TakeInput();
  std::intptr_t Call(platform::Handle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

  Kernel& kernel_;
  platform::Handle desktop_;
  std::map<int, std::wstring> strings_;
  std::map<int, platform::Handle> icons_;
  std::map<int, platform::Handle> accelerators_;
  std::map<platform::Handle, std::vector<Accelerator>> acceleratorTables_;
  struct BitmapSize {
    std::int32_t width, height;
  };
  std::map<int, BitmapSize> bitmaps_;
  std::map<platform::Handle, int> liveBitmapIds_;  // bitmap object -> resource id
  std::map<int, DialogTemplate> dialogs_;
  struct Dc {
    platform::Handle window;  // kNullHandle for a memory DC
    platform::Handle selected;
  };
  std::map<platform::Handle, Dc> dcs_;
  std::deque<platform::Message> queue_;
};

}  // namespace sim
