#include "Restart.h"

#include "ProgramState.h"
#include "text/Text.h"
#include "platform/Owners.h"

const wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t kRunOnceValue[] = L"TarvoCleanup";

namespace {

constexpr std::uint32_t kMaxPath = 260;

void DeletePayloadCopies() {
  std::wstring temp;
  // A failure leaves the buffer empty, and the name below is taken as it is.
  (void)platform::FileSystemPort().GetTempPathW(kMaxPath, temp);
  for (const wchar_t* name : {L"\\ONDIXCONFIG.XML", L"\\Cleanup.dll", L"\\difxapi.dll"}) {
    (void)platform::FileSystemPort().DeleteFileW(temp + name);  // a missing or locked copy is simply left
  }
}

void EndRunWithoutRestart() {
  (void)platform::TrayIconPort().Shell_NotifyIconW(platform::kNimDelete, TrayIconData);
  platform::WindowingPort().PostQuitMessage(0);
}

void RegisterResumedRun() {
  platform::RegKey key;
  if (platform::RegistryPort().RegOpenKeyExW(platform::kHkeyLocalMachine, kRunOnceKey, 0, platform::kKeySetValue,
                                    key.Receive()) != 0)
    return;
  const std::wstring command = ResumeCommand();
  // Without the program's own path there is nothing sound to run after the restart.
  if (command.empty()) return;
  (void)platform::RegistryPort().RegSetValueExW(key.Get(), kRunOnceValue, platform::kRegSz, text::ToUtf16Bytes(command));
}

void EnableShutdownPrivilege() {
  auto& power = platform::ShutdownPort();
  platform::Token token;
  if (!power.OpenProcessToken(platform::kTokenAdjustPrivileges | platform::kTokenQuery, token.Receive())) {
    platform::SystemPort().PrintToStandardOutput("OpenProcessToken");
    return;
  }
  platform::Luid shutdown;
  (void)power.LookupPrivilegeValueW(L"SeShutdownPrivilege", shutdown);
  // ERROR_NOT_ALL_ASSIGNED comes with a successful call: the last error tells, not the result.
  (void)power.AdjustTokenPrivileges(token.Get(), shutdown, platform::kSePrivilegeEnabled);
  if (platform::SystemPort().GetLastError() != 0) platform::SystemPort().PrintToStandardOutput("AdjustTokenPrivileges");
}

}  // namespace

std::wstring ResumeCommand() {
  std::wstring self;
  if (platform::ResourcesPort().GetModuleFileNameW(platform::kNullHandle, self) == 0 || self.empty()) return {};
  return L"\"" + self + L"\" silent";
}

void OnFinish(platform::Handle dialog) {
  DeletePayloadCopies();
  // A dialog that is gone already needs no ending.
  (void)platform::WindowingPort().EndDialog(dialog, 1);  // modeless: only hides it
  const int answer = platform::UiPort().MessageBoxW(
      platform::kNullHandle,
      L"Actions taken by Tarvo CleanUninstall Utility require a system reboot. Would you like to reboot now?",
      L"Tarvo CleanUninstall Utility", platform::kMbYesNo | platform::kMbIconQuestion);
  if (answer != platform::kIdYes) {
    EndRunWithoutRestart();
    return;
  }
  RegisterResumedRun();
  EnableShutdownPrivilege();
  // A granted restart ends this process with the others; a refused one would leave it
  // waiting with nothing on screen, so the run ends as after No.
  if (!platform::ShutdownPort().ExitWindowsEx(platform::kEwxReboot | platform::kEwxForce,
                                       platform::kShtdnReasonPlannedOtherMaintenance))
    EndRunWithoutRestart();
}
