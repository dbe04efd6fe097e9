// Runs the engine alone, through Cleanup.dll's exported class as the program
// calls it (construct with the document, ValidateConfigXMLExists,
// PerformCleanup with an empty in-box list, delete), and prints the result and
// the wall time: the engine's share of a real run, for its profile under Wine
// (its copy in bin/profiled/ of a profiled build, with TARVO_PROFILE set).
//   tarvo-engine-run.exe DOCUMENT
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Cleanup.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarvo-engine-run DOCUMENT\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  auto* cleanup = new CCleanup(std::wstring(argv[1]));
  const int loaded = cleanup->ValidateConfigXMLExists();
  const int result = loaded ? cleanup->PerformCleanup(std::vector<std::wstring>()) : -1;
  delete cleanup;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("document loaded %d, PerformCleanup %d, %.1f ms\n", loaded, result, ms);
  return loaded ? 0 : 1;
}
