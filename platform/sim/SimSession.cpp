/*
 * Plays the tray, shell, restart and mutex calls in memory and records what was asked. A restart
 * is a chain of calls: open a token, look up the privilege, adjust that token, then ExitWindowsEx,
 * which relies on the privilegeEnabled flag the adjustment left. Where a call takes a scripted
 * fault, the fault is used up before the arguments are judged.
 */
#include "SimSession.h"

namespace sim {

constexpr platform::Luid kShutdownLuid{0x13, 0};

bool SimTrayIcon::Shell_NotifyIconW(std::uint32_t action, const platform::NotifyIconData& data) {
  bool ok = false;
  const auto key = std::make_pair(data.hWnd, data.uID);
  // A faulted call is still logged, with result false, and leaves icons alone. Without a kernel no
  // fault can be scripted.
  if (kernel != nullptr && kernel->TakeFault("Shell_NotifyIconW", L"")) {
    calls.push_back(Call{action, data, false});
    return false;
  }
  if (action == platform::kNimAdd) {
    ok = data.cbSize != 0 && data.hWnd != platform::kNullHandle && icons.count(key) == 0;
    if (ok) icons[key] = data;
  } else if (action == platform::kNimDelete) {
    ok = icons.erase(key) != 0;
  }
  calls.push_back(Call{action, data, ok});
  return ok;
}

std::intptr_t SimShell::ShellExecuteW(platform::Handle, const std::wstring& verb, const std::wstring& file,
                                      const std::wstring& parameters, const std::wstring& directory, int show) {
  requests.push_back(Request{verb, file, parameters, directory, show});
  std::wstring path = file;
  // The size test keeps a lone quote, which is both front and back, from being cut to a negative
  // length.
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
  const bool isPath = path.find(L'\\') != std::wstring::npos;
  // A name with no backslash, such as notepad.exe, skips the file check and gets 42.
  return isPath && !files_.Exists(path) ? 2 : 42;
}

bool SimShutdown::OpenProcessToken(std::uint32_t, platform::Handle& token) {
  if (auto code = kernel_.TakeFault("OpenProcessToken", L"")) {
    token = platform::kNullHandle;
    return kernel_.FailWith(*code);
  }
  token = kernel_.NewHandle();
  tokens_.insert(token);
  ++openTokens;
  return true;
}

bool SimShutdown::LookupPrivilegeValueW(const std::wstring& name, platform::Luid& out) {
  if (auto code = kernel_.TakeFault("LookupPrivilegeValueW", name)) return kernel_.FailWith(*code);
  if (name != L"SeShutdownPrivilege") return kernel_.FailWith(platform::err::kNoSuchPrivilege);
  out = kShutdownLuid;
  return true;
}

bool SimShutdown::AdjustTokenPrivileges(platform::Handle token, const platform::Luid& privilege,
                                        std::uint32_t attributes) {
  if (auto code = kernel_.TakeFault("AdjustTokenPrivileges", L"")) return kernel_.FailWith(*code);
  if (tokens_.count(token) == 0) return kernel_.FailWith(platform::err::kInvalidHandle);
  if (privilege.lowPart != kShutdownLuid.lowPart || privilege.highPart != kShutdownLuid.highPart ||
      !tokenHasShutdownPrivilege) {
    // Success with an error code: a caller learns that nothing was granted only from the last
    // error, which is why the granted path clears it.
    kernel_.lastError = platform::err::kNotAllAssigned;
    return true;
  }
  privilegeEnabled = (attributes & platform::kSePrivilegeEnabled) != 0;
  kernel_.lastError = 0;
  return true;
}

bool SimShutdown::CloseToken(platform::Handle token) {
  if (tokens_.erase(token) == 0) return kernel_.FailWith(platform::err::kInvalidHandle);
  --openTokens;
  return true;
}

bool SimShutdown::ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) {
  ++exitWindowsCalls;
  if (auto code = kernel_.TakeFault("ExitWindowsEx", L"")) return kernel_.FailWith(*code);
  // The flag outlasts CloseToken, so the token may be closed before this call.
  if (!privilegeEnabled) return kernel_.FailWith(platform::err::kPrivilegeNotHeld);
  restarts.push_back(Restart{flags, reason, privilegeEnabled});
  kernel_.Record(L"ExitWindowsEx");
  windowing_.endedByRestart = true;
  return true;
}

platform::Handle SimMutexes::CreateMutexW(bool, const std::wstring& name) {
  if (auto code = kernel_.TakeFault("CreateMutexW", name)) {
    kernel_.lastError = *code;
    return platform::kNullHandle;
  }
  // The short circuit keeps a name held elsewhere out of names_. Otherwise a failed insert shows
  // that the program made it earlier.
  const bool existed = held_.count(name) != 0 || !names_.insert(name).second;
  kernel_.lastError = existed ? platform::err::kAlreadyExists : 0;
  return kernel_.NewHandle();
}

}  // namespace sim
