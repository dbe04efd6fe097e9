// Message boxes and, later, windows and dialogs (user32).
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

constexpr std::uint32_t kMbOk = 0x0;
constexpr std::uint32_t kMbOkCancel = 0x1;
constexpr std::uint32_t kMbYesNo = 0x4;
constexpr std::uint32_t kMbIconQuestion = 0x20;
constexpr std::uint32_t kMbIconWarning = 0x30;
constexpr std::uint32_t kMbIconInformation = 0x40;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

class Ui {
 public:
  virtual ~Ui() = default;
  // MessageBoxW: the button pressed, 0 when the box could not be shown.
  [[nodiscard]] virtual int MessageBoxW(Handle owner, const std::wstring& text, const std::wstring& caption,
                                        std::uint32_t type) = 0;
};

}  // namespace platform
