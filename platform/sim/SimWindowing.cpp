/*
 * Runs a small window system in memory, with windows, dialogs, controls, device contexts and
 * bitmaps kept in maps by handle. GetMessageW turns scripted input into queued messages through
 * TakeInput once nothing else is pending; the program's loop passes them to IsDialogMessageW or
 * DispatchMessageW, and both end in Call, which runs the window's procedure. The shared focus
 * handle decides where keys land, so showing, ending and destroying a dialog must keep it current.
 * A destroyed window stays in the map with a flag set, so finding an entry does not prove that the
 * window is alive.
 */
#include "SimWindowing.h"

#include "text/Text.h"
#include "platform/Ui.h"
#include "CaseTable.h"

namespace sim {
namespace {
using platform::Handle;
using platform::kNullHandle;
namespace msg = platform::msg;

constexpr std::uint32_t kWsVisible = 0x10000000;
namespace err = platform::err;
const Handle kDefaultBitmap = 0x0F00;  // the 1x1 bitmap a new memory DC holds
const Handle kArrowCursor = 0x0F04;

// Packs two 16-bit halves: low 5 and high 1 give 0x10005. The masks stop a negative value from
// spilling into the other half.
std::uintptr_t MakeWParam(int low, int high) {
  return (static_cast<std::uintptr_t>(high & 0xFFFF) << 16) | static_cast<std::uintptr_t>(low & 0xFFFF);
}
}  // namespace

SimWindowing::SimWindowing(Kernel& kernel) : kernel_(kernel), desktop_(kernel.NewHandle()) {
  Window desk;
  desk.className = L"#32769";
  desk.visible = true;
  desk.rect = platform::Rect{0, 0, 1024, 768};
  windows[desktop_] = desk;
}

// Planting an id again gives it a new handle; a handle loaded earlier still finds its old table.
void SimWindowing::PlantAccelerators(int id, std::vector<Accelerator> table) {
  const Handle h = kernel_.NewHandle();
  accelerators_[id] = h;
  acceleratorTables_[h] = std::move(table);
}

// Controls are left out by their id and kind, so a button with the same text as a window is not
// mistaken for it.
Handle SimWindowing::FindVisible(const std::wstring& caption) const {
  for (const auto& [h, w] : windows)
    if (w.visible && !w.destroyed && w.controlId == 0 && w.kind.empty() && w.text == caption) return h;
  return kNullHandle;
}

std::wstring SimWindowing::ControlText(Handle dialog, int id) const {
  auto it = windows.find(dialog);
  if (it == windows.end()) return {};
  for (Handle c : it->second.controls)
    if (windows.at(c).controlId == id) return windows.at(c).text;
  return {};
}

int SimWindowing::LoadStringW(Handle, int id, int bufferChars, std::wstring& out) {
  auto it = strings_.find(id);
  if (it == strings_.end() || bufferChars <= 0) {
    kernel_.lastError = err::kResourceNameNotFound;
    out.clear();
    return 0;
  }
  // The buffer size counts the terminator: 5 characters of room for "Restart" give "Rest" and a
  // result of 4.
  out = it->second.substr(0, static_cast<std::size_t>(bufferChars - 1));
  return static_cast<int>(out.size());
}

Handle SimWindowing::LoadIconW(Handle, int id) {
  auto it = icons_.find(id);
  if (it == icons_.end()) {
    kernel_.lastError = err::kResourceNameNotFound;
    return kNullHandle;
  }
  return it->second;
}

Handle SimWindowing::LoadCursorW(Handle instance, int id) {
  if (instance == kNullHandle && id == platform::kIdcArrow) return kArrowCursor;
  kernel_.lastError = err::kResourceNameNotFound;
  return kNullHandle;
}

Handle SimWindowing::LoadAcceleratorsW(Handle, int id) {
  auto it = accelerators_.find(id);
  if (it == accelerators_.end()) {
    kernel_.lastError = err::kResourceNameNotFound;
    return kNullHandle;
  }
  return it->second;
}

Handle SimWindowing::LoadBitmapW(Handle, int id) {
  if (bitmaps_.count(id) == 0) {
    kernel_.lastError = err::kResourceNameNotFound;
    return kNullHandle;
  }
  // Each load gives a fresh handle, even for the same id, and each needs its own DeleteObject to
  // bring liveBitmaps back to zero.
  const Handle h = kernel_.NewHandle();
  liveBitmapIds_[h] = id;
  ++liveBitmaps;
  return h;
}

bool SimWindowing::DeleteObject(Handle object) {
  // The erase doubles as the check, so a second delete of the same handle fails and does not lower
  // the count again.
  if (liveBitmapIds_.erase(object) == 0) return false;
  --liveBitmaps;
  return true;
}

std::uint16_t SimWindowing::RegisterClassExW(const platform::WindowClass& windowClass) {
  // Class names are compared in upper case, so names that differ only in case collide here and
  // match in CreateWindowExW.
  for (const auto& c : classes)
    if (UpperName(c.className) == UpperName(windowClass.className)) {
      kernel_.lastError = err::kClassAlreadyExists;
      return 0;
    }
  classes.push_back(windowClass);
  // The class was just added, so the first atom is 0xC001 and a success is never mistaken for the
  // 0 of a failure.
  return static_cast<std::uint16_t>(0xC000 + classes.size());
}

Handle SimWindowing::CreateWindowExW(std::uint32_t, const std::wstring& className, const std::wstring& title,
                                     std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                                     std::int32_t height, Handle parent, Handle, Handle) {
  if (auto code = kernel_.TakeFault("CreateWindowExW", className)) {
    kernel_.lastError = *code;
    return kNullHandle;
  }
  const platform::WindowClass* found = nullptr;
  for (const auto& c : classes)
    if (UpperName(c.className) == UpperName(className)) found = &c;
  if (found == nullptr) {
    kernel_.lastError = err::kCannotFindWndClass;
    return kNullHandle;
  }
  Window w;
  // The window takes the spelling the class was registered with, not the one the caller used.
  w.className = found->className;
  w.text = title;
  w.proc = found->proc;
  w.parent = parent;
  w.visible = (style & kWsVisible) != 0;
  // CW_USEDEFAULT places and sizes the window as the system likes.
  if (x == platform::kCwUseDefault) x = 26, y = 26;
  // A default width replaces the height too, whatever was passed: placed at 26, 26 the window then
  // reaches to 826, 626.
  if (width == platform::kCwUseDefault) width = 800, height = 600;
  w.rect = platform::Rect{x, y, x + width, y + height};
  const Handle h = kernel_.NewHandle();
  windows[h] = w;
  return h;
}

// Builds the controls, stores the dialog, sends it kInitDialog and only then shows it. Call looks
// the window up in the map, so storing it must come first; showing it last lets the first focus
// and paint follow what the init handler changed.
Handle SimWindowing::MakeDialog(int id, Handle owner, platform::WindowProc proc, std::intptr_t param, bool modal) {
  auto t = dialogs_.find(id);
  if (t == dialogs_.end()) {
    kernel_.lastError = err::kResourceNameNotFound;
    return kNullHandle;
  }
  const DialogTemplate& tpl = t->second;
  const Handle h = kernel_.NewHandle();
  Window w;
  w.className = L"#32770";
  w.text = tpl.caption;
  w.proc = proc;
  w.dialog = true;
  w.modal = modal;
  w.templateId = id;
  w.parent = owner;
  w.rect = platform::Rect{0, 0, tpl.width, tpl.height};
  for (const auto& c : tpl.controls) {
    Window control;
    control.className = c.kind;
    // A filled kind is what marks an entry as a control: Call, TopLevelOf and FindVisible all test
    // it.
    control.kind = c.kind;
    control.text = c.text;
    control.controlId = c.id;
    control.visible = c.visible;
    control.tabStop = c.tabStop;
    control.defaultButton = c.defaultButton;
    control.parent = h;
    const Handle ch = kernel_.NewHandle();
    windows[ch] = control;
    w.controls.push_back(ch);
  }
  windows[h] = w;
  Call(h, msg::kInitDialog, 0, param);
  // A modal dialog is shown even if its template is hidden.
  if (tpl.visible || modal) ShowWindow(h, platform::kSwShowNormal);
  return h;
}

Handle SimWindowing::CreateDialogParamW(Handle, int id, Handle owner, platform::WindowProc proc, std::intptr_t param) {
  // The fault is scripted on the template id written as decimal text, for example 101.
  if (auto code = kernel_.TakeFault("CreateDialogParamW", std::to_wstring(id))) {
    kernel_.lastError = *code;
    return kNullHandle;
  }
  return MakeDialog(id, owner, proc, param, false);
}

// Pumps messages itself until EndDialog has flagged the dialog, then destroys it. A dialog that
// ends during kInitDialog never enters the loop. The answer is -1 if the template is missing, or
// if a quit request or a failed GetMessageW stops the loop first.
std::intptr_t SimWindowing::DialogBoxParamW(Handle, int id, Handle owner, platform::WindowProc proc,
                                            std::intptr_t param) {
  const Handle dialog = MakeDialog(id, owner, proc, param, true);
  if (dialog == kNullHandle) return -1;
  while (!windows[dialog].ended) {
    platform::Message m;
    const int r = GetMessageW(m, kNullHandle, 0, 0);
    if (r == 0) {
      // A quit request ends the modal loop and stays for the outer loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (r == -1) break;
    // Messages for windows outside the dialog are still delivered while it is open.
    if (!IsDialogMessageW(dialog, m)) DispatchMessageW(m);
  }
  const std::intptr_t result = windows[dialog].ended ? windows[dialog].endResult : -1;
  DestroyWindow(dialog);
  return result;
}

bool SimWindowing::EndDialog(Handle dialog, std::intptr_t result) {
  auto it = windows.find(dialog);
  if (it == windows.end() || !it->second.dialog || it->second.destroyed) {
    kernel_.lastError = err::kInvalidWindowHandle;
    return false;
  }
  // Only flags and hides the dialog, so its procedure can finish the current message; for a modal
  // one, DialogBoxParamW sees the flag afterwards and destroys it.
  it->second.ended = true;
  it->second.endResult = result;
  it->second.visible = false;
  // Focus left inside a hidden dialog would make later scripted keys count as missed.
  if (focus != kNullHandle && TopLevelOf(focus) == dialog) focus = kNullHandle;
  return true;
}

bool SimWindowing::DestroyWindow(Handle window) {
  auto it = windows.find(window);
  if (it == windows.end() || it->second.destroyed) {
    kernel_.lastError = err::kInvalidWindowHandle;
    return false;
  }
  it->second.visible = false;
  // Must precede the destroyed flag, because Call drops messages to destroyed windows. The handler
  // can therefore still read the window's text and controls.
  Call(window, msg::kDestroy, 0, 0);
  windows[window].destroyed = true;
  // Controls are only flagged; they get no kDestroy of their own.
  for (Handle c : windows[window].controls) windows[c].destroyed = true;
  if (focus != kNullHandle && TopLevelOf(focus) == window) focus = kNullHandle;
  return true;
}

std::intptr_t SimWindowing::DefWindowProcW(Handle window, std::uint32_t message, std::uintptr_t, std::intptr_t) {
  if (message == msg::kPaint) {
    auto it = windows.find(window);
    // GetMessageW has already cleared the flag for a paint it produced; this covers a kPaint sent
    // straight to the window.
    if (it != windows.end()) it->second.needsPaint = false;
  }
  return 0;
}

// The single point where a message reaches a window. Controls have no procedure and are handled
// here; other windows run theirs, or the default handling when they have none. Unknown and
// destroyed windows answer 0.
std::intptr_t SimWindowing::Call(Handle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  auto it = windows.find(window);
  if (it == windows.end() || it->second.destroyed) return 0;
  Window& w = it->second;
  if (!w.kind.empty()) {
    // A push button tells its dialog that it was clicked.
    if (w.kind == L"button" && message == msg::kLButtonUp)
      return SendMessageW(w.parent, msg::kCommand, MakeWParam(w.controlId, 0), static_cast<std::intptr_t>(window));
    return 0;
  }
  // The sender gets the icon that was set before, whatever the procedure returns; the procedure
  // still sees the message.
  if (message == msg::kSetIcon && wParam == platform::kIconBig) {
    const Handle previous = w.bigIcon;
    w.bigIcon = static_cast<Handle>(lParam);
    if (w.proc) w.proc(window, message, wParam, lParam);
    return static_cast<std::intptr_t>(previous);
  }
  if (w.proc == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  const std::intptr_t r = w.proc(window, message, wParam, lParam);
  // A dialog procedure that did not handle WM_PAINT leaves it to the dialog's own painting.
  if (w.dialog && message == msg::kPaint && r == 0) DefWindowProcW(window, message, wParam, lParam);
  // A dialog procedure's return value tells whether it handled the message, not a result, so it is
  // not passed on to the sender.
  return w.dialog ? 0 : r;
}

std::intptr_t SimWindowing::SendMessageW(Handle window, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
  return Call(window, message, wParam, lParam);
}

Handle SimWindowing::GetParent(Handle window) {
  auto it = windows.find(window);
  return it == windows.end() ? kNullHandle : it->second.parent;
}

bool SimWindowing::GetWindowRect(Handle window, platform::Rect& out) {
  auto it = windows.find(window);
  if (it == windows.end() || it->second.destroyed) {
    kernel_.lastError = err::kInvalidWindowHandle;
    return false;
  }
  out = it->second.rect;
  return true;
}

bool SimWindowing::SetWindowPos(Handle window, Handle, std::int32_t x, std::int32_t y, std::int32_t cx,
                                std::int32_t cy, std::uint32_t flags) {
  auto it = windows.find(window);
  if (it == windows.end() || it->second.destroyed) {
    kernel_.lastError = err::kInvalidWindowHandle;
    return false;
  }
  platform::Rect& r = it->second.rect;
  // Size is kept by deriving it from the old edges: 10, 10, 210, 110 moved to 50, 60 becomes 50,
  // 60, 250, 160.
  if (flags & platform::kSwpNoSize) {
    cx = r.right - r.left;
    cy = r.bottom - r.top;
  }
  r = platform::Rect{x, y, x + cx, y + cy};
  return true;
}

// Returns whether the window was visible before, not whether the call worked, so the first show of
// a hidden window answers false.
bool SimWindowing::ShowWindow(Handle window, int command) {
  auto it = windows.find(window);
  if (it == windows.end() || it->second.destroyed) return false;
  const bool was = it->second.visible;
  it->second.visible = command != 0;
  // Only the change from hidden to visible asks for a paint and places the focus; showing a
  // visible window again does neither.
  if (!was && it->second.visible) {
    it->second.needsPaint = true;
    if (it->second.dialog) FocusFirstTabStop(window);
  }
  return was;
}

void SimWindowing::FocusFirstTabStop(Handle dialog) {
  // Focus that is already inside the dialog is kept, such as one set while it was initialised.
  if (focus != kNullHandle && TopLevelOf(focus) == dialog) return;
  for (Handle c : windows[dialog].controls)
    if (windows[c].visible && windows[c].tabStop) {
      focus = c;
      return;
    }
  // With no usable control the dialog itself takes the focus, so Escape and Enter still reach
  // IsDialogMessageW.
  focus = dialog;
}

Handle SimWindowing::GetDlgItem(Handle dialog, int id) {
  auto it = windows.find(dialog);
  if (it != windows.end())
    for (Handle c : it->second.controls)
      if (windows[c].controlId == id) return c;
  kernel_.lastError = err::kControlIdNotFound;
  return kNullHandle;
}

bool SimWindowing::SetWindowTextW(Handle window, const std::wstring& text) {
  auto it = windows.find(window);
  if (it == windows.end() || it->second.destroyed) {
    kernel_.lastError = err::kInvalidWindowHandle;
    return false;
  }
  it->second.text = text;
  return true;
}

int SimWindowing::GetWindowTextW(Handle window, std::wstring& out) {
  auto it = windows.find(window);
  out.clear();
  if (it == windows.end() || it->second.destroyed) {
    kernel_.lastError = err::kInvalidWindowHandle;
    return 0;
  }
  // Text is cut at 259 characters, and the length returned is that of the cut text.
  out = it->second.text.substr(0, 259);
  return static_cast<int>(out.size());
}

Handle SimWindowing::BeginPaint(Handle window) {
  auto it = windows.find(window);
  if (it == windows.end()) return kNullHandle;
  it->second.needsPaint = false;
  return GetDC(window);
}

bool SimWindowing::EndPaint(Handle window) {
  // The caller passes no device context, so the one BeginPaint made is found by its window.
  // Returning at once matters: ReleaseDC erases the entry the loop stands on.
  for (auto& [h, dc] : dcs_)
    if (dc.window == window) {
      ReleaseDC(window, h);
      return true;
    }
  return false;
}

Handle SimWindowing::GetDC(Handle window) {
  if (windows.count(window) == 0) return kNullHandle;
  const Handle h = kernel_.NewHandle();
  dcs_[h] = Dc{window, kNullHandle};
  ++liveDcs;
  return h;
}

int SimWindowing::ReleaseDC(Handle window, Handle dc) {
  auto it = dcs_.find(dc);
  // A memory DC carries a null window. Refusing null here, and refusing a real window in DeleteDC,
  // ties each kind of DC to its own release call and keeps liveDcs right.
  if (it == dcs_.end() || it->second.window != window || window == kNullHandle) return 0;
  dcs_.erase(it);
  --liveDcs;
  return 1;
}

Handle SimWindowing::CreateCompatibleDC(Handle) {
  const Handle h = kernel_.NewHandle();
  dcs_[h] = Dc{kNullHandle, kDefaultBitmap};
  ++liveDcs;
  return h;
}

bool SimWindowing::DeleteDC(Handle dc) {
  auto it = dcs_.find(dc);
  if (it == dcs_.end() || it->second.window != kNullHandle) return false;
  dcs_.erase(it);
  --liveDcs;
  return true;
}

Handle SimWindowing::SelectObject(Handle dc, Handle object) {
  auto it = dcs_.find(dc);
  // The default bitmap was never loaded, so it has to be let through by name for callers that put
  // the old bitmap back before DeleteDC.
  if (it == dcs_.end() || (object != kDefaultBitmap && liveBitmapIds_.count(object) == 0)) return kNullHandle;
  // A window DC starts with nothing selected and reports the default bitmap as its previous one.
  const Handle previous = it->second.selected == kNullHandle ? kDefaultBitmap : it->second.selected;
  it->second.selected = object;
  return previous;
}

bool SimWindowing::BitBlt(Handle dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                          Handle source, std::int32_t, std::int32_t, std::uint32_t) {
  auto to = dcs_.find(dc), from = dcs_.find(source);
  if (to == dcs_.end() || from == dcs_.end()) return false;
  // The draw is logged under the resource id, not the handle, so it can still be identified after
  // the bitmap is deleted. A source that holds the default bitmap is logged as 0.
  auto bitmap = liveBitmapIds_.find(from->second.selected);
  draws.push_back(Draw{to->second.window, bitmap == liveBitmapIds_.end() ? 0 : bitmap->second, x, y, width, height});
  return true;
}

// Climbs from a control to the window that holds it. An owned dialog has an empty kind, so the
// climb stops there and does not go on to its owner.
Handle SimWindowing::TopLevelOf(Handle window) const {
  auto it = windows.find(window);
  while (it != windows.end() && !it->second.kind.empty()) it = windows.find(it->second.parent);
  return it == windows.end() ? kNullHandle : it->first;
}

// Turns the next scripted input into queued messages. True means that an input was used up, even
// if it hit nothing and went to missedInput; GetMessageW then tries the next one.
bool SimWindowing::TakeInput() {
  if (input.empty()) return false;
  const Input in = input.front();
  input.pop_front();
  switch (in.kind) {
    case Input::kClick: {
      const Handle top = FindVisible(in.caption);
      Handle button = top == kNullHandle ? kNullHandle : GetDlgItem(top, in.controlId);
      if (button == kNullHandle || !windows[button].visible) {
        missedInput.push_back(L"click " + std::to_wstring(in.controlId) + L" in \"" + in.caption + L"\"");
        return true;
      }
      // The click moves the focus before its messages are handled, so a following Enter acts on
      // this button. Call turns the release, not the press, into a command.
      focus = button;
      queue_.push_back(platform::Message{button, msg::kLButtonDown, 0, 0});
      queue_.push_back(platform::Message{button, msg::kLButtonUp, 0, 0});
      return true;
    }
    case Input::kKey:
    case Input::kAltChar: {
      const Handle target = focus;
      if (target == kNullHandle || !windows[TopLevelOf(target)].visible) {
        missedInput.push_back(L"key " + std::to_wstring(in.code) + L" with no focused window");
        return true;
      }
      // The lParam bit 0x20000000 says that Alt is held; TranslateAcceleratorW tests the same bit.
      queue_.push_back(platform::Message{target, in.kind == Input::kKey ? msg::kKeyDown : msg::kSysChar, in.code,
                                         in.kind == Input::kAltChar ? std::intptr_t(0x20000000) : 0});
      return true;
    }
  }
  return false;
}

// Serves sources in a fixed order: a restart, queued messages, a quit request, paints, and last
// the scripted input. A quit therefore waits for the queue to drain, and each new input meets
// windows that have already been sent their paints.
int SimWindowing::GetMessageW(platform::Message& out, Handle, std::uint32_t, std::uint32_t) {
  if (auto code = kernel_.TakeFault("GetMessageW", L"")) {
    kernel_.lastError = *code;
    return -1;
  }
  for (;;) {
    if (endedByRestart) {
      // The process was ended by the restart; the loop never sees another message.
      out = platform::Message{kNullHandle, msg::kQuit, 0, 0};
      return 0;
    }
    if (!queue_.empty()) {
      out = queue_.front();
      queue_.pop_front();
      return 1;
    }
    if (quitPosted) {
      // A quit is delivered once, which is why DialogBoxParamW has to post it again for the outer
      // loop.
      quitPosted = false;
      out = platform::Message{kNullHandle, msg::kQuit, static_cast<std::uintptr_t>(quitCode), 0};
      return 0;
    }
    for (auto& [h, w] : windows)
      if (w.needsPaint && w.visible && !w.destroyed) {
        // Cleared before delivery, or a procedure that never paints would be sent the same message
        // forever.
        w.needsPaint = false;
        out = platform::Message{h, msg::kPaint, 0, 0};
        return 1;
      }
    if (!TakeInput()) {
      // With the script used up, no message could ever arrive, so the call fails instead of
      // waiting; starved lets a test tell this from a scripted fault.
      starved = true;
      kernel_.lastError = platform::err::kInvalidHandle;
      return -1;
    }
  }
}

int SimWindowing::TranslateAcceleratorW(Handle window, Handle accelerators, const platform::Message& message) {
  auto table = acceleratorTables_.find(accelerators);
  if (table == acceleratorTables_.end() || window == kNullHandle) return 0;
  const bool alt = (message.lParam & 0x20000000) != 0;
  if (message.message != (alt ? msg::kSysChar : msg::kChar)) return 0;
  for (const auto& a : table->second)
    if (static_cast<std::uint32_t>(a.character) == message.wParam && a.alt == alt) {
      // The high half of 1 marks a command from an accelerator: command 40 arrives as 0x10028. A
      // button click sends 0 there.
      SendMessageW(window, msg::kCommand, MakeWParam(a.command, 1), 0);
      return 1;
    }
  return 0;
}

// True means that the message has been dealt with, dispatch included, so the caller must not
// dispatch it again.
bool SimWindowing::IsDialogMessageW(Handle dialog, const platform::Message& message) {
  auto it = windows.find(dialog);
  if (it == windows.end() || it->second.destroyed || TopLevelOf(message.window) != dialog) return false;
  if (message.message != msg::kKeyDown) return DispatchMessageW(message), true;
  const std::vector<Handle>& controls = it->second.controls;
  switch (message.wParam) {
    case platform::kVkEscape:
      SendMessageW(dialog, msg::kCommand, MakeWParam(platform::kIdCancel, 0), 0);
      return true;
    case platform::kVkReturn: {
      int id = 0;
      // A focused button wins, then the first default button, then kIdOk. With the focus in a text
      // field and button 3 as default, Enter sends 3.
      if (focus != kNullHandle && windows[focus].kind == L"button") id = windows[focus].controlId;
      for (Handle c : controls)
        if (id == 0 && windows[c].defaultButton) id = windows[c].controlId;
      SendMessageW(dialog, msg::kCommand, MakeWParam(id == 0 ? platform::kIdOk : id, 0), 0);
      return true;
    }
    case platform::kVkTab: {
      std::vector<Handle> stops;
      for (Handle c : controls)
        if (windows[c].visible && windows[c].tabStop) stops.push_back(c);
      if (!stops.empty()) {
        std::size_t i = 0;
        while (i < stops.size() && stops[i] != focus) ++i;
        // Wraps at the end: with three stops and the focus on the last, (2 + 1) % 3 leads to the
        // first. A focus that is not among the stops also goes to the first.
        focus = stops[i >= stops.size() ? 0 : (i + 1) % stops.size()];
      }
      return true;
    }
    default:
      // Other keys are swallowed: the control that has the focus never gets the key message.
      return true;
  }
}

std::intptr_t SimWindowing::DispatchMessageW(const platform::Message& message) {
  if (message.window == kNullHandle) return 0;
  return Call(message.window, message.message, message.wParam, message.lParam);
}

void SimWindowing::PostQuitMessage(int exitCode) {
  // Nothing is queued; GetMessageW builds the quit message later from this flag, and a second
  // request before then replaces the exit code.
  quitPosted = true;
  quitCode = exitCode;
}

}  // namespace sim
