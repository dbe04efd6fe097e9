// Helpers every removal operation leans on: which platform error codes count
// as a removal done, and the drive the configuration's paths are relative to.
#pragma once
#include <cstdint>
#include <string>

class CommonHelperUtilities {
 public:
  // False for an accepted code (0, 183, 1060, 1072, 5; logged) — the removal counts
  // as done; true for every other code, a real failure.
  bool IsAcceptableReturnCode(std::uint32_t code);
  // The root of the drive that holds the Windows system directory, e.g. "C:\".
  std::wstring GetOSDrive();
};
