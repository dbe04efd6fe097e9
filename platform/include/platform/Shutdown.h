// Restarting Windows: the process token's shutdown privilege and ExitWindowsEx
// (advapi32, user32).
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

constexpr std::uint32_t kTokenAdjustPrivileges = 0x20;
constexpr std::uint32_t kTokenQuery = 0x08;
constexpr std::uint32_t kSePrivilegeEnabled = 0x2;
constexpr std::uint32_t kEwxReboot = 0x2;
constexpr std::uint32_t kEwxForce = 0x4;
constexpr std::uint32_t kShtdnReasonPlannedOtherMaintenance = 0x80000001u;

struct Luid {
  std::uint32_t lowPart = 0;
  std::int32_t highPart = 0;
};

class Shutdown {
 public:
  virtual ~Shutdown() = default;
  // OpenProcessToken(GetCurrentProcess(), access): false with the last error set on failure.
  [[nodiscard]] virtual bool OpenProcessToken(std::uint32_t access, Handle& token) = 0;
  // LookupPrivilegeValueW(no system name, name): false with the last error set for an unknown name.
  [[nodiscard]] virtual bool LookupPrivilegeValueW(const std::wstring& name, Luid& out) = 0;
  // AdjustTokenPrivileges(token, FALSE, one privilege with `attributes`, 0, none, none): false on
  // failure; true with the last error 1300 when the token lacks the privilege; the last error is
  // 0 when it was enabled.
  [[nodiscard]] virtual bool AdjustTokenPrivileges(Handle token, const Luid& privilege, std::uint32_t attributes) = 0;
  // CloseHandle of the token.
  [[nodiscard]] virtual bool CloseToken(Handle token) = 0;
  // ExitWindowsEx: false with the last error set when the restart was refused.
  [[nodiscard]] virtual bool ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) = 0;
};

}  // namespace platform
