/*
 * Keeps an in-memory list of installed products and answers the installer queries from it. Codes
 * are folded to upper case both when they are planted and when they are looked up, so callers may
 * pass either case and get upper case back. Uninstalling shortens the same list that enumeration
 * walks, so an index taken before a removal may name another product after it.
 */
#include "SimInstaller.h"

#include <algorithm>

#include "SimGuids.h"
#include "CaseTable.h"

namespace sim {
namespace {
std::wstring Upper(const std::wstring& s) { return UpperName(s); }
}  // namespace

void SimInstaller::PlantProduct(const std::wstring& productCode, const std::wstring& upgradeCode) {
  products_.push_back(Product{Upper(productCode), Upper(upgradeCode)});
}

bool SimInstaller::Installed(const std::wstring& productCode) const {
  const std::wstring code = Upper(productCode);
  return std::any_of(products_.begin(), products_.end(), [&](const Product& p) { return p.code == code; });
}

bool SimInstaller::Uninstall(const std::wstring& productCode) {
  const std::wstring code = Upper(productCode);
  auto it = std::find_if(products_.begin(), products_.end(), [&](const Product& p) { return p.code == code; });
  if (it == products_.end()) return false;
  const std::wstring removed = it->code;
  products_.erase(it);
  kernel_.Record(L"MsiUninstall " + removed);
  return true;
}

std::uint32_t SimInstaller::MsiEnumRelatedProductsW(const std::wstring& upgradeCode, std::uint32_t reserved,
                                                    std::uint32_t index, std::wstring& product) {
  if (auto code = kernel_.TakeFault("MsiEnumRelatedProductsW", upgradeCode)) return *code;
  if (reserved != 0 || !GuidFromText(upgradeCode)) return platform::err::kInvalidParameter;
  const std::wstring upgrade = Upper(upgradeCode);
  // Counts only products sharing the upgrade code: index 1 is the second match wherever it sits in
  // the list, and an index past the last match answers that there are no more items.
  std::uint32_t seen = 0;
  for (const Product& p : products_) {
    if (p.upgrade != upgrade) continue;
    if (seen++ == index) {
      product = p.code;
      return platform::err::kSuccess;
    }
  }
  return platform::err::kNoMoreItems;
}

int SimInstaller::MsiQueryProductStateW(const std::wstring& product) {
  return Installed(product) ? platform::kInstallStateDefault : platform::kInstallStateUnknown;
}

}  // namespace sim
