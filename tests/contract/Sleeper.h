// A tarvo-sleeper.exe started through the process port for one test, ended
// and its handle closed however the test ends, so no copy outlives it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Owners.h"

namespace contract {

class Sleeper {
 public:
  static constexpr const wchar_t* kName = L"tarvo-sleeper.exe";

  explicit Sleeper(const std::wstring& commandLine = L"tarvo-sleeper.exe 60") {
    platform::Handle raw = platform::kNullHandle;
    started_ = platform::ProcessesPort().CreateProcessW(commandLine, raw, pid_);
    handle_.Reset(raw);
  }
  ~Sleeper() {
    if (!handle_) return;
    auto& procs = platform::ProcessesPort();
    if (procs.WaitForSingleObject(handle_.Get(), 0) == platform::kWaitTimeout) {
      // A process that ended meanwhile needs no ending.
      (void)procs.TerminateProcess(handle_.Get(), 1);
      // The wait only gives the process its time to end.
      (void)procs.WaitForSingleObject(handle_.Get(), 10000);
    }
  }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;

  bool Started() const { return started_; }
  std::uint32_t Pid() const { return pid_; }
  platform::Handle Handle() const { return handle_.Get(); }
  // True once the process has ended, waiting at most `milliseconds`.
  bool EndsWithin(std::uint32_t milliseconds) {
    return platform::ProcessesPort().WaitForSingleObject(handle_.Get(), milliseconds) == platform::kWaitObject0;
  }
  // Closes this test's handle (the process goes on unless it has ended).
  void Close() { handle_.Reset(); }

  // Waits (at most about five seconds) until the new process's executable name can be read:
  // a process just created may not have its module list yet. True when it could.
  bool WaitUntilNamed() {
    for (int i = 0; i < 100; ++i) {
      if (BaseName(pid_) == kName) return true;
      if (EndsWithin(50)) return false;
    }
    return false;
  }

  // The base name of a process's first module; empty when it cannot be read.
  static std::wstring BaseName(std::uint32_t pid) {
    auto& procs = platform::ProcessesPort();
    platform::ProcessHandle process(
        procs.OpenProcess(platform::kProcessQueryInformation | platform::kProcessVmRead, false, pid));
    platform::Handle module = platform::kNullHandle;
    std::wstring name;
    if (process && procs.EnumProcessModulesFirst(process.Get(), module))
      // A failure leaves the name empty: no such process.
      (void)procs.GetModuleBaseNameW(process.Get(), module, 260, name);
    return name;
  }

 private:
  bool started_ = false;
  std::uint32_t pid_ = 0;
  platform::ProcessHandle handle_;
};

// The identifiers one EnumProcesses call gives with room for `capacity`; empty on failure.
inline std::vector<std::uint32_t> ProcessIds(std::uint32_t capacity = 1024) {
  std::vector<std::uint32_t> ids(capacity, 0);
  std::uint32_t returned = 0;
  if (!platform::ProcessesPort().EnumProcesses(ids, capacity * 4, returned)) return {};
  ids.resize(returned / 4);
  return ids;
}

inline bool Contains(const std::vector<std::uint32_t>& ids, std::uint32_t pid) {
  for (const std::uint32_t id : ids)
    if (id == pid) return true;
  return false;
}

}  // namespace contract
