// Restarting through a preview: the process token is never opened for adjusting, no privilege
// is enabled and Windows is not restarted; the privilege asked for and the restart are kept as
// changes. Looking a privilege up is a read and goes below.
#pragma once
#include <map>
#include <string>

#include "Record.h"
#include "platform/Shutdown.h"
#include "platform/System.h"

namespace preview {

class PreviewShutdown final : public platform::Shutdown {
 public:
  PreviewShutdown(platform::Shutdown& below, platform::System& system, Record& record)
      : below_(below), system_(system), record_(record) {}

  bool OpenProcessToken(std::uint32_t access, platform::Handle& token) override;
  bool LookupPrivilegeValueW(const std::wstring& name, platform::Luid& out) override;
  bool AdjustTokenPrivileges(platform::Handle token, const platform::Luid& privilege, std::uint32_t attributes) override;
  bool CloseToken(platform::Handle token) override;
  bool ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) override;

 private:
  platform::Shutdown& below_;
  platform::System& system_;
  Record& record_;
  std::map<std::pair<std::uint32_t, std::int32_t>, std::wstring> names_;  // privileges looked up
  std::map<platform::Handle, bool> tokens_;
  platform::Handle next_ = 0x60000;
};

}  // namespace preview
