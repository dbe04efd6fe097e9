// The console program's exit codes, the ones deployment tools already act on, and how a run's
// record decides them.
#pragma once
#include "common/ItemResults.h"

namespace cli {

constexpr int kExitSuccess = 0;            // every configured item that was there is gone
constexpr int kExitItemsLeft = 1;          // some item failed (or, in verify, is still there)
constexpr int kExitBadCommandLine = 87;    // ERROR_INVALID_PARAMETER
constexpr int kExitRestartPending = 3010;  // ERROR_SUCCESS_REBOOT_REQUIRED
constexpr int kExitStopped = 1602;         // ERROR_INSTALL_USEREXIT: Ctrl+C or Ctrl+Break
constexpr int kExitCouldNotRun = 1603;     // ERROR_INSTALL_FAILURE
constexpr int kExitAnotherRun = 1618;      // ERROR_INSTALL_ALREADY_RUNNING

// A finished run: 1 when some item failed, else 3010 when some item waits for a restart, else 0.
int RunExitCode(const results::Record& record);
// Whether a preview's item is on the machine now: a run would remove it, or the preview's own
// leftover check found it still there (an item only a program removes, such as the install
// manager, whose uninstaller a preview never starts), or Windows has it marked for deletion.
bool IsLeft(results::Outcome outcome);
// The leftover check: 1 when some configured item is on the machine now, else 0.
int VerifyExitCode(const results::Record& record);

}  // namespace cli
