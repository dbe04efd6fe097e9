// Restore of an undo bundle: the manifest and every digest checked first (one mismatch and
// nothing is restored); then services, folders and files, the registry file and driver
// packages put back through the ports. Nothing that exists now is overwritten unless `force`;
// what exists now with the saved bytes (a value of the same type and data, a file of the same
// bytes) counts as restored.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "undo/Manifest.h"

namespace undo {

struct RestoredItem {
  int id = 0;
  Kind kind = Kind::File;
  std::wstring target;
  bool restored = false;
  // Why it was not restored; for an item that cannot come back by its nature, what it was.
  std::wstring reason;
  bool cannotComeBack = false;  // a product, program or process: listed, never counted as a failure
};

struct RestoreReport {
  bool refused = false;  // the bundle was missing, unreadable or did not match its digests
  std::wstring error;    // why it was refused, naming the file or line
  std::vector<RestoredItem> items;
  // 0 every saved item restored, 1 some not (or not saved by the run), 87 a refused bundle.
  int ExitCode() const;
};

// Over the installed platform (platform::Current()).
RestoreReport Restore(const std::wstring& bundleFolder, bool force);

}  // namespace undo
