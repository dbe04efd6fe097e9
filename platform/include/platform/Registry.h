// Registry keys and values (advapi32) and the shell's recursive key deletion.
// Every call answers the Win32 status code (a LONG) as the real call does.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeyWrite = 0x20006;
constexpr std::uint32_t kKeyAllAccess = 0xF003F;

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

class Registry {
 public:
  virtual ~Registry() = default;
  // RegOpenKeyExW; an empty subKey opens the root itself. 2 when the key is missing.
  virtual std::int32_t RegOpenKeyExW(Handle root, const std::wstring& subKey, std::uint32_t options,
                                     std::uint32_t sam, Handle& out) = 0;
  // RegCreateKeyExW (non-volatile, no class): creates the missing path.
  virtual std::int32_t RegCreateKeyExW(Handle root, const std::wstring& subKey, std::uint32_t sam,
                                       Handle& out) = 0;
  // RegQueryInfoKeyW: the subkey and value counts.
  virtual std::int32_t RegQueryInfoKeyW(Handle key, std::uint32_t& subKeys, std::uint32_t& values) = 0;
  // RegEnumKeyExW with a name buffer of `maxChars` characters: 259 past the end, 234 when too small.
  virtual std::int32_t RegEnumKeyExW(Handle key, std::uint32_t index, std::uint32_t maxChars,
                                     std::wstring& name) = 0;
  // RegEnumValueW with a name buffer of `maxChars` characters.
  virtual std::int32_t RegEnumValueW(Handle key, std::uint32_t index, std::uint32_t maxChars,
                                     std::wstring& name) = 0;
  // RegQueryValueExW: the value's type and raw bytes.
  virtual std::int32_t RegQueryValueExW(Handle key, const std::wstring& name, std::uint32_t& type,
                                        std::string& data) = 0;
  // RegSetValueExW with the raw bytes.
  virtual std::int32_t RegSetValueExW(Handle key, const std::wstring& name, std::uint32_t type,
                                      const std::string& data) = 0;
  // RegDeleteValueW: 2 when the value is missing.
  virtual std::int32_t RegDeleteValueW(Handle key, const std::wstring& name) = 0;
  // SHDeleteKeyW: the key with all its subkeys and values.
  virtual std::int32_t SHDeleteKeyW(Handle root, const std::wstring& subKey) = 0;
  // RegCloseKey.
  virtual std::int32_t RegCloseKey(Handle key) = 0;
};

}  // namespace platform
