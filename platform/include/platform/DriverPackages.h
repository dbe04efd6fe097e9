// Driver Install Frameworks (difxapi.dll): the one call the system makes.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

constexpr std::uint32_t kDriverPackageForce = 0x00000004;
constexpr std::uint32_t kDriverPackageDeleteFiles = 0x00000020;
constexpr std::uint32_t kDriverPackageSilent = 0x00000002;
// DIFx's own codes.
constexpr std::uint32_t kErrorDriverPackageNotInStore = 0xE0000302u;
constexpr std::uint32_t kErrorDriverStoreDeleteFailed = 0xE0000247u;
// SetupAPI's code, passed on by our difxapi.dll: a present device still uses the package.
constexpr std::uint32_t kErrorInfInUseByDevices = 0xE000023Du;

class DriverPackages {
 public:
  virtual ~DriverPackages() = default;
  // DriverPackageUninstallW(inf, flags, no installer information, reboot flag): 0 when the package
  // is gone from the system; otherwise the error code (2 for an INF path that names no file, empty
  // included; 0xE0000302 for an INF whose package is not in the driver store).
  virtual std::uint32_t DriverPackageUninstallW(const std::wstring& infPath, std::uint32_t flags,
                                                bool& needReboot) = 0;
};

}  // namespace platform
