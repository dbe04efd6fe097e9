// A program that does nothing but stay alive for a while, for the tests that
// find and end processes. The first argument is the number of seconds (120
// when missing), so a copy a test failed to end is gone soon after the run.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 120;
  if (seconds > 0) ::Sleep(static_cast<DWORD>(seconds) * 1000);
  return 0;
}
