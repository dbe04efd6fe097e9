#include "removal/DriverHelperUtility.h"

#include "common/LogFile.h"
#include "platform/Platform.h"

std::wstring engine::DriverHelperUtility::GetOSName() {
  std::wstring name;
  try {
    platform::OsVersion version;
    if (platform::SystemPort().GetVersionExW(version)) {
      if (version.major == 6 && version.minor == 1) {
        name = L"Windows 7";
      } else if (version.major == 6 && version.minor == 2) {
        name = L"Windows 8";
      }
    }
  } catch (...) {
    WriteCatchLog(L"DriverHelperUtility::UnInstallDriver");
  }
  return name;
}
