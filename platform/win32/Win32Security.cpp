// Win32 security descriptors: one forwarding call per operation.
#include "Win32Security.h"

#include <windows.h>
// sddl.h needs the types windows.h declares.
#include <sddl.h>

#include <vector>

namespace platform::win32 {

bool Win32Security::ConvertStringSecurityDescriptorToSecurityDescriptorW(const std::wstring& sddl,
                                                                        std::uint32_t revision, Handle& descriptor) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  const BOOL ok = ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), revision, &sd, nullptr);
  descriptor = ok ? reinterpret_cast<Handle>(sd) : kNullHandle;
  return ok != FALSE;
}

Handle Win32Security::LocalFree(Handle memory) {
  return reinterpret_cast<Handle>(::LocalFree(reinterpret_cast<HLOCAL>(memory)));
}

bool Win32Security::GetTokenUserSidString(std::wstring& sid) {
  sid.clear();
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &size);  // the size it needs
  std::vector<unsigned char> buffer(size != 0 ? size : 1);
  const BOOL got = size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  const DWORD failure = ::GetLastError();
  (void)::CloseHandle(token);  // a query handle; the failure above is the one to tell
  if (!got) {
    ::SetLastError(failure);
    return false;
  }
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return false;
  sid = text;
  (void)::LocalFree(text);
  return true;
}

}  // namespace platform::win32
