// Win32 SetupAPI: one forwarding call per operation.
#include "Win32Devices.h"

#include <windows.h>
// setupapi.h needs the types windows.h declares.
#include <setupapi.h>

#include <vector>

#include "Win32GuidConvert.h"

namespace platform::win32 {
namespace {

HDEVINFO AsSet(Handle h) { return reinterpret_cast<HDEVINFO>(h); }

GUID AsGuid(const Guid& g) { return ToWindowsGuid(g); }
Guid FromGuid(const GUID& g) { return FromWindowsGuid(g); }

SP_DEVINFO_DATA AsDeviceInfo(const DeviceInfoData& device) {
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  data.ClassGuid = AsGuid(device.classGuid);
  data.DevInst = device.devInst;
  data.Reserved = device.reserved;
  return data;
}

}  // namespace

Handle Win32Devices::SetupDiGetClassDevsW(const Guid& classGuid, std::uint32_t flags) {
  const GUID guid = AsGuid(classGuid);
  return reinterpret_cast<Handle>(::SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags));
}

bool Win32Devices::SetupDiEnumDeviceInfo(Handle set, std::uint32_t index, DeviceInfoData& device) {
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  const BOOL ok = ::SetupDiEnumDeviceInfo(AsSet(set), index, &data);
  if (ok) device = DeviceInfoData{FromGuid(data.ClassGuid), data.DevInst, data.Reserved};
  return ok != FALSE;
}

bool Win32Devices::SetupDiGetDeviceRegistryPropertyW(Handle set, const DeviceInfoData& device, std::uint32_t property,
                                                     std::uint32_t bufferBytes, std::uint32_t& type,
                                                     std::string& data, std::uint32_t& requiredBytes) {
  SP_DEVINFO_DATA info = AsDeviceInfo(device);
  std::vector<BYTE> buffer(bufferBytes == 0 ? 1 : bufferBytes, 0);
  DWORD valueType = 0, required = 0;
  const BOOL ok = ::SetupDiGetDeviceRegistryPropertyW(AsSet(set), &info, property, &valueType,
                                                      bufferBytes == 0 ? nullptr : buffer.data(), bufferBytes,
                                                      &required);
  requiredBytes = required;
  if (ok) {
    type = valueType;
    data.assign(reinterpret_cast<const char*>(buffer.data()), required < bufferBytes ? required : bufferBytes);
  }
  return ok != FALSE;
}

bool Win32Devices::SetupDiDestroyDeviceInfoList(Handle set) { return ::SetupDiDestroyDeviceInfoList(AsSet(set)) != FALSE; }

bool Win32Devices::SetupDiGetINFClassW(const std::wstring& infPath, Guid& guid, std::uint32_t classNameChars,
                                       std::wstring& className) {
  GUID classGuid{};
  std::vector<wchar_t> name(classNameChars + 1, L'\0');
  DWORD required = 0;
  const BOOL ok = ::SetupDiGetINFClassW(infPath.c_str(), &classGuid, name.data(), classNameChars, &required);
  if (ok) {
    guid = FromGuid(classGuid);
    className.assign(name.data());
  }
  return ok != FALSE;
}

}  // namespace platform::win32
