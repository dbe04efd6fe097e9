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
  FileSystem* files = nullptr;
  Ui* ui = nullptr;
  System* system = nullptr;
  Resources* resources = nullptr;
  XmlDom* xml = nullptr;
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
  GuidText* guids = nullptr;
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

inline FileSystem& Files() { return *Current().files; }
inline Ui& UserInterface() { return *Current().ui; }
inline System& Sys() { return *Current().system; }
inline Resources& Res() { return *Current().resources; }
inline XmlDom& Xml() { return *Current().xml; }
inline Registry& Reg() { return *Current().registry; }
inline Services& Scm() { return *Current().services; }
inline Processes& Procs() { return *Current().processes; }
inline DriverPackages& Difx() { return *Current().driverPackages; }
inline Windowing& Windows() { return *Current().windowing; }
inline TrayIcon& Tray() { return *Current().trayIcon; }
inline Shell& ShellExec() { return *Current().shell; }
inline Shutdown& Power() { return *Current().shutdown; }
inline Mutexes& Mutex() { return *Current().mutexes; }
inline Security& Sec() { return *Current().security; }
inline Installer& Msi() { return *Current().installer; }
inline Devices& SetupApi() { return *Current().devices; }
inline GuidText& Guids() { return *Current().guids; }

}  // namespace platform
