// Driver packages: one forwarding call into difxapi.dll, imported by name, and SetupAPI's copy
// of a package into the store.
#include "Win32DriverPackages.h"

#include <windows.h>
#include <setupapi.h>

#include "difxapi.h"

namespace platform::win32 {

std::uint32_t Win32DriverPackages::DriverPackageUninstallW(const std::wstring& infPath, std::uint32_t flags,
                                                           bool& needReboot) {
  BOOL reboot = FALSE;
  const DWORD rc = ::DriverPackageUninstallW(infPath.c_str(), flags, nullptr, &reboot);
  needReboot = reboot != FALSE;
  return rc;
}

bool Win32DriverPackages::SetupCopyOEMInfW(const std::wstring& sourceInf, std::wstring& publishedPath) {
  wchar_t buffer[MAX_PATH] = {};
  DWORD needed = 0;
  if (!::SetupCopyOEMInfW(sourceInf.c_str(), nullptr, SPOST_PATH, 0, buffer, MAX_PATH, &needed, nullptr)) return false;
  publishedPath = buffer;
  return true;
}

}  // namespace platform::win32
