// Driver Install Frameworks (difxapi.dll): the one call the system makes.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Errors.h"

namespace platform {

constexpr std::uint32_t kDriverPackageForce = 0x00000004;
constexpr std::uint32_t kDriverPackageDeleteFiles = 0x00000020;
constexpr std::uint32_t kDriverPackageSilent = 0x00000002;

class DriverPackages {
 public:
  virtual ~DriverPackages() = default;
  // DriverPackageUninstallW(inf, flags, no installer information, reboot flag): 0 when the package
  // is gone from the system; otherwise the error code (2 for an INF path that names no file, empty
  // included; 0xE0000302 for an INF whose package is not in the driver store).
  [[nodiscard]] virtual std::uint32_t DriverPackageUninstallW(const std::wstring& infPath, std::uint32_t flags,
                                                              bool& needReboot) = 0;
  // SetupCopyOEMInfW(source, no media root, SPOST_PATH, no copy flags): adds the package whose INF
  // is `sourceInf` to the driver store and publishes it as an oemN.inf; an INF published with the
  // same bytes already answers that name. False with the last error set (2 for a missing INF);
  // `publishedPath` holds the published INF's full path.
  [[nodiscard]] virtual bool SetupCopyOEMInfW(const std::wstring& sourceInf, std::wstring& publishedPath) = 0;
};

}  // namespace platform
