#include "removal/CDeleteProcesses.h"

#include <algorithm>

#include "common/LogFile.h"
#include "common/Names.h"
#include "text/Text.h"
#include "platform/Owners.h"
#include "removal/CommonHelperUtilities.h"
#include "removal/ListResult.h"
#include "removal/WindowsEssentials.h"

namespace {

// One EnumProcesses call reads at most this many identifiers (a 4096-byte table).
constexpr std::uint32_t kProcessTableIds = 1024;
constexpr std::uint32_t kNameBufferChars = 260;

void LogException(const wchar_t* context) {
  try {
    WriteCatchLogWithLastError(context);
  } catch (...) {
    // Nothing is left to report with; the operation still returns its value.
  }
}

// The process table of one EnumProcesses call; empty, and `read` false, when the call fails.
std::vector<std::uint32_t> ReadProcessTable(bool& read) {
  read = false;
  std::vector<std::uint32_t> table(kProcessTableIds, 0);
  std::uint32_t bytesReturned = 0;
  if (!platform::ProcessesPort().EnumProcesses(table, kProcessTableIds * 4, bytesReturned)) return {};
  read = true;
  table.resize(bytesReturned / 4);
  return table;
}

// True when the process's name is the configured one. The name is the base name of its first
// module (its executable); a process that cannot be opened for reading, or whose modules or
// name cannot be read, is not known to be that program and never matches, whatever the
// configuration names (the text it would keep, "<unknown>", included).
bool HasName(std::uint32_t pid, const std::wstring& wanted) {
  auto& procs = platform::ProcessesPort();
  std::wstring name = L"<unknown>";
  platform::ProcessHandle process(
      procs.OpenProcess(platform::kProcessQueryInformation | platform::kProcessVmRead, false, pid));
  platform::Handle module = platform::kNullHandle;
  if (!process || !procs.EnumProcessModulesFirst(process.Get(), module)) return false;
  if (procs.GetModuleBaseNameW(process.Get(), module, kNameBufferChars, name) == 0) return false;
  return name == wanted;
}

// The base name of this process's own executable; empty when the platform cannot give it.
std::wstring OwnImageName() {
  std::wstring path;
  if (platform::ResourcesPort().GetModuleFileNameW(platform::kNullHandle, path) == 0) return {};
  return path.substr(path.find_last_of(L"\\/") + 1);
}

// Why no process of the name may be ended; empty when it may.
std::wstring Refusal(const std::wstring& name) {
  if (WindowsEssentials::IsEssentialProcess(name)) return L"a process Windows needs";
  const std::wstring own = OwnImageName();
  if (!own.empty() && names::Same(name, own)) return L"the program itself";
  return {};
}

}  // namespace

int CDeleteProcesses::StopTarvoProcesses(std::list<std::wstring> names) {
  try {
    std::size_t stopped = 0;
    for (const std::wstring& name : names) {
      if (results::StopRequested()) break;
      WriteLog(L"Info", L"CDeleteProcesses::StopTarvoProcesses", L"Stopping the Processes:" + name);
      if (StopeachProcess(name) != 0) ++stopped;
      results::Item item = decided;
      item.entry = name;
      results::CurrentRecord().Add(std::move(item));
    }
    return ListResult(stopped, names.size());
  } catch (...) {
    LogException(L"CDeleteProcesses::StopTarvoProcesses");
  }
  return 0;
}

int CDeleteProcesses::StopeachProcess(std::wstring name) {
  int result = 1;
  decided = results::Item{};
  decided.kind = results::Kind::kProcess;
  decided.target = name;
  auto fail = [this](const std::wstring& reason, std::int64_t code) {
    // The first failure says why; a later one does not replace it.
    if (decided.outcome == results::Outcome::kFailed) return;
    decided.outcome = results::Outcome::kFailed;
    decided.reason = reason;
    decided.code = code;
  };
  try {
    auto& procs = platform::ProcessesPort();
    const std::wstring refusal = Refusal(name);
    if (!refusal.empty()) {
      WriteLog(L"Error", L"CDeleteProcesses::StopeachProcess", L"Not stopped: " + name + L", " + refusal);
      decided.outcome = results::Outcome::kRefused;
      decided.reason = refusal;
      return 0;
    }
    const std::uint32_t self = procs.GetCurrentProcessId();
    // Every process of the name is ended, not only the first one found: one left running
    // would keep holding the component's files while the step reported it stopped. The
    // identifiers come from one snapshot and each is tried once, so a process that cannot
    // be ended is never tried again and again.
    bool tableRead = true;
    const std::vector<std::uint32_t> found = FindRunningProcesses(name, &tableRead);
    // Nothing ran (or nothing is known to): absent unless a failure below says otherwise.
    decided.outcome = found.empty() ? results::Outcome::kAbsent : results::Outcome::kRemoved;
    if (!tableRead) {
      // Nothing is known of the processes of the name: the step cannot say they are ended.
      const std::uint32_t code = platform::SystemPort().GetLastError();
      WriteLog(L"Error", L"CDeleteProcesses::StopeachProcess",
               L"Process list not read:" + name + L"Error Code is:" + text::SignedDecimal(code));
      result = 0;
      fail(L"the process list could not be read", code);
    }
    for (const std::uint32_t pid : found) {
      if (pid == self) continue;  // never this process, whatever name it carries
      platform::ProcessHandle process(procs.OpenProcess(platform::kProcessAllAccessOld, false, pid));
      std::uint32_t exitCode = 0;
      // A failure leaves the exit code at its initial value, which is what is read.
      (void)procs.GetExitCodeProcess(process.Get(), exitCode);
      if (procs.TerminateProcess(process.Get(), exitCode)) {
        WriteLog(L"Success", L"CDeleteProcesses::StopeachProcess", L"Stopped the Process:" + name);
      } else {
        const std::uint32_t code = platform::SystemPort().GetLastError();
        // An accepted code lets the step go on; the process still runs all the same.
        fail(L"the process could not be ended", code);
        if (!CommonHelperUtilities().IsAccepted(code)) {
          WriteLog(L"Error", L"CDeleteProcesses::StopeachProcess",
                   std::wstring(L"CDeleteProcesses::StopeachProcess") + L"Process not Stopped:" + name +
                       L"Error Code is:" + text::SignedDecimal(code));
          result = 0;
        }
      }
    }
    // One more look, never a second round: a process of the name that was not there before
    // was started again as one was ended (by a watchdog); the step says so instead of looping.
    if (!found.empty()) {
      for (const std::uint32_t pid : FindRunningProcesses(name)) {
        if (std::find(found.begin(), found.end(), pid) != found.end()) continue;
        WriteLog(L"Error", L"CDeleteProcesses::StopeachProcess", L"Process still running after it was stopped:" + name);
        result = 0;
        fail(L"still running after it was stopped (started again)", 0);
        break;
      }
    }
  } catch (...) {
    LogException(L"CDeleteProcesses::StopeachProcess");
    result = 0;  // a process may still run
    fail(L"an exception ended its removal", 0);
  }
  return result;
}

bool CDeleteProcesses::IsProcessRunning(std::wstring name, std::uint32_t& processId) {
  try {
    // A table that cannot be read answers false: nothing is known to run, so nothing is ended.
    bool read = false;
    for (const std::uint32_t pid : ReadProcessTable(read)) {
      if (pid == 0) continue;
      if (HasName(pid, name)) {
        processId = pid;
        return true;
      }
    }
  } catch (...) {
    LogException(L"CDeleteProcesses::IsProcessRunning");
  }
  return false;
}

std::vector<std::uint32_t> CDeleteProcesses::FindRunningProcesses(std::wstring name, bool* tableRead) {
  std::vector<std::uint32_t> found;
  bool read = false;
  try {
    for (const std::uint32_t pid : ReadProcessTable(read)) {
      if (pid == 0) continue;
      if (HasName(pid, name)) found.push_back(pid);
    }
  } catch (...) {
    LogException(L"CDeleteProcesses::FindRunningProcesses");
  }
  if (tableRead != nullptr) *tableRead = read;
  return found;
}
