#include "Components.h"

#include "common/ItemResults.h"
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
      if (results::StopRequested()) break;
      if (mode == 0) {
        const std::vector<std::wstring> parts = registry.SeperateHKEYandKey(item);
        if (spareWindows8Key && registry.CheckforWin8exceptionKeys(parts)) {
          WriteLog(L"Info", className + L"::CleanupRegisrty", L"skipped reg deletion");
          ++handled;
          results::Item kept;
          kept.kind = results::Kind::kRegistryKey;
          kept.entry = item;
          kept.target = parts.size() < 2 ? item : CDeleteRegistry::Target(parts[0], parts[1]);
          kept.outcome = results::Outcome::kKept;
          kept.reason = L"the Windows 8 rule: the driver components keep this key on Windows 8";
          results::CurrentRecord().Add(std::move(kept));
          continue;
        }
        if (registry.DeleteRegKey(parts) != 0) ++handled;
      } else if (mode == 1) {
        if (registry.DeleteRegKeyValue(registry.SeperateHKEYKeyandVal(item)) != 0) ++handled;
      } else {
        continue;
      }
      results::Item decided = registry.decided;
      decided.entry = item;
      results::CurrentRecord().Add(std::move(decided));
    }
    return ListResult(handled, items.size());
  } catch (...) {
    LogCatch(className, L"CleanupRegisrty");
  }
  return 0;
}
