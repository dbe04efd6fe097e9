// The notification-area icon (shell32 Shell_NotifyIconW).
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

constexpr std::uint32_t kNimAdd = 0;
constexpr std::uint32_t kNimDelete = 2;
constexpr std::uint32_t kNifIcon = 0x02;
constexpr std::uint32_t kNifTip = 0x04;
constexpr std::uint32_t kNifInfo = 0x10;
constexpr std::uint32_t kNiifInfo = 0x1;
// NOTIFYICONDATAW_V3_SIZE: the record up to and including guidItem.
constexpr std::uint32_t kNotifyIconDataV3Size = sizeof(void*) == 8 ? 968 : 952;

// The members of NOTIFYICONDATAW the program fills; every other member is zero.
struct NotifyIconData {
  std::uint32_t cbSize = 0;
  Handle hWnd = kNullHandle;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  Handle hIcon = kNullHandle;
  std::wstring szTip;        // at most 127 characters
  std::wstring szInfo;       // at most 255 characters
  std::uint32_t uTimeout = 0;
  std::wstring szInfoTitle;  // at most 63 characters
  std::uint32_t dwInfoFlags = 0;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Shell_NotifyIconW: false when the shell refuses the record (an empty record, an icon that
  // is not there to delete).
  [[nodiscard]] virtual bool Shell_NotifyIconW(std::uint32_t action, const NotifyIconData& data) = 0;
};

}  // namespace platform
