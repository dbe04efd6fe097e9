/*
 * Lets a run start and end processes on paper while it still reads the real ones. The shared state
 * is a map from process id to exit code of those counted as ended: TerminateProcess adds real ids
 * to it, and Run adds an invented id for each command line. Listing, opening, waiting and exit
 * codes consult that map before the processes below. Callers hold handles numbered here, each
 * leading to a record of the id, the access asked for and a handle below, if there is one.
 */
#include "PreviewProcesses.h"

#include <algorithm>
#include <utility>

namespace preview {
namespace {
namespace err = platform::err;
using platform::Handle;
// Rights that only read a process or wait for it; OpenProcess masks the caller's request with
// these, so a handle below never carries the right to terminate.
constexpr std::uint32_t kQueryRights = platform::kProcessQueryInformation | platform::kProcessQueryLimitedInformation |
                                       platform::kProcessVmRead | platform::kSynchronize;
constexpr std::uint32_t kNameChars = 260;
}  // namespace

PreviewProcesses::PreviewProcesses(platform::Processes& below, platform::System& system, Record& record,
                                   std::function<void(const std::wstring&)> started)
    : below_(below), system_(system), record_(record), started_(std::move(started)) {}

PreviewProcesses::~PreviewProcesses() {
  for (auto& [h, open] : open_)
    if (open.below != platform::kNullHandle) (void)below_.CloseHandle(open.below);  // query handles
}

bool PreviewProcesses::Fail(std::uint32_t code) {
  system_.SetLastError(code);
  return false;
}

PreviewProcesses::Open* PreviewProcesses::Find(Handle h) {
  auto it = open_.find(h);
  return it == open_.end() ? nullptr : &it->second;
}

bool PreviewProcesses::EnumProcesses(std::vector<std::uint32_t>& ids, std::uint32_t bytes,
                                     std::uint32_t& bytesReturned) {
  if (!below_.EnumProcesses(ids, bytes, bytesReturned)) return false;
  std::size_t kept = 0;
  // The smaller of the two counts keeps the loop inside the vector. Survivors are then packed to
  // the front in place: ids 4, 8, 12 with 8 ended become 4, 12, 0, and bytesReturned drops from 12
  // to 8.
  const std::size_t listed = std::min<std::size_t>(bytesReturned / 4, ids.size());
  for (std::size_t i = 0; i < listed; ++i)
    if (ended_.count(ids[i]) == 0) ids[kept++] = ids[i];
  for (std::size_t i = kept; i < listed; ++i) ids[i] = 0;
  bytesReturned = static_cast<std::uint32_t>(kept * 4);
  return true;
}

Handle PreviewProcesses::OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) {
  // An ended id fails as one that does not exist, and so does an invented id from Run; handles
  // opened earlier keep working.
  if (ended_.count(pid) != 0) {
    (void)Fail(err::kInvalidParameter);
    return platform::kNullHandle;
  }
  Open open;
  open.pid = pid;
  open.access = access;
  // The rights to read that the caller asked for; one that would end it may still wait for it
  // and read its exit code.
  std::uint32_t rights = access & kQueryRights;
  if (access & platform::kProcessTerminate) rights |= platform::kSynchronize;
  // Reading an exit code needs a query right. A request for terminate alone thus opens below with
  // synchronize and limited query.
  if ((rights & (platform::kProcessQueryInformation | platform::kProcessQueryLimitedInformation)) == 0)
    rights |= platform::kProcessQueryLimitedInformation;
  open.below = below_.OpenProcess(rights, inherit, pid);
  if (open.below == platform::kNullHandle) return platform::kNullHandle;
  const Handle h = next_ += 4;
  open_[h] = open;
  return h;
}

bool PreviewProcesses::EnumProcessModulesFirst(Handle process, Handle& first) {
  Open* open = Find(process);
  if (open == nullptr) return Fail(err::kInvalidHandle);
  // A process from Run has no handle below, so there are no modules to list.
  if (open->below == platform::kNullHandle) return Fail(err::kPartialCopy);
  return below_.EnumProcessModulesFirst(open->below, first);
}

std::uint32_t PreviewProcesses::GetModuleBaseNameW(Handle process, Handle module, std::uint32_t maxChars,
                                                   std::wstring& name) {
  Open* open = Find(process);
  if (open == nullptr || open->below == platform::kNullHandle) {
    (void)Fail(err::kInvalidHandle);
    return 0;
  }
  return below_.GetModuleBaseNameW(open->below, module, maxChars, name);
}

bool PreviewProcesses::GetExitCodeProcess(Handle process, std::uint32_t& code) {
  Open* open = Find(process);
  if (open == nullptr) return Fail(err::kInvalidHandle);
  // This must come before the call below: a process ended here is still running there, and one
  // from Run has a null handle below.
  if (auto it = ended_.find(open->pid); it != ended_.end()) {
    code = it->second;
    return true;
  }
  return below_.GetExitCodeProcess(open->below, code);
}

bool PreviewProcesses::TerminateProcess(Handle process, std::uint32_t exitCode) {
  Open* open = Find(process);
  if (open == nullptr) return Fail(err::kInvalidHandle);
  // Judged by the access the caller asked for, since the handle below was opened without the
  // terminate right.
  if ((open->access & platform::kProcessTerminate) == 0) return Fail(err::kAccessDenied);
  // A process that has ended refuses a second termination, as Windows answers it.
  if (ended_.count(open->pid) != 0) return Fail(err::kAccessDenied);
  std::wstring name;
  // Looking up the name is extra work the caller did not ask for, so any error it leaves is undone
  // afterwards. It uses its own handle because the caller's may lack the right to read memory; if
  // it fails, the change line has the id alone.
  const std::uint32_t saved = system_.GetLastError();
  const Handle reader = below_.OpenProcess(platform::kProcessQueryInformation | platform::kProcessVmRead, false, open->pid);
  if (reader != platform::kNullHandle) {
    Handle module = platform::kNullHandle;
    if (below_.EnumProcessModulesFirst(reader, module)) (void)below_.GetModuleBaseNameW(reader, module, kNameChars, name);
    (void)below_.CloseHandle(reader);  // a query handle
  }
  system_.SetLastError(saved);
  ended_[open->pid] = exitCode;
  record_.Change(L"end process " + std::to_wstring(open->pid) + (name.empty() ? L"" : L" " + name));
  return true;
}

std::uint32_t PreviewProcesses::Run(const std::wstring& commandLine) {
  record_.WouldRun(commandLine);
  if (started_) started_(commandLine);
  const std::uint32_t pid = nextPid_ += 4;
  // Counting the process as ended with code 0 from the start makes a wait on it return at once and
  // its exit code read as success.
  ended_[pid] = 0;
  return pid;
}

bool PreviewProcesses::CreateProcessW(const std::wstring& commandLine, Handle& process, std::uint32_t& pid) {
  pid = Run(commandLine);
  process = next_ += 4;
  open_[process] = Open{platform::kNullHandle, pid, platform::kProcessAllAccessOld};
  return true;
}

bool PreviewProcesses::CreateProcessWithAttributesW(const std::wstring& commandLine,
                                                    const platform::SecurityAttributes*, bool, std::uint32_t,
                                                    platform::ProcessInformation& info) {
  info.processId = Run(commandLine);
  // Invented process ids advance by 4, so adding 1 cannot collide with another of them.
  info.threadId = info.processId + 1;
  info.process = next_ += 4;
  open_[info.process] = Open{platform::kNullHandle, info.processId, platform::kProcessAllAccessOld};
  info.thread = next_ += 4;
  // The thread handle carries the process id, so a wait on it is also satisfied at once; with
  // access 0 it cannot terminate anything. It needs its own CloseHandle.
  open_[info.thread] = Open{platform::kNullHandle, info.processId, 0};
  return true;
}

std::uint32_t PreviewProcesses::WaitForSingleObject(Handle process, std::uint32_t milliseconds) {
  Open* open = Find(process);
  if (open == nullptr) {
    (void)Fail(err::kInvalidHandle);
    return platform::kWaitFailed;
  }
  // Without this, waiting for a process ended here would block on the real one, which is still
  // running.
  if (ended_.count(open->pid) != 0) return platform::kWaitObject0;
  return below_.WaitForSingleObject(open->below, milliseconds);
}

std::uint32_t PreviewProcesses::GetCurrentProcessId() { return below_.GetCurrentProcessId(); }

bool PreviewProcesses::CloseHandle(Handle process) {
  auto it = open_.find(process);
  if (it == open_.end()) return Fail(err::kInvalidHandle);
  if (it->second.below != platform::kNullHandle) (void)below_.CloseHandle(it->second.below);  // query rights
  // Only the handle goes; the id stays in the ended map, so the process remains ended for later
  // calls.
  open_.erase(it);
  return true;
}

}  // namespace preview
