// Starts an uninstaller as a child process without a window and waits for it.
#pragma once
#include <cstdint>
#include <string>

class CommonHelperUtility {
 public:
  // True when the command line started, ended and gave exit code 0; false when it could not be
  // started or gave any other code. `exitCode` is written whenever the process was started.
  // Waits without a time-out.
  bool LaunchExeByCreateProcess(const std::wstring& commandLine, std::uint32_t& exitCode);
};
