// A whole simulated Windows machine: every simulated port over one shared
// kernel state. Install it for a scope with Machine::Install().
#pragma once
#include <memory>

#include "Kernel.h"
#include "SimBasics.h"
#include "SimDevices.h"
#include "SimDriverPackages.h"
#include "SimFileSystem.h"
#include "SimGuids.h"
#include "SimInstaller.h"
#include "SimProcesses.h"
#include "SimServices.h"
#include "SimRegistry.h"
#include "SimSession.h"
#include "SimWindowing.h"
#include "SimSecurity.h"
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
  SimUi ui{&kernel};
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
  SimSecurity security{kernel};
  SimInstaller installer{kernel};
  SimDevices devices{kernel, files};
  SimGuidText guids{kernel};

  // msiexec.exe in the system folder: "/x" and a product code take the product off (0; 1605 for an
  // unknown one; a scripted fault "msiexec" on the product code is its exit code instead); any
  // other use answers 1639, the code of a command line it does not take.
  std::wstring MsiexecPath() const { return files.systemDirectory + L"\\msiexec.exe"; }

  // This machine made what another process finds on `other` right now after the running program
  // ended there at once, as a power cut or task manager ends it (no destructor, no close): every
  // port's lasting state (LastingState.cpp); the ended program's handles, streams, searches,
  // windows and mutexes are gone with it. Programs laid with a behaviour keep this machine's own
  // behaviours (msiexec) and must otherwise be laid again.
  void CopyStateOf(const Machine& other);
  // The lasting state one line per item, in a fixed order: files with their bytes' digest,
  // registry keys and values, services, running processes, products, devices, packages in use.
  std::vector<std::wstring> StateLines() const;

  // The ports of this machine as a platform object.
  platform::Platform Ports();
  // Makes this machine the process-wide platform until the guard ends.
  std::unique_ptr<platform::ScopedPlatform> Install() {
    return std::make_unique<platform::ScopedPlatform>(Ports());
  }
};

}  // namespace sim
