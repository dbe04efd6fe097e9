// Simulated driver store over the simulated files: a package is a folder under
// System32\DriverStore\FileRepository holding its INF, published as
// Windows\INF\oemN.inf with the same bytes. Present devices may use a package, which
// then goes only when the uninstall is forced.
#pragma once
#include <string>

#include "Kernel.h"
#include "SimFileSystem.h"
#include "platform/DriverPackages.h"

namespace sim {

class SimDriverPackages : public platform::DriverPackages {
 public:
  // Lays the store and the INF folder into the files, as every Windows machine has them.
  SimDriverPackages(Kernel& kernel, SimFileSystem& files);

  // The machine's FileRepository folder and its folder of published INFs.
  std::wstring StoreFolder() const;
  std::wstring InfFolder() const;
  // Lays a package folder with its INF into the store and publishes the INF as the lowest free
  // oemN.inf; returns the published copy's path.
  std::wstring PlantPackage(const std::wstring& folderName, const std::wstring& infName, const std::string& content);

  // Makes a present device use the package published as `publishedInf`.
  void PlantDeviceUsing(const std::wstring& publishedInf);
  // The flags of every uninstall asked for, in order.
  std::vector<std::uint32_t> flagsSeen;
  // What outlives the process that made the changes (platform/sim/LastingState.cpp): this
  // port's lasting state made that of `other`, and described one line per item.
  // (The packages themselves are files.)
  void CopyStateOf(const SimDriverPackages& other) { inUse_ = other.inUse_; }
  void Describe(std::vector<std::wstring>& lines) const;

  // The package's published INF (with its .pnf) and its store folder go, as on Windows.
  // Without DRIVER_PACKAGE_FORCE a package that a present device uses is refused
  // (0xE000023D) and stays; with it the package goes all the same.
  std::uint32_t DriverPackageUninstallW(const std::wstring& infPath, std::uint32_t flags, bool& needReboot) override;
  // An INF in a store folder is published as the lowest free oemN.inf (the name of one with the
  // same bytes when there is one); an INF elsewhere has its folder's files copied into the store
  // first, as <inf name>_<digest>. Scripted fault: "SetupCopyOEMInfW" on the source path.
  bool SetupCopyOEMInfW(const std::wstring& sourceInf, std::wstring& publishedPath) override;

 private:
  // Direct children of a folder (their paths as planted); files or folders as asked.
  std::vector<std::wstring> Entries(const std::wstring& folder, bool folders) const;

  Kernel& kernel_;
  SimFileSystem& files_;
  std::vector<std::wstring> inUse_;  // folded paths of published INFs a device uses
};

}  // namespace sim
