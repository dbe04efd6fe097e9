// Processes through a preview: TerminateProcess is kept (the process then counts as ended:
// hidden from the enumeration, its handle answering the exit code given); no program is ever
// started: its command line is kept as "would run" and the caller gets a stand-in that has
// ended at once with exit code 0, as after a successful run. The machine below is opened with
// query rights only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Record.h"
#include "platform/Processes.h"
#include "platform/System.h"

namespace preview {

class PreviewProcesses final : public platform::Processes {
 public:
  // `started` hears every command line a run would have started.
  PreviewProcesses(platform::Processes& below, platform::System& system, Record& record,
                   std::function<void(const std::wstring&)> started);
  ~PreviewProcesses() override;
  PreviewProcesses(const PreviewProcesses&) = delete;
  PreviewProcesses& operator=(const PreviewProcesses&) = delete;

  bool EnumProcesses(std::vector<std::uint32_t>& ids, std::uint32_t bytes, std::uint32_t& bytesReturned) override;
  platform::Handle OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) override;
  bool EnumProcessModulesFirst(platform::Handle process, platform::Handle& first) override;
  std::uint32_t GetModuleBaseNameW(platform::Handle process, platform::Handle module, std::uint32_t maxChars,
                                   std::wstring& name) override;
  bool GetExitCodeProcess(platform::Handle process, std::uint32_t& code) override;
  bool TerminateProcess(platform::Handle process, std::uint32_t exitCode) override;
  bool CreateProcessW(const std::wstring& commandLine, platform::Handle& process, std::uint32_t& pid) override;
  bool CreateProcessWithAttributesW(const std::wstring& commandLine, const platform::SecurityAttributes* processAttributes,
                                    bool inheritHandles, std::uint32_t creationFlags,
                                    platform::ProcessInformation& info) override;
  std::uint32_t WaitForSingleObject(platform::Handle process, std::uint32_t milliseconds) override;
  std::uint32_t GetCurrentProcessId() override;
  bool CloseHandle(platform::Handle process) override;

  std::size_t OpenHandleCount() const { return open_.size(); }

 private:
  struct Open {
    platform::Handle below = platform::kNullHandle;  // none for a stand-in or a thread
    std::uint32_t pid = 0;
    std::uint32_t access = 0;
  };

  Open* Find(platform::Handle h);
  bool Fail(std::uint32_t code);
  std::uint32_t Run(const std::wstring& commandLine);

  platform::Processes& below_;
  platform::System& system_;
  Record& record_;
  std::function<void(const std::wstring&)> started_;
  std::map<std::uint32_t, std::uint32_t> ended_;  // pid -> exit code
  std::map<platform::Handle, Open> open_;
  platform::Handle next_ = 0x50000;
  std::uint32_t nextPid_ = 0x7FFF0000;
};

}  // namespace preview
