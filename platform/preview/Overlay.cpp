#include "Overlay.h"

#include <utility>

namespace preview {

Overlay::Overlay(const platform::Platform& below, Options options)
    : options_(std::move(options)),
      ports_(below),
      registry_(*below.registry, *below.system, record),
      files_(*below.fileSystem, *below.system, record, options_),
      services_(*below.services, *below.system, record),
      installer_(*below.installer, record),
      processes_(*below.processes, *below.system, record,
                 [this](const std::wstring& commandLine) { installer_.Started(commandLine); }),
      driverPackages_(files_, *below.system, record),
      shell_(record),
      shutdown_(*below.shutdown, *below.system, record),
      xmlDom_(*below.xmlDom, *below.fileSystem, files_,
              options_.realFolders.empty() ? std::wstring() : options_.realFolders.front() + L"\\preview-scratch") {
  ports_.registry = &registry_;
  ports_.fileSystem = &files_;
  ports_.services = &services_;
  ports_.installer = &installer_;
  ports_.processes = &processes_;
  ports_.driverPackages = &driverPackages_;
  ports_.shell = &shell_;
  ports_.shutdown = &shutdown_;
  ports_.xmlDom = &xmlDom_;
}

}  // namespace preview
