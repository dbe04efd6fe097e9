// Security descriptors from their definition text (advapi32), the local heap they are handed
// out on, and the user the process runs as.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

constexpr std::uint32_t kSddlRevision1 = 1;

class Security {
 public:
  virtual ~Security() = default;
  // ConvertStringSecurityDescriptorToSecurityDescriptorW (no size output): false with the last
  // error set when the text is not a descriptor (1336 for a malformed access list, 1337 for an
  // unknown trustee, 87 otherwise) or the revision is not 1 (1305); `descriptor` then stays
  // kNullHandle. The descriptor lives on the local heap until LocalFree.
  [[nodiscard]] virtual bool ConvertStringSecurityDescriptorToSecurityDescriptorW(const std::wstring& sddl,
                                                                                  std::uint32_t revision,
                                                                                  Handle& descriptor) = 0;
  // LocalFree: kNullHandle when freed, the handle back on failure.
  [[nodiscard]] virtual Handle LocalFree(Handle memory) = 0;
  // OpenProcessToken(TOKEN_QUERY), GetTokenInformation(TokenUser), ConvertSidToStringSidW: the
  // string SID of the user the process runs as ("S-1-5-21-..."), the name of the key below
  // HKEY_USERS that HKEY_CURRENT_USER is. False with the last error set when it cannot be read
  // (`sid` then empty).
  [[nodiscard]] virtual bool GetTokenUserSidString(std::wstring& sid) = 0;
};

}  // namespace platform
