/*
 * Plays the Windows process table in memory: a process is a row, and a handle is a map entry
 * holding an identifier and the rights granted, which Resolve leads back to the row. Calls on a
 * handle take a scripted fault first, then check the handle, then, where they apply, its rights
 * and the state of the process; this order decides which error a caller sees. Ending a process
 * marks its row instead of removing it, so the exit code stays readable. Starting one appends a
 * row and may move the table, so a Process pointer must be looked up again afterwards.
 */
#include "SimProcesses.h"

#include <algorithm>

using platform::Handle;
using platform::kNullHandle;
namespace err = platform::err;

namespace sim {
namespace {

bool Has(std::uint32_t granted, std::uint32_t anyOf) { return (granted & anyOf) != 0; }

// The program a command line starts: its first token (quotes honoured), the
// folder dropped, ".exe" added when it has no extension, as the search does.
std::wstring ProgramName(const std::wstring& commandLine) {
  // A missing closing quote takes the rest of the text. For example, "C:\My Tools\setup" /s gives
  // C:\My Tools\setup, then setup, then setup.exe. A blank command line gives an empty name, which
  // CreateProcessW answers with file not found.
  std::wstring program;
  std::size_t i = commandLine.find_first_not_of(L" \t");
  if (i == std::wstring::npos) return program;
  if (commandLine[i] == L'"') {
    const std::size_t close = commandLine.find(L'"', i + 1);
    program = commandLine.substr(i + 1, close == std::wstring::npos ? std::wstring::npos : close - i - 1);
  } else {
    const std::size_t end = commandLine.find_first_of(L" \t", i);
    program = commandLine.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i);
  }
  const std::size_t slash = program.find_last_of(L"\\/");
  if (slash != std::wstring::npos) program = program.substr(slash + 1);
  // Tested after the folder is cut off, so a dot in a folder name does not count: C:\v1.2\tool
  // still becomes tool.exe.
  if (!program.empty() && program.find(L'.') == std::wstring::npos) program += L".exe";
  return program;
}

}  // namespace

SimProcesses::SimProcesses(Kernel& kernel) : kernel_(kernel) {
  // Every table starts with the idle process (identifier 0, never opened) and holds the caller.
  ProcessTraits idle;
  idle.grantable = 0;
  table_.push_back(Process{0, L"System Idle Process", true, platform::kStillActive, idle, kNullHandle});
  // The caller takes the first identifier handed out, 0x100; the next process gets 0x104.
  self_ = Start(L"TarvoCleanupUtil.exe");
}

std::uint32_t SimProcesses::Start(const std::wstring& name, const ProcessTraits& traits) {
  const std::uint32_t pid = nextPid_;
  nextPid_ += 4;  // Windows hands out multiples of 4
  // The fresh handle is the module handle that EnumProcessModulesFirst gives out and
  // GetModuleBaseNameW expects back. It is not entered in handles_, so it does not count as an
  // open process handle.
  table_.push_back(Process{pid, name, true, platform::kStillActive, traits, kernel_.NewHandle()});
  return pid;
}

int SimProcesses::Running(const std::wstring& name) const {
  return static_cast<int>(
      std::count_if(table_.begin(), table_.end(), [&](const Process& p) { return p.running && p.name == name; }));
}

bool SimProcesses::IsRunning(std::uint32_t pid) const {
  const Process* p = Find(pid);
  return p != nullptr && p->running;
}

std::optional<std::uint32_t> SimProcesses::ExitCode(std::uint32_t pid) const {
  const Process* p = Find(pid);
  if (p == nullptr) return std::nullopt;
  return p->exitCode;
}

SimProcesses::Process* SimProcesses::Find(std::uint32_t pid) {
  auto it = std::find_if(table_.begin(), table_.end(), [&](const Process& p) { return p.pid == pid; });
  return it == table_.end() ? nullptr : &*it;
}

const SimProcesses::Process* SimProcesses::Find(std::uint32_t pid) const {
  // Reuses the non-const search, which is sound only as long as that one changes nothing.
  return const_cast<SimProcesses*>(this)->Find(pid);
}

SimProcesses::Process* SimProcesses::Resolve(Handle process, std::wstring& name) {
  // An unknown handle leaves the name empty. Callers resolve before they ask for a fault because
  // the fault is matched on this name.
  name.clear();
  auto it = handles_.find(process);
  if (it == handles_.end()) return nullptr;
  Process* p = Find(it->second.pid);
  if (p != nullptr) name = p->name;
  return p;
}

void SimProcesses::End(Process& p, std::uint32_t exitCode) {
  p.running = false;
  p.exitCode = exitCode;
  kernel_.Record(L"TerminateProcess " + p.name + L" (pid " + std::to_wstring(p.pid) + L") " +
                 std::to_wstring(exitCode));
}

bool SimProcesses::EnumProcesses(std::vector<std::uint32_t>& ids, std::uint32_t bytes, std::uint32_t& bytesReturned) {
  if (auto code = kernel_.TakeFault("EnumProcesses", L"")) return kernel_.FailWith(*code);
  // A table too small for every process is filled and answers success, as Windows does.
  const std::size_t capacity = std::min<std::size_t>(bytes / 4, ids.size());
  std::size_t n = 0;
  for (const Process& p : table_) {
    if (n == capacity) break;
    if (p.running) ids[n++] = p.pid;
  }
  bytesReturned = static_cast<std::uint32_t>(n * 4);
  return true;
}

Handle SimProcesses::OpenProcess(std::uint32_t access, bool, std::uint32_t pid) {
  Process* p = Find(pid);
  // An identifier of no process has no name, so its fault is matched on the number in decimal.
  if (auto code = kernel_.TakeFault("OpenProcess", p != nullptr ? p->name : std::to_wstring(pid))) {
    kernel_.lastError = *code;
    return kNullHandle;
  }
  // Windows answers 87 for the idle process and for identifiers of no process. An ended
  // process lives on, and can be opened, while some handle to it is still open.
  const bool held = std::any_of(handles_.begin(), handles_.end(), [&](const auto& h) { return h.second.pid == pid; });
  // Tested before the rights, because the idle process grants none and would otherwise answer
  // access denied.
  if (p == nullptr || pid == 0 || (!p->running && !held)) {
    kernel_.lastError = err::kInvalidParameter;
    return kNullHandle;
  }
  // One bit outside the grantable set refuses the whole request. With kProtectedRights, asking for
  // query-limited alone succeeds, but adding terminate fails.
  if ((access & ~p->traits.grantable) != 0) {
    kernel_.lastError = err::kAccessDenied;
    return kNullHandle;
  }
  const Handle h = kernel_.NewHandle();
  handles_[h] = OpenHandle{pid, access};
  return h;
}

bool SimProcesses::EnumProcessModulesFirst(Handle process, Handle& first) {
  std::wstring name;
  Process* p = Resolve(process, name);
  if (auto code = kernel_.TakeFault("EnumProcessModulesFirst", name)) return kernel_.FailWith(*code);
  if (p == nullptr) return kernel_.FailWith(err::kInvalidHandle);
  // Indexing would create an entry for an unknown handle, so this must stay after the null test.
  const std::uint32_t granted = handles_[process].access;
  // Both rights are needed, so each is tested alone: Has is satisfied by any one bit of its mask.
  if (!Has(granted, platform::kProcessQueryInformation) || !Has(granted, platform::kProcessVmRead))
    return kernel_.FailWith(err::kAccessDenied);
  if (!p->running || p->traits.modulesUnreadable) return kernel_.FailWith(platform::err::kPartialCopy);
  first = p->module;
  return true;
}

std::uint32_t SimProcesses::GetModuleBaseNameW(Handle process, Handle module, std::uint32_t maxChars,
                                               std::wstring& name) {
  std::wstring processName;
  Process* p = Resolve(process, processName);
  auto fail = [&](std::uint32_t code) {
    kernel_.lastError = code;
    return 0u;
  };
  if (auto code = kernel_.TakeFault("GetModuleBaseNameW", processName)) return fail(*code);
  if (p == nullptr) return fail(err::kInvalidHandle);
  const std::uint32_t granted = handles_[process].access;
  if (!Has(granted, platform::kProcessQueryInformation) || !Has(granted, platform::kProcessVmRead))
    return fail(err::kAccessDenied);
  if (!p->running || p->traits.modulesUnreadable) return fail(platform::err::kPartialCopy);
  // Only the module handle of this same process is accepted, so EnumProcessModulesFirst has to be
  // called before this.
  if (module != p->module) return fail(err::kInvalidHandle);
  if (maxChars == 0) return fail(err::kInsufficientBuffer);
  // With maxChars 4, setup.exe becomes setu and the answer is 4, so a result equal to maxChars may
  // be a cut name.
  name = p->name.substr(0, maxChars);  // a longer name is cut to the buffer
  return static_cast<std::uint32_t>(name.size());
}

bool SimProcesses::GetExitCodeProcess(Handle process, std::uint32_t& code) {
  std::wstring name;
  Process* p = Resolve(process, name);
  if (auto fault = kernel_.TakeFault("GetExitCodeProcess", name)) return kernel_.FailWith(*fault);
  if (p == nullptr) return kernel_.FailWith(err::kInvalidHandle);
  // Either right is enough here, unlike in the module calls, so a process granting only
  // query-limited can still be asked.
  if (!Has(handles_[process].access, platform::kProcessQueryInformation | platform::kProcessQueryLimitedInformation))
    return kernel_.FailWith(err::kAccessDenied);
  // A running process answers kStillActive with success, so success alone does not mean that it
  // has ended.
  code = p->exitCode;
  return true;
}

bool SimProcesses::TerminateProcess(Handle process, std::uint32_t exitCode) {
  std::wstring name;
  Process* p = Resolve(process, name);
  if (auto code = kernel_.TakeFault("TerminateProcess", name)) return kernel_.FailWith(*code);
  if (p == nullptr) return kernel_.FailWith(err::kInvalidHandle);
  if (!Has(handles_[process].access, platform::kProcessTerminate)) return kernel_.FailWith(err::kAccessDenied);
  // Windows refuses a process that has already ended, or a protected one, with 5.
  if (!p->running || p->traits.refusesTermination) return kernel_.FailWith(err::kAccessDenied);
  End(*p, exitCode);
  // The replacement inherits the traits, this one included, so ending it starts yet another. The
  // caller's handle stays on the ended row.
  if (p->traits.restartsWhenEnded) {
    const std::wstring again = p->name;
    const ProcessTraits traits = p->traits;
    Start(again, traits);  // may move the table: p is not used after this
  }
  return true;
}

bool SimProcesses::CreateProcessW(const std::wstring& commandLine, Handle& process, std::uint32_t& pid) {
  // No program file is looked for in this call: any command line with a name in it starts a
  // process, and no behaviour is run for it.
  const std::wstring program = ProgramName(commandLine);
  if (auto code = kernel_.TakeFault("CreateProcessW", program)) return kernel_.FailWith(*code);
  if (program.empty()) return kernel_.FailWith(err::kFileNotFound);
  pid = Start(program);
  table_.back().child = true;
  process = kernel_.NewHandle();
  handles_[process] = OpenHandle{pid, 0x001FFFFF};
  kernel_.Record(L"CreateProcessW " + commandLine + L" (pid " + std::to_wstring(pid) + L")");
  return true;
}

void SimProcesses::InstallProgram(const std::wstring& path, ProgramBehaviour behaviour) {
  // Without a file system only the behaviour is stored, and a start still answers file not found
  // because FindProgram needs the file.
  if (files != nullptr) files->PlantFile(path, "MZ");
  Behave(path, std::move(behaviour));
}

std::wstring SimProcesses::FindProgram(const std::wstring& commandLine) const {
  if (files == nullptr) return {};
  auto withExe = [](std::wstring path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (name.find(L'.') == std::wstring::npos) path += L".exe";
    return path;
  };
  auto isFile = [this](const std::wstring& path) { return files->Exists(path) && !files->IsDir(path); };
  auto resolve = [&](const std::wstring& candidate) -> std::wstring {
    const std::wstring path = withExe(candidate);
    // A path with a folder in it is tried only as it stands. A bare name is tried in the system
    // folder first, which wins when both folders hold it.
    if (path.find_first_of(L"\\/") != std::wstring::npos) return isFile(path) ? path : std::wstring();
    for (const std::wstring& folder : {files->systemDirectory, files->WindowsDirectory()})
      if (isFile(folder + L"\\" + path)) return folder + L"\\" + path;
    return {};
  };
  const std::size_t first = commandLine.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  if (commandLine[first] == L'"') {
    const std::size_t close = commandLine.find(L'"', first + 1);
    const std::wstring quoted =
        commandLine.substr(first + 1, close == std::wstring::npos ? std::wstring::npos : close - first - 1);
    return resolve(quoted);
  }
  for (std::size_t end = first;; ++end) {
    if (end == commandLine.size() || commandLine[end] == L' ' || commandLine[end] == L'\t') {
      const std::wstring found = resolve(commandLine.substr(first, end - first));
      if (!found.empty() || end == commandLine.size()) return found;
    }
  }
}

bool SimProcesses::CreateProcessWithAttributesW(const std::wstring& commandLine,
                                                const platform::SecurityAttributes* processAttributes, bool,
                                                std::uint32_t creationFlags, platform::ProcessInformation& info) {
  const std::wstring program = FindProgram(commandLine);
  const std::size_t slash = program.find_last_of(L"\\");
  const std::wstring baseName = slash == std::wstring::npos ? program : program.substr(slash + 1);
  if (auto code = kernel_.TakeFault("CreateProcessWithAttributesW", program.empty() ? commandLine : program))
    return kernel_.FailWith(*code);
  if (program.empty()) return kernel_.FailWith(err::kFileNotFound);

  Launch launch{commandLine, program, {}, false, creationFlags};
  if (processAttributes != nullptr) {
    launch.inheritHandle = processAttributes->inheritHandle;
    if (security != nullptr && processAttributes->descriptor != kNullHandle)
      launch.securityText = security->TextOf(processAttributes->descriptor);
  }
  // Recorded before the behaviour runs, so starts made by the behaviour itself come later in the
  // list.
  launches.push_back(launch);
  const std::uint32_t pid = Start(baseName);
  table_.back().child = true;
  kernel_.Record(L"CreateProcessW " + commandLine);

  auto behaviour = programs_.find(FoldPath(program));
  if (behaviour != programs_.end()) {
    const std::uint32_t exitCode = behaviour->second(commandLine);
    // Looked up only after the behaviour has returned, since it may have started processes and
    // moved the table. The child has then ended before the caller gets a handle, and a wait on it
    // succeeds at once.
    Process* p = Find(pid);
    p->running = false;
    p->exitCode = exitCode;
    kernel_.Record(L"ExitProcess " + baseName + L" (pid " + std::to_wstring(pid) + L") " + std::to_wstring(exitCode));
  }
  info.process = kernel_.NewHandle();
  handles_[info.process] = OpenHandle{pid, 0x001FFFFF};
  info.thread = kernel_.NewHandle();
  // The thread handle is a second entry for the same process with the synchronize right alone: it
  // can be waited on but not used to terminate, and it needs its own CloseHandle.
  handles_[info.thread] = OpenHandle{pid, platform::kSynchronize};
  info.processId = pid;
  info.threadId = pid + 1;
  return true;
}

std::uint32_t SimProcesses::WaitForSingleObject(Handle process, std::uint32_t milliseconds) {
  std::wstring name;
  Process* p = Resolve(process, name);
  auto fail = [&](std::uint32_t code) {
    kernel_.lastError = code;
    return platform::kWaitFailed;
  };
  if (auto code = kernel_.TakeFault("WaitForSingleObject", name)) return fail(*code);
  if (p == nullptr) return fail(err::kInvalidHandle);
  if (!Has(handles_[process].access, platform::kSynchronize)) return fail(err::kAccessDenied);
  // Tested before the timeout, so even an infinite wait succeeds on a process that has ended.
  if (!p->running) return platform::kWaitObject0;
  // Nothing else ends a simulated process while the caller waits: a wait Windows would
  // never end fails here (87) so that a test cannot hang.
  if (milliseconds == platform::kInfinite) return fail(err::kInvalidParameter);
  return platform::kWaitTimeout;
}

bool SimProcesses::CloseHandle(Handle process) {
  std::wstring name;
  Process* p = Resolve(process, name);
  if (auto code = kernel_.TakeFault("CloseHandle", name)) return kernel_.FailWith(*code);
  if (p == nullptr) return kernel_.FailWith(err::kInvalidHandle);
  // Once the last handle to an ended process is closed, OpenProcess refuses its identifier.
  handles_.erase(process);
  return true;
}

}  // namespace sim
