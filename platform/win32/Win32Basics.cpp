// Win32 message boxes, system information and resources.
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <iterator>
#include <vector>

#include "Win32Ports.h"

namespace platform::win32 {

int Win32Ui::MessageBoxW(Handle owner, const std::wstring& text, const std::wstring& caption, std::uint32_t type) {
  return ::MessageBoxW(reinterpret_cast<HWND>(owner), text.c_str(), caption.c_str(), type);
}

std::uint32_t Win32System::GetLastError() { return ::GetLastError(); }

void Win32System::SetLastError(std::uint32_t code) { ::SetLastError(code); }

bool Win32System::GetVersionExW(OsVersion& out) {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const BOOL ok = ::GetVersionExW(&info);
#pragma GCC diagnostic pop
  out = OsVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, info.dwPlatformId};
  return ok != FALSE;
}

std::uint16_t Win32System::GetNativeProcessorArchitecture() {
  using NativeInfo = void(WINAPI*)(LPSYSTEM_INFO);
  SYSTEM_INFO info{};
  const auto native = reinterpret_cast<NativeInfo>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetNativeSystemInfo")));
  if (native != nullptr) {
    native(&info);
  } else {
    ::GetSystemInfo(&info);
  }
  return info.wProcessorArchitecture;
}

bool Win32System::IsWow64Process() {
  using IsWow64 = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto query = reinterpret_cast<IsWow64>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
  BOOL wow64 = FALSE;
  return query != nullptr && query(::GetCurrentProcess(), &wow64) != FALSE && wow64 != FALSE;
}

LocalTime Win32System::CurrentLocalTime() {
  __time64_t now = ::_time64(nullptr);
  struct tm t {};
  ::_localtime64_s(&t, &now);
  return LocalTime{t.tm_year + 1900, t.tm_mon, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::int32_t Win32System::LocalTimeOffsetMinutes() {
  TIME_ZONE_INFORMATION zone{};
  const DWORD id = ::GetTimeZoneInformation(&zone);
  if (id == TIME_ZONE_ID_INVALID) return 0;
  const LONG extra = id == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : id == TIME_ZONE_ID_STANDARD ? zone.StandardBias : 0;
  return -static_cast<std::int32_t>(zone.Bias + extra);
}

std::uint32_t Win32System::ExpandEnvironmentStringsW(const std::wstring& source, std::uint32_t bufferChars,
                                                    std::wstring& out) {
  std::vector<wchar_t> buffer(bufferChars + 1, L'\0');
  const DWORD n = ::ExpandEnvironmentStringsW(source.c_str(), buffer.data(), bufferChars);
  if (n != 0 && n <= bufferChars) out.assign(buffer.data());
  return n;
}

int Win32System::CompareStringOrdinal(const std::wstring& a, const std::wstring& b, bool ignoreCase) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                ignoreCase ? TRUE : FALSE);
}

int Win32System::LCMapStringExUppercase(const std::wstring& in, std::wstring& out) {
  std::vector<wchar_t> buffer(in.size() + 1);
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, in.c_str(), static_cast<int>(in.size()),
                                buffer.data(), static_cast<int>(buffer.size()), nullptr, nullptr, 0);
  if (n > 0) out.assign(buffer.data(), static_cast<std::size_t>(n));
  return n;
}

void Win32System::PrintToStandardOutput(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void Win32System::PrintToStandardError(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

bool Win32System::GetStandardOutputConsoleMode(std::uint32_t& mode) {
  DWORD got = 0;
  if (::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &got) == 0) return false;
  mode = got;
  return true;
}

namespace {
// The portable handlers, bound to Windows' calling convention by one trampoline that Windows
// holds while any is added; newest first, as Windows calls its own list.
SRWLOCK g_handlersLock = SRWLOCK_INIT;
std::vector<ConsoleCtrlHandler> g_handlers;

// The list's lock for a scope: Windows calls the trampoline on a thread of its own.
class HandlersHeld {
 public:
  HandlersHeld() { ::AcquireSRWLockExclusive(&g_handlersLock); }
  ~HandlersHeld() { ::ReleaseSRWLockExclusive(&g_handlersLock); }
  HandlersHeld(const HandlersHeld&) = delete;
  HandlersHeld& operator=(const HandlersHeld&) = delete;
};

BOOL WINAPI ConsoleCtrlTrampoline(DWORD ctrlType) {
  std::vector<ConsoleCtrlHandler> handlers;
  {
    const HandlersHeld held;
    handlers = g_handlers;
  }
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    if (*it != nullptr && (*it)(ctrlType)) return TRUE;
  return FALSE;
}
}  // namespace

bool Win32System::SetConsoleCtrlHandler(ConsoleCtrlHandler handler, bool add) {
  const HandlersHeld held;
  if (add) {
    if (g_handlers.empty() && ::SetConsoleCtrlHandler(ConsoleCtrlTrampoline, TRUE) == 0) return false;
    g_handlers.push_back(handler);
    return true;
  }
  for (auto it = g_handlers.rbegin(); it != g_handlers.rend(); ++it) {
    if (*it != handler) continue;
    g_handlers.erase(std::next(it).base());
    if (g_handlers.empty()) (void)::SetConsoleCtrlHandler(ConsoleCtrlTrampoline, FALSE);
    return true;
  }
  // The answer Windows gives for a handler it does not hold.
  ::SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

namespace {
LPCWSTR AsResource(const ResourceId& id) {
  return id.name.empty() ? MAKEINTRESOURCEW(id.id) : id.name.c_str();
}
HMODULE AsModule(Handle h) { return reinterpret_cast<HMODULE>(h); }
}  // namespace

Handle Win32Resources::GetModuleHandleW(const std::wstring& moduleName) {
  return reinterpret_cast<Handle>(::GetModuleHandleW(moduleName.empty() ? nullptr : moduleName.c_str()));
}

std::uint32_t Win32Resources::GetModuleFileNameW(Handle module, std::wstring& out) {
  // The call truncates silently when the buffer is short: grow until the path fits.
  std::vector<wchar_t> buffer(260);
  while (buffer.size() <= 32768) {
    const DWORD n = ::GetModuleFileNameW(AsModule(module), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return 0;
    if (n < buffer.size()) {
      out.assign(buffer.data(), n);
      return n;
    }
    buffer.resize(buffer.size() * 2);
  }
  ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return 0;
}

Handle Win32Resources::FindResourceW(Handle module, const ResourceId& name, const ResourceId& type) {
  return reinterpret_cast<Handle>(::FindResourceW(AsModule(module), AsResource(name), AsResource(type)));
}

std::uint32_t Win32Resources::SizeofResource(Handle module, Handle resource) {
  return ::SizeofResource(AsModule(module), reinterpret_cast<HRSRC>(resource));
}

bool Win32Resources::LoadResourceBytes(Handle module, Handle resource, std::string& bytes) {
  const HGLOBAL loaded = ::LoadResource(AsModule(module), reinterpret_cast<HRSRC>(resource));
  if (loaded == nullptr) return false;
  const void* data = ::LockResource(loaded);
  if (data == nullptr) return false;
  bytes.assign(static_cast<const char*>(data), SizeofResource(module, resource));
  return true;
}

}  // namespace platform::win32
