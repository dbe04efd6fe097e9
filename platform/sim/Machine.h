// A whole simulated Windows machine: every simulated port over one shared
// kernel state. Install it for a scope with Machine::Install().
#pragma once
#include <memory>

#include "Kernel.h"
#include "SimBasics.h"
#include "SimDriverPackages.h"
#include "SimFileSystem.h"
#include "SimProcesses.h"
#include "SimServices.h"
#include "SimRegistry.h"
#include "SimSession.h"
#include "SimWindowing.h"
#include "SimXmlDom.h"
#include "platform/Platform.h"

namespace sim {

class Machine {
 public:
  Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Kernel kernel;
  SimFileSystem files{kernel};
  SimUi ui;
  SimSystem system{kernel};
  SimResources resources{kernel};
  SimXmlDom xml{kernel, files};
  SimProcesses processes{kernel};
  SimServices services{kernel};
  SimRegistry registry{kernel};
  SimDriverPackages driverPackages{kernel, files};
  SimWindowing windowing{kernel};
  SimTrayIcon trayIcon;
  SimShell shell{files};
  SimShutdown shutdown{kernel, windowing};
  SimMutexes mutexes{kernel};

  // The ports of this machine as a platform object.
  platform::Platform Ports();
  // Makes this machine the process-wide platform until the guard ends.
  std::unique_ptr<platform::ScopedPlatform> Install() {
    return std::make_unique<platform::ScopedPlatform>(Ports());
  }
};

}  // namespace sim
