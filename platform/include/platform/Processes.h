// Processes (kernel32, psapi): enumeration, names, termination, creation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform {

constexpr std::uint32_t kProcessQueryInformation = 0x0400;
constexpr std::uint32_t kProcessVmRead = 0x0010;
constexpr std::uint32_t kProcessAllAccessOld = 0x1F0FFF;
constexpr std::uint32_t kStillActive = 259;
constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
constexpr std::uint32_t kWaitObject0 = 0;
constexpr std::uint32_t kWaitTimeout = 258;
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;

class Processes {
 public:
  virtual ~Processes() = default;
  // EnumProcesses into `capacity` identifiers: false on failure; `ids` holds those returned.
  virtual bool EnumProcesses(std::uint32_t capacity, std::vector<std::uint32_t>& ids) = 0;
  // OpenProcess: kNullHandle on failure (5 for a protected process, 87 for a gone one).
  virtual Handle OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) = 0;
  // EnumProcessModules with room for one module: false on failure; `first` is the executable.
  virtual bool EnumProcessModulesFirst(Handle process, Handle& first) = 0;
  // GetModuleBaseNameW into `maxChars`: the length copied, 0 on failure.
  virtual std::uint32_t GetModuleBaseNameW(Handle process, Handle module, std::uint32_t maxChars,
                                           std::wstring& name) = 0;
  // GetExitCodeProcess: false on failure (6 for an invalid handle).
  virtual bool GetExitCodeProcess(Handle process, std::uint32_t& code) = 0;
  // TerminateProcess: false on failure.
  virtual bool TerminateProcess(Handle process, std::uint32_t exitCode) = 0;
  // CreateProcessW(no application name, command line, no inheritance, no flags): false on
  // failure; process holds the process handle, pid its identifier (the thread handle is closed).
  virtual bool CreateProcessW(const std::wstring& commandLine, Handle& process, std::uint32_t& pid) = 0;
  // WaitForSingleObject on a process handle.
  virtual std::uint32_t WaitForSingleObject(Handle process, std::uint32_t milliseconds) = 0;
  // GetCurrentProcessId.
  virtual std::uint32_t GetCurrentProcessId() = 0;
  // CloseHandle of a process handle.
  virtual bool CloseHandle(Handle process) = 0;
};

}  // namespace platform
