/*
 * Answers device queries from a list of planted devices and reads class information out of INF
 * text held in the simulated files. A query starts in SetupDiGetClassDevsW, which stores the
 * matching instance numbers under a new handle; enumeration turns a position in that set into a
 * DeviceInfoData, and the property call goes back to the device by the number in it. An instance
 * number is the device's position plus one, and planting appends, so earlier numbers keep their
 * meaning. SetupDiGetINFClassW works without a set and touches the file system alone.
 */
#include "SimDevices.h"

#include "SimGuids.h"
#include "text/Text.h"
#include "CaseTable.h"

namespace sim {
namespace {

// Strips double quotes along with blanks, so a value written as "Net" in quotes comes out bare.
// The carriage return is cut at the end only, since INF lines are split at the line feed and a
// CRLF file leaves it there.
std::wstring Trim(const std::wstring& s) {
  const std::size_t first = s.find_first_not_of(L" \t\"");
  if (first == std::wstring::npos) return {};
  const std::size_t last = s.find_last_not_of(L" \t\"\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::uint32_t SimDevices::PlantDevice(const platform::Guid& classGuid, const std::optional<std::wstring>& description,
                                      const std::optional<std::wstring>& service, bool present) {
  devices_.push_back(Device{classGuid, description, service, present});
  // The size after the append is the new device's index plus one, so the first device is 1 and 0
  // stays free to mean no device.
  return static_cast<std::uint32_t>(devices_.size());
}

platform::Handle SimDevices::SetupDiGetClassDevsW(const platform::Guid& classGuid, std::uint32_t flags) {
  if (auto code = kernel_.TakeFault("SetupDiGetClassDevsW", GuidToText(classGuid))) {
    kernel_.lastError = *code;
    return platform::kInvalidHandle;
  }
  // The set is a snapshot of numbers: a device planted later does not join it. Without the present
  // flag, absent devices of the class are taken in too.
  std::vector<std::uint32_t> members;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const Device& d = devices_[i];
    if (d.classGuid == classGuid && (d.present || (flags & platform::kDigcfPresent) == 0))
      members.push_back(static_cast<std::uint32_t>(i + 1));
  }
  const platform::Handle set = kernel_.NewHandle();
  sets_[set] = std::move(members);
  return set;
}

bool SimDevices::SetupDiEnumDeviceInfo(platform::Handle set, std::uint32_t index, platform::DeviceInfoData& device) {
  auto it = sets_.find(set);
  if (it == sets_.end()) return kernel_.FailWith(platform::err::kInvalidHandle);
  // Running past the end has its own code, which is how a caller's enumeration loop tells its
  // normal end from a bad handle.
  if (index >= it->second.size()) return kernel_.FailWith(platform::err::kNoMoreItems);
  const std::uint32_t instance = it->second[index];
  if (auto code = kernel_.TakeFault("SetupDiEnumDeviceInfo", devices_[instance - 1].description.value_or(L"")))
    return kernel_.FailWith(*code);
  device = platform::DeviceInfoData{devices_[instance - 1].classGuid, instance, 0};
  return true;
}

bool SimDevices::SetupDiGetDeviceRegistryPropertyW(platform::Handle set, const platform::DeviceInfoData& device,
                                                   std::uint32_t property, std::uint32_t bufferBytes,
                                                   std::uint32_t& type, std::string& data,
                                                   std::uint32_t& requiredBytes) {
  auto it = sets_.find(set);
  // The range check keeps the index below inside the vector, as devInst comes from the caller.
  if (it == sets_.end() || device.devInst == 0 || device.devInst > devices_.size())
    return kernel_.FailWith(platform::err::kInvalidHandle);
  const Device& d = devices_[device.devInst - 1];
  if (auto code = kernel_.TakeFault("SetupDiGetDeviceRegistryPropertyW",
                                    d.description.value_or(L"") + L"#" + std::to_wstring(property)))
    return kernel_.FailWith(*code);
  // Stays empty both for a property not handled here and for one the device lacks, so the two give
  // the same error.
  std::optional<std::wstring> value;
  if (property == platform::kSpdrpDeviceDesc) value = d.description;
  if (property == platform::kSpdrpService) value = d.service;
  if (property == platform::kSpdrpClassGuid) value = GuidToText(d.classGuid);
  if (!value) return kernel_.FailWith(platform::err::kInvalidData);
  const std::string bytes = text::ToUtf16Bytes(*value);
  // Set before the size check, so a first call with no buffer still learns the size to allocate.
  // The type and data are left alone until the buffer is large enough.
  requiredBytes = static_cast<std::uint32_t>(bytes.size());
  if (bufferBytes < bytes.size()) return kernel_.FailWith(platform::err::kInsufficientBuffer);
  type = 1;  // REG_SZ
  data = bytes;
  return true;
}

bool SimDevices::SetupDiDestroyDeviceInfoList(platform::Handle set) {
  if (sets_.erase(set) == 0) return kernel_.FailWith(platform::err::kInvalidHandle);
  return true;
}

bool SimDevices::SetupDiGetINFClassW(const std::wstring& infPath, platform::Guid& guid, std::uint32_t classNameChars,
                                     std::wstring& className) {
  if (auto code = kernel_.TakeFault("SetupDiGetINFClassW", infPath)) return kernel_.FailWith(*code);
  if (!files_.Exists(infPath) || files_.IsDir(infPath)) return kernel_.FailWith(platform::err::kFileNotFound);
  const std::wstring content = text::FromUtf8(files_.Content(infPath));
  std::wstring section, classText, name;
  std::size_t start = 0;
  // The comparison includes the size itself: text ending in a line feed yields one last empty
  // line, which is skipped, and start then passes the size and ends the loop.
  while (start <= content.size()) {
    std::size_t end = content.find(L'\n', start);
    if (end == std::wstring::npos) end = content.size();
    const std::wstring line = Trim(content.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == L';') continue;
    if (line[0] == L'[') {
      // The brackets stay part of the section name, so [Version] is compared as [VERSION].
      section = UpperName(line);
      continue;
    }
    if (section != L"[VERSION]") continue;
    const std::size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    const std::wstring key = UpperName(Trim(line.substr(0, eq)));
    const std::wstring value = Trim(line.substr(eq + 1));
    // A key given twice keeps its last value.
    if (key == L"CLASSGUID") classText = value;
    if (key == L"CLASS") name = value;
  }
  if (classText.empty() && name.empty()) return kernel_.FailWith(platform::err::kInvalidClass);
  // One more for the terminating null: the name Net needs 4 characters. The check comes before
  // either output is written, so a refused call leaves both as they were.
  if (name.size() + 1 > classNameChars) return kernel_.FailWith(platform::err::kInsufficientBuffer);
  guid = classText.empty() ? platform::Guid{} : GuidFromText(classText).value_or(platform::Guid{});
  className = name;
  return true;
}

}  // namespace sim
