/*
 * Hands out made-up tokens and turns privilege and restart requests into record lines.
 * LookupPrivilegeValueW remembers the name behind each LUID so that AdjustTokenPrivileges can
 * record it; a LUID not looked up here is recorded by its low part, as in "privilege 19".
 */
#include "PreviewShutdown.h"

namespace preview {

bool PreviewShutdown::OpenProcessToken(std::uint32_t, platform::Handle& token) {
  token = next_ += 4;
  tokens_[token] = true;
  return true;
}

bool PreviewShutdown::LookupPrivilegeValueW(const std::wstring& name, platform::Luid& out) {
  if (!below_.LookupPrivilegeValueW(name, out)) return false;
  names_[{out.lowPart, out.highPart}] = name;
  return true;
}

bool PreviewShutdown::AdjustTokenPrivileges(platform::Handle token, const platform::Luid& privilege,
                                            std::uint32_t attributes) {
  if (tokens_.count(token) == 0) {
    system_.SetLastError(platform::err::kInvalidHandle);
    return false;
  }
  auto it = names_.find({privilege.lowPart, privilege.highPart});
  const std::wstring name = it == names_.end() ? L"privilege " + std::to_wstring(privilege.lowPart) : it->second;
  record_.Change(((attributes & platform::kSePrivilegeEnabled) ? L"enable " : L"disable ") + name);
  // On Windows this call can succeed without assigning every privilege, so callers also read the
  // last error; 0 tells them the privilege was assigned.
  system_.SetLastError(0);
  return true;
}

bool PreviewShutdown::CloseToken(platform::Handle token) {
  if (tokens_.erase(token) == 0) {
    system_.SetLastError(platform::err::kInvalidHandle);
    return false;
  }
  return true;
}

bool PreviewShutdown::ExitWindowsEx(std::uint32_t flags, std::uint32_t) {
  record_.Change((flags & platform::kEwxReboot) ? L"restart Windows" : L"shut Windows down");
  return true;
}

}  // namespace preview
