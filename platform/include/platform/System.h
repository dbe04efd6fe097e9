// Thread error value, OS version and architecture (kernel32).
#pragma once
#include <cstdint>
#include <string>

namespace platform {

struct OsVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  std::uint32_t platformId = 0;
};

// Broken-down local time, as the C runtime's localtime gives it.
struct LocalTime {
  int year = 1970;   // full year
  int month = 0;     // 0..11
  int day = 1;       // 1..31
  int weekday = 4;   // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
};

constexpr std::uint16_t kProcessorArchitectureIntel = 0;
constexpr std::uint16_t kProcessorArchitectureAmd64 = 9;

class System {
 public:
  virtual ~System() = default;
  // GetLastError of the calling thread.
  virtual std::uint32_t GetLastError() = 0;
  // SetLastError of the calling thread.
  virtual void SetLastError(std::uint32_t code) = 0;
  // GetVersionExW with an OSVERSIONINFOW of 276 bytes: false when the call fails.
  virtual bool GetVersionExW(OsVersion& out) = 0;
  // wProcessorArchitecture of GetNativeSystemInfo where kernel32 exports it, else GetSystemInfo.
  virtual std::uint16_t GetNativeProcessorArchitecture() = 0;
  // IsWow64Process of the current process, where kernel32 exports it: true for a 32-bit process
  // on 64-bit Windows (whose file system and registry are redirected). False for a native
  // process, when kernel32 lacks the call or when it fails.
  virtual bool IsWow64Process() = 0;
  // _time64 then _localtime64_s: the current local time.
  virtual LocalTime CurrentLocalTime() = 0;
};

}  // namespace platform
