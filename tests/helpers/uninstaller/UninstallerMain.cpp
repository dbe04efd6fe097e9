// tarvo-uninstaller: stands in for the install manager's own uninstaller. It
// answers the exit code kept beside it ("<own path>.exitcode", 0 when there is
// none) and, when that is 0, takes the install manager's registration away as
// the real uninstaller would, so that a later run finds no install manager.
// While "<own path>.hold" exists it first writes "<own path>.started" and waits:
// a test can end the prefix while the uninstaller runs.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring OwnPath() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return self;
}

DWORD ExitCode() {
  HANDLE file = ::CreateFileW((OwnPath() + L".exitcode").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  char text[32] = {};
  DWORD got = 0;
  ::ReadFile(file, text, sizeof text - 1, &got, nullptr);
  ::CloseHandle(file);
  return static_cast<DWORD>(std::strtoul(text, nullptr, 0));
}

bool NativeX64() {
  SYSTEM_INFO info{};
  ::GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WaitWhileHeld() {
  const std::wstring hold = OwnPath() + L".hold";
  if (!Exists(hold)) return;
  HANDLE started = ::CreateFileW((OwnPath() + L".started").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (started != INVALID_HANDLE_VALUE) ::CloseHandle(started);
  while (Exists(hold)) ::Sleep(100);
}

}  // namespace

int wmain() {
  WaitWhileHeld();
  const DWORD code = ExitCode();
  if (code != 0) return static_cast<int>(code);
  const std::wstring install =
      NativeX64() ? L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install" : L"SOFTWARE\\Kelby Technologies\\Install";
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (install + L"\\Kelby Brisel Install Manager").c_str(), KEY_WOW64_64KEY, 0);
  // The parent goes too when nothing else is registered under it (the call refuses otherwise).
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, install.c_str(), KEY_WOW64_64KEY, 0);
  return 0;
}
