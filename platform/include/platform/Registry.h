// Registry keys and values (advapi32) and the shell's recursive key deletion.
// Every call answers the Win32 status code (a LONG) as the real call does; like
// the real calls, none of them changes the thread's last error.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeyWrite = 0x20006;
constexpr std::uint32_t kKeyAllAccess = 0xF003F;
// The registry view a call asks for on 64-bit Windows; without either, the process's own.
constexpr std::uint32_t kKeyWow6464Key = 0x0100;
constexpr std::uint32_t kKeyWow6432Key = 0x0200;

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

class Registry {
 public:
  virtual ~Registry() = default;
  // RegOpenKeyExW; an empty subKey opens `root` again (a predefined root answers itself).
  // Fails with 2 for a missing key, 161 for a path that begins with a backslash (below the
  // predefined HKEY_CLASSES_ROOT one leading backslash is skipped first), 6 for a bad root,
  // 5 when the key refuses the access; `out` is then 0.
  [[nodiscard]] virtual std::int32_t RegOpenKeyExW(Handle root, const std::wstring& subKey, std::uint32_t options,
                                                   std::uint32_t sam, Handle& out) = 0;
  // RegCreateKeyExW (non-volatile, no class): opens the key, creating the missing path.
  // Fails with 161, 6 or 5 as RegOpenKeyExW does; `out` is then 0.
  [[nodiscard]] virtual std::int32_t RegCreateKeyExW(Handle root, const std::wstring& subKey, std::uint32_t sam,
                                                     Handle& out) = 0;
  // RegCreateKeyExW with REG_OPTION_VOLATILE: a key that lasts until Windows stops, the one kind a
  // volatile parent takes (a non-volatile key below one fails with 1021). Fails as RegCreateKeyExW does.
  [[nodiscard]] virtual std::int32_t RegCreateVolatileKeyW(Handle root, const std::wstring& subKey, std::uint32_t sam,
                                                           Handle& out) = 0;
  // RegQueryInfoKeyW (class buffer of 260 characters, every count requested): the subkey and
  // value counts. Fails with 6 for a bad handle, 1018 when the key was deleted; counts untouched.
  [[nodiscard]] virtual std::int32_t RegQueryInfoKeyW(Handle key, std::uint32_t& subKeys, std::uint32_t& values) = 0;
  // RegEnumKeyExW with a name buffer of `maxChars` characters (its terminating null included),
  // no class, last-write time requested. Fails with 259 past the last subkey, 234 when the name
  // does not fit, 5 without KEY_ENUMERATE_SUB_KEYS; `name` is then untouched.
  [[nodiscard]] virtual std::int32_t RegEnumKeyExW(Handle key, std::uint32_t index, std::uint32_t maxChars,
                                                   std::wstring& name) = 0;
  // RegEnumValueW with a name buffer of `maxChars` characters, nothing else requested.
  // Fails with 259, 234 or 5 (without KEY_QUERY_VALUE) as RegEnumKeyExW does.
  [[nodiscard]] virtual std::int32_t RegEnumValueW(Handle key, std::uint32_t index, std::uint32_t maxChars,
                                                   std::wstring& name) = 0;
  // RegQueryValueExW: the value's type and raw bytes. Fails with 2 for a missing value.
  [[nodiscard]] virtual std::int32_t RegQueryValueExW(Handle key, const std::wstring& name, std::uint32_t& type,
                                                      std::string& data) = 0;
  // RegSetValueExW with the raw bytes. Fails with 5 without KEY_SET_VALUE.
  [[nodiscard]] virtual std::int32_t RegSetValueExW(Handle key, const std::wstring& name, std::uint32_t type,
                                                    const std::string& data) = 0;
  // RegDeleteValueW. Fails with 2 for a missing value, 5 without KEY_SET_VALUE.
  [[nodiscard]] virtual std::int32_t RegDeleteValueW(Handle key, const std::wstring& name) = 0;
  // SHDeleteKeyW: the key with all its subkeys and values; an empty subKey empties `root` and
  // keeps it. Reads the path as RegOpenKeyExW does and fails with 2, 161, 6 as it does, 5 when
  // a key in the tree refuses deletion (what was deleted before it stays deleted).
  [[nodiscard]] virtual std::int32_t SHDeleteKeyW(Handle root, const std::wstring& subKey) = 0;
  // RegCloseKey; a predefined root answers 0 and stays usable. Fails with 6 for an unknown handle.
  [[nodiscard]] virtual std::int32_t RegCloseKey(Handle key) = 0;
};

}  // namespace platform
