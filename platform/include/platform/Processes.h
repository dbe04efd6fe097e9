// Processes (kernel32, psapi): enumeration, names, termination, creation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform {

constexpr std::uint32_t kProcessTerminate = 0x0001;
constexpr std::uint32_t kProcessVmRead = 0x0010;
constexpr std::uint32_t kProcessQueryInformation = 0x0400;
constexpr std::uint32_t kProcessQueryLimitedInformation = 0x1000;
constexpr std::uint32_t kSynchronize = 0x00100000;
// PROCESS_ALL_ACCESS as headers for Windows before Vista define it.
constexpr std::uint32_t kProcessAllAccessOld = 0x1F0FFF;
constexpr std::uint32_t kStillActive = 259;
constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
constexpr std::uint32_t kWaitObject0 = 0;
constexpr std::uint32_t kWaitTimeout = 258;
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;

constexpr std::uint32_t kCreateNoWindow = 0x08000000;

// SECURITY_ATTRIBUTES: the descriptor (from the security port, kNullHandle for the default
// security) and whether the new handle may be inherited.
struct SecurityAttributes {
  Handle descriptor = kNullHandle;
  bool inheritHandle = false;
};

// PROCESS_INFORMATION: both handles belong to the caller, who closes them.
struct ProcessInformation {
  Handle process = kNullHandle;
  Handle thread = kNullHandle;
  std::uint32_t processId = 0;
  std::uint32_t threadId = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // EnumProcesses into `ids` (room for `bytes` / 4 identifiers, never more than ids.size()):
  // false on failure; `bytesReturned` is 4 per identifier written, and a full table is no error.
  [[nodiscard]] virtual bool EnumProcesses(std::vector<std::uint32_t>& ids, std::uint32_t bytes,
                                           std::uint32_t& bytesReturned) = 0;
  // OpenProcess: kNullHandle on failure (5 when the rights are refused, 87 for no such process).
  [[nodiscard]] virtual Handle OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) = 0;
  // EnumProcessModules with room for one module: false on failure (299 when the modules
  // cannot be read, 5 without the rights); `first` is the executable.
  [[nodiscard]] virtual bool EnumProcessModulesFirst(Handle process, Handle& first) = 0;
  // GetModuleBaseNameW into `maxChars`: the length copied, 0 on failure (`name` untouched).
  [[nodiscard]] virtual std::uint32_t GetModuleBaseNameW(Handle process, Handle module, std::uint32_t maxChars,
                                                         std::wstring& name) = 0;
  // GetExitCodeProcess: false on failure (6 for an invalid handle); 259 while running.
  [[nodiscard]] virtual bool GetExitCodeProcess(Handle process, std::uint32_t& code) = 0;
  // TerminateProcess: false on failure (6 for an invalid handle, 5 when refused).
  [[nodiscard]] virtual bool TerminateProcess(Handle process, std::uint32_t exitCode) = 0;
  // CreateProcessW(no application name, command line, no inheritance, no flags): false on
  // failure (2 when the program is not found); process holds the process handle, pid its
  // identifier (the thread handle is closed).
  [[nodiscard]] virtual bool CreateProcessW(const std::wstring& commandLine, Handle& process, std::uint32_t& pid) = 0;
  // CreateProcessW(no application name, command line, process attributes (none when null), no
  // thread attributes, inheritHandles, creationFlags, inherited environment and folder, a zeroed
  // STARTUPINFOW): false on failure (2 when the program is not found, in a missing folder too);
  // on success `info` holds both handles.
  [[nodiscard]] virtual bool CreateProcessWithAttributesW(const std::wstring& commandLine,
                                                          const SecurityAttributes* processAttributes,
                                                          bool inheritHandles, std::uint32_t creationFlags,
                                                          ProcessInformation& info) = 0;
  // WaitForSingleObject on a process handle: kWaitObject0 once it has ended, kWaitTimeout,
  // or kWaitFailed (6 for an invalid handle).
  [[nodiscard]] virtual std::uint32_t WaitForSingleObject(Handle process, std::uint32_t milliseconds) = 0;
  // GetCurrentProcessId: never fails.
  [[nodiscard]] virtual std::uint32_t GetCurrentProcessId() = 0;
  // CloseHandle of a process or thread handle: false on failure (6 for an invalid handle).
  [[nodiscard]] virtual bool CloseHandle(Handle process) = 0;
};

}  // namespace platform
