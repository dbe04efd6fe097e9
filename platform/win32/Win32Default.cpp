// The shipped platform: the Win32 adapters, one instance each per module.
#include "Win32Devices.h"
#include "Win32DriverPackages.h"
#include "Win32Guids.h"
#include "Win32Installer.h"
#include "Win32Ports.h"
#include "Win32Processes.h"
#include "Win32Services.h"
#include "Win32Registry.h"
#include "Win32Windowing.h"
#include "Win32Security.h"

namespace platform {

const Platform& DefaultPlatform() {
  static win32::Win32FileSystem files;
  static win32::Win32Ui ui;
  static win32::Win32System system;
  static win32::Win32Resources resources;
  static win32::Win32XmlDom xml;
  static win32::Win32Processes processes;
  static win32::Win32Services services;
  static win32::Win32Registry registry;
  static win32::Win32DriverPackages driverPackages;
  static win32::Win32Windowing windowing;
  static win32::Win32TrayIcon trayIcon;
  static win32::Win32Shell shell;
  static win32::Win32Shutdown shutdown;
  static win32::Win32Mutexes mutexes;
  static win32::Win32Security security;
  static win32::Win32Installer installer;
  static win32::Win32Devices devices;
  static win32::Win32GuidText guids;
  static const Platform platform = [] {
    Platform p;
    p.fileSystem = &files;
    p.ui = &ui;
    p.system = &system;
    p.resources = &resources;
    p.xmlDom = &xml;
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
    p.guidText = &guids;
    return p;
  }();
  return platform;
}

}  // namespace platform
