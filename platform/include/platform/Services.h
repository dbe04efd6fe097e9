// Service Control Manager (advapi32). Calls answer as Win32 does: a handle or
// a BOOL, with the thread's last error set on failure.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

constexpr std::uint32_t kScManagerAllAccess = 0xF003F;
constexpr std::uint32_t kServiceAllAccess = 0xF01FF;
constexpr std::uint32_t kServiceControlStop = 1;
constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
constexpr std::uint32_t kServiceKernelDriver = 0x1;
constexpr std::uint32_t kServiceDemandStart = 3;
constexpr std::uint32_t kServiceErrorNormal = 1;

constexpr std::uint32_t kServiceStopped = 1;
constexpr std::uint32_t kServiceStartPending = 2;
constexpr std::uint32_t kServiceStopPending = 3;
constexpr std::uint32_t kServiceRunning = 4;

struct ServiceStatus {
  std::uint32_t serviceType = 0;
  std::uint32_t currentState = 0;
  std::uint32_t win32ExitCode = 0;
};

class Services {
 public:
  virtual ~Services() = default;
  // OpenSCManagerW(local machine, active database, access): kNullHandle on failure.
  virtual Handle OpenSCManagerW(std::uint32_t access) = 0;
  // OpenServiceW: kNullHandle on failure (1060 when the service is missing).
  virtual Handle OpenServiceW(Handle manager, const std::wstring& name, std::uint32_t access) = 0;
  // CreateServiceW: kNullHandle on failure (1073 when it exists).
  virtual Handle CreateServiceW(Handle manager, const std::wstring& name, const std::wstring& display,
                                std::uint32_t access, std::uint32_t type, std::uint32_t start,
                                const std::wstring& binaryPath) = 0;
  // DeleteService: false on failure (1072 when already marked).
  virtual bool DeleteService(Handle service) = 0;
  // ControlService: false on failure (1062 when not running).
  virtual bool ControlService(Handle service, std::uint32_t control, ServiceStatus& status) = 0;
  // StartServiceW with no arguments: false on failure (1056 when running).
  virtual bool StartServiceW(Handle service) = 0;
  // QueryServiceStatus: false on failure.
  virtual bool QueryServiceStatus(Handle service, ServiceStatus& status) = 0;
  // CloseServiceHandle.
  virtual bool CloseServiceHandle(Handle handle) = 0;
};

}  // namespace platform
