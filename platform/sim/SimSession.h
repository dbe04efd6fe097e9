// Simulated tray icons, shell execution, restart and named mutexes.
// - Tray: the icons present, keyed by window and id; an add with an empty
//   record or without a window fails, as does deleting an icon not there.
// - Shell: every ShellExecuteW request is recorded; a file named by a path (quoted or
//   not) that is not there answers 2 (SE_ERR_FNF), anything else is handed over (42).
// - Shutdown: the process token holds the shutdown privilege unless a test
//   takes it away (AdjustTokenPrivileges then answers true with 1300, as
//   Windows does); a granted ExitWindowsEx ends the process's message loop,
//   as Windows ends the processes of the session.
// - Mutexes: one namespace of names for the machine; a test plants a name
//   held by another process.
#pragma once
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Kernel.h"
#include "SimFileSystem.h"
#include "SimWindowing.h"
#include "platform/Mutexes.h"
#include "platform/Shell.h"
#include "platform/Shutdown.h"
#include "platform/TrayIcon.h"

namespace sim {

class SimTrayIcon : public platform::TrayIcon {
 public:
  std::map<std::pair<platform::Handle, std::uint32_t>, platform::NotifyIconData> icons;
  struct Call {
    std::uint32_t action;
    platform::NotifyIconData data;
    bool result;
  };
  std::vector<Call> calls;
  Kernel* kernel = nullptr;  // scripted fault: "Shell_NotifyIconW" (any object)
  bool Shell_NotifyIconW(std::uint32_t action, const platform::NotifyIconData& data) override;
};

class SimShell : public platform::Shell {
 public:
  explicit SimShell(SimFileSystem& files) : files_(files) {}
  struct Request {
    std::wstring verb, file, parameters, directory;
    int show;
  };
  std::vector<Request> requests;
  std::intptr_t ShellExecuteW(platform::Handle window, const std::wstring& verb, const std::wstring& file,
                              const std::wstring& parameters, const std::wstring& directory, int show) override;

 private:
  SimFileSystem& files_;
};

class SimShutdown : public platform::Shutdown {
 public:
  SimShutdown(Kernel& kernel, SimWindowing& windowing) : kernel_(kernel), windowing_(windowing) {}
  bool tokenHasShutdownPrivilege = true;
  bool privilegeEnabled = false;
  int openTokens = 0;
  struct Restart {
    std::uint32_t flags, reason;
    bool privilegeEnabled;
  };
  std::vector<Restart> restarts;  // granted restarts
  int exitWindowsCalls = 0;       // granted or refused

  bool OpenProcessToken(std::uint32_t access, platform::Handle& token) override;
  // Scripted faults: "LookupPrivilegeValueW" on the privilege's name, "AdjustTokenPrivileges"
  // (any object); each answers false with the code as the last error.
  bool LookupPrivilegeValueW(const std::wstring& name, platform::Luid& out) override;
  bool AdjustTokenPrivileges(platform::Handle token, const platform::Luid& privilege,
                             std::uint32_t attributes) override;
  bool CloseToken(platform::Handle token) override;
  bool ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) override;

 private:
  Kernel& kernel_;
  SimWindowing& windowing_;
  std::set<platform::Handle> tokens_;
};

class SimMutexes : public platform::Mutexes {
 public:
  explicit SimMutexes(Kernel& kernel) : kernel_(kernel) {}
  // A mutex of that name owned by another process.
  void PlantHeldElsewhere(const std::wstring& name) { held_.insert(name); }
  bool Exists(const std::wstring& name) const { return names_.count(name) != 0 || held_.count(name) != 0; }
  // The running program ended: the mutexes it made go with their last handle.
  void ProcessEnded() { names_.clear(); }
  // The mutexes other processes hold made those of `other`; the running program's went with it.
  void CopyStateOf(const SimMutexes& other) {
    held_ = other.held_;
    names_.clear();
  }
  platform::Handle CreateMutexW(bool initialOwner, const std::wstring& name) override;

 private:
  Kernel& kernel_;
  std::set<std::wstring> names_;  // made by the running program; names are case-sensitive
  std::set<std::wstring> held_;   // held by other processes
};

}  // namespace sim
