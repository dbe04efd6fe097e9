#include "removal/CDeleteServices.h"

#include "common/LogFile.h"
#include "platform/Owners.h"
#include "removal/CommonHelperUtilities.h"

namespace {

std::wstring Code(std::uint32_t code) { return std::to_wstring(static_cast<int>(code)); }

std::wstring LastErrorCode() { return Code(platform::Sys().GetLastError()); }

void LogCatch(const wchar_t* context) {
  WriteLog(L"Exception", context, std::wstring(L"Inside Catch :") + L"Error Code is:" + LastErrorCode());
}

// The list result: every entry done gives 1, none gives -1, some give 0.
int ListResult(std::size_t done, std::size_t total) {
  if (done == total) return 1;
  if (done == 0) return -1;
  return 0;
}

}  // namespace

int CDeleteServices::DeleteTarvoServices(std::list<std::wstring> names) {
  const wchar_t* const context = L"CDeleteServices::DeleteTarvoServices";
  try {
    WriteLog(L"Info", context, L"Entered DeleteTarvoServices");
    std::size_t count = 0;
    for (const std::wstring& name : names) {
      WriteLog(L"Info", context, L"Deleting the service:" + name);
      if (DeleteeachService(name) != 0) ++count;
    }
    return ListResult(count, names.size());
  } catch (...) {
    LogCatch(context);
    return 0;
  }
}

int CDeleteServices::StopTarvoServices(std::list<std::wstring> names) {
  const wchar_t* const context = L"CDeleteServices::StopTarvoServices";
  try {
    std::size_t count = 0;
    for (const std::wstring& name : names) {
      WriteLog(L"Info", context, L"Stopping the service:" + name);
      if (StopeachService(name) != 0) ++count;
    }
    return ListResult(count, names.size());
  } catch (...) {
    LogCatch(context);
    return 0;
  }
}

int CDeleteServices::StartTarvoServices(std::list<std::wstring> names) {
  const wchar_t* const context = L"CDeleteServices::StartTarvoServices";
  try {
    std::size_t count = 0;
    for (const std::wstring& name : names) {
      if (StarteachService(name) != 0) ++count;
    }
    return ListResult(count, names.size());
  } catch (...) {
    LogCatch(context);
    return 0;
  }
}

int CDeleteServices::DeleteeachService(std::wstring name) {
  const wchar_t* const context = L"CDeleteServices::DeleteeachService";
  int result = 1;
  // Declared outside the try so that the catch logs the error as it was, and
  // both handles still close afterwards: the service first, then the manager.
  platform::ServiceHandle manager;
  platform::ServiceHandle service;
  try {
    auto& scm = platform::Scm();
    manager.Reset(scm.OpenSCManagerW(platform::kScManagerAllAccess));
    if (!manager) {
      platform::Sys().GetLastError();
      return 1;
    }
    WriteLog(L"Info", context, L"Opening the Service: " + name);
    service.Reset(scm.OpenServiceW(manager.Get(), name, platform::kServiceAllAccess));
    if (!service) {
      WriteLog(L"Info", context,
               std::wstring(context) + L"Service not Running :" + name + L"Error Code is:" + LastErrorCode());
      result = 1;
    } else if (scm.DeleteService(service.Get())) {
      WriteLog(L"Success", context, L"Successfully Deleted the Service: " + name);
      result = 1;
    } else {
      const std::uint32_t code = platform::Sys().GetLastError();
      if (!CommonHelperUtilities().IsAcceptableReturnCode(code)) {
        result = 1;
      } else {
        result = 0;
        WriteLog(L"Error", context,
                 std::wstring(context) + L"Service not Deleted :" + name + L"Error Code is:" + Code(code));
      }
    }
    service.Reset();
    manager.Reset();
  } catch (...) {
    LogCatch(context);
  }
  return result;
}

int CDeleteServices::StopeachService(std::wstring name) {
  const wchar_t* const context = L"CDeleteServices::StopeachService";
  int result = 1;
  platform::ServiceHandle manager;
  platform::ServiceHandle service;
  try {
    auto& scm = platform::Scm();
    manager.Reset(scm.OpenSCManagerW(platform::kScManagerAllAccess));
    if (!manager) {
      platform::Sys().GetLastError();
      return 1;
    }
    WriteLog(L"Info", context, L"Opening the Service: " + name);
    service.Reset(scm.OpenServiceW(manager.Get(), name, platform::kServiceAllAccess));
    if (!service) {
      WriteLog(L"Info", context,
               std::wstring(context) + L"Service not Running :" + name + L"Error Code is:" + LastErrorCode());
      result = 1;
    } else {
      // Sent once: no polling for SERVICE_STOPPED, and dependent services are left alone.
      platform::ServiceStatus status;
      if (scm.ControlService(service.Get(), platform::kServiceControlStop, status)) {
        WriteLog(L"Success", context, L"Successfully Stopped the Service: " + name);
        result = 1;
      } else {
        const std::uint32_t code = platform::Sys().GetLastError();
        if (!CommonHelperUtilities().IsAcceptableReturnCode(code)) {
          result = 1;
        } else {
          result = 0;
          WriteLog(L"Error", context,
                   std::wstring(context) + L"Service not Stopped :" + name + L"Error Code is:" + Code(code));
        }
      }
    }
    service.Reset();
    manager.Reset();
  } catch (...) {
    LogCatch(context);
  }
  return result;
}

int CDeleteServices::StarteachService(std::wstring name) {
  const wchar_t* const context = L"CDeleteServices::StarteachService";
  int result = 1;
  platform::ServiceHandle manager;
  platform::ServiceHandle service;
  try {
    auto& scm = platform::Scm();
    manager.Reset(scm.OpenSCManagerW(platform::kScManagerAllAccess));
    if (!manager) return 1;
    service.Reset(scm.OpenServiceW(manager.Get(), name, platform::kServiceAllAccess));
    if (!service) {
      platform::Sys().GetLastError();
      return 1;
    }
    // The request only: the service reaches SERVICE_RUNNING after this returns.
    if (scm.StartServiceW(service.Get())) {
      result = 1;
    } else {
      const std::uint32_t code = platform::Sys().GetLastError();
      result = CommonHelperUtilities().IsAcceptableReturnCode(code) ? 0 : 1;
    }
    service.Reset();
    manager.Reset();
  } catch (...) {
    LogCatch(context);
  }
  return result;
}
