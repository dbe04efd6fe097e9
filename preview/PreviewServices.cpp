/*
 * Answers service calls from two tables: open handles by number, and changes by folded service
 * name. A handle holds that name rather than a state of its own, so two handles to one service see
 * the same deletion, stop or start. A call checks its handle, and where a right is needed the
 * access it was opened with, before it looks for a change; the machine below is asked where no
 * change answers. Closing a service handle is the step that can turn a mark for deletion into a
 * removal.
 */
#include "PreviewServices.h"

#include <utility>

#include "Folding.h"

namespace preview {
namespace {
namespace err = platform::err;
using platform::Handle;
}  // namespace

PreviewServices::PreviewServices(platform::Services& below, platform::System& system, Record& record,
                                 std::function<void(const std::wstring& name)> removed)
    : below_(below), system_(system), record_(record), removed_(std::move(removed)) {}

// Handles left open are closed below without RemoveIfDone, so a service still only marked by now
// is not reported through removed_.
PreviewServices::~PreviewServices() {
  for (auto& [h, open] : open_)
    if (open.below != platform::kNullHandle) (void)below_.CloseServiceHandle(open.below);  // query handles
}

// Gives back false so that a bool method can set the error and return in one statement; methods
// that return a handle drop the result and return kNullHandle.
bool PreviewServices::Fail(std::uint32_t code) {
  system_.SetLastError(code);
  return false;
}

Handle PreviewServices::NewHandle(Open open) {
  // Adds before it assigns: from 0x40000 the first handle is 0x40004, the next 0x40008. Closing
  // does not wind the counter back, so a closed number stays unknown instead of naming a later
  // handle.
  const Handle h = next_ += 4;
  open_[h] = std::move(open);
  return h;
}

PreviewServices::Open* PreviewServices::Find(Handle h, bool manager) {
  auto it = open_.find(h);
  // A handle of the wrong kind counts as unknown: a service handle passed as a manager gives the
  // invalid-handle error.
  if (it == open_.end() || it->second.manager != manager) return nullptr;
  return &it->second;
}

Handle PreviewServices::OpenSCManagerW(std::uint32_t access) {
  Open open;
  open.manager = true;
  open.access = access;
  // The access asked for is kept for the check in CreateServiceW; below, connecting is enough to
  // open services for queries.
  open.below = below_.OpenSCManagerW(platform::kScManagerConnect);
  if (open.below == platform::kNullHandle) return platform::kNullHandle;
  return NewHandle(std::move(open));
}

Handle PreviewServices::OpenServiceW(Handle manager, const std::wstring& name, std::uint32_t access) {
  const Open* m = Find(manager, true);
  if (m == nullptr) {
    (void)Fail(err::kInvalidHandle);
    return platform::kNullHandle;
  }
  Open open;
  open.name = name;
  open.folded = FoldName(name);
  open.access = access;
  auto it = changes_.find(open.folded);
  // A machine service removed in the preview still exists below, so this must be answered before
  // the open there.
  if (it != changes_.end() && it->second.removed) {
    (void)Fail(err::kServiceDoesNotExist);
    return platform::kNullHandle;
  }
  // A service the preview created has nothing to open below; its handle keeps a null `below`.
  if (it == changes_.end() || !it->second.created) {
    open.below = below_.OpenServiceW(m->below, name, platform::kServiceQueryStatus | platform::kServiceQueryConfig);
    if (open.below == platform::kNullHandle) return platform::kNullHandle;
  }
  return NewHandle(std::move(open));
}

Handle PreviewServices::CreateServiceW(Handle manager, const std::wstring& name, const std::wstring& display,
                                       std::uint32_t access, std::uint32_t type, std::uint32_t start,
                                       const std::wstring& binaryPath) {
  const Open* m = Find(manager, true);
  if (m == nullptr) {
    (void)Fail(err::kInvalidHandle);
    return platform::kNullHandle;
  }
  if ((m->access & platform::kScManagerCreateService) == 0) {
    (void)Fail(err::kAccessDenied);
    return platform::kNullHandle;
  }
  const std::wstring folded = FoldName(name);
  auto it = changes_.find(folded);
  const bool removed = it != changes_.end() && it->second.removed;
  // A removed name is free again, and the probe must be skipped for it: the machine may still have
  // the service and would report it as existing.
  if (!removed) {
    if (it != changes_.end() && it->second.marked) {
      (void)Fail(err::kServiceMarkedForDelete);
      return platform::kNullHandle;
    }
    bool exists = it != changes_.end() && it->second.created;
    if (!exists) {
      // A probe that finds nothing sets the last error, which would otherwise show after a create
      // that succeeds.
      const std::uint32_t saved = system_.GetLastError();
      const Handle probe = below_.OpenServiceW(m->below, name, platform::kServiceQueryStatus);
      exists = probe != platform::kNullHandle;
      if (exists) (void)below_.CloseServiceHandle(probe);  // a query handle
      system_.SetLastError(saved);
    }
    if (exists) {
      (void)Fail(err::kServiceExists);
      return platform::kNullHandle;
    }
  }
  Change& change = changes_[folded];
  // A blank entry clears `marked` and `removed` left by an earlier service of this name; with
  // `removed` kept, OpenServiceW would refuse the new one.
  change = Change{};
  change.created = true;
  // Makes Status answer from this entry, as it must: the handle has no counterpart below to ask.
  change.hasState = true;
  change.status.serviceType = type;
  change.status.currentState = platform::kServiceStopped;
  change.config.serviceType = type;
  change.config.startType = start;
  change.config.binaryPath = binaryPath;
  change.config.displayName = display.empty() ? name : display;
  if ((type & platform::kServiceKernelDriver) == 0) change.config.account = L"LocalSystem";
  record_.Change(L"create service " + name);
  Open open;
  open.name = name;
  open.folded = folded;
  open.access = access;
  return NewHandle(std::move(open));
}

Handle PreviewServices::CreateServiceWithConfigW(Handle manager, const std::wstring& name,
                                                 const platform::ServiceConfig& config, std::uint32_t access) {
  const Handle h = CreateServiceW(manager, name, config.displayName, access, config.serviceType, config.startType,
                                  config.binaryPath);
  if (h == platform::kNullHandle) return h;
  platform::ServiceConfig& kept = changes_[FoldName(name)].config;
  // Copied because the next assignment overwrites the entry. For a service X that is no kernel
  // driver, given with empty display name and account, the entry ends with X and LocalSystem and
  // the rest as passed in.
  const platform::ServiceConfig plain = kept;  // what CreateServiceW kept: the name and account defaults
  kept = config;
  kept.displayName = plain.displayName;
  if (kept.account.empty()) kept.account = plain.account;
  return h;
}

bool PreviewServices::QueryServiceConfigW(Handle service, platform::ServiceConfig& config) {
  Open* open = Find(service, false);
  if (open == nullptr) return Fail(err::kInvalidHandle);
  if ((open->access & platform::kServiceQueryConfig) == 0) return Fail(err::kAccessDenied);
  auto it = changes_.find(open->folded);
  if (it != changes_.end() && it->second.created) {
    config = it->second.config;
    return true;
  }
  return below_.QueryServiceConfigW(open->below, config);
}

// A change without a state, such as a bare deletion mark, still falls through to the machine, so
// its live state is read until the first stop or start made here.
bool PreviewServices::Status(const Open& open, platform::ServiceStatus& status) {
  auto it = changes_.find(open.folded);
  if (it != changes_.end() && it->second.hasState) {
    status = it->second.status;
    return true;
  }
  return below_.QueryServiceStatus(open.below, status);
}

bool PreviewServices::DeleteService(Handle service) {
  Open* open = Find(service, false);
  if (open == nullptr) return Fail(err::kInvalidHandle);
  if ((open->access & platform::kServiceDelete) == 0) return Fail(err::kAccessDenied);
  // Makes a blank entry if this is the service's first change. Only the mark is set, so status and
  // configuration keep coming from where they came before.
  Change& change = changes_[open->folded];
  if (change.marked) return Fail(err::kServiceMarkedForDelete);
  change.marked = true;
  record_.Change(L"delete service " + open->name);
  return true;
}

bool PreviewServices::ControlService(Handle service, std::uint32_t control, platform::ServiceStatus& status) {
  Open* open = Find(service, false);
  if (open == nullptr) return Fail(err::kInvalidHandle);
  if (control == platform::kServiceControlStop && (open->access & platform::kServiceStop) == 0)
    return Fail(err::kAccessDenied);
  // Read before the control code is judged, so `status` is already filled when one of the checks
  // below refuses the call.
  if (!Status(*open, status)) return false;
  if (control != platform::kServiceControlStop && control != platform::kServiceControlInterrogate)
    return Fail(err::kInvalidServiceControl);
  if (status.currentState == platform::kServiceStopped) return Fail(err::kServiceNotActive);
  if (status.currentState == platform::kServiceStartPending || status.currentState == platform::kServiceStopPending)
    return Fail(err::kServiceCannotAcceptCtrl);
  if (control == platform::kServiceControlInterrogate) return true;
  Change& change = changes_[open->folded];
  change.hasState = true;
  // Keeps the whole status just read and replaces only the state and exit code. The stop is
  // complete at once, with no pending state for a waiting caller to see.
  change.status = status;
  change.status.currentState = platform::kServiceStopped;
  change.status.win32ExitCode = 0;
  status = change.status;
  record_.Change(L"stop service " + open->name);
  return true;
}

bool PreviewServices::StartServiceW(Handle service) {
  Open* open = Find(service, false);
  if (open == nullptr) return Fail(err::kInvalidHandle);
  if ((open->access & platform::kServiceStart) == 0) return Fail(err::kAccessDenied);
  auto it = changes_.find(open->folded);
  if (it != changes_.end() && it->second.marked) return Fail(err::kServiceMarkedForDelete);
  platform::ServiceStatus status;
  if (!Status(*open, status)) return false;
  // Pending and paused states count as running too; only a stopped service can be started.
  if (status.currentState != platform::kServiceStopped) return Fail(err::kServiceAlreadyRunning);
  Change& change = changes_[open->folded];
  change.hasState = true;
  change.status = status;
  change.status.currentState = platform::kServiceRunning;
  record_.Change(L"start service " + open->name);
  return true;
}

bool PreviewServices::QueryServiceStatus(Handle service, platform::ServiceStatus& status) {
  Open* open = Find(service, false);
  if (open == nullptr) return Fail(err::kInvalidHandle);
  return Status(*open, status);
}

// Needs the handle being closed to be still in open_: one match means it is the last, a second
// that the service is held elsewhere. With two handles to a marked, stopped service, the first
// close finds two and returns; the second finds one and removes it. A marked service that still
// runs stays, and a later open, stop and close can finish the removal.
void PreviewServices::RemoveIfDone(const std::wstring& folded) {
  auto it = changes_.find(folded);
  if (it == changes_.end() || !it->second.marked || it->second.removed) return;
  Open* any = nullptr;
  for (auto& [h, open] : open_)
    if (!open.manager && open.folded == folded) {
      if (any) return;  // still held
      any = &open;
    }
  // Only the handle being closed is left: the service goes once it is stopped.
  platform::ServiceStatus status;
  if (any && Status(*any, status) && status.currentState == platform::kServiceStopped) {
    it->second.removed = true;
    // A service the preview made has no key on the machine below; one of the machine's has.
    if (!it->second.created && removed_) removed_(any->name);
  }
}

bool PreviewServices::CloseServiceHandle(Handle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return Fail(err::kInvalidHandle);
  if (!it->second.manager) {
    // The state query and the removed_ callback may change the last error; it is put back so that
    // neither shows after the close.
    const std::uint32_t saved = system_.GetLastError();
    // Must come before the close below and the erase: it counts this entry and may query the state
    // through its handle.
    RemoveIfDone(it->second.folded);
    system_.SetLastError(saved);
  }
  if (it->second.below != platform::kNullHandle) (void)below_.CloseServiceHandle(it->second.below);  // query rights
  open_.erase(it);
  return true;
}

}  // namespace preview
