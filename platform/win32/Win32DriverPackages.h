// The driver-package port over our difxapi.dll.
#pragma once
#include "platform/DriverPackages.h"

namespace platform::win32 {

class Win32DriverPackages : public DriverPackages {
 public:
  std::uint32_t DriverPackageUninstallW(const std::wstring& infPath, std::uint32_t flags, bool& needReboot) override;
  bool SetupCopyOEMInfW(const std::wstring& sourceInf, std::wstring& publishedPath) override;
};

}  // namespace platform::win32
