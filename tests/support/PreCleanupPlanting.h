// What the pre-cleanup cases lay on the machine, the same way on both sides:
// programs that end with a chosen exit code, present devices, installed
// Windows Installer products. On the simulated machine they are planted
// directly; under Wine they are real: copies of tarvo-exit-with.exe,
// devices made by tarvo-device-planter.exe, MSI packages built with wixl and
// installed with msiexec. Whatever a case lays is taken away when it ends.
#pragma once
#include <string>
#include <vector>

#include "ContractEnv.h"
#include "text/Text.h"
#include "platform/Owners.h"

namespace contract {

// The folder of the running test binary, where the helpers and packages are built.
inline std::wstring BinFolder() {
  std::wstring self;
  // A failure leaves the name empty, and the folder below is the current one.
  (void)platform::ResourcesPort().GetModuleFileNameW(platform::kNullHandle, self);
  return self.substr(0, self.find_last_of(L'\\'));
}

// Runs a command line to its end through the process port; its exit code, or 0xFFFFFFFF when
// it could not be started or did not end within `milliseconds`.
inline std::uint32_t RunToEnd(const std::wstring& commandLine, std::uint32_t milliseconds = 120000) {
  auto& procs = platform::ProcessesPort();
  platform::ProcessInformation info;
  if (!procs.CreateProcessWithAttributesW(commandLine, nullptr, false, platform::kCreateNoWindow, info))
    return 0xFFFFFFFFu;
  platform::ProcessHandle process(info.process), thread(info.thread);
  if (procs.WaitForSingleObject(process.Get(), milliseconds) != platform::kWaitObject0) return 0xFFFFFFFFu;
  std::uint32_t code = 0xFFFFFFFFu;
  // A failure leaves the exit code at its initial value, which is what is read.
  (void)procs.GetExitCodeProcess(process.Get(), code);
  return code;
}

// A program at `path` that records each command line it is started with and ends with `exitCode`.
class PlantedProgram {
 public:
  PlantedProgram(Env& env, const std::wstring& path, std::uint32_t exitCode) : path_(path) {
    auto& files = platform::FileSystemPort();
    // The folder may be there already.
    (void)files.SHCreateDirectoryExW(path.substr(0, path.find_last_of(L'\\')));
#ifdef _WIN32
    (void)env;
    ok = WriteWholeFile(path, ReadWholeFile(BinFolder() + L"\\tarvo-exit-with.exe")) &&
         WriteWholeFile(path + L".code", std::to_string(static_cast<std::int32_t>(exitCode)));
#else
    env.Machine().processes.InstallProgram(path, [this, exitCode](const std::wstring& commandLine) {
      seen_.push_back(commandLine);
      return exitCode;
    });
    ok = true;
#endif
  }
  // The command lines it was started with, in order.
  std::vector<std::wstring> CommandLines() const {
#ifdef _WIN32
    std::vector<std::wstring> lines;
    const std::string bytes = ReadWholeFile(path_ + L".args");
    std::wstring text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    std::size_t start = 0;
    for (std::size_t nl = text.find(L'\n'); nl != std::wstring::npos; nl = text.find(L'\n', start)) {
      lines.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    return lines;
#else
    return seen_;
#endif
  }
  bool ok = false;

 private:
  std::wstring path_;
  std::vector<std::wstring> seen_;
};

// A present device of a class with a description and (unless empty) a service; with the
// path of a published INF (oemN.inf), a device whose driver is that package.
class PlantedDevice {
 public:
  PlantedDevice(Env& env, const std::wstring& classText, const std::wstring& description,
                const std::wstring& service = {}, const std::wstring& usesPublishedInf = {})
      : classText_(classText), description_(description) {
#ifdef _WIN32
    (void)env;
    std::wstring line = L"\"" + BinFolder() + L"\\tarvo-device-planter.exe\" plant " + classText + L" \"" +
                        description + L"\"";
    if (!service.empty() || !usesPublishedInf.empty()) line += L" \"" + service + L"\"";
    if (!usesPublishedInf.empty()) line += L" " + usesPublishedInf.substr(usesPublishedInf.find_last_of(L'\\') + 1);
    ok = RunToEnd(line) == 0;
#else
    platform::Guid guid;
    ok = !platform::hr::Failed(platform::GuidTextPort().CLSIDFromString(classText, guid));
    env.Machine().devices.PlantDevice(guid, description,
                                      service.empty() ? std::optional<std::wstring>() : service);
    if (!usesPublishedInf.empty()) env.Machine().driverPackages.PlantDeviceUsing(usesPublishedInf);
#endif
  }
  ~PlantedDevice() {
#ifdef _WIN32
    RunToEnd(L"\"" + BinFolder() + L"\\tarvo-device-planter.exe\" remove " + classText_ + L" \"" + description_ + L"\"");
#endif
  }
  PlantedDevice(const PlantedDevice&) = delete;
  PlantedDevice& operator=(const PlantedDevice&) = delete;
  bool ok = false;

 private:
  std::wstring classText_, description_;
};

// One of the test packages (built with wixl beside the tests): its file, product and upgrade code.
struct TestPackage {
  const wchar_t* msi;
  const wchar_t* productCode;
  const wchar_t* upgradeCode;
};
// Two products sharing an upgrade code that the shipped document lists as an application id.
constexpr TestPackage kPackageA{L"tarvo-test-product-a.msi", L"{5E0C7A41-2B6D-4C1E-9F3A-7C4E00000A01}",
                                L"{D1A254A5-1E5F-5655-8D83-14D7F0098319}"};
constexpr TestPackage kPackageB{L"tarvo-test-product-b.msi", L"{5E0C7A41-2B6D-4C1E-9F3A-7C4E00000B01}",
                                L"{D1A254A5-1E5F-5655-8D83-14D7F0098319}"};

inline std::wstring MsiexecPath() {
  std::wstring system;
  // A failure leaves the buffer empty, and the name below is taken as it is.
  (void)platform::FileSystemPort().GetSystemDirectoryW(260, system);
  return system + L"\\msiexec.exe";
}

// A test package installed for the case's lifetime (msiexec /i under Wine).
class InstalledProduct {
 public:
  InstalledProduct(Env& env, const TestPackage& package) : package_(package) {
#ifdef _WIN32
    (void)env;
    ok = RunToEnd(MsiexecPath() + L" /i \"" + BinFolder() + L"\\" + package.msi + L"\" /qn") == 0;
#else
    env.Machine().installer.PlantProduct(package.productCode, package.upgradeCode);
    ok = true;
#endif
  }
  ~InstalledProduct() {
    if (platform::InstallerPort().MsiQueryProductStateW(package_.productCode) != platform::kInstallStateUnknown)
      RunToEnd(MsiexecPath() + L" /x " + package_.productCode + L" /qn REBOOT=ReallySuppress");
  }
  InstalledProduct(const InstalledProduct&) = delete;
  InstalledProduct& operator=(const InstalledProduct&) = delete;
  bool ok = false;

 private:
  TestPackage package_;
};

// KEY_WOW64_64KEY: the 64-bit view, whichever build asks.
constexpr std::uint32_t kKeyWow6464Key = 0x0100;

// A key under HKEY_LOCAL_MACHINE with string values, deleted (with everything below) at the end.
// `view` adds a registry view to every access (kKeyWow6464Key for keys a 64-bit Windows keeps
// under Wow6432Node: Wine files such a key from a 32-bit process under a second Wow6432Node).
class PlantedKey {
 public:
  explicit PlantedKey(const std::wstring& path, std::uint32_t view = 0) : path_(path), view_(view) {}
  ~PlantedKey() {
    auto& reg = platform::RegistryPort();
    const std::size_t cut = path_.find_last_of(L'\\');
    platform::RegKey parent;
    if (cut != std::wstring::npos && reg.RegOpenKeyExW(platform::kHkeyLocalMachine, path_.substr(0, cut), 0,
                                                       platform::kKeyAllAccess | view_, parent.Receive()) == 0)
      // Cleanup: the key may be gone already.
      (void)reg.SHDeleteKeyW(parent.Get(), path_.substr(cut + 1));
  }
  PlantedKey(const PlantedKey&) = delete;
  PlantedKey& operator=(const PlantedKey&) = delete;
  // Creates the key (and `sub` below it) with the value; true when written.
  bool Set(const std::wstring& name, const std::wstring& value, const std::wstring& sub = {}) {
    auto& reg = platform::RegistryPort();
    platform::RegKey key;
    if (reg.RegCreateKeyExW(platform::kHkeyLocalMachine, sub.empty() ? path_ : path_ + L"\\" + sub,
                            platform::kKeyAllAccess | view_, key.Receive()) != 0)
      return false;
    return reg.RegSetValueExW(key.Get(), name, platform::kRegSz, text::ToUtf16Bytes(value)) == 0;
  }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
  std::uint32_t view_;
};

}  // namespace contract
