// Services through a preview: deleting, stopping, starting and creating are kept in the
// overlay; the machine below is opened with query rights only. A service the preview stopped
// queries as stopped; one it deleted answers as Windows answers for a service marked for
// deletion, and is gone (1060) once it is stopped and the preview's last handle to it is closed;
// the manager then deletes the service's key, which the preview is told of (`removed`).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Record.h"
#include "platform/Services.h"
#include "platform/System.h"

namespace preview {

class PreviewServices final : public platform::Services {
 public:
  PreviewServices(platform::Services& below, platform::System& system, Record& record,
                  std::function<void(const std::wstring& name)> removed);
  ~PreviewServices() override;
  PreviewServices(const PreviewServices&) = delete;
  PreviewServices& operator=(const PreviewServices&) = delete;

  platform::Handle OpenSCManagerW(std::uint32_t access) override;
  platform::Handle OpenServiceW(platform::Handle manager, const std::wstring& name, std::uint32_t access) override;
  platform::Handle CreateServiceW(platform::Handle manager, const std::wstring& name, const std::wstring& display,
                                  std::uint32_t access, std::uint32_t type, std::uint32_t start,
                                  const std::wstring& binaryPath) override;
  // The configuration is kept for QueryServiceConfigW; the overlay answers it.
  platform::Handle CreateServiceWithConfigW(platform::Handle manager, const std::wstring& name,
                                            const platform::ServiceConfig& config, std::uint32_t access) override;
  // A service the preview made answers the configuration it was made with; any other, the machine's.
  bool QueryServiceConfigW(platform::Handle service, platform::ServiceConfig& config) override;
  bool DeleteService(platform::Handle service) override;
  bool ControlService(platform::Handle service, std::uint32_t control, platform::ServiceStatus& status) override;
  bool StartServiceW(platform::Handle service) override;
  bool QueryServiceStatus(platform::Handle service, platform::ServiceStatus& status) override;
  bool CloseServiceHandle(platform::Handle handle) override;

  std::size_t OpenHandleCount() const { return open_.size(); }

 private:
  struct Change {
    bool marked = false;   // DeleteService was asked
    bool removed = false;  // the manager has taken it away
    bool created = false;  // made by the preview
    bool hasState = false;
    platform::ServiceStatus status;
    platform::ServiceConfig config;  // of a service the preview made
  };
  struct Open {
    bool manager = false;
    platform::Handle below = platform::kNullHandle;
    std::uint32_t access = 0;
    std::wstring name;    // as the caller named it
    std::wstring folded;  // the service's key in changes_
  };

  Open* Find(platform::Handle h, bool manager);
  bool Fail(std::uint32_t code);
  bool Status(const Open& open, platform::ServiceStatus& status);
  void RemoveIfDone(const std::wstring& folded);
  platform::Handle NewHandle(Open open);

  platform::Services& below_;
  platform::System& system_;
  Record& record_;
  std::function<void(const std::wstring& name)> removed_;
  std::map<std::wstring, Change> changes_;
  std::map<platform::Handle, Open> open_;
  platform::Handle next_ = 0x40000;
};

}  // namespace preview
