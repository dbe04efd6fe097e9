#include "Machine.h"

#include <sstream>

#include "text/Text.h"

namespace sim {

Machine::Machine() {
  // The folders every Windows machine has.
  files.PlantDir(files.tempPath);
  files.PlantDir(files.systemDirectory);
  // The 32-bit system folder of 64-bit Windows, where a 32-bit process's System32 leads.
  files.PlantDir(files.WindowsDirectory() + L"\\SysWOW64");
  files.PlantDir(files.appData);
  files.PlantDir(files.localAppData);
  // The environment and the profile list every Windows machine has: the system's own
  // profiles and the one user's.
  const std::wstring windows = files.systemDirectory.substr(0, files.systemDirectory.find_last_of(L'\\'));
  const std::wstring drive = windows.substr(0, windows.find(L'\\'));
  const std::wstring profile = files.appData.substr(0, files.appData.find(L"\\AppData"));
  system.environment = {{L"SystemDrive", drive},
                        {L"SystemRoot", windows},
                        {L"windir", windows},
                        {L"USERPROFILE", profile},
                        {L"ProgramData", drive + L"\\ProgramData"},
                        {L"ALLUSERSPROFILE", drive + L"\\ProgramData"},
                        {L"PUBLIC", drive + L"\\Users\\Public"},
                        {L"APPDATA", files.appData},
                        {L"LOCALAPPDATA", files.localAppData},
                        {L"TEMP", files.tempPath.substr(0, files.tempPath.size() - 1)},
                        {L"TMP", files.tempPath.substr(0, files.tempPath.size() - 1)}};
  const std::wstring profiles = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
  const auto expandSz = [this, &profiles](const std::wstring& key, const std::wstring& name, const std::wstring& value) {
    registry.PlantValue(platform::kHkeyLocalMachine, profiles + key, name, platform::kRegExpandSz,
                        text::ToUtf16Bytes(value));
  };
  expandSz(L"", L"ProfilesDirectory", L"%SystemDrive%\\Users");
  expandSz(L"", L"Default", L"%SystemDrive%\\Users\\Default");
  expandSz(L"", L"Public", L"%SystemDrive%\\Users\\Public");
  expandSz(L"\\S-1-5-18", L"ProfileImagePath", L"%systemroot%\\system32\\config\\systemprofile");
  expandSz(L"\\S-1-5-19", L"ProfileImagePath", L"%systemroot%\\ServiceProfiles\\LocalService");
  expandSz(L"\\S-1-5-20", L"ProfileImagePath", L"%systemroot%\\ServiceProfiles\\NetworkService");
  expandSz(L"\\" + std::wstring(SimRegistry::kUserSid), L"ProfileImagePath", profile);
  // The key every Windows machine has, that the restart sets a value in.
  registry.PlantKey(platform::kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");

  // Windows' service manager keeps a service's configuration in its key and deletes the key
  // with the service.
  services.removed = [this](const std::wstring& name) {
    (void)registry.DeleteKeyAs(platform::kHkeyLocalMachine, L"SYSTEM\\CurrentControlSet\\Services\\" + name,
                               L"service manager");  // a service planted without its key has none
  };
  // ... and writes it when it creates one: the values the program reads (ImagePath, Type, Start).
  services.created = [this](const std::wstring& name, const platform::ServiceConfig& config) {
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + name;
    auto dword = [](std::uint32_t v) {
      return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                         static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    };
    registry.PlantValue(platform::kHkeyLocalMachine, key, L"ImagePath", platform::kRegExpandSz,
                        text::ToUtf16Bytes(config.binaryPath));
    registry.PlantValue(platform::kHkeyLocalMachine, key, L"Type", platform::kRegDword, dword(config.serviceType));
    registry.PlantValue(platform::kHkeyLocalMachine, key, L"Start", platform::kRegDword, dword(config.startType));
  };
  processes.files = &files;
  trayIcon.kernel = &kernel;
  processes.security = &security;
  processes.InstallProgram(MsiexecPath(), [this](const std::wstring& commandLine) -> std::uint32_t {
    std::wistringstream words(commandLine);
    std::wstring word, product;
    words >> word;  // the program itself
    while (words >> word) {
      if ((word == L"/x" || word == L"/X") && (words >> product)) break;
    }
    if (product.empty()) return platform::err::kInvalidCommandLine;
    if (auto code = kernel.TakeFault("msiexec", product)) return *code;
    if (!installer.Uninstall(product)) return platform::err::kUnknownProduct;
    // Windows Installer takes the product's registration with it (in whichever view it is).
    const std::wstring uninstall = L"Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
    (void)registry.DeleteKeyAs(platform::kHkeyLocalMachine, L"SOFTWARE\\" + uninstall, L"msiexec");  // may be absent
    (void)registry.DeleteKeyAs(platform::kHkeyLocalMachine, L"SOFTWARE\\Wow6432Node\\" + uninstall, L"msiexec");
    return 0u;
  });
}

platform::Platform Machine::Ports() {
  platform::Platform p;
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
}

}  // namespace sim
