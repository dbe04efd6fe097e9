// Win32 windows, dialogs, drawing and the message loop. Window and dialog
// procedures of the logic are plain functions; two trampolines bind them.
#include <windows.h>

#include <map>

#include "Win32Windowing.h"

namespace platform::win32 {
namespace {

// The logic sees only the neutral Handle; these casts turn it back into the Win32 type and change
// no bits.
HWND W(Handle h) { return reinterpret_cast<HWND>(h); }
HDC Dc(Handle h) { return reinterpret_cast<HDC>(h); }
HINSTANCE Inst(Handle h) { return reinterpret_cast<HINSTANCE>(h); }
template <typename T>
Handle H(T p) {
  return reinterpret_cast<Handle>(p);
}

// Window procedures by class atom: the program registers its classes once per process.
std::map<ATOM, WindowProc>& ClassProcs() {
  // Built on first use, so it is ready whenever the first class is registered.
  static std::map<ATOM, WindowProc> procs;
  return procs;
}

// Every class registered here shares this one procedure. It reads the class atom from the window
// and looks up the logic's own procedure under it; an unknown atom gets the default handling.
LRESULT CALLBACK WindowTrampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto atom = static_cast<ATOM>(::GetClassLongPtrW(window, GCW_ATOM));
  const auto it = ClassProcs().find(atom);
  if (it == ClassProcs().end()) return ::DefWindowProcW(window, message, wParam, lParam);
  return it->second(H(window), message, wParam, lParam);
}

// The dialog's procedure travels in the creation parameter and is kept in DWLP_USER.
struct DialogBinding {
  // The creation parameter has room for one value, so procedure and caller's parameter travel
  // together by address.
  WindowProc proc;
  std::intptr_t param;
};

INT_PTR CALLBACK DialogTrampoline(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The binding sits on the stack of the creating method. That works because WM_INITDIALOG is
    // sent before the creating call returns, and the pointer is not kept after this message.
    const auto* binding = reinterpret_cast<const DialogBinding*>(lParam);
    ::SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(binding->proc));
    // The logic's procedure gets its own param in place of the binding's address.
    return binding->proc(H(dialog), message, wParam, binding->param);
  }
  const auto proc = reinterpret_cast<WindowProc>(::GetWindowLongPtrW(dialog, DWLP_USER));
  // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when DWLP_USER is still 0.
  // FALSE leaves them to the dialog manager. Since the slot is taken, dialog procedures must not
  // store anything of their own in DWLP_USER.
  return proc == nullptr ? FALSE : proc(H(dialog), message, wParam, lParam);
}

// The last message fetched, so that the calls that take it back see its time and point too.
thread_local MSG g_last{};

MSG AsMsg(const Message& m) {
  // Message carries four fields, and if all four match the last fetch, the full MSG is used.
  // Otherwise, for instance after a nested loop has fetched something else, one is rebuilt with
  // time and point at 0.
  if (g_last.hwnd == W(m.window) && g_last.message == m.message && g_last.wParam == m.wParam &&
      g_last.lParam == m.lParam)
    return g_last;
  MSG out{};
  out.hwnd = W(m.window);
  out.message = m.message;
  out.wParam = m.wParam;
  out.lParam = m.lParam;
  return out;
}

}  // namespace

int Win32Windowing::LoadStringW(Handle instance, int id, int bufferChars, std::wstring& out) {
  std::wstring buffer(static_cast<std::size_t>(bufferChars > 0 ? bufferChars : 1), L'\0');
  const int n = ::LoadStringW(Inst(instance), static_cast<UINT>(id), buffer.data(), bufferChars);
  // The returned length excludes the terminator, so a missing string gives 0 and an empty out.
  // Text longer than the buffer is cut to bufferChars - 1 characters.
  out.assign(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
  return n;
}

// Icons and cursors loaded this way are shared and must not be destroyed by the caller.
Handle Win32Windowing::LoadIconW(Handle instance, int id) { return H(::LoadIconW(Inst(instance), MAKEINTRESOURCEW(id))); }

Handle Win32Windowing::LoadCursorW(Handle instance, int id) {
  return H(::LoadCursorW(Inst(instance), MAKEINTRESOURCEW(id)));
}

Handle Win32Windowing::LoadAcceleratorsW(Handle instance, int id) {
  return H(::LoadAcceleratorsW(Inst(instance), MAKEINTRESOURCEW(id)));
}

// The bitmap belongs to the caller and ends with DeleteObject, after it has been selected out of
// any device context.
Handle Win32Windowing::LoadBitmapW(Handle instance, int id) {
  return H(::LoadBitmapW(Inst(instance), MAKEINTRESOURCEW(id)));
}

bool Win32Windowing::DeleteObject(Handle object) { return ::DeleteObject(reinterpret_cast<HGDIOBJ>(object)) != FALSE; }

std::uint16_t Win32Windowing::RegisterClassExW(const WindowClass& c) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = c.style;
  // The logic's procedure is not given to Windows; it is reached through the map.
  wc.lpfnWndProc = WindowTrampoline;
  wc.cbClsExtra = c.classExtra;
  wc.cbWndExtra = c.windowExtra;
  wc.hInstance = Inst(c.instance);
  wc.hIcon = reinterpret_cast<HICON>(c.icon);
  wc.hCursor = reinterpret_cast<HCURSOR>(c.cursor);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(c.background);
  // Menu id 0 stands for no menu.
  wc.lpszMenuName = c.menuId != 0 ? MAKEINTRESOURCEW(c.menuId) : nullptr;
  wc.lpszClassName = c.className.c_str();
  wc.hIconSm = reinterpret_cast<HICON>(c.smallIcon);
  const ATOM atom = ::RegisterClassExW(&wc);
  // Stored only on success, and before any window of the class can exist, so even the first
  // creation messages find their procedure. Registering the same class again fails with atom 0 and
  // leaves the earlier entry in place.
  if (atom != 0) ClassProcs()[atom] = c.proc;
  return atom;
}

Handle Win32Windowing::CreateWindowExW(std::uint32_t exStyle, const std::wstring& className,
                                       const std::wstring& title, std::uint32_t style, std::int32_t x,
                                       std::int32_t y, std::int32_t width, std::int32_t height, Handle parent,
                                       Handle menu, Handle instance) {
  // The procedure already receives WM_NCCREATE and WM_CREATE inside this call, before the caller
  // has the handle. The creation parameter is null, so it can't carry context there.
  return H(::CreateWindowExW(exStyle, className.c_str(), title.c_str(), style, x, y, width, height, W(parent),
                             reinterpret_cast<HMENU>(menu), Inst(instance), nullptr));
}

Handle Win32Windowing::CreateDialogParamW(Handle instance, int id, Handle owner, WindowProc proc,
                                          std::intptr_t param) {
  // A local is enough although the modeless dialog outlives this method: DialogTrampoline has
  // copied the procedure by the time the call returns.
  DialogBinding binding{proc, param};
  return H(::CreateDialogParamW(Inst(instance), MAKEINTRESOURCEW(id), W(owner), DialogTrampoline,
                                reinterpret_cast<LPARAM>(&binding)));
}

// Blocks in its own message loop until EndDialog, whose result becomes the return value.
std::intptr_t Win32Windowing::DialogBoxParamW(Handle instance, int id, Handle owner, WindowProc proc,
                                              std::intptr_t param) {
  DialogBinding binding{proc, param};
  return ::DialogBoxParamW(Inst(instance), MAKEINTRESOURCEW(id), W(owner), DialogTrampoline,
                           reinterpret_cast<LPARAM>(&binding));
}

// For dialogs from DialogBoxParamW; those from CreateDialogParamW end with DestroyWindow.
bool Win32Windowing::EndDialog(Handle dialog, std::intptr_t result) { return ::EndDialog(W(dialog), result) != FALSE; }

bool Win32Windowing::DestroyWindow(Handle window) { return ::DestroyWindow(W(window)) != FALSE; }

std::intptr_t Win32Windowing::DefWindowProcW(Handle window, std::uint32_t message, std::uintptr_t wParam,
                                             std::intptr_t lParam) {
  return ::DefWindowProcW(W(window), message, wParam, lParam);
}

std::intptr_t Win32Windowing::SendMessageW(Handle window, std::uint32_t message, std::uintptr_t wParam,
                                           std::intptr_t lParam) {
  return ::SendMessageW(W(window), message, wParam, lParam);
}

Handle Win32Windowing::GetParent(Handle window) { return H(::GetParent(W(window))); }

Handle Win32Windowing::GetDesktopWindow() { return H(::GetDesktopWindow()); }

bool Win32Windowing::GetWindowRect(Handle window, Rect& out) {
  RECT r{};
  if (!::GetWindowRect(W(window), &r)) return false;
  // Screen coordinates, with right and bottom just outside the window, so width is right minus
  // left.
  out = Rect{r.left, r.top, r.right, r.bottom};
  return true;
}

bool Win32Windowing::SetWindowPos(Handle window, Handle insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                                  std::int32_t cy, std::uint32_t flags) {
  return ::SetWindowPos(W(window), W(insertAfter), x, y, cx, cy, flags) != FALSE;
}

// Tells whether the window was visible before, not whether the call succeeded.
bool Win32Windowing::ShowWindow(Handle window, int command) { return ::ShowWindow(W(window), command) != FALSE; }

Handle Win32Windowing::GetDlgItem(Handle dialog, int id) { return H(::GetDlgItem(W(dialog), id)); }

bool Win32Windowing::SetWindowTextW(Handle window, const std::wstring& text) {
  return ::SetWindowTextW(W(window), text.c_str()) != FALSE;
}

int Win32Windowing::GetWindowTextW(Handle window, std::wstring& out) {
  wchar_t buffer[260] = {};
  // Takes at most 259 characters and the terminator. A result of 0 means either an empty title or
  // a failure.
  const int n = ::GetWindowTextW(W(window), buffer, 260);
  out.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  return n;
}

namespace {
// BeginPaint's structure lives until its EndPaint; paints do not nest per window.
std::map<HWND, PAINTSTRUCT>& Paints() {
  static std::map<HWND, PAINTSTRUCT> paints;
  return paints;
}
}  // namespace

Handle Win32Windowing::BeginPaint(Handle window) {
  // A map keeps its elements in place, so this reference stays valid if painting another window
  // adds an entry while BeginPaint is sending messages.
  PAINTSTRUCT& ps = Paints()[W(window)];
  return H(::BeginPaint(W(window), &ps));
}

bool Win32Windowing::EndPaint(Handle window) {
  const auto it = Paints().find(W(window));
  // Without a matching BeginPaint there is no structure to hand back, so nothing is called.
  if (it == Paints().end()) return false;
  const BOOL ok = ::EndPaint(W(window), &it->second);
  // Erased only after EndPaint has read the structure.
  Paints().erase(it);
  return ok != FALSE;
}

// Each GetDC is paired with ReleaseDC, while a context from CreateCompatibleDC ends with DeleteDC.
Handle Win32Windowing::GetDC(Handle window) { return H(::GetDC(W(window))); }

int Win32Windowing::ReleaseDC(Handle window, Handle dc) { return ::ReleaseDC(W(window), Dc(dc)); }

Handle Win32Windowing::CreateCompatibleDC(Handle dc) { return H(::CreateCompatibleDC(Dc(dc))); }

bool Win32Windowing::DeleteDC(Handle dc) { return ::DeleteDC(Dc(dc)) != FALSE; }

// Returns the object that was selected before; the caller puts it back before deleting the new
// object or the context.
Handle Win32Windowing::SelectObject(Handle dc, Handle object) {
  return H(::SelectObject(Dc(dc), reinterpret_cast<HGDIOBJ>(object)));
}

bool Win32Windowing::BitBlt(Handle dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            Handle source, std::int32_t sourceX, std::int32_t sourceY, std::uint32_t rop) {
  return ::BitBlt(Dc(dc), x, y, width, height, Dc(source), sourceX, sourceY, rop) != FALSE;
}

int Win32Windowing::GetMessageW(Message& out, Handle window, std::uint32_t first, std::uint32_t last) {
  // The result has three cases, hence int: positive for a message, 0 for WM_QUIT and -1 for an
  // error. A loop that tests only for nonzero would keep running on -1.
  const BOOL r = ::GetMessageW(&g_last, W(window), first, last);
  out = Message{H(g_last.hwnd), g_last.message, g_last.wParam, g_last.lParam};
  return r;
}

// Nonzero means the key was turned into a command and the message is finished, so the loop must
// not translate or dispatch it.
int Win32Windowing::TranslateAcceleratorW(Handle window, Handle accelerators, const Message& message) {
  MSG m = AsMsg(message);
  return ::TranslateAcceleratorW(W(window), reinterpret_cast<HACCEL>(accelerators), &m);
}

// True likewise means the message was handled, including its dispatch. Called before
// TranslateMessage, it gives modeless dialogs their Tab and arrow keys.
bool Win32Windowing::IsDialogMessageW(Handle dialog, const Message& message) {
  MSG m = AsMsg(message);
  return ::IsDialogMessageW(W(dialog), &m) != FALSE;
}

// Posts character messages for key presses, which later fetches return; the message itself still
// has to be dispatched.
bool Win32Windowing::TranslateMessage(const Message& message) {
  const MSG m = AsMsg(message);
  return ::TranslateMessage(&m) != FALSE;
}

std::intptr_t Win32Windowing::DispatchMessageW(const Message& message) {
  const MSG m = AsMsg(message);
  // Calls the window's procedure, WindowTrampoline for classes registered here, and returns its
  // result.
  return ::DispatchMessageW(&m);
}

// Only posts the request: GetMessageW returns 0 once the queue has no other messages, with
// exitCode in wParam.
void Win32Windowing::PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

}  // namespace platform::win32
