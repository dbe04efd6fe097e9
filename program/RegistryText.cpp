/*
 * Reads a registry string under a fixed size limit.
 */
#include "RegistryText.h"

#include "text/Text.h"
#include "platform/Platform.h"

namespace program {

std::int32_t QueryStringValue(platform::Handle key, const std::wstring& name, std::size_t bufferChars,
                              std::wstring& out) {
  std::uint32_t type = 0;
  std::string bytes;
  const std::int32_t rc = platform::RegistryPort().RegQueryValueExW(key, name, type, bytes);
  if (rc != 0) return rc;
  // Two bytes per character: with bufferChars 260, 520 bytes still fit and 522 give kMoreData. A
  // stored terminator counts too.
  if (bytes.size() > 2 * bufferChars) return static_cast<std::int32_t>(platform::err::kMoreData);
  out = text::FromUtf16Bytes(bytes);
  return 0;
}

}  // namespace program
