// Simulated security descriptors: the definition text is checked for its
// form (owner, group, access lists of allow/deny entries with known trustees)
// and kept as it was given; the local heap counts what is not yet freed.
#pragma once
#include <map>
#include <string>

#include "Kernel.h"
#include "platform/Security.h"

namespace sim {

class SimSecurity : public platform::Security {
 public:
  explicit SimSecurity(Kernel& kernel) : kernel_(kernel) {}

  // The definition text a live descriptor was made from; empty for an unknown handle.
  std::wstring TextOf(platform::Handle descriptor) const;
  // Local-heap blocks not yet freed.
  std::size_t Outstanding() const { return blocks_.size(); }

  // An empty text is a descriptor without parts, as on Windows.
  bool ConvertStringSecurityDescriptorToSecurityDescriptorW(const std::wstring& sddl, std::uint32_t revision,
                                                           platform::Handle& descriptor) override;
  platform::Handle LocalFree(platform::Handle memory) override;
  // The machine's one user, whose hive HKEY_CURRENT_USER is (SimRegistry::kUserSid).
  bool GetTokenUserSidString(std::wstring& sid) override;

 private:
  Kernel& kernel_;
  std::map<platform::Handle, std::wstring> blocks_;
};

}  // namespace sim
