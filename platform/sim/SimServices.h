// Simulated Service Control Manager: services with their configuration and
// state, manager and service handles with their access, and deletion that
// waits for the service to stop and its last handle to close.
//
// Unlike Windows, nothing here runs asynchronously: a start goes straight to
// running and a stop straight to stopped, so a caller that polls sees the end
// state at once. The pending states exist only when a test plants them.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Kernel.h"
#include "platform/Services.h"

namespace sim {

class SimServices : public platform::Services {
 public:
  explicit SimServices(Kernel& kernel) : kernel_(kernel) {}

  // Called with a service's name once the manager has removed it (stopped, marked, its last
  // handle closed): Windows' manager deletes the service's key with it; set by the machine.
  std::function<void(const std::wstring& name)> removed;
  // Called once the manager has created a service (CreateServiceW and the like): Windows'
  // manager writes the service's key then; set by the machine.
  std::function<void(const std::wstring& name, const platform::ServiceConfig& config)> created;

  // Planting and inspection for tests and the front end.
  // Adds (or replaces) an own-process, demand-start service in the given state.
  void PlantService(const std::wstring& name, std::uint32_t state = platform::kServiceStopped);
  // The service's current state; nullopt when it does not exist.
  std::optional<std::uint32_t> State(const std::wstring& name) const;
  bool Exists(const std::wstring& name) const;
  bool MarkedForDelete(const std::wstring& name) const;
  // The binary path a service was created with; empty when it does not exist.
  std::wstring BinaryPath(const std::wstring& name) const;
  // Handles still open, manager handles included.
  std::size_t OpenHandleCount() const { return handles_.size(); }
  // What outlives the process that made the changes (platform/sim/LastingState.cpp): this
  // port's lasting state made that of `other`, and described one line per item.
  // Services are copied; the handles of the process that ended close with it, so a service it
  // marked for deletion that is stopped goes (recorded as "service removed").
  void CopyStateOf(const SimServices& other);
  void Describe(std::vector<std::wstring>& lines) const;
  // Every CloseServiceHandle that succeeded, in order: the service's name, or "" for a manager.
  std::vector<std::wstring> closed;

  platform::Handle OpenSCManagerW(std::uint32_t access) override;
  platform::Handle OpenServiceW(platform::Handle manager, const std::wstring& name, std::uint32_t access) override;
  platform::Handle CreateServiceW(platform::Handle manager, const std::wstring& name, const std::wstring& display,
                                  std::uint32_t access, std::uint32_t type, std::uint32_t start,
                                  const std::wstring& binaryPath) override;
  // Checks as CreateServiceW does; the configuration is kept whole (QueryServiceConfigW answers it).
  platform::Handle CreateServiceWithConfigW(platform::Handle manager, const std::wstring& name,
                                            const platform::ServiceConfig& config, std::uint32_t access) override;
  // The account of an own-process service created without one reads "LocalSystem", as on Windows.
  bool QueryServiceConfigW(platform::Handle service, platform::ServiceConfig& config) override;
  bool DeleteService(platform::Handle service) override;
  bool ControlService(platform::Handle service, std::uint32_t control, platform::ServiceStatus& status) override;
  bool StartServiceW(platform::Handle service) override;
  bool QueryServiceStatus(platform::Handle service, platform::ServiceStatus& status) override;
  bool CloseServiceHandle(platform::Handle handle) override;

 private:
  struct Service {
    std::wstring name;  // as created
    std::wstring display;
    std::uint32_t type = platform::kServiceWin32OwnProcess;
    std::uint32_t start = platform::kServiceDemandStart;
    std::wstring binaryPath;
    std::uint32_t errorControl = platform::kServiceErrorNormal;
    std::wstring group;
    std::vector<std::wstring> dependencies;
    std::wstring account;
    std::uint32_t state = platform::kServiceStopped;
    bool marked = false;
  };
  struct OpenHandle {
    bool manager = false;
    std::wstring key;  // folded service name; empty for a manager
    std::uint32_t access = 0;
  };

  // CreateServiceW and CreateServiceWithConfigW: `call` names the scripted fault and the journal line.
  platform::Handle Create(platform::Handle manager, const std::wstring& name, const platform::ServiceConfig& config,
                          std::uint32_t access, const char* call);
  static std::wstring Key(const std::wstring& name);
  static bool ValidName(const std::wstring& name);
  // The handle as a manager (or service) handle with `access`; false with 6 or 5 set.
  bool Manager(platform::Handle h, std::uint32_t access);
  Service* Target(platform::Handle h, std::uint32_t access, const char* call);
  static std::wstring Extra(const Service& s);
  static void Fill(const Service& s, platform::ServiceStatus& status);
  // Removes a marked service once it is stopped and nothing holds it open.
  void RemoveIfDone(const std::wstring& key);

  Kernel& kernel_;
  std::map<std::wstring, Service> services_;  // folded name -> service
  std::map<platform::Handle, OpenHandle> handles_;
};

}  // namespace sim
