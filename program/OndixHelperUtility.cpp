#include "program/OndixHelperUtility.h"

#include <cwchar>

#include "common/LogFile.h"
#include "platform/Owners.h"
#include "program/CommonHelperUtility.h"
#include "program/RegistryText.h"

namespace {

constexpr std::size_t kInstallDirChars = 260;

struct Layout {
  const wchar_t* key;
  const wchar_t* uninstaller;  // below the install folder
  bool x64;
};

// Chosen by the machine, not by this build: a 32-bit program on 64-bit Windows reads the Wow6432Node key.
Layout ForThisMachine() {
  if (platform::Sys().GetNativeProcessorArchitecture() == platform::kProcessorArchitectureAmd64)
    return {L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install\\Kelby Brisel Install Manager", L"Bin64\\Setup.exe",
            true};
  return {L"SOFTWARE\\Kelby Technologies\\Install\\Kelby Brisel Install Manager", L"Bin\\Setup.exe", false};
}

// "InstallDir" of the key; false when the key or a usable value is missing. A quotation mark
// cannot be part of a folder path, and in the command line it would end the quoted program path.
bool ReadInstallDir(const Layout& layout, std::wstring& folder) {
  platform::RegKey key;
  if (platform::Reg().RegOpenKeyExW(platform::kHkeyLocalMachine, layout.key, 0, platform::kKeyRead,
                                    key.Receive()) != 0)
    return false;
  if (program::QueryStringValue(key.Get(), L"InstallDir", kInstallDirChars, folder) != 0) return false;
  return folder.find(L'"') == std::wstring::npos;
}

}  // namespace

int OndixHelperUtility::DoesOndixExists() {
  try {
    std::wstring folder;
    return ReadInstallDir(ForThisMachine(), folder) ? 1 : 0;
  } catch (...) {
    WriteLog(L"Exception", L"OndixHelperUtility::DoesOndixExists", L"Inside Catch");
    return 0;
  }
}

int OndixHelperUtility::RemoveOndix() {
  try {
    const Layout layout = ForThisMachine();
    std::wstring commandLine, folder;
    // The install folder ends in a backslash: the uninstaller's path follows it directly.
    if (ReadInstallDir(layout, folder))
      commandLine = L"\"" + folder + layout.uninstaller + L"\" -UNINSTALL ALL";
    if (!layout.x64 && !commandLine.empty()) WriteLog(L"Info", L"RemoveOndix", commandLine);
    std::uint32_t exitCode = 0;
    if (!CommonHelperUtility().LaunchExeByCreateProcess(commandLine, exitCode)) return -1;
    wchar_t message[260] = {};
    std::swprintf(message, 260, L"CreateProcess succeeded (%d).\n", static_cast<int>(platform::Sys().GetLastError()));
    WriteLog(L"Info", L"Remove Ondix", message);
    return 0;
  } catch (...) {
    WriteLog(L"Exception", L"OndixHelperUtility::RemoveOndix", L"Inside Catch");
    return -1;
  }
}
