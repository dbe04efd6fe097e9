#include "DeviceClasses.h"

#include <algorithm>
#include <map>

#include "common/LogFile.h"
#include "common/Names.h"
#include "text/Text.h"
#include "platform/Owners.h"
#include "RegistryText.h"

namespace {

constexpr std::uint32_t kDescriptionBytes = 260 * 2;
constexpr std::size_t kPathChars = 260;
const wchar_t kDisplayClass[] = L"4D36E968-E325-11CE-BFC1-08002BE10318";

// The one GUID result the program keeps.
platform::Guid g_classGuid;

// The conversion's refusal, raised and caught inside WString2Guid.
struct InvalidArgument {
  std::int32_t hr = platform::hr::kInvalidArg;
};

// A device description in lower case as _wcslwr_s makes it in the C runtime's default locale:
// ASCII letters only (the words looked for are ASCII).
std::wstring AsciiLower(std::wstring s) {
  for (auto& c : s)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return s;
}

}  // namespace

platform::Guid WString2Guid(std::wstring text) {
  try {
    if (platform::hr::Failed(platform::GuidTextPort().CLSIDFromString(text, g_classGuid))) throw InvalidArgument{};
  } catch (...) {
    WriteCatchLog(L"WString2Guid");
  }
  return g_classGuid;
}

bool CheckforMSBasicDispAdapter(const platform::Guid& classGuid) {
  try {
    return program::AnyPresentDeviceDescription(classGuid, [](const std::wstring& description) {
      if (description.find(L"microsoft basic display") == std::wstring::npos) return false;
      WriteLog(L"Info", L"CheckforMSBasicDispAdapter", L"found microsoft basic display");
      return true;
    });
  } catch (...) {
    WriteCatchLog(L"CheckforMSBasicDispAdapter");
    return false;
  }
}

bool RemoveBasicDisplayClass(std::vector<std::wstring>& inboxDriverList) {
  try {
    // Every installed display driver of an in-box class stands in the list once: taking only
    // the first off would leave the class spared whenever there are two. The machine is asked
    // once per spelling of the class, the answer holds for every entry spelt so.
    std::map<std::wstring, bool> basicPresent;
    const auto taken = [&basicPresent](const std::wstring& entry) {
      if (!names::Contains(entry, kDisplayClass)) return false;
      const auto known = basicPresent.find(entry);
      if (known != basicPresent.end()) return known->second;
      return basicPresent[entry] = CheckforMSBasicDispAdapter(WString2Guid(entry));
    };
    const auto kept = std::remove_if(inboxDriverList.begin(), inboxDriverList.end(), taken);
    const bool removed = kept != inboxDriverList.end();
    inboxDriverList.erase(kept, inboxDriverList.end());
    return removed;
  } catch (...) {
  }
  return false;
}

bool IsInfClassMatching(const std::wstring& driverKey) {
  try {
    std::wstring inf;
    {
      platform::RegKey key;
      std::wstring value;
      if (platform::RegistryPort().RegOpenKeyExW(platform::kHkeyLocalMachine, driverKey, 0, platform::kKeyRead,
                                                 key.Receive()) == 0 &&
          program::QueryStringValue(key.Get(), L"InfPath", kPathChars, value) == 0)
        inf = program::InfPathOf(value);
    }
    if (platform::FileSystemPort().GetFileAttributesW(inf) == platform::kInvalidFileAttributes) return false;
    platform::Guid infClass;
    std::wstring className;
    if (!platform::DevicesPort().SetupDiGetINFClassW(inf, infClass, 32, className)) return false;
    std::wstring infClassText;
    if (platform::hr::Failed(platform::GuidTextPort().StringFromCLSID(infClass, infClassText))) return false;

    const std::size_t close = driverKey.rfind(L'}');
    if (close == std::wstring::npos) return false;
    const std::size_t open = driverKey.rfind(L'{', close);
    if (open == std::wstring::npos) return false;
    return names::Same(infClassText, driverKey.substr(open, close - open + 1));
  } catch (...) {
    WriteCatchLog(L"IsInfClassMatching");
    return false;
  }
}

namespace program {

bool AnyPresentDeviceDescription(const platform::Guid& classGuid,
                                 const std::function<bool(const std::wstring& description)>& matches) {
  auto& setup = platform::DevicesPort();
  platform::DeviceInfoSet set(setup.SetupDiGetClassDevsW(classGuid, platform::kDigcfPresent));
  if (!set) return false;
  for (std::uint32_t index = 0;; ++index) {
    platform::DeviceInfoData device;
    if (!setup.SetupDiEnumDeviceInfo(set.Get(), index, device)) return false;
    std::uint32_t type = 0, required = 0;
    std::string bytes;
    if (!setup.SetupDiGetDeviceRegistryPropertyW(set.Get(), device, platform::kSpdrpDeviceDesc, kDescriptionBytes, type,
                                                 bytes, required))
      continue;
    if (matches(AsciiLower(text::FromUtf16Bytes(bytes)))) return true;
  }
}

std::wstring InfPathOf(const std::wstring& infPathValue) {
  // Windows writes the published INF's bare name ("oem12.inf"); anything else could point the
  // uninstall at a file outside the INF folder.
  // Windows reads the name up to a null and without its trailing dots and blanks: a value
  // that is nothing then (".", "...", " ") names the INF folder itself.
  std::wstring name = infPathValue.substr(0, infPathValue.find(L'\0'));
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  if (name.empty() || infPathValue.find_first_of(L"\\/:") != std::wstring::npos) return {};
  std::wstring windows;
  const std::uint32_t n = platform::FileSystemPort().GetWindowsDirectoryW(kPathChars, windows);
  if (n == 0 || n >= kPathChars) return {};
  const std::wstring path = windows + L"\\inf" + L"\\" + infPathValue;
  return path.size() < kPathChars ? path : std::wstring();
}

std::vector<std::wstring> DriverIdTokens(const std::wstring& id) {
  std::vector<std::wstring> tokens;
  const wchar_t* const delimiters = L" ;\t\n";
  std::size_t at = id.find_first_not_of(delimiters);
  while (at != std::wstring::npos) {
    const std::size_t end = id.find_first_of(delimiters, at);
    tokens.push_back(id.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at));
    at = end == std::wstring::npos ? end : id.find_first_not_of(delimiters, end);
  }
  return tokens;
}

}  // namespace program
