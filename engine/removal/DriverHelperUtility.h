// The library's driver helpers: the name of the Windows version for the report.
#pragma once
#include <string>

// In a namespace of its own: the program has a class of the same name, and the Linux
// builds link the program and the engine into one binary.
namespace engine {

class DriverHelperUtility {
 public:
  // "Windows 7" for version 6.1, "Windows 8" for 6.2; empty for any other version and when the
  // version cannot be read.
  std::wstring GetOSName();
};

}  // namespace engine
