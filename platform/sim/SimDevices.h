// Simulated SetupAPI: devices of setup classes with a description and (or
// not) a service, present or not, and INF files read from the simulated files.
//
// Modelled on Windows (and measured under Wine):
// - A class with no present device gives an empty set, not a failure.
// - Properties are REG_SZ values (UTF-16 with their null); a device without a
//   service (or description) answers 13 for it; a buffer too small answers 122
//   with the size needed, 0 bytes included. The class GUID property is the
//   class as text in braces, upper case.
// - SetupDiGetINFClassW reads ClassGuid and Class from the INF's [Version]
//   section: a missing file answers 2; a class name alone gives the null GUID
//   (the class is not installed); neither gives false.
// - Scripted faults: "SetupDiGetClassDevsW" on the class text;
//   "SetupDiGetDeviceRegistryPropertyW" on the description, "#" and the
//   property number, e.g. "Tarvo Adapter#4"; "SetupDiEnumDeviceInfo" on the
//   description of the device at the index; "SetupDiGetINFClassW" on the INF path.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Kernel.h"
#include "SimFileSystem.h"
#include "platform/Devices.h"

namespace sim {

class SimDevices : public platform::Devices {
 public:
  SimDevices(Kernel& kernel, SimFileSystem& files) : kernel_(kernel), files_(files) {}

  // Adds a device of the class (after those already there); its instance number.
  std::uint32_t PlantDevice(const platform::Guid& classGuid, const std::optional<std::wstring>& description,
                            const std::optional<std::wstring>& service, bool present = true);
  // Sets not yet destroyed.
  std::size_t OpenSets() const { return sets_.size(); }
  // What outlives the process that made the changes (platform/sim/LastingState.cpp): this
  // port's lasting state made that of `other`, and described one line per item.
  void CopyStateOf(const SimDevices& other) { devices_ = other.devices_; }
  void Describe(std::vector<std::wstring>& lines) const;

  platform::Handle SetupDiGetClassDevsW(const platform::Guid& classGuid, std::uint32_t flags) override;
  bool SetupDiEnumDeviceInfo(platform::Handle set, std::uint32_t index, platform::DeviceInfoData& device) override;
  bool SetupDiGetDeviceRegistryPropertyW(platform::Handle set, const platform::DeviceInfoData& device,
                                         std::uint32_t property, std::uint32_t bufferBytes, std::uint32_t& type,
                                         std::string& data, std::uint32_t& requiredBytes) override;
  bool SetupDiDestroyDeviceInfoList(platform::Handle set) override;
  bool SetupDiGetINFClassW(const std::wstring& infPath, platform::Guid& guid, std::uint32_t classNameChars,
                           std::wstring& className) override;

 private:
  struct Device {
    platform::Guid classGuid;
    std::optional<std::wstring> description;
    std::optional<std::wstring> service;
    bool present = true;
  };
  Kernel& kernel_;
  SimFileSystem& files_;
  std::vector<Device> devices_;  // instance number = index + 1
  std::map<platform::Handle, std::vector<std::uint32_t>> sets_;
};

}  // namespace sim
