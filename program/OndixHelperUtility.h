// The install manager (Ondix): is it there, and its own uninstaller run.
#pragma once

class OndixHelperUtility {
 public:
  // 1 when the install manager's key of the native architecture holds a readable "InstallDir", else 0.
  int DoesOndixExists();
  // 0 when its uninstaller ran and ended with exit code 0, else -1.
  int RemoveOndix();
};
