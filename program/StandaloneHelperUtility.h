// The maker's standalone Windows Installer products: found by upgrade code,
// removed with msiexec.
#pragma once
#include <list>
#include <string>

class StandaloneHelperUtility {
 public:
  // Appends the product code of every installed product related to each upgrade code, in list
  // order; 1 when one was appended, else 0. The upgrade codes are used up.
  int DoesStandaloneInstallersExist(std::list<std::wstring> upgradeCodes, std::list<std::wstring>& products);
  // Uninstalls each product silently with msiexec; 0 when at least one was removed, else -1.
  int RemoveStandaloneInstallers(std::list<std::wstring>& products);
};
