// Windows Installer's queries through a preview: a product the run would have removed with
// "msiexec /x" (a command line the preview kept, not ran) is no longer related to its upgrade
// code nor installed, as after a successful uninstall.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "Record.h"
#include "platform/Installer.h"

namespace preview {

class PreviewInstaller final : public platform::Installer {
 public:
  PreviewInstaller(platform::Installer& below, Record& record);

  // A command line a run would have started: "msiexec ... /x {product}" takes the product off.
  // The product codes it takes off, as the command line names them.
  std::vector<std::wstring> Started(const std::wstring& commandLine);

  std::uint32_t MsiEnumRelatedProductsW(const std::wstring& upgradeCode, std::uint32_t reserved, std::uint32_t index,
                                        std::wstring& product) override;
  int MsiQueryProductStateW(const std::wstring& product) override;

 private:
  platform::Installer& below_;
  Record& record_;
  std::set<std::wstring> removed_;  // folded product codes
};

}  // namespace preview
