// Service Control Manager (advapi32). Calls answer as Win32 does: a handle or
// a BOOL, with the thread's last error set on failure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform {

// Access rights.
constexpr std::uint32_t kScManagerConnect = 0x1;
constexpr std::uint32_t kScManagerCreateService = 0x2;
constexpr std::uint32_t kScManagerAllAccess = 0xF003F;
constexpr std::uint32_t kServiceQueryConfig = 0x1;
constexpr std::uint32_t kServiceQueryStatus = 0x4;
constexpr std::uint32_t kServiceStart = 0x10;
constexpr std::uint32_t kServiceStop = 0x20;
constexpr std::uint32_t kServiceDelete = 0x10000;  // DELETE
constexpr std::uint32_t kServiceAllAccess = 0xF01FF;

// Controls.
constexpr std::uint32_t kServiceControlStop = 1;
constexpr std::uint32_t kServiceControlInterrogate = 4;

// Types, start types, error control.
constexpr std::uint32_t kServiceKernelDriver = 0x1;
constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
constexpr std::uint32_t kServiceAutoStart = 2;
constexpr std::uint32_t kServiceDemandStart = 3;
constexpr std::uint32_t kServiceDisabled = 4;
constexpr std::uint32_t kServiceErrorNormal = 1;

// States.
constexpr std::uint32_t kServiceStopped = 1;
constexpr std::uint32_t kServiceStartPending = 2;
constexpr std::uint32_t kServiceStopPending = 3;
constexpr std::uint32_t kServiceRunning = 4;

// QUERY_SERVICE_CONFIGW: what the manager keeps of a service, what CreateServiceWithConfigW takes.
struct ServiceConfig {
  std::uint32_t serviceType = 0;
  std::uint32_t startType = 0;
  std::uint32_t errorControl = kServiceErrorNormal;
  std::wstring binaryPath;
  std::wstring loadOrderGroup;
  std::vector<std::wstring> dependencies;  // services, and groups with their "+" prefix
  std::wstring account;                    // empty for the default (LocalSystem, or a driver's none)
  std::wstring displayName;
};

struct ServiceStatus {
  std::uint32_t serviceType = 0;
  std::uint32_t currentState = 0;
  std::uint32_t win32ExitCode = 0;
};

class Services {
 public:
  virtual ~Services() = default;
  // OpenSCManagerW(local machine, active database, access): kNullHandle on failure
  // (5 without administrator rights).
  [[nodiscard]] virtual Handle OpenSCManagerW(std::uint32_t access) = 0;
  // OpenServiceW (names compare case-insensitively): kNullHandle on failure (1060 when
  // the service is missing, 123 for an invalid name, 5 when access is refused).
  [[nodiscard]] virtual Handle OpenServiceW(Handle manager, const std::wstring& name, std::uint32_t access) = 0;
  // CreateServiceW with normal error control, no group, dependencies or account (LocalSystem):
  // kNullHandle on failure (1073 when it exists, 1072 when it exists marked for deletion).
  [[nodiscard]] virtual Handle CreateServiceW(Handle manager, const std::wstring& name, const std::wstring& display,
                                              std::uint32_t access, std::uint32_t type, std::uint32_t start,
                                              const std::wstring& binaryPath) = 0;
  // CreateServiceW with everything a configuration holds (no tag, no password): kNullHandle on
  // failure, as CreateServiceW fails.
  [[nodiscard]] virtual Handle CreateServiceWithConfigW(Handle manager, const std::wstring& name,
                                                        const ServiceConfig& config, std::uint32_t access) = 0;
  // QueryServiceConfigW with a buffer sized by a first call: false on failure (5 without
  // SERVICE_QUERY_CONFIG, 6 for a handle that is not a service's); `config` is then untouched.
  [[nodiscard]] virtual bool QueryServiceConfigW(Handle service, ServiceConfig& config) = 0;
  // DeleteService: marks the service; the manager removes it once it is stopped and its
  // last handle is closed. False on failure (1072 when already marked, 5 without DELETE).
  [[nodiscard]] virtual bool DeleteService(Handle service) = 0;
  // ControlService: false on failure (1062 when not running, 1061 while it starts or
  // stops, 1052 for a control it does not take); `status` gets the latest state.
  [[nodiscard]] virtual bool ControlService(Handle service, std::uint32_t control, ServiceStatus& status) = 0;
  // StartServiceW with no arguments: false on failure (1056 when running, 1072 when
  // marked for deletion, 1058 when disabled). It does not wait for SERVICE_RUNNING.
  [[nodiscard]] virtual bool StartServiceW(Handle service) = 0;
  // QueryServiceStatus: false on failure (6 for a handle that is not a service's).
  [[nodiscard]] virtual bool QueryServiceStatus(Handle service, ServiceStatus& status) = 0;
  // CloseServiceHandle of a service or manager handle: false on failure (6).
  [[nodiscard]] virtual bool CloseServiceHandle(Handle handle) = 0;
};

}  // namespace platform
