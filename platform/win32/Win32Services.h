// The Win32 Service Control Manager adapter: one forwarding call per operation.
#pragma once
#include "platform/Services.h"

namespace platform::win32 {

// Stateless; the access given when a handle is opened or created limits which methods work on it
// later.
class Win32Services : public Services {
 public:
  Handle OpenSCManagerW(std::uint32_t access) override;
  Handle OpenServiceW(Handle manager, const std::wstring& name, std::uint32_t access) override;
  Handle CreateServiceW(Handle manager, const std::wstring& name, const std::wstring& display, std::uint32_t access,
                        std::uint32_t type, std::uint32_t start, const std::wstring& binaryPath) override;
  // Takes the kind of record QueryServiceConfigW fills, so a service can be read, deleted and
  // created again. The password is not part of it.
  Handle CreateServiceWithConfigW(Handle manager, const std::wstring& name, const ServiceConfig& config,
                                  std::uint32_t access) override;
  bool QueryServiceConfigW(Handle service, ServiceConfig& config) override;
  bool DeleteService(Handle service) override;
  // Returns once the control has been handled by the service; a stop may still be pending, so
  // callers poll QueryServiceStatus.
  bool ControlService(Handle service, std::uint32_t control, ServiceStatus& status) override;
  bool StartServiceW(Handle service) override;
  bool QueryServiceStatus(Handle service, ServiceStatus& status) override;
  bool CloseServiceHandle(Handle handle) override;
};

}  // namespace platform::win32
