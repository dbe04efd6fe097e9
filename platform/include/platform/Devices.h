// SetupAPI: the present devices of a setup class, their registry properties,
// and the class an INF file names.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

constexpr std::uint32_t kDigcfPresent = 0x2;
constexpr std::uint32_t kSpdrpDeviceDesc = 0;
constexpr std::uint32_t kSpdrpService = 4;
constexpr std::uint32_t kSpdrpClassGuid = 8;

// SP_DEVINFO_DATA without its size field.
struct DeviceInfoData {
  Guid classGuid;
  std::uint32_t devInst = 0;
  std::uintptr_t reserved = 0;
};

class Devices {
 public:
  virtual ~Devices() = default;
  // SetupDiGetClassDevsW(class, no enumerator, no window, flags): a device information set, or
  // kInvalidHandle with the last error set.
  [[nodiscard]] virtual Handle SetupDiGetClassDevsW(const Guid& classGuid, std::uint32_t flags) = 0;
  // SetupDiEnumDeviceInfo: false with 259 past the last member, 6 for an unknown set.
  [[nodiscard]] virtual bool SetupDiEnumDeviceInfo(Handle set, std::uint32_t index, DeviceInfoData& device) = 0;
  // SetupDiGetDeviceRegistryPropertyW into a buffer of `bufferBytes`: true with the value's type
  // and bytes; false with 122 and `requiredBytes` set when the buffer is too small (0 bytes
  // included), 13 when the device has no such property. `data` is untouched on failure.
  [[nodiscard]] virtual bool SetupDiGetDeviceRegistryPropertyW(Handle set, const DeviceInfoData& device,
                                                               std::uint32_t property, std::uint32_t bufferBytes,
                                                               std::uint32_t& type, std::string& data,
                                                               std::uint32_t& requiredBytes) = 0;
  // SetupDiDestroyDeviceInfoList: false with 6 for an unknown set.
  [[nodiscard]] virtual bool SetupDiDestroyDeviceInfoList(Handle set) = 0;
  // SetupDiGetINFClassW with a class-name buffer of `classNameChars`: true with the class GUID
  // of the INF's Version section (and its class name); false with the last error set when the
  // file cannot be read or names no class (`guid` then untouched).
  [[nodiscard]] virtual bool SetupDiGetINFClassW(const std::wstring& infPath, Guid& guid, std::uint32_t classNameChars,
                                                 std::wstring& className) = 0;
};

}  // namespace platform
