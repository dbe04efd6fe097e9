#include "Machine.h"

namespace sim {

Machine::Machine() {
  // The folders every Windows machine has.
  files.PlantDir(files.tempPath);
  files.PlantDir(files.systemDirectory);
  files.PlantDir(files.appData);
  files.PlantDir(files.localAppData);
  // The key every Windows machine has, that the restart sets a value in.
  registry.PlantKey(platform::kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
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
  return p;
}

}  // namespace sim
