// The Win32 SetupAPI adapter.
#pragma once
#include "platform/Platform.h"

namespace platform::win32 {

class Win32Devices : public Devices {
 public:
  Handle SetupDiGetClassDevsW(const Guid& classGuid, std::uint32_t flags) override;
  bool SetupDiEnumDeviceInfo(Handle set, std::uint32_t index, DeviceInfoData& device) override;
  bool SetupDiGetDeviceRegistryPropertyW(Handle set, const DeviceInfoData& device, std::uint32_t property,
                                         std::uint32_t bufferBytes, std::uint32_t& type, std::string& data,
                                         std::uint32_t& requiredBytes) override;
  bool SetupDiDestroyDeviceInfoList(Handle set) override;
  bool SetupDiGetINFClassW(const std::wstring& infPath, Guid& guid, std::uint32_t classNameChars,
                           std::wstring& className) override;
};

}  // namespace platform::win32
