/*
 * Finds out at run time whether the process runs under Wine, and as which user, so that a test can
 * pick the matching expectation; outside a Windows build both answers are false.
 */
#include "Wine.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace contract {

bool UnderWine() {
#ifdef _WIN32
  static const bool wine = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
#else
  return false;
#endif
}

bool UnderWineAsRoot() {
#ifdef _WIN32
  if (!UnderWine()) return false;
  // Wine names the Windows user after the Unix one.
  wchar_t name[64] = {};
  const DWORD n = ::GetEnvironmentVariableW(L"USERNAME", name, 64);
  // A result of 0 means unset, and 64 or more means the name did not fit; neither counts as root.
  return n > 0 && n < 64 && std::wstring(name) == L"root";
#else
  return false;
#endif
}

std::string WineMark(const char* difference) {
  if (!UnderWine()) return "Windows' behaviour";
  return std::string("known Wine difference: ") + difference + " (if Wine now behaves as Windows, drop this mark)";
}

}  // namespace contract
