// The Win32 process adapter: psapi for enumeration and names, kernel32 for the rest.
#pragma once
#include "platform/Platform.h"

namespace platform::win32 {

// Stateless: handles live with the caller, and each failure reason stays in GetLastError, which
// has to be read before another Win32 call replaces it.
class Win32Processes : public Processes {
 public:
  bool EnumProcesses(std::vector<std::uint32_t>& ids, std::uint32_t bytes, std::uint32_t& bytesReturned) override;
  // Handles from here and from the two create calls are closed through CloseHandle below.
  Handle OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) override;
  bool EnumProcessModulesFirst(Handle process, Handle& first) override;
  // Takes the module that EnumProcessModulesFirst gives; psapi needs query and VM read access on
  // the process for both.
  std::uint32_t GetModuleBaseNameW(Handle process, Handle module, std::uint32_t maxChars,
                                   std::wstring& name) override;
  bool GetExitCodeProcess(Handle process, std::uint32_t& code) override;
  bool TerminateProcess(Handle process, std::uint32_t exitCode) override;
  bool CreateProcessW(const std::wstring& commandLine, Handle& process, std::uint32_t& pid) override;
  // The variant for callers that need creation flags, handle inheritance or their own security
  // descriptor.
  bool CreateProcessWithAttributesW(const std::wstring& commandLine, const SecurityAttributes* processAttributes,
                                    bool inheritHandles, std::uint32_t creationFlags,
                                    ProcessInformation& info) override;
  std::uint32_t WaitForSingleObject(Handle process, std::uint32_t milliseconds) override;
  std::uint32_t GetCurrentProcessId() override;
  bool CloseHandle(Handle process) override;
};

}  // namespace platform::win32
