#include "Components.h"

#include "common/LogFile.h"
#include "removal/CDeleteFiles.h"
#include "removal/CDeleteProcesses.h"
#include "removal/CDeleteRegistry.h"
#include "removal/CDeleteServices.h"
#include "removal/ListResult.h"

namespace {
void LogCatch(const std::wstring& className, const wchar_t* operation) {
  WriteCatchLog(className + L"::" + operation);
}
}  // namespace

int Components::Processes(const std::list<std::wstring>& items, int mode, const std::wstring& className) {
  try {
    if (!items.empty() && mode == 0) return CDeleteProcesses().StopTarvoProcesses(items);
  } catch (...) {
    LogCatch(className, L"ClearProcesses");
  }
  return 0;
}

int Components::Services(const std::list<std::wstring>& items, int mode, const std::wstring& className) {
  try {
    if (items.empty()) return 0;
    CDeleteServices services;
    switch (mode) {
      case 0:
        return services.DeleteTarvoServices(items);
      case 1:
        return services.StopTarvoServices(items);
      case 2:
        return services.StartTarvoServices(items);
      default:
        return 0;
    }
  } catch (...) {
    LogCatch(className, L"ClearServices");
  }
  return 0;
}

int Components::Files(const std::list<std::wstring>& items, const std::wstring& className) {
  try {
    WriteLog(L"Info", className + L"::ClearFiles", L"Entered ClearFiles");
    return CDeleteFiles().DeleteFiles(items);
  } catch (...) {
    LogCatch(className, L"ClearFiles");
  }
  return 0;
}

int Components::Directories(const std::list<std::wstring>& items, const std::wstring& className) {
  try {
    return CDeleteFiles().DeleteDirs(items);
  } catch (...) {
    LogCatch(className, L"ClearDirectories");
  }
  return 0;
}

int Components::Registry(const std::list<std::wstring>& items, int mode, const std::wstring& className,
                         bool spareWindows8Key) {
  try {
    if (items.empty()) return 0;
    CDeleteRegistry registry;
    std::size_t handled = 0;
    for (const std::wstring& item : items) {
      if (mode == 0) {
        const std::vector<std::wstring> parts = registry.SeperateHKEYandKey(item);
        if (spareWindows8Key && registry.CheckforWin8exceptionKeys(parts)) {
          WriteLog(L"Info", className + L"::CleanupRegisrty", L"skipped reg deletion");
          ++handled;
          continue;
        }
        if (registry.DeleteRegKey(parts) != 0) ++handled;
      } else if (mode == 1) {
        if (registry.DeleteRegKeyValue(registry.SeperateHKEYKeyandVal(item)) != 0) ++handled;
      }
    }
    return ListResult(handled, items.size());
  } catch (...) {
    LogCatch(className, L"CleanupRegisrty");
  }
  return 0;
}
