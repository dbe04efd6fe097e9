// Helpers every removal operation leans on: which platform error codes count
// as a removal done, and the drive the configuration's paths are relative to.
#pragma once
#include <cstdint>
#include <string>

class CommonHelperUtilities {
 public:
  // True for a code that counts as the removal done (0, 183, 1060, 1072, 5; logged as
  // "IsAcceptableReturnCode"); false for every other code, a real failure.
  bool IsAccepted(std::uint32_t code) { return !IsAcceptableReturnCode(code); }
  // The root of the drive that holds the Windows system directory, e.g. "C:\".
  std::wstring GetOSDrive();

 private:
  // The inverse, under the name the log line carries: false for an accepted code. Callers
  // ask IsAccepted, so no caller reads the answer the wrong way round.
  bool IsAcceptableReturnCode(std::uint32_t code);
};
