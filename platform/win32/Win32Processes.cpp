// Win32 processes: one forwarding call per operation.
#include "Win32Processes.h"

// The psapi.dll entry points themselves, not their kernel32 K32 aliases.
#define PSAPI_VERSION 1
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <vector>

namespace platform::win32 {
namespace {
HANDLE AsHandle(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle FromHandle(HANDLE h) { return reinterpret_cast<Handle>(h); }
}  // namespace

// Sizes are in bytes, not ids, for both bytes and bytesReturned. Truncation is not reported: when
// bytesReturned equals the space offered, more processes may exist and the caller has to retry
// with a larger table. A failure leaves both outputs untouched.
bool Win32Processes::EnumProcesses(std::vector<std::uint32_t>& ids, std::uint32_t bytes,
                                   std::uint32_t& bytesReturned) {
  // Never lets the call write past the caller's table.
  const DWORD room = static_cast<DWORD>(std::min<std::size_t>(bytes / sizeof(DWORD), ids.size()));
  // With bytes at 4096 and a table of 1000 ids, room is 1000 and the call is offered 4000 bytes.
  // Only the returned entries are copied over, so later slots in ids keep their old values.
  std::vector<DWORD> raw(room);
  DWORD returned = 0;
  const BOOL ok = ::EnumProcesses(raw.data(), room * sizeof(DWORD), &returned);
  if (ok) {
    std::copy(raw.begin(), raw.begin() + returned / sizeof(DWORD), ids.begin());
    bytesReturned = returned;
  }
  return ok != FALSE;
}

// Null means failure. A non-null handle belongs to the caller, who ends it with CloseHandle; the
// access asked for here decides which of the other calls will accept it.
Handle Win32Processes::OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) {
  return FromHandle(::OpenProcess(access, inherit ? TRUE : FALSE, pid));
}

// One slot is enough: psapi fills what fits and still succeeds when the process has more modules,
// so needed is not looked at. The result is a module handle and must not go to CloseHandle.
bool Win32Processes::EnumProcessModulesFirst(Handle process, Handle& first) {
  HMODULE module = nullptr;
  DWORD needed = 0;
  const BOOL ok = ::EnumProcessModules(AsHandle(process), &module, sizeof module, &needed);
  if (ok) first = reinterpret_cast<Handle>(module);
  return ok != FALSE;
}

std::uint32_t Win32Processes::GetModuleBaseNameW(Handle process, Handle module, std::uint32_t maxChars,
                                                 std::wstring& name) {
  // The spare character keeps the text terminated even if the call fills all maxChars.
  std::vector<wchar_t> buffer(maxChars + 1, L'\0');
  const DWORD n =
      ::GetModuleBaseNameW(AsHandle(process), reinterpret_cast<HMODULE>(module), buffer.data(), maxChars);
  // Zero means failure and leaves name as it was, so callers must test the result before using
  // name.
  if (n != 0) name.assign(buffer.data(), std::min<DWORD>(n, maxChars));
  return n;
}

// A process that is still running yields STILL_ACTIVE (259), which cannot be told from a real exit
// code of 259; waiting on the handle settles it.
bool Win32Processes::GetExitCodeProcess(Handle process, std::uint32_t& code) {
  DWORD raw = 0;
  const BOOL ok = ::GetExitCodeProcess(AsHandle(process), &raw);
  if (ok) code = raw;
  return ok != FALSE;
}

// Termination is only started here, so a caller that needs the process gone waits on the handle
// afterwards.
bool Win32Processes::TerminateProcess(Handle process, std::uint32_t exitCode) {
  return ::TerminateProcess(AsHandle(process), exitCode) != FALSE;
}

bool Win32Processes::CreateProcessW(const std::wstring& commandLine, Handle& process, std::uint32_t& pid) {
  // CreateProcessW may write into its command line.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const BOOL ok =
      ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
  // On failure process and pid keep their old values.
  if (!ok) return false;
  ::CloseHandle(info.hThread);
  // The process handle passes to the caller, who must close it.
  process = FromHandle(info.hProcess);
  pid = info.dwProcessId;
  return true;
}

bool Win32Processes::CreateProcessWithAttributesW(const std::wstring& commandLine,
                                                  const SecurityAttributes* processAttributes, bool inheritHandles,
                                                  std::uint32_t creationFlags, ProcessInformation& info) {
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  // The structure is filled only when the caller gave attributes; otherwise a null pointer goes to
  // the call and the process handle gets default security and is not inheritable.
  if (processAttributes != nullptr) {
    attributes.lpSecurityDescriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(processAttributes->descriptor);
    attributes.bInheritHandle = processAttributes->inheritHandle ? TRUE : FALSE;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  const BOOL ok = ::CreateProcessW(nullptr, line.data(), processAttributes != nullptr ? &attributes : nullptr, nullptr,
                                   inheritHandles ? TRUE : FALSE, creationFlags, nullptr, nullptr, &startup, &created);
  if (!ok) return false;
  // Unlike CreateProcessW above, the thread handle is kept, so a caller that passes
  // CREATE_SUSPENDED can resume it. Both handles are the caller's to close.
  info = ProcessInformation{FromHandle(created.hProcess), FromHandle(created.hThread), created.dwProcessId,
                            created.dwThreadId};
  return true;
}

// The raw wait code is returned: WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT or
// WAIT_FAILED otherwise. Zero milliseconds polls without blocking.
std::uint32_t Win32Processes::WaitForSingleObject(Handle process, std::uint32_t milliseconds) {
  return ::WaitForSingleObject(AsHandle(process), milliseconds);
}

std::uint32_t Win32Processes::GetCurrentProcessId() { return ::GetCurrentProcessId(); }

bool Win32Processes::CloseHandle(Handle process) { return ::CloseHandle(AsHandle(process)) != FALSE; }

}  // namespace platform::win32
