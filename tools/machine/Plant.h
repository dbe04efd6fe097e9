// Lays a machine description into the machine behind the platform object:
// everything the ports reach (registry, folders, files, driver-store packages,
// the install manager, services, processes). Present devices, Windows
// Installer products and held files are laid by the caller, which knows its
// platform (the Wine planter, the simulated machine's loader).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MachineDescription.h"
#include "platform/Types.h"

namespace machine {

// Every key is opened in the 64-bit view, so that a 32-bit planter lays the same machine.
constexpr std::uint32_t kKeyWow64_64Key = 0x0100;

struct PlantOptions {
  Places places;
  // Bytes written over a process's executable before it is started, over an own-process
  // service's image, and as the install manager's uninstaller; empty leaves the files alone
  // (a simulated machine runs no code).
  std::string processImage;
  std::string serviceImage;
  std::string uninstallerImage;
  // Creates a volatile key (the root and path below it), for a parent that only takes
  // volatile children (1021, as Wine keeps HKEY_CURRENT_CONFIG); answers the registry's
  // code. Unset: such a key is not planted.
  std::function<std::int32_t(platform::Handle root, const std::wstring& subKey)> createVolatileKey;
  // Arguments a planted process is started with.
  std::wstring processArguments = L"3600";
};

struct PlantResult {
  std::vector<std::string> errors;  // "line N: kind item: why"
  std::vector<std::string> notes;   // planted, but not as asked
  bool ok() const { return errors.empty(); }
};

PlantResult Plant(const Description& description, const PlantOptions& options);

// The predefined root and the path below it of a key written with its root's full name.
bool SplitKey(const std::wstring& key, platform::Handle& root, std::wstring& subKey);

// The folder of published INFs: the Windows folder's INF, beside the system folder.
std::wstring InfFolder();

// Where the uninstaller's exit code is kept beside it (read by tarvo-uninstaller.exe).
std::wstring ExitCodeFile(const std::wstring& uninstaller);

}  // namespace machine
