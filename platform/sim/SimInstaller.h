// Simulated Windows Installer: installed products with their upgrade codes,
// enumerated per upgrade code in the order they were installed. Follows
// Windows where Wine differs: an upgrade code that is not a GUID in braces, or
// a reserved value other than 0, answers 87 (Wine answers 259).
#pragma once
#include <string>
#include <vector>

#include "Kernel.h"
#include "platform/Installer.h"

namespace sim {

class SimInstaller : public platform::Installer {
 public:
  explicit SimInstaller(Kernel& kernel) : kernel_(kernel) {}

  // Planting and inspection for tests and the front end; codes are GUIDs in braces.
  void PlantProduct(const std::wstring& productCode, const std::wstring& upgradeCode);
  bool Installed(const std::wstring& productCode) const;
  // What msiexec /x does: takes the product off the machine; false when none has that code.
  bool Uninstall(const std::wstring& productCode);
  // What outlives the process that made the changes (platform/sim/LastingState.cpp): this
  // port's lasting state made that of `other`, and described one line per item.
  void CopyStateOf(const SimInstaller& other) { products_ = other.products_; }
  void Describe(std::vector<std::wstring>& lines) const;

  // Scripted fault: "MsiEnumRelatedProductsW" on the upgrade code.
  std::uint32_t MsiEnumRelatedProductsW(const std::wstring& upgradeCode, std::uint32_t reserved, std::uint32_t index,
                                        std::wstring& product) override;
  int MsiQueryProductStateW(const std::wstring& product) override;

 private:
  struct Product {
    std::wstring code;     // upper case, as the installer reports it
    std::wstring upgrade;  // upper case
  };
  Kernel& kernel_;
  std::vector<Product> products_;  // installation order
};

}  // namespace sim
