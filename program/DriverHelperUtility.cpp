/*
 * Looks up which driver ids have an image file on disk and removes the driver packages behind
 * installed entries. Ids and entries are plain text split by program::DriverIdTokens: the first
 * token is the device class, the second the service. IsDriverInstalled follows the service through
 * the registry to its image path. UnInstallDriver first asks IsInboxDriver about the class, then
 * looks for a present device run by the service, has GetInfPathNode find the driver key and hands
 * that key's INF to DriverPackageUninstallW. Each entry it finishes leaves one item in the current
 * results record, and classes it spares collect in InboxClassList.
 */
#include "DriverHelperUtility.h"

#include "common/ItemResults.h"
#include "common/LogFile.h"
#include "common/Names.h"
#include "text/Text.h"
#include "platform/Owners.h"
#include "DeviceClasses.h"
#include "RegistryText.h"

namespace {

constexpr std::size_t kValueChars = 260;
// Counts the closing null: a path of 259 characters still fits, one of 260 is refused.
constexpr std::size_t kPathChars = 260;
constexpr std::uint32_t kDeleteFilesAndForce = platform::kDriverPackageDeleteFiles | platform::kDriverPackageForce;
const wchar_t kUninstallContext[] = L"DriverHelperUtility::UnInstallDriver";

// Changes a to z and leaves other letters alone, which is enough to find the ASCII word SYSTEM32
// in an image path of any spelling.
std::wstring Upper(std::wstring s) {
  for (auto& c : s)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return s;
}

// Case-sensitive. IsInboxDriver can search with lower-case words because
// AnyPresentDeviceDescription lower-cases each description first.
bool Contains(const std::wstring& s, const wchar_t* part) { return s.find(part) != std::wstring::npos; }

// A device property read with a buffer that grows to the size asked for; false with the error
// of the last read.
bool ReadProperty(platform::Handle set, const platform::DeviceInfoData& device, std::uint32_t property,
                  std::wstring& value, std::uint32_t& error) {
  auto& setup = platform::DevicesPort();
  // Starting at 0 makes the first read ask for the size. For a value of 20 bytes, attempt 0 fails
  // with kInsufficientBuffer and required 20, and attempt 1 reads it.
  std::uint32_t bytes = 0, type = 0;
  std::string data;
  // A value that keeps growing between two reads is given up on after a few.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::uint32_t required = 0;
    if (setup.SetupDiGetDeviceRegistryPropertyW(set, device, property, bytes, type, data, required)) {
      value = text::FromUtf16Bytes(data);
      return true;
    }
    // Must be read straight after the failed call, before another system call can replace it.
    // Errors other than a short buffer will not be cured by a larger one, so they end the read.
    error = platform::SystemPort().GetLastError();
    if (error != platform::err::kInsufficientBuffer) return false;
    bytes = required;
  }
  // Here `error` still holds kInsufficientBuffer from the last attempt, and `value` is untouched.
  return false;
}

}  // namespace

bool DriverHelperUtility::IsDriverInstalled(std::list<std::wstring> driverIds, std::list<std::wstring>& installed) {
  bool appended = false;
  try {
    const bool nativeThroughSysnative = platform::SystemPort().IsWow64Process();
    for (const std::wstring& id : driverIds) {
      const std::vector<std::wstring> tokens = program::DriverIdTokens(id);
      // An id without a service names no image file.
      if (tokens.size() < 2) continue;
      const std::wstring& classToken = tokens[0];
      const std::wstring& serviceToken = tokens[1];
      std::wstring windows;
      const std::uint32_t n = platform::FileSystemPort().GetWindowsDirectoryW(kPathChars, windows);
      if (n == 0 || n >= kPathChars) continue;
      // A Windows folder at a drive's root ends in a backslash already; a second one is not added.
      if (windows.back() != L'\\') windows += L'\\';

      platform::RegKey key;
      if (platform::RegistryPort().RegOpenKeyExW(platform::kHkeyLocalMachine,
                                                 L"System\\CurrentControlSet\\Services\\" + serviceToken, 0,
                                                 platform::kKeyRead, key.Receive()) != 0)
        continue;
      std::wstring imagePath;
      if (program::QueryStringValue(key.Get(), L"ImagePath", kValueChars, imagePath) != 0) continue;
      const std::wstring upper = Upper(imagePath);
      const std::size_t system32 = upper.find(L"SYSTEM32");
      // Whatever stands before SYSTEM32 is cut off, so that the rest can follow the Windows
      // folder. "\SystemRoot\System32\drivers\a.sys" becomes "SYSTEM32\DRIVERS\A.SYS" and then
      // "C:\Windows\SYSTEM32\DRIVERS\A.SYS"; Windows ignores the changed case. A value without
      // SYSTEM32 is appended whole.
      std::wstring kept = system32 == std::wstring::npos ? upper : upper.substr(system32);
      // Drivers lie in the native system folder. A 32-bit process on 64-bit Windows that names
      // System32 is sent to SysWOW64, where no driver is; Sysnative is its name for System32.
      if (system32 != std::wstring::npos && nativeThroughSysnative) kept.replace(0, 8, L"Sysnative");
      const std::wstring path = windows + kept;
      // A path that does not fit the buffer names no file the driver could be loaded from.
      if (path.size() >= kPathChars) continue;
      if (platform::FileSystemPort().PathFileExistsW(path)) {
        WriteLog(L"Info", L"DriverHelperUtility::IsDriverInstalled", L"Path file exists");
        // Written in the form UnInstallDriver takes: the semicolon is one of the delimiters of
        // DriverIdTokens.
        installed.push_back(classToken + L";" + serviceToken);
        appended = true;
      } else {
        WriteLog(L"Info", L"DriverHelperUtility::IsDriverInstalled", L"Path DOESNOT file exists");
      }
    }
  } catch (...) {
    // Ids appended before the exception stay in `installed`, and the return value still reports
    // them.
    WriteCatchLog(L"DriverHelperUtility::IsDriverInstalled");
  }
  driverIds.clear();
  return appended;
}

bool DriverHelperUtility::IsInboxDriver(const platform::Guid& classGuid) {
  try {
    return program::AnyPresentDeviceDescription(classGuid, [](const std::wstring& description) {
      // Both parts must be in the same description. The blank after "kelby" belongs to the search,
      // so a description that ends in that word does not match.
      if (!Contains(description, L"microsoft") || !(Contains(description, L"tarvo") || Contains(description, L"kelby ")))
        return false;
      WriteLog(L"Info", L"DriverHelperUtility::IsInboxDriver", L"Inbox Driver");
      return true;
    });
  } catch (...) {
    WriteCatchLog(L"DriverHelperUtility::IsInboxDriver");
    return false;
  }
}

int DriverHelperUtility::UnInstallDriver(std::list<std::wstring>& entries) {
  int result = 0;
  try {
    auto& setup = platform::DevicesPort();
    for (std::wstring& entry : entries) {
      // Asked between entries, so a package uninstall under way is not cut short. Entries not yet
      // reached keep their full text and get no record.
      if (results::StopRequested()) break;
      std::wstring infPath;
      const std::vector<std::wstring> tokens = program::DriverIdTokens(entry);
      const std::wstring classToken = tokens.empty() ? std::wstring() : tokens[0];
      const std::wstring serviceToken = tokens.size() < 2 ? std::wstring() : tokens[1];
      results::Item item;
      item.kind = results::Kind::kDeviceDriver;
      // The full text must be saved before `entry` is shortened below. The target starts as the
      // same text and is replaced once the INF path is known.
      item.entry = entry;
      item.target = entry;
      entry = classToken;
      // Captures `item` by reference, so it records the target as it stands at the time of the
      // call. Each path through the loop body that records an outcome calls it once.
      auto record = [&item](results::Outcome outcome, const std::wstring& reason, std::int64_t code = 0) {
        item.outcome = outcome;
        item.reason = reason;
        item.code = code;
        results::CurrentRecord().Add(item);
      };

      const platform::Guid classGuid = WString2Guid(classToken);
      if (IsInboxDriver(classGuid)) {
        // Entries sharing a class each add it, so the list can hold the same text several times;
        // RemoveBasicDisplayClass copes with that.
        InboxClassList.push_back(classToken);
        record(results::Outcome::kKept, L"the in-box driver rule: Windows' own driver serves the class");
        continue;
      }
      // Without a service no device can be told apart as the entry's own.
      if (serviceToken.empty()) {
        record(results::Outcome::kAbsent, L"it names no service");
        continue;
      }
      {
        // The enclosing block ends the life of the set before the package itself is uninstalled.
        platform::DeviceInfoSet set(setup.SetupDiGetClassDevsW(classGuid, platform::kDigcfPresent));
        if (!set) {
          record(results::Outcome::kFailed, L"the present devices could not be listed",
                 platform::SystemPort().GetLastError());
          // Leaves the whole method, so later entries are neither tried nor recorded. A failed
          // package uninstall further down moves on to the next entry instead.
          return 1;
        }
        for (std::uint32_t index = 0;; ++index) {
          platform::DeviceInfoData device;
          if (!setup.SetupDiEnumDeviceInfo(set.Get(), index, device)) break;
          std::wstring service;
          std::uint32_t error = 0;
          // A device without a service (13), or whose service cannot be read, is not the entry's:
          // it is passed over, and the devices after it are still looked at (under Wine the
          // display class's own adapter, which has no service, comes first).
          if (!ReadProperty(set.Get(), device, platform::kSpdrpService, service, error)) continue;
          // Service names are names to Windows: "TarvoDisp" is the service "tarvodisp".
          if (!names::Same(service, serviceToken)) continue;
          std::wstring classText;
          // This read acts as a check: the class key below is built from the entry's own class
          // token. An error of kNoMoreItems is tolerated, others end the run.
          if (!ReadProperty(set.Get(), device, platform::kSpdrpClassGuid, classText, error) &&
              error != platform::err::kNoMoreItems) {
            record(results::Outcome::kFailed, L"a device's class could not be read", error);
            return 1;
          }
          const std::wstring node = GetInfPathNode(L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + classToken);
          if (node.empty()) continue;
          platform::RegKey key;
          std::wstring value;
          if (platform::RegistryPort().RegOpenKeyExW(platform::kHkeyLocalMachine, node, 0, platform::kKeyRead,
                                                     key.Receive()) == 0 &&
              program::QueryStringValue(key.Get(), L"InfPath", kValueChars, value) == 0)
            infPath = program::InfPathOf(value);
        }
      }
      // Reached with an empty path when no device matched, no driver key was found, its InfPath
      // could not be read, or InfPathOf refused the value.
      if (infPath.empty()) {
        record(results::Outcome::kAbsent, L"no present device of the entry's has a package of the maker's");
        continue;
      }
      item.target = infPath;
      WriteLog(L"Info", L"DriverHelperUtility::UnInstallDriver. INFFile Path is: ", infPath);
      bool needReboot = false;  // the program offers its own restart at the end of the run
      const std::uint32_t rc =
          platform::DriverPackagesPort().DriverPackageUninstallW(infPath, kDeleteFilesAndForce, needReboot);
      if (rc == 0) {
        WriteLog(L"Success", kUninstallContext, L"Driver uninstalled Sucessfully");
        // The last uninstall decides the return value: a failure followed by a success gives 0.
        // The earlier failure remains visible in its own record.
        result = 0;
        if (needReboot)
          record(results::Outcome::kPendingRestart, L"Windows completes the uninstall at the next start");
        else
          record(results::Outcome::kRemoved, L"");
      } else {
        WriteLog(L"Error", L"DriverHelperUtility::UnInstallDriver. Driver NOT uninstalled Sucessfully. Error code is",
                 text::SignedDecimal(rc));
        result = 1;
        record(results::Outcome::kFailed, L"the driver package could not be uninstalled", rc);
      }
    }
  } catch (...) {
    WriteCatchLog(kUninstallContext);
  }
  return result;
}

// Walks the numbered and other subkeys of the class and keeps those whose provider is not
// Microsoft and whose matching device id contains the hardware text. The first one whose INF names
// the same class wins.
std::wstring DriverHelperUtility::GetInfPathNode(const std::wstring& classKey) {
  std::wstring answer;
  try {
    auto& reg = platform::RegistryPort();
    platform::RegKey classes;
    if (reg.RegOpenKeyExW(platform::kHkeyLocalMachine, classKey, 0, platform::kKeyRead, classes.Receive()) != 0)
      return answer;
    std::uint32_t subKeys = 0, values = 0;
    // A failure leaves both counts at 0: nothing to list.
    (void)reg.RegQueryInfoKeyW(classes.Get(), subKeys, values);
    for (std::uint32_t index = 0; index < subKeys; ++index) {
      std::wstring name;
      // 255 characters is the registry's limit for a key name. Subkeys that cannot be listed or
      // opened are passed over, so one protected key does not hide those after it.
      if (reg.RegEnumKeyExW(classes.Get(), index, 255, name) != 0) continue;
      const std::wstring path = classKey + L"\\" + name;
      platform::RegKey driver;
      if (reg.RegOpenKeyExW(platform::kHkeyLocalMachine, path, 0, platform::kKeyRead, driver.Receive()) != 0) continue;
      std::wstring provider, matching;
      if (program::QueryStringValue(driver.Get(), L"ProviderName", kValueChars, provider) != 0 ||
          provider == L"Microsoft")
        continue;
      if (program::QueryStringValue(driver.Get(), L"MatchingDeviceId", kValueChars, matching) != 0 ||
          !Contains(matching, L"ven_7c4e"))
        continue;
      // Remembered as a fallback. With candidates 0000, 0001 and 0002, a class match on 0001
      // returns it at once; with no match at all the loop ends and 0002 is returned.
      answer = path;
      if (IsInfClassMatching(path)) return path;
    }
  } catch (...) {
    WriteCatchLog(L"DriverHelperUtility::GetInfPathNode");
  }
  return answer;
}
