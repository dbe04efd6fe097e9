#include "Win32Services.h"

#include <windows.h>

namespace platform::win32 {
namespace {
SC_HANDLE AsSc(Handle h) { return reinterpret_cast<SC_HANDLE>(h); }
Handle FromSc(SC_HANDLE h) { return reinterpret_cast<Handle>(h); }
void Copy(const SERVICE_STATUS& raw, ServiceStatus& status) {
  status.serviceType = raw.dwServiceType;
  status.currentState = raw.dwCurrentState;
  status.win32ExitCode = raw.dwWin32ExitCode;
}
}  // namespace

Handle Win32Services::OpenSCManagerW(std::uint32_t access) {
  return FromSc(::OpenSCManagerW(nullptr, nullptr, access));
}

Handle Win32Services::OpenServiceW(Handle manager, const std::wstring& name, std::uint32_t access) {
  return FromSc(::OpenServiceW(AsSc(manager), name.c_str(), access));
}

Handle Win32Services::CreateServiceW(Handle manager, const std::wstring& name, const std::wstring& display,
                                     std::uint32_t access, std::uint32_t type, std::uint32_t start,
                                     const std::wstring& binaryPath) {
  return FromSc(::CreateServiceW(AsSc(manager), name.c_str(), display.empty() ? nullptr : display.c_str(), access, type,
                                 start, SERVICE_ERROR_NORMAL, binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr,
                                 nullptr));
}

bool Win32Services::DeleteService(Handle service) { return ::DeleteService(AsSc(service)) != FALSE; }

bool Win32Services::ControlService(Handle service, std::uint32_t control, ServiceStatus& status) {
  SERVICE_STATUS raw{};
  const BOOL ok = ::ControlService(AsSc(service), control, &raw);
  Copy(raw, status);
  return ok != FALSE;
}

bool Win32Services::StartServiceW(Handle service) { return ::StartServiceW(AsSc(service), 0, nullptr) != FALSE; }

bool Win32Services::QueryServiceStatus(Handle service, ServiceStatus& status) {
  SERVICE_STATUS raw{};
  const BOOL ok = ::QueryServiceStatus(AsSc(service), &raw);
  Copy(raw, status);
  return ok != FALSE;
}

bool Win32Services::CloseServiceHandle(Handle handle) { return ::CloseServiceHandle(AsSc(handle)) != FALSE; }

}  // namespace platform::win32
