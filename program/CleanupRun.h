// The cleanup the program runs, without its windows: the payloads written to the temporary
// folder, the install manager, the driver packages and products, and the engine. The program's
// run sequence and the console program both run it.
#pragma once
#include <functional>

#include "platform/Types.h"

// Where the cleanup ended.
enum class CleanupEnd {
  kDeclined,                // the caller's check before the cleanup said no (the consent box)
  kDocumentMissing,         // the document could not be written or read: the box was shown
  kInstallManagerNotRemoved,  // the install manager is there and stayed: its box was shown
  kCleaned,                 // the engine ran; CleanupResult holds its status
};

// Runs the cleanup with the module `instance` carries the payloads of. `beforeCleanup` is asked
// once the payloads are written and their paths logged; false ends the run there.
CleanupEnd RunCleanup(platform::Handle instance, const std::function<bool()>& beforeCleanup);
