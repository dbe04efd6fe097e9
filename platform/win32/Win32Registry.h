// The Win32 registry adapter: advapi32's key and value calls and shlwapi's SHDeleteKeyW.
#pragma once
#include "platform/Registry.h"

namespace platform::win32 {

// Stateless, and each method hands back the Win32 error code itself, so callers compare with
// ERROR_SUCCESS; a nonzero result is the failure, not a success flag.
class Win32Registry : public Registry {
 public:
  // Keys from this and both create calls are owned by the caller and end with RegCloseKey.
  std::int32_t RegOpenKeyExW(Handle root, const std::wstring& subKey, std::uint32_t options, std::uint32_t sam,
                             Handle& out) override;
  std::int32_t RegCreateKeyExW(Handle root, const std::wstring& subKey, std::uint32_t sam, Handle& out) override;
  // Has the same contract as RegCreateKeyExW and differs only in the storage option.
  std::int32_t RegCreateVolatileKeyW(Handle root, const std::wstring& subKey, std::uint32_t sam, Handle& out) override;
  std::int32_t RegQueryInfoKeyW(Handle key, std::uint32_t& subKeys, std::uint32_t& values) override;
  std::int32_t RegEnumKeyExW(Handle key, std::uint32_t index, std::uint32_t maxChars, std::wstring& name) override;
  std::int32_t RegEnumValueW(Handle key, std::uint32_t index, std::uint32_t maxChars, std::wstring& name) override;
  // The string is a byte container: text values hold UTF-16 bytes, not narrow characters.
  std::int32_t RegQueryValueExW(Handle key, const std::wstring& name, std::uint32_t& type, std::string& data) override;
  std::int32_t RegSetValueExW(Handle key, const std::wstring& name, std::uint32_t type,
                              const std::string& data) override;
  std::int32_t RegDeleteValueW(Handle key, const std::wstring& name) override;
  // Takes a parent key and a path below it, so the key to be removed need not be open.
  std::int32_t SHDeleteKeyW(Handle root, const std::wstring& subKey) override;
  std::int32_t RegCloseKey(Handle key) override;
};

}  // namespace platform::win32
