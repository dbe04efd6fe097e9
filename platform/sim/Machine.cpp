#include "Machine.h"

#include <sstream>

namespace sim {

Machine::Machine() {
  // The folders every Windows machine has.
  files.PlantDir(files.tempPath);
  files.PlantDir(files.systemDirectory);
  // The 32-bit system folder of 64-bit Windows, where a 32-bit process's System32 leads.
  files.PlantDir(files.WindowsDirectory() + L"\\SysWOW64");
  files.PlantDir(files.appData);
  files.PlantDir(files.localAppData);
  // The key every Windows machine has, that the restart sets a value in.
  registry.PlantKey(platform::kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");

  processes.files = &files;
  trayIcon.kernel = &kernel;
  processes.security = &security;
  processes.InstallProgram(MsiexecPath(), [this](const std::wstring& commandLine) -> std::uint32_t {
    constexpr std::uint32_t kInvalidCommandLine = 1639;
    std::wistringstream words(commandLine);
    std::wstring word, product;
    words >> word;  // the program itself
    while (words >> word) {
      if ((word == L"/x" || word == L"/X") && (words >> product)) break;
    }
    if (product.empty()) return kInvalidCommandLine;
    if (auto code = kernel.TakeFault("msiexec", product)) return *code;
    return installer.Uninstall(product) ? 0 : platform::err::kUnknownProduct;
  });
}

platform::Platform Machine::Ports() {
  platform::Platform p;
  p.files = &files;
  p.ui = &ui;
  p.system = &system;
  p.resources = &resources;
  p.xml = &xml;
  p.processes = &processes;
  p.services = &services;
  p.registry = &registry;
  p.driverPackages = &driverPackages;
  p.windowing = &windowing;
  p.trayIcon = &trayIcon;
  p.shell = &shell;
  p.shutdown = &shutdown;
  p.mutexes = &mutexes;
  p.security = &security;
  p.installer = &installer;
  p.devices = &devices;
  p.guids = &guids;
  return p;
}

}  // namespace sim
