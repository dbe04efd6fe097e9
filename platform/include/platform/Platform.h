// The process-wide platform object: the set of ports every worker reaches.
// Shipped builds use the Win32 adapters; tests and the Linux front end put a
// simulated machine in place with ScopedPlatform.
#pragma once

#include "platform/Devices.h"
#include "platform/DriverPackages.h"
#include "platform/FileSystem.h"
#include "platform/Mutexes.h"
#include "platform/Guids.h"
#include "platform/Installer.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/Security.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/Shutdown.h"
#include "platform/System.h"
#include "platform/TrayIcon.h"
#include "platform/Ui.h"
#include "platform/Windowing.h"
#include "platform/XmlDom.h"

namespace platform {

struct Platform {
  FileSystem* fileSystem = nullptr;
  Ui* ui = nullptr;
  System* system = nullptr;
  Resources* resources = nullptr;
  XmlDom* xmlDom = nullptr;
  Registry* registry = nullptr;
  Services* services = nullptr;
  Processes* processes = nullptr;
  DriverPackages* driverPackages = nullptr;
  Windowing* windowing = nullptr;
  TrayIcon* trayIcon = nullptr;
  Shell* shell = nullptr;
  Shutdown* shutdown = nullptr;
  Mutexes* mutexes = nullptr;
  Security* security = nullptr;
  Installer* installer = nullptr;
  Devices* devices = nullptr;
  GuidText* guidText = nullptr;
};

// The installed platform; the build's default one until something is installed.
const Platform& Current();
// The build's own default: the Win32 adapters on Windows; on Linux none (aborts).
const Platform& DefaultPlatform();

// Installs a platform for the guard's lifetime and restores the previous one.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(const Platform& platform);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  const Platform* previous_;
  Platform installed_;
};

inline FileSystem& FileSystemPort() { return *Current().fileSystem; }
inline Ui& UiPort() { return *Current().ui; }
inline System& SystemPort() { return *Current().system; }
inline Resources& ResourcesPort() { return *Current().resources; }
inline XmlDom& XmlDomPort() { return *Current().xmlDom; }
inline Registry& RegistryPort() { return *Current().registry; }
inline Services& ServicesPort() { return *Current().services; }
inline Processes& ProcessesPort() { return *Current().processes; }
inline DriverPackages& DriverPackagesPort() { return *Current().driverPackages; }
inline Windowing& WindowingPort() { return *Current().windowing; }
inline TrayIcon& TrayIconPort() { return *Current().trayIcon; }
inline Shell& ShellPort() { return *Current().shell; }
inline Shutdown& ShutdownPort() { return *Current().shutdown; }
inline Mutexes& MutexesPort() { return *Current().mutexes; }
inline Security& SecurityPort() { return *Current().security; }
inline Installer& InstallerPort() { return *Current().installer; }
inline Devices& DevicesPort() { return *Current().devices; }
inline GuidText& GuidTextPort() { return *Current().guidText; }

}  // namespace platform
