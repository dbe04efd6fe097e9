// The maker's standalone Windows Installer products: found by upgrade code,
// removed with msiexec.
#pragma once
#include <list>
#include <map>
#include <cstdint>
#include <string>

class StandaloneHelperUtility {
 public:
  // Appends the product code of every installed product related to each upgrade code, in list
  // order; 1 when one was appended, else 0. The upgrade codes are used up.
  int DoesStandaloneInstallersExist(std::list<std::wstring> upgradeCodes, std::list<std::wstring>& products);
  // Uninstalls each product silently with msiexec; 0 when at least one was removed, else -1.
  int RemoveStandaloneInstallers(std::list<std::wstring>& products);

  // The upgrade code each found product was found by (the record's entry).
  std::map<std::wstring, std::wstring> upgradeCodeOf;

 private:
  // The product's item in the run's record, from msiexec's exit code and the product's state now.
  void RecordProduct(const std::wstring& product, bool launched, std::uint32_t exitCode);
};
