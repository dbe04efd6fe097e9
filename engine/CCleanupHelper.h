// Turns the configuration document into work: reads the component entries
// into the module state, makes one component per entry, tells which driver
// entries belong to in-box device classes, runs the eight cleanup steps of a
// component in their fixed order and records its status and report data.
#pragma once
#include <list>
#include <memory>
#include <string>

#include "Components.h"
#include "PackageData.h"

class CCleanupHelper {
 public:
  static constexpr int kApplication = 0;
  static constexpr int kDriver = 1;

  // True when the document has at least one driver or application entry; false also when
  // either group could not be read (then EntriesUnreadable).
  bool ReadAppsDrivers();
  // True when the last ReadAppsDrivers could not read the entries (not merely found none).
  bool EntriesUnreadable() const { return entriesUnreadable; }
  // A new component for type 0 (application) or 1 (driver); none for any other type.
  std::unique_ptr<Components> CreateComponentsFactory(int type, std::wstring key);
  // True when the driver entry's id begins with an in-box text (logged once per match).
  bool IsthisInBoxDriver(std::wstring key, std::list<std::wstring> inboxList);
  // Runs the eight steps and stores the component's status and package record; always 0.
  int StartCleanup(Components& component);

  int CleanupProcesses(Components& component, int type);
  // Mode 1 stop, 2 start, 0 delete.
  int CleanupServices(Components& component, int type, int mode);
  // Mode 0 keys, 1 values.
  int CleanupRegistries(Components& component, int type, int mode);
  int CleanupFiles(Components& component, int type);
  int CleanupDirectories(Components& component, int type);

  std::list<std::wstring> GetProcessesfromXML(int type, std::wstring key);
  std::list<std::wstring> GetServicesfromXML(int type, std::wstring key, int mode);
  std::list<std::wstring> GetRegsfromXML(int type, std::wstring key, int mode);
  std::list<std::wstring> GetFilesNamestoDelete(int type, std::wstring key);
  std::list<std::wstring> GetDirNamesfromXML(int type, std::wstring key);

  // -1 when any status is -1, else 0 when any is 0, else 1 (also for none).
  int ValidateComponentStatus(std::list<int> statuses);
  // The component's key, version and size from its entry.
  void FillPackageData(int type, Components& component, PackageData& package);

 private:
  // The values the query selects within the component's entry: prefix, key, suffix.
  static std::list<std::wstring> EntryValues(int type, const std::wstring& key, const wchar_t* suffix);

  bool entriesUnreadable = false;
};
