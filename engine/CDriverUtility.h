// A driver entry of the configuration document; on Windows 8 it keeps the one
// registry key that version must keep.
#pragma once
#include "Components.h"

class CDriverUtility : public Components {
 public:
  explicit CDriverUtility(std::wstring key) : Components(std::move(key)) {}

  int ClearProcesses(std::list<std::wstring> items, int mode) override;
  int ClearServices(std::list<std::wstring> items, int mode) override;
  int ClearFiles(std::list<std::wstring> items) override;
  int ClearDirectories(std::list<std::wstring> items) override;
  int CleanupRegisrty(std::list<std::wstring> items, int mode) override;
};
