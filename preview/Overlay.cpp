#include "Overlay.h"

#include <utility>

#include "Folding.h"

namespace preview {

Overlay::Overlay(const platform::Platform& below, Options options)
    : options_(std::move(options)),
      ports_(below),
      registry_(*below.registry, *below.system, *below.security, record),
      files_(*below.fileSystem, *below.system, record, options_),
      services_(*below.services, *below.system, record,
                [this](const std::wstring& name) {
                  // The manager deletes the service's key with the service.
                  (void)registry_.TakeAway(L"SYSTEM\\CurrentControlSet\\Services\\" + name, false,
                                           L"the service manager");  // may be gone already
                }),
      installer_(*below.installer, record),
      processes_(*below.processes, *below.system, record,
                 [this](const std::wstring& commandLine) { Started(commandLine); }),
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

void Overlay::Started(const std::wstring& commandLine) {
  // Windows Installer takes a product's registration with the product, in the view it was
  // written to (a 32-bit package's below Wow6432Node on 64-bit Windows; there is one view
  // elsewhere, and no such key then).
  for (const std::wstring& product : installer_.Started(commandLine)) {
    const std::wstring uninstall = L"Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
    (void)registry_.TakeAway(L"SOFTWARE\\" + uninstall, false, L"msiexec", platform::kKeyWow6464Key);  // may be absent
    (void)registry_.TakeAway(L"SOFTWARE\\Wow6432Node\\" + uninstall, false, L"msiexec", platform::kKeyWow6464Key);
  }
  // The program a command line starts: its first word, or the quoted text it begins with.
  std::wstring program;
  if (!commandLine.empty() && commandLine[0] == L'"')
    program = commandLine.substr(1, commandLine.find(L'"', 1) - 1);
  else
    program = commandLine.substr(0, commandLine.find(L' '));
  for (const Options::Uninstaller& u : options_.uninstallers) {
    if (FoldName(u.program) != FoldName(program)) continue;
    for (const std::wstring& key : u.keys) (void)registry_.TakeAway(key, false, u.program);  // may be gone already
    for (const std::wstring& key : u.keysIfEmpty) (void)registry_.TakeAway(key, true, u.program);
  }
}

}  // namespace preview
