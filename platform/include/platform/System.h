// Thread error value, OS version and architecture, environment variables and the comparison of
// names (kernel32).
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

// Results of CompareStringOrdinal (0 is its failure).
constexpr int kCstrLessThan = 1;
constexpr int kCstrEqual = 2;
constexpr int kCstrGreaterThan = 3;

// The console events a control handler is called with (CTRL_C_EVENT, CTRL_BREAK_EVENT, ...).
constexpr std::uint32_t kCtrlCEvent = 0;
constexpr std::uint32_t kCtrlBreakEvent = 1;
constexpr std::uint32_t kCtrlCloseEvent = 2;

// A console control handler: called with the event, answers whether it handled it (true: the
// process is not ended for it). Windows calls it on a thread of its own.
using ConsoleCtrlHandler = bool (*)(std::uint32_t ctrlType);

class System {
 public:
  virtual ~System() = default;
  // GetLastError of the calling thread.
  [[nodiscard]] virtual std::uint32_t GetLastError() = 0;
  // SetLastError of the calling thread.
  virtual void SetLastError(std::uint32_t code) = 0;
  // GetVersionExW with an OSVERSIONINFOW of 276 bytes: false when the call fails.
  [[nodiscard]] virtual bool GetVersionExW(OsVersion& out) = 0;
  // wProcessorArchitecture of GetNativeSystemInfo where kernel32 exports it, else GetSystemInfo.
  [[nodiscard]] virtual std::uint16_t GetNativeProcessorArchitecture() = 0;
  // IsWow64Process of the current process, where kernel32 exports it: true for a 32-bit process
  // on 64-bit Windows (whose file system and registry are redirected). False for a native
  // process, when kernel32 lacks the call or when it fails.
  [[nodiscard]] virtual bool IsWow64Process() = 0;
  // _time64 then _localtime64_s: the current local time.
  [[nodiscard]] virtual LocalTime CurrentLocalTime() = 0;
  // GetTimeZoneInformation: the minutes local time is ahead of UTC now (-Bias, with the
  // daylight or standard bias the answer names); 0 when the call fails.
  [[nodiscard]] virtual std::int32_t LocalTimeOffsetMinutes() = 0;
  // ExpandEnvironmentStringsW into a buffer of `bufferChars`: the characters the expanded text
  // needs, its terminating null included, with `out` filled when they fit (untouched when not);
  // 0 with the last error set on failure. A variable the environment lacks stays as written,
  // percent signs and all; names are compared case-blind.
  [[nodiscard]] virtual std::uint32_t ExpandEnvironmentStringsW(const std::wstring& source, std::uint32_t bufferChars,
                                                  std::wstring& out) = 0;
  // CompareStringOrdinal(a, its length, b, its length, ignoreCase): kCstrLessThan, kCstrEqual or
  // kCstrGreaterThan; 0 on failure, with the last error set (87, ERROR_INVALID_PARAMETER). With
  // ignoreCase both are upper-cased by the system's case table first (the comparison the
  // registry and the file system make of names); the code units are then compared one by one.
  [[nodiscard]] virtual int CompareStringOrdinal(const std::wstring& a, const std::wstring& b, bool ignoreCase) = 0;
  // LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, in, its length, ...): `in` upper-cased by
  // the same case table, one character for one. The number of characters written (the length of
  // `in`), or 0 on failure with the last error set (87 ERROR_INVALID_PARAMETER, 122
  // ERROR_INSUFFICIENT_BUFFER). An empty `in` is a failure (87), as the real call has it.
  [[nodiscard]] virtual int LCMapStringExUppercase(const std::wstring& in, std::wstring& out) = 0;
  // The C runtime's standard output: printf of the text as it is (bytes, no line break added).
  // The engine's listing of the user hives it searched and the restart's failures go here.
  virtual void PrintToStandardOutput(const std::string& text) = 0;
  // The C runtime's standard error: the same, unbuffered.
  virtual void PrintToStandardError(const std::string& text) = 0;
  // GetConsoleMode of GetStdHandle(STD_OUTPUT_HANDLE): true (with the mode) when standard output
  // is a console; false when it is a file, a pipe or nothing (output redirected).
  [[nodiscard]] virtual bool GetStandardOutputConsoleMode(std::uint32_t& mode) = 0;
  // SetConsoleCtrlHandler(handler, add): adds or removes a handler of Ctrl+C, Ctrl+Break and
  // the console's closing; false with the last error set on failure.
  [[nodiscard]] virtual bool SetConsoleCtrlHandler(ConsoleCtrlHandler handler, bool add) = 0;
};

}  // namespace platform
