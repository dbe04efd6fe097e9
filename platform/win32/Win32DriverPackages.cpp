// Driver packages: one forwarding call into difxapi.dll, imported by name.
#include "Win32DriverPackages.h"

#include "difxapi.h"

namespace platform::win32 {

std::uint32_t Win32DriverPackages::DriverPackageUninstallW(const std::wstring& infPath, std::uint32_t flags,
                                                           bool& needReboot) {
  BOOL reboot = FALSE;
  const DWORD rc = ::DriverPackageUninstallW(infPath.c_str(), flags, nullptr, &reboot);
  needReboot = reboot != FALSE;
  return rc;
}

}  // namespace platform::win32
