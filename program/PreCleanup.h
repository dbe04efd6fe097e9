// The program's own work before the engine runs: the install manager, the
// driver packages with the in-box driver list, and the standalone products.
#pragma once
#include "Cleanup.h"

// Removes the install manager when it is there. False when it is there and could not be
// removed: the run must then stop, with the box shown and the quit request posted.
bool RemoveInstallManager();
// Finds the installed drivers, uninstalls their packages, builds InboxDriverList and removes
// the standalone products, from the engine's id lists.
void RunDriverAndProductSteps(CCleanup& cleanup);
