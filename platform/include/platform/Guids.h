// GUID text conversion (ole32).
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

class GuidText {
 public:
  virtual ~GuidText() = default;
  // CLSIDFromString: S_OK with the GUID of a braced GUID text (hex digits in either case);
  // CO_E_CLASSSTRING for any other text that names no registered ProgID, `guid` then all zero.
  [[nodiscard]] virtual std::int32_t CLSIDFromString(const std::wstring& text, Guid& guid) = 0;
  // StringFromCLSID: S_OK with the text in braces, upper-case hexadecimal digits.
  [[nodiscard]] virtual std::int32_t StringFromCLSID(const Guid& guid, std::wstring& text) = 0;
};

}  // namespace platform
