// The console's form of two ports the run speaks through: a message box becomes a line on
// standard error and is answered OK (nobody is there to press a button), and what the engine
// prints on standard output (its listing of the user hives it searched) stays off the
// console, which belongs to the progress and the result. Everything else goes to the ports
// below unchanged.
#pragma once
#include <cstdint>
#include <string>

#include "platform/System.h"
#include "platform/Ui.h"

namespace cli {

class ConsoleUi : public platform::Ui {
 public:
  explicit ConsoleUi(platform::System& out) : out_(out) {}
  // "caption: text" on standard error; answers IDOK (IDNO to a yes/no question: nothing is
  // agreed to that nobody was asked).
  int MessageBoxW(platform::Handle owner, const std::wstring& text, const std::wstring& caption,
                  std::uint32_t type) override;

 private:
  platform::System& out_;
};

class ConsoleSystem : public platform::System {
 public:
  explicit ConsoleSystem(platform::System& below) : below_(below) {}
  std::uint32_t GetLastError() override { return below_.GetLastError(); }
  void SetLastError(std::uint32_t code) override { below_.SetLastError(code); }
  bool GetVersionExW(platform::OsVersion& out) override { return below_.GetVersionExW(out); }
  std::uint16_t GetNativeProcessorArchitecture() override { return below_.GetNativeProcessorArchitecture(); }
  bool IsWow64Process() override { return below_.IsWow64Process(); }
  platform::LocalTime CurrentLocalTime() override { return below_.CurrentLocalTime(); }
  std::int32_t LocalTimeOffsetMinutes() override { return below_.LocalTimeOffsetMinutes(); }
  std::uint32_t ExpandEnvironmentStringsW(const std::wstring& source, std::uint32_t bufferChars,
                                          std::wstring& out) override {
    return below_.ExpandEnvironmentStringsW(source, bufferChars, out);
  }
  int CompareStringOrdinal(const std::wstring& a, const std::wstring& b, bool ignoreCase) override {
    return below_.CompareStringOrdinal(a, b, ignoreCase);
  }
  int LCMapStringExUppercase(const std::wstring& in, std::wstring& out) override {
    return below_.LCMapStringExUppercase(in, out);
  }
  // Kept off the console.
  void PrintToStandardOutput(const std::string& text) override { dropped += text.size(); }
  void PrintToStandardError(const std::string& text) override { below_.PrintToStandardError(text); }
  bool GetStandardOutputConsoleMode(std::uint32_t& mode) override { return below_.GetStandardOutputConsoleMode(mode); }
  bool SetConsoleCtrlHandler(platform::ConsoleCtrlHandler handler, bool add) override {
    return below_.SetConsoleCtrlHandler(handler, add);
  }

  std::size_t dropped = 0;  // bytes the run printed that the console did not show

 private:
  platform::System& below_;
};

}  // namespace cli
