/*
 * Checks a machine against a parsed description and renders the outcome as text. TakeInventory
 * walks the description's item references in order, uses each kind and index to find the entry in
 * that kind's list, and asks the registry, file system, service, process, installer or device port
 * about it. The helpers above it reduce a failed query to an empty or false answer, so only a
 * caller's hook can yield Unknown. FormatInventory then turns the resulting lines into
 * tab-separated rows.
 */
#include "Inventory.h"

#include <cwctype>

#include "Plant.h"
#include "text/Text.h"
#include "platform/Owners.h"
#include "platform/Platform.h"

namespace machine {
namespace {

using platform::Handle;

// Case-insensitive match, one character at a time with towlower, so the result follows the current
// C locale; differing lengths never match.
bool SameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// Opens in the 64-bit registry view whatever the item asks for; a 32-bit view must already be
// spelled out in the path, which NativeViewPath and InstallManagerKey do. A path that SplitKey
// rejects and any nonzero open result both give false, so a key that denies access reads as
// absent.
bool OpenKey(const std::wstring& path, platform::RegKey& key) {
  Handle root = platform::kNullHandle;
  std::wstring sub;
  if (!SplitKey(path, root, sub)) return false;
  return platform::RegistryPort().RegOpenKeyExW(root, sub, 0, platform::kKeyRead | kKeyWow64_64Key, key.Receive()) == 0;
}

std::uint32_t Attributes(const std::wstring& path) { return platform::FileSystemPort().GetFileAttributesW(path); }

// Names of the running processes, as the process list gives them.
std::vector<std::wstring> RunningNames() {
  auto& procs = platform::ProcessesPort();
  std::vector<std::uint32_t> ids(4096, 0);
  std::uint32_t bytes = 0;
  std::vector<std::wstring> names;
  if (!procs.EnumProcesses(ids, static_cast<std::uint32_t>(ids.size() * 4), bytes)) return names;
  // The port reports bytes, four to an id: 400 bytes leave 100 ids. Without the cut the unused
  // zero entries would be tried as process ids.
  ids.resize(bytes / 4);
  for (std::uint32_t pid : ids) {
    platform::ProcessHandle process(
        procs.OpenProcess(platform::kProcessQueryInformation | platform::kProcessVmRead, false, pid));
    Handle module = platform::kNullHandle;
    std::wstring name;
    // The first module of a process is its executable. A process that cannot be opened or queried
    // is left out of the names, so it is not counted.
    if (process && procs.EnumProcessModulesFirst(process.Get(), module) &&
        procs.GetModuleBaseNameW(process.Get(), module, 260, name) > 0)
      names.push_back(name);
  }
  return names;
}

// Whether Windows Installer lists the product under its upgrade code.
bool ProductListed(const Product& product) {
  auto& msi = platform::InstallerPort();
  for (std::uint32_t i = 0;; ++i) {
    std::wstring code;
    // Several products can share an upgrade code, so the index climbs until the port returns
    // nonzero; the end of the list and an error both mean not listed.
    if (msi.MsiEnumRelatedProductsW(product.upgradeCode, 0, i, code) != 0) return false;
    if (SameName(code, product.productCode)) return true;
  }
}

// Whether a present device of the class has the description.
bool DevicePresent(const Device& device) {
  platform::Guid guid;
  if (platform::hr::Failed(platform::GuidTextPort().CLSIDFromString(device.classGuid, guid))) return false;
  auto& setup = platform::DevicesPort();
  const platform::DeviceInfoSet set(setup.SetupDiGetClassDevsW(guid, platform::kDigcfPresent));
  if (!set) return false;
  bool found = false;
  platform::DeviceInfoData data;
  // Testing found first ends the walk at a match, before another device is fetched. A device whose
  // description cannot be read is passed over, and the comparison is exact, case included.
  for (std::uint32_t i = 0; !found && setup.SetupDiEnumDeviceInfo(set.Get(), i, data); ++i) {
    std::uint32_t type = 0, required = 0;
    std::string bytes;
    if (!setup.SetupDiGetDeviceRegistryPropertyW(set.Get(), data, platform::kSpdrpDeviceDesc, 520, type, bytes,
                                                 required))
      continue;
    found = text::FromUtf16Bytes(bytes) == device.description;
  }
  return found;
}

}  // namespace

const char* PresenceName(Presence presence) {
  switch (presence) {
    case Presence::Present:
      return "present";
    case Presence::Absent:
      return "absent";
    default:
      return "unknown";
  }
}

std::vector<InventoryLine> TakeInventory(const Description& d, const Places& places, const InventoryHooks& hooks) {
  std::vector<InventoryLine> lines;
  std::vector<std::wstring> running;
  // Kept apart from running because an empty list is also what a failed enumeration gives. The
  // processes are read at most once, and only if the description has a process item.
  bool processesRead = false;
  for (const ItemRef& item : d.items) {
    InventoryLine line{Presence::Absent, item, {}};
    auto set = [&](bool present) { line.presence = present ? Presence::Present : Presence::Absent; };
    // An empty answer from a hook becomes Unknown; the port checks return a plain bool, so they
    // give Present or Absent.
    auto ask = [&](const std::optional<bool>& answer) {
      line.presence = !answer ? Presence::Unknown : *answer ? Presence::Present : Presence::Absent;
    };
    switch (item.kind) {
      case Kind::Key: {
        const RegistryKey& k = d.keys[item.index];
        platform::RegKey key;
        set(OpenKey(Resolve(NativeViewPath(k.path, k.view32, d.x64), places), key));
        break;
      }
      case Kind::Value: {
        const RegistryValue& v = d.values[item.index];
        platform::RegKey key;
        std::uint32_t type = 0;
        std::string data;
        set(OpenKey(Resolve(NativeViewPath(v.key, v.view32, d.x64), places), key) &&
            platform::RegistryPort().RegQueryValueExW(key.Get(), v.name, type, data) == 0);
        break;
      }
      case Kind::File: {
        const std::uint32_t a = Attributes(Resolve(d.files[item.index].path, places));
        set(a != platform::kInvalidFileAttributes && !(a & platform::kFileAttributeDirectory));
        break;
      }
      case Kind::Folder: {
        const std::uint32_t a = Attributes(Resolve(d.folders[item.index].path, places));
        set(a != platform::kInvalidFileAttributes && (a & platform::kFileAttributeDirectory));
        break;
      }
      case Kind::Service: {
        auto& scm = platform::ServicesPort();
        platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerConnect));
        platform::ServiceHandle service(
            scm.OpenServiceW(manager.Get(), d.services[item.index].name, platform::kServiceQueryStatus));
        set(bool(service));
        platform::ServiceStatus status;
        // When the status cannot be read, seen stays empty, though the service still counts as
        // present because it opened.
        if (service && scm.QueryServiceStatus(service.Get(), status))
          line.seen = status.currentState == platform::kServiceRunning ? L"running"
                      : status.currentState == platform::kServiceStopped
                          ? L"stopped"
                          : L"state " + std::to_wstring(status.currentState);
        break;
      }
      case Kind::Process: {
        if (!processesRead) running = RunningNames();
        processesRead = true;
        int count = 0;
        for (const auto& name : running)
          if (SameName(name, d.processes[item.index].Name())) ++count;
        set(count > 0);
        if (count > 0) line.seen = std::to_wstring(count) + L" running";
        break;
      }
      case Kind::Product:
        ask(hooks.product ? hooks.product(d.products[item.index]) : ProductListed(d.products[item.index]));
        break;
      case Kind::Device:
        ask(hooks.device ? hooks.device(d.devices[item.index]) : DevicePresent(d.devices[item.index]));
        break;
      case Kind::Package: {
        const Package& p = d.packages[item.index];
        // Either trace makes the package present; when just one is there, seen says which. A
        // folder without its published INF gives present and "store folder only".
        const bool folder = Attributes(p.folder) != platform::kInvalidFileAttributes;
        const bool published = Attributes(InfFolder() + L"\\" + p.published) != platform::kInvalidFileAttributes;
        set(folder || published);
        if (folder != published) line.seen = folder ? L"store folder only" : L"published INF only";
        break;
      }
      case Kind::InstallManager: {
        platform::RegKey key;
        std::uint32_t type = 0;
        std::string data;
        set(OpenKey(L"HKEY_LOCAL_MACHINE\\" + InstallManagerKey(d.x64), key) &&
            platform::RegistryPort().RegQueryValueExW(key.Get(), L"InstallDir", type, data) == 0);
        break;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

std::string FormatInventory(const std::vector<InventoryLine>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += PresenceName(line.presence);
    out += '\t';
    out += KindName(line.item.kind);
    out += '\t';
    out += text::ToUtf8(line.item.label);
    if (!line.seen.empty()) out += "\t" + text::ToUtf8(line.seen);
    out += '\n';
  }
  return out;
}

}  // namespace machine
