// State every simulated port shares: the thread's last error, the OS
// version and architecture, scripted faults, the change journal and handle ids.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/System.h"
#include "platform/Types.h"

namespace sim {

struct Fault {
  std::string call;     // port operation name, e.g. "DeleteFileW"
  std::wstring object;  // the name or path it acts on; empty matches every object
  std::uint32_t code;   // the Win32 error (or HRESULT) the call answers
  int remaining;        // calls left to fail; negative for every call
  bool raise = false;   // the call raises an exception instead of answering
  int skip = 0;         // matching calls let through before the fault applies
  bool setsLastError = false;  // a raise: the thread's last error becomes `code` first
};

class Kernel {
 public:
  std::uint32_t lastError = 0;
  platform::OsVersion version{6, 1, 7601, 2};
  std::uint16_t architecture = platform::kProcessorArchitectureAmd64;
  // The process is a 32-bit one (the i686 build). On 64-bit Windows it meets the 32-bit
  // registry view and the file system's redirection of System32 (SimRegistry, SimFileSystem).
  bool process32 = false;
  // A 32-bit process on 64-bit Windows: what IsWow64Process answers.
  bool Wow64Process() const { return process32 && architecture == platform::kProcessorArchitectureAmd64; }
  // Tue Mar 05 14:07:09 2013 until a test moves it.
  platform::LocalTime clock{2013, 2, 5, 2, 14, 7, 9};

  // Makes `call` on `object` (compared case-insensitively, separators folded) fail with `code`.
  void Fail(std::string call, std::wstring object, std::uint32_t code, int times = -1);
  // Makes `call` on `object` raise an exception (as a failing allocation would) instead of answering.
  void Raise(std::string call, std::wstring object, int times = -1);
  // The same once `skip` matching calls have gone through (whatever other faults answered them),
  // with `lastError` left as the thread's last error, as the failing call inside would leave it.
  void RaiseAfter(std::string call, std::wstring object, int skip, std::uint32_t lastError);
  // Ends every scripted fault and exception.
  void ClearFaults() { faults_.clear(); }
  // The scripted fault for this call, if any (consumes one use); raises a scripted exception.
  std::optional<std::uint32_t> TakeFault(const char* call, const std::wstring& object);
  // How many calls a scripted fault has answered (or raised in) so far.
  std::size_t faultsTaken = 0;
  // Sets the last error and answers false: the common tail of a failing call.
  bool FailWith(std::uint32_t code) {
    lastError = code;
    return false;
  }

  // Every change made to the machine, in order ("DeleteFileW C:\x"). Each port records a
  // change once it is made, so `changed` (when set) sees the machine with it: a test may copy
  // the machine there as a power cut would leave it.
  void Record(const std::wstring& change) {
    journal.push_back(change);
    if (changed) changed();
  }
  std::vector<std::wstring> journal;
  std::function<void()> changed;

  // This kernel's lasting state made that of `other`: version, architecture, clock, scripted
  // faults and journal; the last error starts at 0 and `changed` stays as it is.
  void CopyStateOf(const Kernel& other);

  platform::Handle NewHandle() { return nextHandle_ += 4; }

 private:
  std::vector<Fault> faults_;
  platform::Handle nextHandle_ = 0x1000;
};

// Folds a Windows path or key for comparison: separators '/' and runs of '\'
// become one '\', no trailing '\' (except a drive root), upper case by the case table (CaseTable.h).
std::wstring FoldPath(const std::wstring& path);

}  // namespace sim
