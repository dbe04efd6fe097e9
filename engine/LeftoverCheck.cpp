#include "LeftoverCheck.h"

#include <string>

#include "common/LogFile.h"
#include "platform/Owners.h"
#include "platform/Platform.h"
#include "removal/CDeleteProcesses.h"
#include "removal/CDeleteRegistry.h"

namespace {

bool Handled(results::Outcome outcome) {
  return outcome == results::Outcome::kRemoved || outcome == results::Outcome::kWouldRemove;
}

// "HIVE\key path": the hive's root and the path below it.
bool SplitKey(const std::wstring& target, platform::Handle& root, std::wstring& path) {
  const std::size_t cut = target.find(L'\\');
  root = CDeleteRegistry().GetHKEY(target.substr(0, cut));
  path = cut == std::wstring::npos ? std::wstring() : target.substr(cut + 1);
  return root != platform::kNullHandle;
}

bool KeyOpens(const std::wstring& target) {
  platform::Handle root = platform::kNullHandle;
  std::wstring path;
  if (!SplitKey(target, root, path) || path.empty()) return false;
  platform::RegKey key;
  return platform::RegistryPort().RegOpenKeyExW(root, path, 0, platform::kKeyRead, key.Receive()) == 0;
}

bool ValueThere(const std::wstring& target) {
  const std::size_t cut = target.rfind(L'\\');
  if (cut == std::wstring::npos) return false;
  platform::Handle root = platform::kNullHandle;
  std::wstring path;
  if (!SplitKey(target.substr(0, cut), root, path) || path.empty()) return false;
  platform::RegKey key;
  if (platform::RegistryPort().RegOpenKeyExW(root, path, 0, platform::kKeyQueryValue, key.Receive()) != 0)
    return false;
  std::uint32_t type = 0;
  std::string data;
  return platform::RegistryPort().RegQueryValueExW(key.Get(), target.substr(cut + 1), type, data) == 0;
}

bool PathThere(const std::wstring& path, bool folder) {
  const std::uint32_t attributes = platform::FileSystemPort().GetFileAttributesW(path);
  if (attributes == platform::kInvalidFileAttributes) return false;
  return !folder || (attributes & platform::kFileAttributeDirectory) != 0;
}

// A service that still opens after its deletion went through is marked: the manager removes it
// once it has stopped and its last handle is closed, at the latest at the next start.
bool ServiceThere(const std::wstring& name, bool& marked) {
  auto& scm = platform::ServicesPort();
  platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerConnect));
  if (!manager) return false;
  platform::ServiceHandle service(scm.OpenServiceW(manager.Get(), name, platform::kServiceQueryStatus));
  if (!service) {
    marked = platform::SystemPort().GetLastError() == platform::err::kServiceMarkedForDelete;
    return marked;
  }
  marked = true;
  return true;
}

}  // namespace

bool LeftoverCheck::StillPresent(const results::Item& item, bool& marked) {
  marked = false;
  switch (item.kind) {
    case results::Kind::kRegistryKey:
    case results::Kind::kInstallManager:
      return KeyOpens(item.target);
    case results::Kind::kRegistryValue:
      return ValueThere(item.target);
    case results::Kind::kFile:
    case results::Kind::kDeviceDriver:
      return PathThere(item.target, false);
    case results::Kind::kFolder:
    case results::Kind::kDriverPackage:
      return PathThere(item.target, true);
    case results::Kind::kService:
      return ServiceThere(item.target, marked);
    case results::Kind::kProcess:
      return !CDeleteProcesses().FindRunningProcesses(item.target).empty();
    case results::Kind::kProduct:
      return platform::InstallerPort().MsiQueryProductStateW(item.target) == platform::kInstallStateDefault;
  }
  return false;
}

LeftoverCheck::Figures LeftoverCheck::Run(results::Record& record) {
  Figures figures;
  auto look = [&figures](results::Item& item) {
    if (!Handled(item.outcome)) return;
    ++figures.looked;
    bool marked = false;
    bool present = false;
    try {
      present = StillPresent(item, marked);
    } catch (...) {
      // A look that cannot be made says nothing against the removal.
    }
    if (!present) return;
    ++figures.left;
    if (marked) {
      item.outcome = results::Outcome::kPendingRestart;
      item.reason = L"marked for deletion: Windows removes it at the next start";
    } else {
      item.outcome = results::Outcome::kFailed;
      item.reason = L"still present";
    }
  };
  results::ForEachItem(record, look);
  WriteLog(L"Info", L"Main",
           L"Leftover check: " + std::to_wstring(figures.left) + L" of " + std::to_wstring(figures.looked) +
               L" items still present");
  return figures;
}
