// Win32 registry: one forwarding call per operation.
#include "Win32Registry.h"

#include <windows.h>
// shlwapi.h needs the types windows.h declares.
#include <shlwapi.h>

#include <vector>

namespace platform::win32 {
namespace {
HKEY AsKey(Handle h) { return reinterpret_cast<HKEY>(h); }
Handle FromKey(HKEY h) { return reinterpret_cast<Handle>(h); }
// Room for the key's class name, which the query below fetches and drops.
constexpr DWORD kClassChars = MAX_PATH;
}  // namespace

// The status is the return value, not GetLastError. On failure out is set to kNullHandle, so a
// stale handle from an earlier open can't be used or closed by mistake.
std::int32_t Win32Registry::RegOpenKeyExW(Handle root, const std::wstring& subKey, std::uint32_t options,
                                          std::uint32_t sam, Handle& out) {
  HKEY key = nullptr;
  const LONG rc = ::RegOpenKeyExW(AsKey(root), subKey.c_str(), options, sam, &key);
  out = rc == ERROR_SUCCESS ? FromKey(key) : kNullHandle;
  return rc;
}

// Opens the key when it already exists, and the disposition that would tell the two cases apart is
// not asked for. Missing parent keys are created on the way.
std::int32_t Win32Registry::RegCreateKeyExW(Handle root, const std::wstring& subKey, std::uint32_t sam, Handle& out) {
  HKEY key = nullptr;
  const LONG rc =
      ::RegCreateKeyExW(AsKey(root), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key, nullptr);
  out = rc == ERROR_SUCCESS ? FromKey(key) : kNullHandle;
  return rc;
}

// A volatile key lives in memory and is gone once its hive is unloaded, for a machine hive at
// shutdown. An existing key is opened as it is, so a permanent one does not become volatile.
std::int32_t Win32Registry::RegCreateVolatileKeyW(Handle root, const std::wstring& subKey, std::uint32_t sam,
                                                 Handle& out) {
  HKEY key = nullptr;
  const LONG rc =
      ::RegCreateKeyExW(AsKey(root), subKey.c_str(), 0, nullptr, REG_OPTION_VOLATILE, sam, nullptr, &key, nullptr);
  out = rc == ERROR_SUCCESS ? FromKey(key) : kNullHandle;
  return rc;
}

std::int32_t Win32Registry::RegQueryInfoKeyW(Handle key, std::uint32_t& subKeys, std::uint32_t& values) {
  wchar_t className[kClassChars] = {};
  DWORD classChars = kClassChars, subKeyCount = 0, maxSubKey = 0, maxClass = 0, valueCount = 0, maxValueName = 0,
        maxValueData = 0, securityDescriptor = 0;
  FILETIME lastWrite{};
  const LONG rc = ::RegQueryInfoKeyW(AsKey(key), className, &classChars, nullptr, &subKeyCount, &maxSubKey, &maxClass,
                                     &valueCount, &maxValueName, &maxValueData, &securityDescriptor, &lastWrite);
  // The counts are written together or not at all; a failed query leaves both as they were.
  if (rc == ERROR_SUCCESS) {
    subKeys = subKeyCount;
    values = valueCount;
  }
  return rc;
}

// Callers count index up from 0 until ERROR_NO_MORE_ITEMS comes back. Adding or deleting subkeys
// during the walk shifts the indexes, so a loop that deletes should start again at 0 or go
// downwards.
std::int32_t Win32Registry::RegEnumKeyExW(Handle key, std::uint32_t index, std::uint32_t maxChars, std::wstring& name) {
  std::vector<wchar_t> buffer(maxChars + 1, L'\0');
  // Goes in as the room including the terminator and comes back as the length without it. With
  // maxChars 256, a name of 255 characters fits; a longer one gives ERROR_MORE_DATA and leaves
  // name unchanged.
  DWORD chars = maxChars;
  FILETIME lastWrite{};
  const LONG rc = ::RegEnumKeyExW(AsKey(key), index, buffer.data(), &chars, nullptr, nullptr, nullptr, &lastWrite);
  if (rc == ERROR_SUCCESS) name.assign(buffer.data(), chars);
  return rc;
}

// Fetches the name alone; type and data are left to RegQueryValueExW. The length rule is the same
// as for RegEnumKeyExW.
std::int32_t Win32Registry::RegEnumValueW(Handle key, std::uint32_t index, std::uint32_t maxChars, std::wstring& name) {
  std::vector<wchar_t> buffer(maxChars + 1, L'\0');
  DWORD chars = maxChars;
  const LONG rc = ::RegEnumValueW(AsKey(key), index, buffer.data(), &chars, nullptr, nullptr, nullptr, nullptr);
  if (rc == ERROR_SUCCESS) name.assign(buffer.data(), chars);
  return rc;
}

std::int32_t Win32Registry::RegQueryValueExW(Handle key, const std::wstring& name, std::uint32_t& type,
                                             std::string& data) {
  // Two-call sizing; a value that grows in between is asked for again.
  for (;;) {
    // Both start afresh in each round, since the calls overwrite them. If a value grows from 10 to
    // 14 bytes between the calls, the second one returns ERROR_MORE_DATA and the next round asks
    // for the size again and gets 14.
    DWORD valueType = 0, bytes = 0;
    LONG rc = ::RegQueryValueExW(AsKey(key), name.c_str(), nullptr, &valueType, nullptr, &bytes);
    if (rc != ERROR_SUCCESS) return rc;
    std::string buffer(bytes, '\0');
    rc = ::RegQueryValueExW(AsKey(key), name.c_str(), nullptr, &valueType,
                            reinterpret_cast<BYTE*>(buffer.empty() ? nullptr : &buffer[0]), &bytes);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc == ERROR_SUCCESS) {
      // The value may also have shrunk: if 10 bytes were sized and 6 arrived, the 4 trailing zeros
      // must be cut off or they would pass for data.
      buffer.resize(bytes);
      type = valueType;
      data = std::move(buffer);
    }
    return rc;
  }
}

// Exactly data.size() bytes are stored. The hidden terminator of std::string is not counted, so
// for REG_SZ the caller must include the two zero bytes that end the UTF-16 text.
std::int32_t Win32Registry::RegSetValueExW(Handle key, const std::wstring& name, std::uint32_t type,
                                           const std::string& data) {
  return ::RegSetValueExW(AsKey(key), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

std::int32_t Win32Registry::RegDeleteValueW(Handle key, const std::wstring& name) {
  return ::RegDeleteValueW(AsKey(key), name.c_str());
}

// Removes the key with all its subkeys and values, where RegDeleteKeyW would refuse a key that has
// subkeys.
std::int32_t Win32Registry::SHDeleteKeyW(Handle root, const std::wstring& subKey) {
  return static_cast<std::int32_t>(::SHDeleteKeyW(AsKey(root), subKey.c_str()));
}

std::int32_t Win32Registry::RegCloseKey(Handle key) { return ::RegCloseKey(AsKey(key)); }

}  // namespace platform::win32
