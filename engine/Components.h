// A component of the configuration document (a driver package or an
// application) while it is being cleaned: it hands each item list to the
// removal operation of its kind and folds the results into a status code
// (1 every item handled, 0 some, -1 none).
#pragma once
#include <list>
#include <string>

class Components {
 public:
  explicit Components(std::wstring key) : key(std::move(key)) {}
  virtual ~Components() = default;
  Components(const Components&) = delete;
  Components& operator=(const Components&) = delete;

  // Mode 0 ends the running processes of every name; any other mode or no names: 0.
  virtual int ClearProcesses(std::list<std::wstring> items, int mode) = 0;
  // Mode 0 deletes, 1 stops, 2 starts the services; no names or another mode: 0.
  virtual int ClearServices(std::list<std::wstring> items, int mode) = 0;
  virtual int ClearFiles(std::list<std::wstring> items) = 0;
  virtual int ClearDirectories(std::list<std::wstring> items) = 0;
  // Mode 0 deletes keys, 1 values; no items: 0.
  virtual int CleanupRegisrty(std::list<std::wstring> items, int mode) = 0;

  // The entry's Key attribute.
  const std::wstring& Key() const { return key; }

 protected:
  // The bodies both classes share; `className` names the class in the log contexts.
  static int Processes(const std::list<std::wstring>& items, int mode, const std::wstring& className);
  static int Services(const std::list<std::wstring>& items, int mode, const std::wstring& className);
  static int Files(const std::list<std::wstring>& items, const std::wstring& className);
  static int Directories(const std::list<std::wstring>& items, const std::wstring& className);
  // `spareWindows8Key`: the driver rule that keeps the one key Windows 8 must keep.
  static int Registry(const std::list<std::wstring>& items, int mode, const std::wstring& className,
                      bool spareWindows8Key);

  std::wstring key;
};
