// The install manager (Ondix): is it there, and its own uninstaller run.
#pragma once
#include <cstdint>
#include <string>

class OndixHelperUtility {
 public:
  // 1 when the install manager's key of the native architecture holds a readable "InstallDir", else 0.
  int DoesOndixExists();
  // 0 when its uninstaller ran and ended with exit code 0, else -1.
  int RemoveOndix();
  // The install manager's key of the native architecture, with its hive: the record's target.
  std::wstring KeyTarget();
  // The uninstaller RemoveOndix would start (its file), with the key it takes away when it has
  // run (below HKEY_LOCAL_MACHINE); both empty when the install manager is not there.
  void Uninstaller(std::wstring& program, std::wstring& key);

  // The exit code of the uninstaller the last RemoveOndix ran (0 when none ran).
  std::uint32_t exitCode = 0;
};
