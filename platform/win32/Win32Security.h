// The Win32 security adapter: advapi32's SDDL conversion, kernel32's LocalFree and the process
// token's user.
#pragma once
#include "platform/Platform.h"

namespace platform::win32 {

class Win32Security : public Security {
 public:
  bool ConvertStringSecurityDescriptorToSecurityDescriptorW(const std::wstring& sddl, std::uint32_t revision,
                                                           Handle& descriptor) override;
  Handle LocalFree(Handle memory) override;
  bool GetTokenUserSidString(std::wstring& sid) override;
};

}  // namespace platform::win32
