#include "OndixHelperUtility.h"

#include <cwchar>

#include "common/LogFile.h"
#include "platform/Owners.h"
#include "CommonHelperUtility.h"
#include "RegistryText.h"

namespace {

constexpr std::size_t kInstallDirChars = 260;

struct Layout {
  const wchar_t* key;
  const wchar_t* uninstaller;  // below the install folder
  bool x64;
};

// Chosen by the machine, not by this build: a 32-bit program on 64-bit Windows reads the Wow6432Node key.
Layout ForThisMachine() {
  if (platform::SystemPort().GetNativeProcessorArchitecture() == platform::kProcessorArchitectureAmd64)
    return {L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install\\Kelby Brisel Install Manager", L"Bin64\\Setup.exe",
            true};
  return {L"SOFTWARE\\Kelby Technologies\\Install\\Kelby Brisel Install Manager", L"Bin\\Setup.exe", false};
}

// A folder on one of the machine's own drives, named from its root (C:\...). Anything else
// would have the elevated program start what the text does not fix: an empty or relative
// value (Ondix, .\Ondix) is looked up from the current folder, \Ondix from the current
// drive's root, C:Ondix from the current folder of drive C; a network path (\\server\share)
// or a device path (\\?\..., \\.\...) runs a program the machine does not hold itself.
bool IsLocalFolderPath(const std::wstring& folder) {
  if (folder.size() < 3) return false;
  const wchar_t drive = folder[0];
  return ((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z')) && folder[1] == L':' &&
         (folder[2] == L'\\' || folder[2] == L'/');
}

// "InstallDir" of the key, ending in a backslash; false when the key or a usable value is
// missing. A quotation mark cannot be part of a folder path, and in the command line it would
// end the quoted program path.
bool ReadInstallDir(const Layout& layout, std::wstring& folder) {
  platform::RegKey key;
  if (platform::RegistryPort().RegOpenKeyExW(platform::kHkeyLocalMachine, layout.key, 0, platform::kKeyRead,
                                             key.Receive()) != 0)
    return false;
  if (program::QueryStringValue(key.Get(), L"InstallDir", kInstallDirChars, folder) != 0) return false;
  if (folder.find(L'"') != std::wstring::npos || !IsLocalFolderPath(folder)) return false;
  // A value without its last backslash names the same folder: the uninstaller is below it,
  // not beside it (...\OndixBin64\Setup.exe).
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return true;
}

}  // namespace

int OndixHelperUtility::DoesOndixExists() {
  try {
    std::wstring folder;
    return ReadInstallDir(ForThisMachine(), folder) ? 1 : 0;
  } catch (...) {
    WriteCatchLog(L"OndixHelperUtility::DoesOndixExists");
    return 0;
  }
}

std::wstring OndixHelperUtility::KeyTarget() {
  try {
    return std::wstring(L"HKEY_LOCAL_MACHINE\\") + ForThisMachine().key;
  } catch (...) {
    return {};
  }
}

void OndixHelperUtility::Uninstaller(std::wstring& program, std::wstring& key) {
  program.clear();
  key.clear();
  try {
    const Layout layout = ForThisMachine();
    std::wstring folder;
    if (!ReadInstallDir(layout, folder)) return;
    program = folder + layout.uninstaller;
    key = layout.key;
  } catch (...) {
    program.clear();
    key.clear();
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
    exitCode = 0;
    if (!CommonHelperUtility().LaunchExeByCreateProcess(commandLine, exitCode)) return -1;
    wchar_t message[260] = {};
    std::swprintf(message, 260, L"CreateProcess succeeded (%d).\n",
                  static_cast<int>(platform::SystemPort().GetLastError()));
    WriteLog(L"Info", L"Remove Ondix", message);
    return 0;
  } catch (...) {
    WriteCatchLog(L"OndixHelperUtility::RemoveOndix");
    return -1;
  }
}
