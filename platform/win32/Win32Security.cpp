// Win32 security descriptors: one forwarding call per operation.
#include "Win32Security.h"

#include <windows.h>
// sddl.h needs the types windows.h declares.
#include <sddl.h>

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

}  // namespace platform::win32
