// Windows Installer (msi.dll): the products related to an upgrade code, and a
// product's state.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

constexpr int kInstallStateUnknown = -1;  // INSTALLSTATE_UNKNOWN: no such product
constexpr int kInstallStateDefault = 5;   // INSTALLSTATE_DEFAULT: installed for the machine or this user

class Installer {
 public:
  virtual ~Installer() = default;
  // MsiEnumRelatedProductsW (the entry at ordinal 205 of msi.dll) with a 39-character buffer:
  // 0 with the product code (a GUID in braces) in `product`; 259 past the last related product;
  // 87 for an upgrade code that is not a GUID in braces or a reserved value other than 0; 1610
  // when the installer's configuration is damaged. `product` is untouched unless 0 is answered.
  [[nodiscard]] virtual std::uint32_t MsiEnumRelatedProductsW(const std::wstring& upgradeCode, std::uint32_t reserved,
                                                              std::uint32_t index, std::wstring& product) = 0;
  // MsiQueryProductStateW: kInstallStateDefault for an installed product, kInstallStateUnknown
  // for a code that names none (or is not a GUID).
  [[nodiscard]] virtual int MsiQueryProductStateW(const std::wstring& product) = 0;
};

}  // namespace platform
