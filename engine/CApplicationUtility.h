// An application entry of the configuration document; it says so in the log
// when it enters its services operation.
#pragma once
#include "Components.h"

class CApplicationUtility : public Components {
 public:
  explicit CApplicationUtility(std::wstring key) : Components(std::move(key)) {}

  int ClearProcesses(std::list<std::wstring> items, int mode) override;
  int ClearServices(std::list<std::wstring> items, int mode) override;
  int ClearFiles(std::list<std::wstring> items) override;
  int ClearDirectories(std::list<std::wstring> items) override;
  int CleanupRegisrty(std::list<std::wstring> items, int mode) override;
};
