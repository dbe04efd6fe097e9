/*
 * Installs, configures, starts, controls and removes Windows services through the Service Control
 * Manager. A caller first opens the manager, uses that handle to open or create a service, and
 * passes the service handle to the query, control, start and delete calls. Manager and service
 * handles alike are closed with CloseServiceHandle. Nothing is kept between calls, and failures
 * show as a null handle or false with the reason in GetLastError.
 */
#include "Win32Services.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace platform::win32 {
namespace {
SC_HANDLE AsSc(Handle h) { return reinterpret_cast<SC_HANDLE>(h); }
Handle FromSc(SC_HANDLE h) { return reinterpret_cast<Handle>(h); }
// Carries over the three fields listed here; accepted controls, checkpoint and wait hint are
// dropped.
void Copy(const SERVICE_STATUS& raw, ServiceStatus& status) {
  status.serviceType = raw.dwServiceType;
  status.currentState = raw.dwCurrentState;
  status.win32ExitCode = raw.dwWin32ExitCode;
}
}  // namespace

// Null machine and database names mean the local machine and its active service database.
Handle Win32Services::OpenSCManagerW(std::uint32_t access) {
  return FromSc(::OpenSCManagerW(nullptr, nullptr, access));
}

Handle Win32Services::OpenServiceW(Handle manager, const std::wstring& name, std::uint32_t access) {
  return FromSc(::OpenServiceW(AsSc(manager), name.c_str(), access));
}

Handle Win32Services::CreateServiceW(Handle manager, const std::wstring& name, const std::wstring& display,
                                     std::uint32_t access, std::uint32_t type, std::uint32_t start,
                                     const std::wstring& binaryPath) {
  // An empty display name goes as null, which makes the manager show the service name. The null
  // account means LocalSystem for an ordinary service.
  return FromSc(::CreateServiceW(AsSc(manager), name.c_str(), display.empty() ? nullptr : display.c_str(), access, type,
                                 start, SERVICE_ERROR_NORMAL, binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr,
                                 nullptr));
}

Handle Win32Services::CreateServiceWithConfigW(Handle manager, const std::wstring& name, const ServiceConfig& config,
                                               std::uint32_t access) {
  // The manager expects a list of terminated strings with one more terminator at the end.
  // Dependencies A and B become A, 0, B, 0, 0; an empty list is a lone terminator, meaning no
  // dependencies.
  std::wstring dependencies;
  for (const std::wstring& d : config.dependencies) dependencies += d + L'\0';
  dependencies += L'\0';
  // Optional texts go as null when empty, so that the manager applies its defaults. The pointer is
  // into config, which outlives the call.
  auto text = [](const std::wstring& s) { return s.empty() ? nullptr : s.c_str(); };
  return FromSc(::CreateServiceW(AsSc(manager), name.c_str(), text(config.displayName), access, config.serviceType,
                                 config.startType, config.errorControl, config.binaryPath.c_str(),
                                 text(config.loadOrderGroup), nullptr, dependencies.c_str(), text(config.account),
                                 nullptr));
}

bool Win32Services::QueryServiceConfigW(Handle service, ServiceConfig& config) {
  DWORD needed = 0;
  // The first call has no buffer and is meant to fail, with the size left in needed. Any error
  // other than ERROR_INSUFFICIENT_BUFFER is real.
  if (!::QueryServiceConfigW(AsSc(service), nullptr, 0, &needed) && ::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return false;
  // One block holds the structure and, behind it, the strings its pointers lead to, so all text is
  // copied out before the block goes.
  std::vector<unsigned char> buffer(needed + sizeof(QUERY_SERVICE_CONFIGW));
  auto* raw = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!::QueryServiceConfigW(AsSc(service), raw, static_cast<DWORD>(buffer.size()), &needed)) return false;
  auto text = [](const wchar_t* s) { return s == nullptr ? std::wstring() : std::wstring(s); };
  ServiceConfig out;
  out.serviceType = raw->dwServiceType;
  out.startType = raw->dwStartType;
  out.errorControl = raw->dwErrorControl;
  out.binaryPath = text(raw->lpBinaryPathName);
  out.loadOrderGroup = text(raw->lpLoadOrderGroup);
  // Each step jumps over one string and its terminator; the empty string at the end stops the
  // walk.
  for (const wchar_t* d = raw->lpDependencies; d != nullptr && *d != L'\0'; d += std::wcslen(d) + 1)
    out.dependencies.emplace_back(d);
  out.account = text(raw->lpServiceStartName);
  out.displayName = text(raw->lpDisplayName);
  // Assigned last, so a failed query leaves config unchanged.
  config = out;
  return true;
}

// Only marks the service for deletion; it disappears once it has stopped and all open handles to
// it are closed.
bool Win32Services::DeleteService(Handle service) { return ::DeleteService(AsSc(service)) != FALSE; }

bool Win32Services::ControlService(Handle service, std::uint32_t control, ServiceStatus& status) {
  SERVICE_STATUS raw{};
  const BOOL ok = ::ControlService(AsSc(service), control, &raw);
  // Copied even on failure, so status then holds zeros unless the call filled it in. Check the
  // result before reading the state.
  Copy(raw, status);
  return ok != FALSE;
}

// True means the start was accepted; the service may still be in SERVICE_START_PENDING, which
// QueryServiceStatus shows.
bool Win32Services::StartServiceW(Handle service) { return ::StartServiceW(AsSc(service), 0, nullptr) != FALSE; }

bool Win32Services::QueryServiceStatus(Handle service, ServiceStatus& status) {
  SERVICE_STATUS raw{};
  const BOOL ok = ::QueryServiceStatus(AsSc(service), &raw);
  Copy(raw, status);
  return ok != FALSE;
}

bool Win32Services::CloseServiceHandle(Handle handle) { return ::CloseServiceHandle(AsSc(handle)) != FALSE; }

}  // namespace platform::win32
