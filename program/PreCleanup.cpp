/*
 * Does the removal work that comes before the engine's: the install manager in one call, driver
 * packages and standalone products in another. RemoveInstallManager adds one entry to the run's
 * record unless a stop was asked for first, and its result tells the caller whether to go on.
 * RunDriverAndProductSteps takes its id lists from the CCleanup object and leaves the in-box
 * classes in the process-wide InboxDriverList, which it builds from two sources.
 */
#include "PreCleanup.h"

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "DeviceClasses.h"
#include "DriverHelperUtility.h"
#include "OndixHelperUtility.h"
#include "ProgramState.h"
#include "StandaloneHelperUtility.h"
#include "common/ItemResults.h"
#include "common/LogFile.h"

namespace {
constexpr std::size_t kFormatBufferChars = 260;

// wsprintfW into a buffer of 260 characters: a longer text is cut to fit.
std::wstring Formatted(const std::wstring& before, const std::wstring& value, const std::wstring& after) {
  std::wstring text = before + value + after;
  // Keeps at most 259 characters, leaving the 260th for the terminator. The cut falls at the end,
  // so an overlong text loses `after` and its line break first.
  if (text.size() > kFormatBufferChars - 1) text.resize(kFormatBufferChars - 1);
  return text;
}
}  // namespace

bool RemoveInstallManager() {
  // A stop asked for before the first item leaves everything undone.
  if (results::StopRequested()) return true;
  OndixHelperUtility ondix;
  results::Item item;
  item.kind = results::Kind::kInstallManager;
  item.entry = L"Ondix";
  item.target = ondix.KeyTarget();
  if (ondix.DoesOndixExists() != 1) {
    WriteLog(L"Info", L"Main",
             L"Ondix and its corresponding Tarvo drivers and Applications are not Installed on the System.");
    item.outcome = results::Outcome::kAbsent;
    results::CurrentRecord().Add(std::move(item));
    return true;
  }
  WriteLog(L"Info", L"Main", L"Ondix Exists");
  const bool removed = ondix.RemoveOndix() == 0;
  // Read only after RemoveOndix, which sets exitCode to 0 before it launches anything.
  item.code = ondix.exitCode;
  if (removed) {
    WriteLog(L"Success", L"Main", L"Ondix Removed Successfully");
    item.outcome = results::Outcome::kRemoved;
    results::CurrentRecord().Add(std::move(item));
    return true;
  }
  item.outcome = results::Outcome::kFailed;
  // A failure with exit code 0 means that no uninstaller reported a code of its own.
  item.reason = ondix.exitCode == 0 ? L"its uninstaller could not be run" : L"its uninstaller failed";
  results::CurrentRecord().Add(std::move(item));
  WriteLog(L"Error", L"Main", L"Ondix Not Removed Successfully");
  // The box only informs: its answer is not asked for.
  (void)platform::UiPort().MessageBoxW(platform::kNullHandle,
                                       L"Issue occured during Brisel Install Manager uninstallation. Please Uninstall "
                                       L"Ondix Manually and then try to Run this Utility.",
                                       L"Tarvo Clean Uninstall Utility", platform::kMbOk | platform::kMbIconWarning);
  (void)platform::TrayIconPort().Shell_NotifyIconW(platform::kNimDelete, TrayIconData);
  platform::WindowingPort().PostQuitMessage(0);
  return false;
}

void RunDriverAndProductSteps(CCleanup& cleanup) {
  StandaloneHelperUtility standalone;
  DriverHelperUtility drivers;
  const std::list<std::wstring> applications = cleanup.GetStandaloneAppInfo();
  const std::list<std::wstring> driverIds = cleanup.GetStandaloneDrvInfo();

  std::list<std::wstring> installed;
  if (drivers.IsDriverInstalled(driverIds, installed) == 1) {
    // Adjacent repeats only, compared exactly; the list is not sorted first.
    installed.erase(std::unique(installed.begin(), installed.end()), installed.end());
    drivers.UnInstallDriver(installed);
    // An empty InboxClassList leaves InboxDriverList as it was.
    if (!drivers.InboxClassList.empty()) InboxDriverList = drivers.InboxClassList;

    // Must follow the assignment above, which replaces the whole list and would drop entries
    // appended before it. An entry that comes back later, as in A, B, A, is appended once and then
    // logged as already listed.
    for (const std::wstring& entry : installed) {
      if (!drivers.IsInboxDriver(WString2Guid(entry))) continue;
      const bool listed = std::find(InboxDriverList.begin(), InboxDriverList.end(), entry) != InboxDriverList.end();
      std::wstring line;
      if (listed) {
        line = Formatted(L"Already this ID is in list (", entry, L").\n");
      } else {
        InboxDriverList.push_back(entry);
        line = Formatted(L"Added (", entry, L") to InBox Driver List\n");
      }
      WriteLog(L"Info", L"Main", line);
    }
    // Comes last so that it sees both the helper's classes and the entries appended by the loop.
    RemoveBasicDisplayClass(InboxDriverList);
  }

  // Outside the driver branch: products are looked for even when no driver was found.
  std::list<std::wstring> products;
  if (standalone.DoesStandaloneInstallersExist(applications, products) == 1)
    standalone.RemoveStandaloneInstallers(products);
  drivers.InboxClassList.clear();
}
