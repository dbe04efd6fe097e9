// Simulated GUID text conversion, as ole32 does it for GUID texts. ProgIDs are
// not modelled: every text that is not a GUID in braces is refused.
#pragma once
#include <optional>
#include <string>

#include "Kernel.h"
#include "platform/Guids.h"

namespace sim {

// The GUID of an exact "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" text (either case); nullopt otherwise.
std::optional<platform::Guid> GuidFromText(const std::wstring& text);
// "{...}" with upper-case digits.
std::wstring GuidToText(const platform::Guid& guid);

class SimGuidText : public platform::GuidText {
 public:
  explicit SimGuidText(Kernel& kernel) : kernel_(kernel) {}
  // A text that is not a braced GUID answers CO_E_CLASSSTRING and leaves the GUID all zero.
  std::int32_t CLSIDFromString(const std::wstring& text, platform::Guid& guid) override;
  std::int32_t StringFromCLSID(const platform::Guid& guid, std::wstring& text) override;

 private:
  Kernel& kernel_;
};

}  // namespace sim
