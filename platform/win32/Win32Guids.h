// The Win32 GUID text adapter: ole32.
#pragma once
#include "platform/Platform.h"

namespace platform::win32 {

class Win32GuidText : public GuidText {
 public:
  std::int32_t CLSIDFromString(const std::wstring& text, Guid& guid) override;
  std::int32_t StringFromCLSID(const Guid& guid, std::wstring& text) override;
};

}  // namespace platform::win32
