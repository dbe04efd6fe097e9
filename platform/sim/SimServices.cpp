/*
 * Keeps a table of services and a table of open handles and answers the service control calls from
 * them. Opening or creating stores the access asked for with the handle; later calls pass through
 * Manager or Target, which check the handle's kind and that access before the call acts. Deleting
 * only marks a service: its entry goes when a handle to it closes, provided it is stopped and no
 * other handle names it. A scripted fault returns before either table changes.
 */
#include "SimServices.h"

#include "text/Text.h"
#include "CaseTable.h"

using platform::Handle;
using platform::kNullHandle;
namespace err = platform::err;

namespace sim {
namespace {

constexpr std::uint32_t kGenericAll = 0x10000000;
constexpr std::uint32_t kServiceInterrogate = 0x80;
constexpr std::uint32_t kServiceFileSystemDriver = 0x2;
constexpr std::uint32_t kServiceWin32ShareProcess = 0x20;
constexpr std::uint32_t kServiceInteractiveProcess = 0x100;
constexpr std::uint32_t kServiceSystemStart = 1;

// Every wanted bit must be held unless generic-all is. A wanted value of 0 is always granted,
// which ControlService relies on for controls it does not know.
bool Grants(std::uint32_t held, std::uint32_t wanted) { return (held & kGenericAll) != 0 || (held & wanted) == wanted; }

// The interactive bit is masked off before the process kind is compared: 0x120 becomes 0x20 and
// passes, while 0x102 becomes 0x2, which is no process type, and fails as a driver because the
// whole value is compared there.
bool ValidTypeAndStart(std::uint32_t type, std::uint32_t start) {
  const bool driver = type == platform::kServiceKernelDriver || type == kServiceFileSystemDriver;
  const std::uint32_t process = type & ~kServiceInteractiveProcess;
  const bool win32 = process == platform::kServiceWin32OwnProcess || process == kServiceWin32ShareProcess;
  if (!driver && !win32) return false;
  if ((type & kServiceInteractiveProcess) != 0 && !win32) return false;
  if (start > platform::kServiceDisabled) return false;
  // Boot and system start belong to drivers only.
  return driver || start > kServiceSystemStart;
}

}  // namespace

// The map key for a name. Lookups go through it, so spellings that differ only in case meet the
// same entry, while Service::name keeps the spelling given for the journal and for faults.
std::wstring SimServices::Key(const std::wstring& name) { return UpperName(name); }

bool SimServices::ValidName(const std::wstring& name) {
  return !name.empty() && name.size() <= 256 && name.find_first_of(L"/\\") == std::wstring::npos;
}

// Skips the checks, journal entry and callback of Create, and replaces an entry already stored
// under the same key.
void SimServices::PlantService(const std::wstring& name, std::uint32_t state) {
  Service s;
  s.name = name;
  s.display = name;
  s.binaryPath = L"C:\\Program Files\\Tarvo\\Services\\" + name + L".exe";
  s.state = state;
  services_[Key(name)] = s;
}

std::optional<std::uint32_t> SimServices::State(const std::wstring& name) const {
  auto it = services_.find(Key(name));
  if (it == services_.end()) return std::nullopt;
  return it->second.state;
}

bool SimServices::Exists(const std::wstring& name) const { return services_.count(Key(name)) != 0; }

bool SimServices::MarkedForDelete(const std::wstring& name) const {
  auto it = services_.find(Key(name));
  return it != services_.end() && it->second.marked;
}

std::wstring SimServices::BinaryPath(const std::wstring& name) const {
  auto it = services_.find(Key(name));
  return it == services_.end() ? std::wstring() : it->second.binaryPath;
}

// An open service handle fails here as invalid, not as denied: the kind is tested before the
// access.
bool SimServices::Manager(Handle h, std::uint32_t access) {
  auto it = handles_.find(h);
  if (it == handles_.end() || !it->second.manager) return kernel_.FailWith(err::kInvalidHandle);
  if (!Grants(it->second.access, access)) return kernel_.FailWith(err::kAccessDenied);
  return true;
}

// Resolves a service handle for one call, or sets the last error and returns null. The lookup
// comes before the fault because a fault's object is the service's name, which is empty for an
// unknown or manager handle. The pointer refers into services_ and lasts only as long as that
// entry.
SimServices::Service* SimServices::Target(Handle h, std::uint32_t access, const char* call) {
  auto it = handles_.find(h);
  const bool service = it != handles_.end() && !it->second.manager;
  auto s = service ? services_.find(it->second.key) : services_.end();
  if (auto code = kernel_.TakeFault(call, s != services_.end() ? s->second.name : std::wstring())) {
    kernel_.FailWith(*code);
    return nullptr;
  }
  if (s == services_.end()) {
    kernel_.FailWith(err::kInvalidHandle);
    return nullptr;
  }
  // A service was found, so the handle lookup above succeeded too and `it` is a real entry.
  if (!Grants(it->second.access, access)) {
    kernel_.FailWith(err::kAccessDenied);
    return nullptr;
  }
  return &s->second;
}

void SimServices::Fill(const Service& s, platform::ServiceStatus& status) {
  status.serviceType = s.type;
  status.currentState = s.state;
  status.win32ExitCode = 0;
}

// Erases a service once it is marked, stopped and named by no handle; otherwise does nothing. A
// stop or a delete needs an open handle, so the close of the last handle is the moment when all
// three can hold.
void SimServices::RemoveIfDone(const std::wstring& key) {
  auto it = services_.find(key);
  if (it == services_.end() || !it->second.marked || it->second.state != platform::kServiceStopped) return;
  for (const auto& [h, open] : handles_)
    if (open.key == key) return;
  // Copied because the erase destroys the entry, and the journal and callback still need the name.
  const std::wstring name = it->second.name;
  services_.erase(it);
  kernel_.Record(L"service removed " + name);
  if (removed) removed(name);
}

Handle SimServices::OpenSCManagerW(std::uint32_t access) {
  if (auto code = kernel_.TakeFault("OpenSCManagerW", L"")) {
    kernel_.lastError = *code;
    return kNullHandle;
  }
  const Handle h = kernel_.NewHandle();
  // A manager handle has an empty key, so it never holds back the removal of a service. The access
  // is not judged here but stored for Manager to test on later calls.
  handles_[h] = OpenHandle{true, {}, access};
  return h;
}

Handle SimServices::OpenServiceW(Handle manager, const std::wstring& name, std::uint32_t access) {
  if (auto code = kernel_.TakeFault("OpenServiceW", name)) {
    kernel_.lastError = *code;
    return kNullHandle;
  }
  if (!Manager(manager, platform::kScManagerConnect)) return kNullHandle;
  if (!ValidName(name)) {
    kernel_.lastError = err::kInvalidName;
    return kNullHandle;
  }
  // A service marked for deletion still opens until the manager has removed it.
  if (services_.count(Key(name)) == 0) {
    kernel_.lastError = err::kServiceDoesNotExist;
    return kNullHandle;
  }
  const Handle h = kernel_.NewHandle();
  handles_[h] = OpenHandle{false, Key(name), access};
  return h;
}

Handle SimServices::CreateServiceW(Handle manager, const std::wstring& name, const std::wstring& display,
                                   std::uint32_t access, std::uint32_t type, std::uint32_t start,
                                   const std::wstring& binaryPath) {
  // Fields that this call has no parameter for keep the defaults of ServiceConfig, and the created
  // callback receives them that way.
  platform::ServiceConfig config;
  config.displayName = display;
  config.serviceType = type;
  config.startType = start;
  config.binaryPath = binaryPath;
  return Create(manager, name, config, access, "CreateServiceW");
}

Handle SimServices::CreateServiceWithConfigW(Handle manager, const std::wstring& name,
                                             const platform::ServiceConfig& config, std::uint32_t access) {
  return Create(manager, name, config, access, "CreateServiceWithConfigW");
}

bool SimServices::QueryServiceConfigW(Handle service, platform::ServiceConfig& config) {
  const Service* s = Target(service, platform::kServiceQueryConfig, "QueryServiceConfigW");
  if (s == nullptr) return false;
  // Built aside so that a failed query leaves the caller's config untouched.
  platform::ServiceConfig out;
  out.serviceType = s->type;
  out.startType = s->start;
  out.errorControl = s->errorControl;
  out.binaryPath = s->binaryPath;
  out.loadOrderGroup = s->group;
  out.dependencies = s->dependencies;
  const bool driver = s->type == platform::kServiceKernelDriver || s->type == kServiceFileSystemDriver;
  // Create stores LocalSystem as an empty account, so the name is put back here for process
  // services. A driver's empty account stays empty.
  out.account = s->account.empty() && !driver ? L"LocalSystem" : s->account;
  out.displayName = s->display;
  config = out;
  return true;
}

// Shared by both creating calls; `call` picks which scripted fault applies and which name the
// journal shows. The order of the tests decides the error when several apply: fault, manager
// handle, name, type and start, existing service, display name.
Handle SimServices::Create(Handle manager, const std::wstring& name, const platform::ServiceConfig& config,
                           std::uint32_t access, const char* call) {
  if (auto code = kernel_.TakeFault(call, name)) {
    kernel_.lastError = *code;
    return kNullHandle;
  }
  if (!Manager(manager, platform::kScManagerCreateService)) return kNullHandle;
  if (!ValidName(name)) {
    kernel_.lastError = err::kInvalidName;
    return kNullHandle;
  }
  if (!ValidTypeAndStart(config.serviceType, config.startType)) {
    kernel_.lastError = err::kInvalidParameter;
    return kNullHandle;
  }
  auto existing = services_.find(Key(name));
  // A marked service keeps its name occupied until it is removed, and only the error code tells
  // the two cases apart.
  if (existing != services_.end()) {
    kernel_.lastError = existing->second.marked ? err::kServiceMarkedForDelete : err::kServiceExists;
    return kNullHandle;
  }
  const std::wstring shown = config.displayName.empty() ? name : config.displayName;
  for (const auto& [key, s] : services_) {
    // Names and display names share one space. With a service Foo displayed as Bar, creating Bar
    // is refused, and so is creating Baz displayed as either foo or bar.
    if (key == Key(shown) || Key(s.display) == Key(shown) || Key(s.display) == Key(name)) {
      kernel_.lastError = err::kDuplicateServiceName;
      return kNullHandle;
    }
  }
  Service s;
  s.name = name;
  s.display = shown;
  s.type = config.serviceType;
  s.start = config.startType;
  s.binaryPath = config.binaryPath;
  s.errorControl = config.errorControl;
  s.group = config.loadOrderGroup;
  s.dependencies = config.dependencies;
  // LocalSystem is what no account means.
  s.account = UpperName(config.account) == L"LOCALSYSTEM" ? std::wstring() : config.account;
  // Stored before the callback runs, so a callback that looks the service up finds it. The handle
  // is taken afterwards.
  services_[Key(name)] = s;
  kernel_.Record(text::FromUtf8(call) + L" " + name);
  if (created) created(name, config);
  const Handle h = kernel_.NewHandle();
  handles_[h] = OpenHandle{false, Key(name), access};
  return h;
}

bool SimServices::DeleteService(Handle service) {
  Service* s = Target(service, platform::kServiceDelete, "DeleteService");
  if (s == nullptr) return false;
  if (s->marked) return kernel_.FailWith(err::kServiceMarkedForDelete);
  // Even a stopped service stays in the table here, since the handle used for this call is still
  // open; CloseServiceHandle finishes the removal.
  s->marked = true;
  kernel_.Record(L"DeleteService " + s->name);
  return true;
}

bool SimServices::ControlService(Handle service, std::uint32_t control, platform::ServiceStatus& status) {
  // Other controls need no right, so on a running service they get as far as the invalid-control
  // error instead of access denied.
  const std::uint32_t access = control == platform::kServiceControlStop          ? platform::kServiceStop
                               : control == platform::kServiceControlInterrogate ? kServiceInterrogate
                                                                                 : 0;
  Service* s = Target(service, access, "ControlService");
  if (s == nullptr) return false;
  // Filled before the state tests, so a control refused for the service's state still reports that
  // state.
  Fill(*s, status);
  if (s->state == platform::kServiceStopped) return kernel_.FailWith(err::kServiceNotActive);
  if (s->state != platform::kServiceRunning) return kernel_.FailWith(err::kServiceCannotAcceptCtrl);
  if (control == platform::kServiceControlInterrogate) return true;
  if (control != platform::kServiceControlStop) return kernel_.FailWith(err::kInvalidServiceControl);
  // The stop completes at once with no pending state, and status is filled again so the caller
  // sees the stopped state.
  s->state = platform::kServiceStopped;
  kernel_.Record(L"ControlService stop " + s->name);
  Fill(*s, status);
  return true;
}

bool SimServices::StartServiceW(Handle service) {
  Service* s = Target(service, platform::kServiceStart, "StartServiceW");
  if (s == nullptr) return false;
  if (s->marked) return kernel_.FailWith(err::kServiceMarkedForDelete);
  if (s->start == platform::kServiceDisabled) return kernel_.FailWith(err::kServiceDisabled);
  // Any state but stopped counts as already running, pending ones included.
  if (s->state != platform::kServiceStopped) return kernel_.FailWith(err::kServiceAlreadyRunning);
  s->state = platform::kServiceRunning;
  kernel_.Record(L"StartServiceW " + s->name);
  return true;
}

bool SimServices::QueryServiceStatus(Handle service, platform::ServiceStatus& status) {
  Service* s = Target(service, platform::kServiceQueryStatus, "QueryServiceStatus");
  if (s == nullptr) return false;
  Fill(*s, status);
  return true;
}

// The name is looked up first because it is the fault's object; it is empty for manager and
// unknown handles. A faulted close leaves the handle open, so it still holds back a marked
// service.
bool SimServices::CloseServiceHandle(Handle handle) {
  auto it = handles_.find(handle);
  std::wstring name;
  if (it != handles_.end() && !it->second.manager) {
    auto s = services_.find(it->second.key);
    if (s != services_.end()) name = s->second.name;
  }
  if (auto code = kernel_.TakeFault("CloseServiceHandle", name)) return kernel_.FailWith(*code);
  if (it == handles_.end()) return kernel_.FailWith(err::kInvalidHandle);
  // Copied because the erase destroys the handle's entry. That erase must come before
  // RemoveIfDone, which would otherwise find this very handle and keep the service.
  const std::wstring key = it->second.key;
  handles_.erase(it);
  closed.push_back(name);
  if (!key.empty()) RemoveIfDone(key);
  return true;
}

}  // namespace sim
