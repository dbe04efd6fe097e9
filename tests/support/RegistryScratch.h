// Registry helpers shared by the registry tests: the configuration's doubled
// separators, and a scratch key per case under HKEY_CURRENT_USER.
#pragma once
#include <string>

#include "platform/Owners.h"

namespace contract {

// A key path as the configuration writes it: every separator doubled.
inline std::wstring Doubled(const std::wstring& path) {
  std::wstring out;
  for (wchar_t ch : path) {
    out += ch;
    if (ch == L'\\') out += ch;
  }
  return out;
}

// The parent of every case's scratch key.
inline const std::wstring& ScratchKeyParent() {
  static const std::wstring parent = L"Software\\TarvoContract";
  return parent;
}

// Deletes a case's scratch key, and the shared parent once the last case has left it empty.
inline void RemoveScratchKey(const std::wstring& base) {
  auto& reg = platform::RegistryPort();
  // Cleanup: the key may be gone already.
  (void)reg.SHDeleteKeyW(platform::kHkeyCurrentUser, base);
  platform::RegKey parent;
  std::uint32_t subKeys = 1, values = 0;
  if (reg.RegOpenKeyExW(platform::kHkeyCurrentUser, ScratchKeyParent(), 0, platform::kKeyRead, parent.Receive()) == 0 &&
      reg.RegQueryInfoKeyW(parent.Get(), subKeys, values) == 0 && subKeys == 0 && values == 0) {
    parent.Reset();
    // Cleanup: the key may be gone already.
    (void)reg.SHDeleteKeyW(platform::kHkeyCurrentUser, ScratchKeyParent());
  }
}

}  // namespace contract
