// Known differences of Wine, marked per assertion and detected at run time.
//
// A case keeps Windows' expectation; where Wine is known to differ, the assertion
// expects Wine's behaviour only when the process runs under Wine, so the case fails
// loudly on the day Wine starts to behave as Windows does (then drop the mark). On
// Windows and on the simulated machine, Windows' expectation holds.
#pragma once
#include <string>

namespace contract {

// True when ntdll.dll exports wine_get_version (the process runs under Wine).
bool UnderWine();
// True under Wine when the Unix user is root, whom file permissions do not stop.
bool UnderWineAsRoot();

// Windows' expected value, or under Wine the known difference.
template <typename T>
T WindowsOrWine(T windows, T wine) {
  return UnderWine() ? wine : windows;
}

// The note an assertion with a Wine mark carries, for the failure message.
std::string WineMark(const char* difference);

}  // namespace contract
