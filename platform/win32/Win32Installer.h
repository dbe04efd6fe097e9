// The Win32 Windows Installer adapter: msi.dll.
#pragma once
#include "platform/Platform.h"

namespace platform::win32 {

class Win32Installer : public Installer {
 public:
  std::uint32_t MsiEnumRelatedProductsW(const std::wstring& upgradeCode, std::uint32_t reserved, std::uint32_t index,
                                        std::wstring& product) override;
  int MsiQueryProductStateW(const std::wstring& product) override;
};

}  // namespace platform::win32
