#include "CommonHelperUtility.h"

#include <cwchar>

#include "common/LogFile.h"
#include "text/Text.h"
#include "platform/Owners.h"

namespace {

const wchar_t kContext[] = L"CommonHelperUtility::LaunchExeByCreateProcess";
// Full access for LocalSystem, the Administrators and the creator owner, inherited by objects and containers.
const wchar_t kChildSecurity[] = L"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GA;;;CO)";

}  // namespace

bool CommonHelperUtility::LaunchExeByCreateProcess(const std::wstring& commandLine, std::uint32_t& exitCode) {
  try {
    platform::LocalMemory descriptor;
    if (!platform::SecurityPort().ConvertStringSecurityDescriptorToSecurityDescriptorW(
            kChildSecurity, platform::kSddlRevision1, descriptor.Receive())) {
      // The child still starts, with default security; the log says so.
      WriteLog(L"Error", kContext,
               L"Security descriptor not built. Error code is " +
                   text::SignedDecimal(platform::SystemPort().GetLastError()));
    }
    const platform::SecurityAttributes attributes{descriptor.Get(), true};
    platform::ProcessInformation info;
    auto& procs = platform::ProcessesPort();
    wchar_t message[260] = {};
    if (!procs.CreateProcessWithAttributesW(commandLine, &attributes, false, platform::kCreateNoWindow, info)) {
      std::swprintf(message, 260, L"CreateProcess failed (%d).\n",
                    static_cast<int>(platform::SystemPort().GetLastError()));
      WriteLog(L"Error", kContext, message);
      return false;
    }
    platform::ProcessHandle process(info.process);
    platform::ProcessHandle thread(info.thread);
    // The exit code read next says whether the process ended.
    (void)procs.WaitForSingleObject(process.Get(), platform::kInfinite);
    // An exit code that cannot be read is no success.
    std::uint32_t code = platform::kStillActive;
    // A failure leaves the exit code at its initial value, which is what is read.
    (void)procs.GetExitCodeProcess(process.Get(), code);
    exitCode = code;
    std::swprintf(message, 260, L"Inside bWait of LaunchExeByCreateProcess. Process Exitcode is (%d).\n",
                  static_cast<int>(code));
    WriteLog(L"Info", kContext, message);
    return code == 0;
  } catch (...) {
    WriteCatchLog(kContext);
    return false;
  }
}
