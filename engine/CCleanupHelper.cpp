/*
 * Reads the configuration entries through g_parser and runs the cleanup of one component at a
 * time. ReadAppsDrivers fills the global application and driver lists, CreateComponentsFactory
 * turns an entry's key into a component, and StartCleanup takes it through the steps. Each step
 * fetches its items with a getter built on EntryValues and passes them to the component inside
 * Step, which also does the exception handling. The step results are folded into one status,
 * stored in g_componentStatus beside the record added to g_packages.
 */
#include "CCleanupHelper.h"

#include <climits>
#include <cwchar>

#include "CApplicationUtility.h"
#include "CDriverUtility.h"
#include "ModuleState.h"
#include "common/LogFile.h"
#include "common/Names.h"

namespace {

const wchar_t kHelper[] = L"CCleanupHelper::";

// _wtoi: leading blanks and a sign, digits up to the first other character; 0 for no
// number; values beyond the int range stop at its ends.
std::int32_t ToInt(const std::wstring& text) {
  // The wide type makes the clamp possible: "3000000000" is read whole and then becomes
  // 2147483647, and wcstoll itself stops at the ends of its own range for longer digit strings.
  // "12 KB" gives 12.
  const long long value = std::wcstoll(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<std::int32_t>(value);
}

void LogCatch(const wchar_t* operation) { WriteCatchLog(std::wstring(kHelper) + operation); }

// The services step's line for a caught exception, as the log has always written it ("catch").
const wchar_t kServicesCatch[] = L"Inside catch";

// A step's result: 1 when it had nothing to do, else what the component answered. A caught
// exception writes the log's catch line, or `catchMessage` where the step has its own.
template <typename Run>
int Step(const wchar_t* operation, const std::list<std::wstring>& items, Run run,
         const wchar_t* catchMessage = nullptr) {
  // The starting 1 is what an empty list returns, so a component without entries for a step is not
  // marked down for it.
  int status = 1;
  try {
    if (!items.empty()) status = run(items);
  } catch (...) {
    if (catchMessage == nullptr)
      LogCatch(operation);
    else
      WriteLog(L"Exception", std::wstring(kHelper) + operation, catchMessage);
  }
  return status;
}

}  // namespace

bool CCleanupHelper::ReadAppsDrivers() {
  entriesUnreadable = false;
  try {
    // No reader loaded: nothing to run.
    if (!g_parser) return false;
    g_applications = g_parser->ReadApps();
    // Asked before ReadDrivers runs, because the same reader is asked again afterwards and that
    // answer stands for the drivers.
    const bool appsFailed = g_parser->LastReadFailed();
    g_drivers = g_parser->ReadDrivers();
    // One group unreadable is an unreadable document: a run over the other group alone
    // would report success for components it never saw.
    entriesUnreadable = appsFailed || g_parser->LastReadFailed();
    // The global lists keep whatever was read, so a caller must go by the return value and not by
    // the lists being filled.
    if (entriesUnreadable) return false;
  } catch (...) {
    LogCatch(L"ReadAppsDrivers");
    entriesUnreadable = true;
    return false;
  }
  // False here, with entriesUnreadable still false, means that the document was read and has no
  // entries.
  return !g_drivers.empty() || !g_applications.empty();
}

// The caller owns the component. A null result covers an exception while making it as well as an
// unknown type, so it must be checked before StartCleanup, which takes a reference.
std::unique_ptr<Components> CCleanupHelper::CreateComponentsFactory(int type, std::wstring key) {
  try {
    if (type == kApplication) {
      WriteLog(L"Info", L"CreateComponentsFactory", L"Returning Application");
      return std::make_unique<CApplicationUtility>(key);
    }
    if (type == kDriver) {
      WriteLog(L"Info", L"CreateComponentsFactory", L"Returning Driver");
      return std::make_unique<CDriverUtility>(key);
    }
  } catch (...) {
    LogCatch(L"CreateComponentsFactory");
  }
  return nullptr;
}

bool CCleanupHelper::IsthisInBoxDriver(std::wstring key, std::list<std::wstring> inboxList) {
  bool result = false;
  try {
    if (!g_parser) return false;
    // The reader picks the driver keys that match the in-box texts; this loop only looks for the
    // given key among them, compared with names::Same. It goes on after a hit so that each match
    // gets its log line.
    for (const std::wstring& matched : g_parser->GetInboxDriverKeys(inboxList)) {
      if (!names::Same(matched, key)) continue;
      WriteLog(L"Info", L"CCleanupHelper::IsthisInBoxDriver. InboxDriverName is", key);
      result = true;
    }
  } catch (...) {
  }
  return result;
}

int CCleanupHelper::StartCleanup(Components& component) {
  try {
    WriteLog(L"Info", L"CCleanupHelper::StartCleanup", L"Entered StartCleanup");
    // The component's class decides the type, which in turn decides whether the getters look among
    // the driver or the application entries. An object of neither class returns before any step,
    // and no status or package is stored for it.
    int type = -1;
    if (dynamic_cast<CDriverUtility*>(&component)) {
      WriteLog(L"Info", L"CCleanupHelper::StartCleanup", L"class CDriverUtility Cleanup Functionality");
      type = kDriver;
    } else if (dynamic_cast<CApplicationUtility*>(&component)) {
      WriteLog(L"Info", L"CCleanupHelper::StartCleanup", L"class CApplicationUtility Cleanup Functionality");
      type = kApplication;
    } else {
      return 0;
    }
    // The order matters: processes end and services stop before files go, since Windows does not
    // delete the image of a running program. Services are stopped (1), started (2) and then
    // deleted (0), registry keys come before values, and files before the directories that may
    // hold them. Every result is kept, so a failed step does not keep later ones from running.
    std::list<int> statuses;
    statuses.push_back(CleanupProcesses(component, type));
    statuses.push_back(CleanupServices(component, type, 1));
    statuses.push_back(CleanupServices(component, type, 2));
    statuses.push_back(CleanupServices(component, type, 0));
    statuses.push_back(CleanupRegistries(component, type, 0));
    statuses.push_back(CleanupRegistries(component, type, 1));
    statuses.push_back(CleanupFiles(component, type));
    statuses.push_back(CleanupDirectories(component, type));

    PackageData package;
    FillPackageData(type, component, package);
    g_packages.push_back(package);
    // Assigning by key means a second component with the same key replaces the first one's status,
    // while g_packages gets a further record.
    g_componentStatus[component.Key()] = ValidateComponentStatus(statuses);
  } catch (...) {
    LogCatch(L"StartCleanup");
  }
  return 0;
}

int CCleanupHelper::CleanupProcesses(Components& component, int type) {
  return Step(L"CleanupProcesses", GetProcessesfromXML(type, component.Key()),
              [&](const std::list<std::wstring>& items) { return component.ClearProcesses(items, 0); });
}

int CCleanupHelper::CleanupServices(Components& component, int type, int mode) {
  // One mode both selects the list and tells the component what to do with it, so the two cannot
  // disagree. The same holds for the registry step.
  return Step(L"CleanupServices", GetServicesfromXML(type, component.Key(), mode),
              [&](const std::list<std::wstring>& items) {
                WriteLog(L"Info", L"CCleanupHelper::CleanupServices",
                         L"Number of services:" + std::to_wstring(items.size()));
                return component.ClearServices(items, mode);
              },
              kServicesCatch);
}

int CCleanupHelper::CleanupRegistries(Components& component, int type, int mode) {
  return Step(L"CleanupRegistries", GetRegsfromXML(type, component.Key(), mode),
              [&](const std::list<std::wstring>& items) { return component.CleanupRegisrty(items, mode); });
}

int CCleanupHelper::CleanupFiles(Components& component, int type) {
  return Step(L"CleanupFiles", GetFilesNamestoDelete(type, component.Key()),
              [&](const std::list<std::wstring>& items) { return component.ClearFiles(items); });
}

int CCleanupHelper::CleanupDirectories(Components& component, int type) {
  return Step(L"CleanupDirectories", GetDirNamesfromXML(type, component.Key()),
              [&](const std::list<std::wstring>& items) { return component.ClearDirectories(items); });
}

std::list<std::wstring> CCleanupHelper::EntryValues(int type, const std::wstring& key, const wchar_t* suffix) {
  // Without a reader the list is empty, which Step counts as nothing to do.
  if (!g_parser) return {};
  return g_parser->GetEntryValues(type == kDriver, key, suffix);
}

std::list<std::wstring> CCleanupHelper::GetProcessesfromXML(int type, std::wstring key) {
  try {
    return EntryValues(type, key, L"//PROCESSES//PROCESSSTOP");
  } catch (...) {
    LogCatch(L"GetProcessesfromXML");
  }
  return {};
}

std::list<std::wstring> CCleanupHelper::GetServicesfromXML(int type, std::wstring key, int mode) {
  try {
    // Any mode other than 1 or 2 selects the services to delete, so a new mode needs its own
    // branch here first.
    const wchar_t* suffix = mode == 1   ? L"//SERVICES//SERVICESTOP"
                            : mode == 2 ? L"//SERVICES//SERVICESTART"
                                        : L"//SERVICES//SERVICEDELETE";
    return EntryValues(type, key, suffix);
  } catch (...) {
    LogCatch(L"GetServicesfromXML");
  }
  return {};
}

std::list<std::wstring> CCleanupHelper::GetRegsfromXML(int type, std::wstring key, int mode) {
  try {
    // Only mode 1 selects values; every other mode selects the keys.
    return EntryValues(type, key, mode == 1 ? L"//REGISTRY//KVAL" : L"//REGISTRY//RVAL");
  } catch (...) {
    LogCatch(L"GetRegsfromXML");
  }
  return {};
}

std::list<std::wstring> CCleanupHelper::GetFilesNamestoDelete(int type, std::wstring key) {
  try {
    return EntryValues(type, key, L"//FILES//FILE");
  } catch (...) {
    LogCatch(L"GetFilesNamestoDelete");
  }
  return {};
}

std::list<std::wstring> CCleanupHelper::GetDirNamesfromXML(int type, std::wstring key) {
  try {
    return EntryValues(type, key, L"//DIRECTORIES//DIRECTORY");
  } catch (...) {
    LogCatch(L"GetDirNamesfromXML");
  }
  return {};
}

// The worst result wins, whatever its place in the list: 1, 0, 1, -1 gives -1, and 1, 0, 1 gives
// 0. Numbers other than -1 and 0 count as neither failed nor partial.
int CCleanupHelper::ValidateComponentStatus(std::list<int> statuses) {
  try {
    std::size_t failed = 0, partial = 0;
    for (int status : statuses) {
      if (status == -1) ++failed;
      if (status == 0) ++partial;
    }
    if (failed > 0) return -1;
    if (partial > 0) return 0;
  } catch (...) {
    WriteCatchLog(L"ValidateComponentStatus");
  }
  return 1;
}

void CCleanupHelper::FillPackageData(int type, Components& component, PackageData& package) {
  try {
    package.name = component.Key();
    package.description = component.Key();
    // The version and size are optional attributes. When one is absent the field keeps the value
    // PackageData gave it, and when the query finds several the first is used.
    const std::list<std::wstring> versions = EntryValues(type, component.Key(), L"//@productver");
    if (!versions.empty()) package.version = versions.front();
    const std::list<std::wstring> sizes = EntryValues(type, component.Key(), L"//@size");
    if (!sizes.empty()) package.size = ToInt(sizes.front());
  } catch (...) {
    LogCatch(L"FillPackageData");
  }
}
