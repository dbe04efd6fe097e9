// The program's driver helpers: which configured drivers are installed, which
// device classes have an in-box driver, and the removal of the maker's driver
// packages before the engine runs.
#pragma once
#include <list>
#include <string>
#include <vector>

#include "platform/Types.h"

class DriverHelperUtility {
 public:
  // Appends "class;service" for every driver id whose service's image file exists under the
  // Windows folder's SYSTEM32 tree (the native one: Sysnative for a 32-bit process on 64-bit
  // Windows); true when one was appended. The ids are used up.
  bool IsDriverInstalled(std::list<std::wstring> driverIds, std::list<std::wstring>& installed);
  // True when a present device of the class is described as the operating system's own driver
  // for the maker's hardware.
  bool IsInboxDriver(const platform::Guid& classGuid);
  // For each installed-driver entry (shortened to its class text as it is taken up): records an
  // in-box class in InboxClassList, or uninstalls the maker's driver package of the entry's
  // devices. The outcome of the last uninstall: 0 success (or none tried), 1 failure or early stop.
  int UnInstallDriver(std::list<std::wstring>& entries);
  // The maker's driver key below a class key (relative to HKEY_LOCAL_MACHINE); empty when none.
  std::wstring GetInfPathNode(const std::wstring& classKey);

  // The class texts of installed drivers whose class has an in-box driver, in the order met.
  std::vector<std::wstring> InboxClassList;
};
