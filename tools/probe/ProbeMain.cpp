// Loads a configuration document through the engine and prints the ids the
// program's pre-cleanup work would use: the upgrade codes of the application
// entries and the driver ids of the driver entries.
#include <cstdio>
#include <string>

#include "Cleanup.h"
#include "text/Text.h"

#ifndef _WIN32
#include "SimMachineFromDisk.h"
#endif

namespace {

void Print(const std::wstring& line) { std::printf("%s\n", text::ToUtf8(line).c_str()); }

int Probe(const std::wstring& configPath) {
  CCleanup* cleanup = new CCleanup(configPath);
  if (cleanup->ValidateConfigXMLExists() != 1) {
    Print(L"configuration document missing or unreadable: " + configPath);
    delete cleanup;
    return 1;
  }
  const auto apps = cleanup->GetStandaloneAppInfo();
  const auto drivers = cleanup->GetStandaloneDrvInfo();
  Print(L"Application ids (" + std::to_wstring(apps.size()) + L"):");
  for (const auto& id : apps) Print(L"  " + id);
  Print(L"Driver ids (" + std::to_wstring(drivers.size()) + L"):");
  for (const auto& id : drivers) Print(L"  " + id);
  delete cleanup;
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: cleanup-probe CONFIG.XML\n", stderr);
    return 2;
  }
  return Probe(argv[1]);
}
#else
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: cleanup-probe CONFIG.XML\n", stderr);
    return 2;
  }
  SimMachineFromDisk machine;
  const std::wstring inMachine = machine.PlantDocument(argv[1]);
  auto guard = machine.Install();
  const int rc = Probe(inMachine);
  std::fputs(machine.LogText().c_str(), stderr);
  return rc;
}
#endif
