#include "removal/CDeleteServices.h"

#include "common/LogFile.h"
#include "text/Text.h"
#include "platform/Owners.h"
#include "removal/CommonHelperUtilities.h"
#include "removal/ListResult.h"
#include "removal/WindowsEssentials.h"

namespace {

void LogCatch(const wchar_t* context) {
  WriteCatchLogWithLastError(context);
}

// The first steps of a delete or stop: the manager, the "Opening the Service: " line
// and the service. False when there is nothing to act on; a manager that cannot be
// opened is silent, a service that cannot be opened gets its Info line.
// `code` gets the failing call's code.
bool OpenForRequest(const wchar_t* context, const std::wstring& name, platform::ServiceHandle& manager,
                    platform::ServiceHandle& service, std::uint32_t& code, bool& managerFailed) {
  auto& scm = platform::ServicesPort();
  manager.Reset(scm.OpenSCManagerW(platform::kScManagerAllAccess));
  managerFailed = !manager;
  if (!manager) {
    // The code is kept for the record only: this failure is silent.
    code = platform::SystemPort().GetLastError();
    return false;
  }
  WriteLog(L"Info", context, L"Opening the Service: " + name);
  service.Reset(scm.OpenServiceW(manager.Get(), name, platform::kServiceAllAccess));
  if (!service) {
    code = platform::SystemPort().GetLastError();
    WriteLog(L"Info", context,
             std::wstring(context) + L"Service not Running :" + name + L"Error Code is:" + text::SignedDecimal(code));
    return false;
  }
  return true;
}

bool OpenForRequest(const wchar_t* context, const std::wstring& name, platform::ServiceHandle& manager,
                    platform::ServiceHandle& service) {
  std::uint32_t code = 0;
  bool managerFailed = false;
  return OpenForRequest(context, name, manager, service, code, managerFailed);
}

// A refused delete or stop: 1 for an accepted code, else its "Error" line and 0. `code` gets the code.
int JudgeRefusal(const wchar_t* context, const wchar_t* what, const std::wstring& name, std::uint32_t& code) {
  code = platform::SystemPort().GetLastError();
  if (CommonHelperUtilities().IsAccepted(code)) return 1;
  WriteLog(L"Error", context, std::wstring(context) + what + name + L"Error Code is:" + text::SignedDecimal(code));
  return 0;
}

// A service Windows needs is never asked to stop or to go: one "Error" line, not done.
bool RefuseEssential(const wchar_t* context, const wchar_t* what, const std::wstring& name) {
  if (!WindowsEssentials::IsEssentialService(name)) return false;
  WriteLog(L"Error", context, std::wstring(what) + name + L", a service Windows needs");
  return true;
}

}  // namespace

int CDeleteServices::DeleteTarvoServices(std::list<std::wstring> names) {
  const wchar_t* const context = L"CDeleteServices::DeleteTarvoServices";
  try {
    WriteLog(L"Info", context, L"Entered DeleteTarvoServices");
    std::size_t count = 0;
    for (const std::wstring& name : names) {
      if (results::StopRequested()) break;
      WriteLog(L"Info", context, L"Deleting the service:" + name);
      if (DeleteeachService(name) != 0) ++count;
      results::Item item = decided;
      item.entry = name;
      results::CurrentRecord().Add(std::move(item));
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
      if (results::StopRequested()) break;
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
      if (results::StopRequested()) break;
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
  decided = results::Item{};
  decided.kind = results::Kind::kService;
  decided.target = name;
  try {
    if (RefuseEssential(context, L"Not deleted: ", name)) {
      decided.outcome = results::Outcome::kRefused;
      decided.reason = L"a service Windows needs";
      return 0;
    }
    std::uint32_t code = 0;
    bool managerFailed = false;
    if (!OpenForRequest(context, name, manager, service, code, managerFailed)) {
      if (!managerFailed && code == platform::err::kServiceDoesNotExist) {
        decided.outcome = results::Outcome::kAbsent;
      } else if (!managerFailed && code == platform::err::kServiceMarkedForDelete) {
        decided.outcome = results::Outcome::kPendingRestart;
        decided.reason = L"the service is marked for deletion";
      } else {
        decided.outcome = results::Outcome::kFailed;
        decided.reason = managerFailed ? L"the service manager could not be opened" : L"the service could not be opened";
      }
      decided.code = code;
      return 1;
    }
    // The manager removes a marked service once it has stopped and its last handle is closed.
    if (platform::ServicesPort().DeleteService(service.Get())) {
      WriteLog(L"Success", context, L"Successfully Deleted the Service: " + name);
      result = 1;
      // Whether the manager removed it or only marked it, the leftover check looks.
      decided.outcome = results::Outcome::kRemoved;
    } else {
      result = JudgeRefusal(context, L"Service not Deleted :", name, code);
      decided.code = code;
      if (code == platform::err::kServiceMarkedForDelete) {
        decided.outcome = results::Outcome::kPendingRestart;
        decided.reason = L"the service is marked for deletion";
      } else {
        decided.outcome = results::Outcome::kFailed;
        decided.reason = L"the service could not be deleted";
      }
    }
    service.Reset();
    manager.Reset();
  } catch (...) {
    LogCatch(context);
    result = 0;  // the request may not have been made
    decided.outcome = results::Outcome::kFailed;
    decided.reason = L"an exception ended its removal";
  }
  return result;
}

int CDeleteServices::StopeachService(std::wstring name) {
  const wchar_t* const context = L"CDeleteServices::StopeachService";
  int result = 1;
  platform::ServiceHandle manager;
  platform::ServiceHandle service;
  try {
    if (RefuseEssential(context, L"Not stopped: ", name)) return 0;
    if (!OpenForRequest(context, name, manager, service)) return 1;
    // Sent once: no polling for SERVICE_STOPPED, and dependent services are left alone.
    platform::ServiceStatus status;
    if (platform::ServicesPort().ControlService(service.Get(), platform::kServiceControlStop, status)) {
      WriteLog(L"Success", context, L"Successfully Stopped the Service: " + name);
      result = 1;
    } else {
      std::uint32_t code = 0;
      result = JudgeRefusal(context, L"Service not Stopped :", name, code);
    }
    service.Reset();
    manager.Reset();
  } catch (...) {
    LogCatch(context);
    result = 0;  // the request may not have been made
  }
  return result;
}

int CDeleteServices::StarteachService(std::wstring name) {
  const wchar_t* const context = L"CDeleteServices::StarteachService";
  int result = 1;
  platform::ServiceHandle manager;
  platform::ServiceHandle service;
  try {
    auto& scm = platform::ServicesPort();
    manager.Reset(scm.OpenSCManagerW(platform::kScManagerAllAccess));
    if (!manager) return 1;
    service.Reset(scm.OpenServiceW(manager.Get(), name, platform::kServiceAllAccess));
    if (!service) {
      // The code is read and let go: this failure is silent.
      (void)platform::SystemPort().GetLastError();
      return 1;
    }
    // The request only: the service reaches SERVICE_RUNNING after this returns.
    if (scm.StartServiceW(service.Get())) {
      result = 1;
    } else {
      const std::uint32_t code = platform::SystemPort().GetLastError();
      result = CommonHelperUtilities().IsAccepted(code) ? 1 : 0;
    }
    service.Reset();
    manager.Reset();
  } catch (...) {
    LogCatch(context);
    result = 0;  // the request may not have been made
  }
  return result;
}
