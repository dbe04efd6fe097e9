// Win32 tray icon, shell execution, restart and the named mutex.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "Win32Windowing.h"

namespace platform::win32 {
namespace {
// Cuts text to fit and always terminates it: with capacity 128, a text of 200 characters keeps 127
// and a text of 127 stays whole. Capacity must be at least 1.
void CopyText(wchar_t* to, std::size_t capacity, const std::wstring& from) {
  const std::size_t n = from.size() < capacity ? from.size() : capacity - 1;
  from.copy(to, n);
  to[n] = L'\0';
}
const wchar_t* OrNull(const std::wstring& s) { return s.empty() ? nullptr : s.c_str(); }
}  // namespace

bool Win32TrayIcon::Shell_NotifyIconW(std::uint32_t action, const NotifyIconData& d) {
  // Zeroed first, so members that are not set below reach the shell as 0.
  NOTIFYICONDATAW n{};
  // The caller's size is passed on, since the shell reads it to tell which version of the
  // structure it has.
  n.cbSize = d.cbSize;
  n.hWnd = reinterpret_cast<HWND>(d.hWnd);
  n.uID = d.uID;
  n.uFlags = d.uFlags;
  n.uCallbackMessage = d.uCallbackMessage;
  n.hIcon = reinterpret_cast<HICON>(d.hIcon);
  CopyText(n.szTip, ARRAYSIZE(n.szTip), d.szTip);
  CopyText(n.szInfo, ARRAYSIZE(n.szInfo), d.szInfo);
  // Shares its storage with uVersion, so this is also where the version for NIM_SETVERSION goes.
  n.uTimeout = d.uTimeout;
  CopyText(n.szInfoTitle, ARRAYSIZE(n.szInfoTitle), d.szInfoTitle);
  n.dwInfoFlags = d.dwInfoFlags;
  return ::Shell_NotifyIconW(action, &n) != FALSE;
}

std::intptr_t Win32Shell::ShellExecuteW(Handle window, const std::wstring& verb, const std::wstring& file,
                                        const std::wstring& parameters, const std::wstring& directory, int show) {
  // Not a real instance handle: values above 32 mean success, lower ones are error codes. Empty
  // texts go as null, which for the verb means the default action.
  return reinterpret_cast<std::intptr_t>(::ShellExecuteW(reinterpret_cast<HWND>(window), OrNull(verb), OrNull(file),
                                                         OrNull(parameters), OrNull(directory), show));
}

// The restart sequence starts here: open the token, look up the privilege, enable it, close the
// token, then call ExitWindowsEx.
bool Win32Shutdown::OpenProcessToken(std::uint32_t access, Handle& token) {
  HANDLE h = nullptr;
  const BOOL ok = ::OpenProcessToken(::GetCurrentProcess(), access, &h);
  token = reinterpret_cast<Handle>(h);
  return ok != FALSE;
}

// The id is looked up on the local system and can differ after a reboot, so it should not be
// stored.
bool Win32Shutdown::LookupPrivilegeValueW(const std::wstring& name, Luid& out) {
  LUID luid{};
  const BOOL ok = ::LookupPrivilegeValueW(nullptr, name.c_str(), &luid);
  out = Luid{luid.LowPart, luid.HighPart};
  return ok != FALSE;
}

bool Win32Shutdown::AdjustTokenPrivileges(Handle token, const Luid& privilege, std::uint32_t attributes) {
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Luid.LowPart = privilege.lowPart;
  tp.Privileges[0].Luid.HighPart = privilege.highPart;
  tp.Privileges[0].Attributes = attributes;
  // True does not prove that the privilege was granted: when the token lacks it, the call still
  // succeeds and GetLastError gives ERROR_NOT_ALL_ASSIGNED.
  return ::AdjustTokenPrivileges(reinterpret_cast<HANDLE>(token), FALSE, &tp, 0, nullptr, nullptr) != FALSE;
}

bool Win32Shutdown::CloseToken(Handle token) { return ::CloseHandle(reinterpret_cast<HANDLE>(token)) != FALSE; }

// True means the shutdown has begun, not that it is complete; other applications can still hold it
// up.
bool Win32Shutdown::ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) {
  return ::ExitWindowsEx(flags, reason) != FALSE;
}

// An existing mutex of that name is opened and its handle returned, with ERROR_ALREADY_EXISTS in
// GetLastError. The caller must read that at once; initialOwner has no effect in that case.
Handle Win32Mutexes::CreateMutexW(bool initialOwner, const std::wstring& name) {
  return reinterpret_cast<Handle>(::CreateMutexW(nullptr, initialOwner ? TRUE : FALSE, name.c_str()));
}

}  // namespace platform::win32
