// Win32 Windows Installer: one forwarding call per operation. The related-product
// enumeration is bound by its ordinal, 205, as the program has always bound it.
#include "Win32Installer.h"

#include <windows.h>
// msi.h needs the types windows.h declares.
#include <msi.h>

namespace platform::win32 {
namespace {

using EnumRelatedProducts = UINT(WINAPI*)(LPCWSTR, DWORD, DWORD, LPWSTR);
constexpr WORD kEnumRelatedProductsOrdinal = 205;

EnumRelatedProducts BoundEnumRelatedProducts() {
  // msi.dll stays loaded for the life of the process.
  static const EnumRelatedProducts call = [] {
    HMODULE msi = ::LoadLibraryW(L"msi.dll");
    if (msi == nullptr) return EnumRelatedProducts{};
    return reinterpret_cast<EnumRelatedProducts>(
        reinterpret_cast<void*>(::GetProcAddress(msi, MAKEINTRESOURCEA(kEnumRelatedProductsOrdinal))));
  }();
  return call;
}

}  // namespace

std::uint32_t Win32Installer::MsiEnumRelatedProductsW(const std::wstring& upgradeCode, std::uint32_t reserved,
                                                      std::uint32_t index, std::wstring& product) {
  const EnumRelatedProducts call = BoundEnumRelatedProducts();
  if (call == nullptr) return ::GetLastError();
  wchar_t buffer[39] = {};
  const UINT rc = call(upgradeCode.c_str(), reserved, index, buffer);
  if (rc == ERROR_SUCCESS) product.assign(buffer);
  return rc;
}

int Win32Installer::MsiQueryProductStateW(const std::wstring& product) {
  return ::MsiQueryProductStateW(product.c_str());
}

}  // namespace platform::win32
