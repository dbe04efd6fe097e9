// The end of a run: every item the record counts as handled (removed, or in a preview would
// be removed) is looked up again through the ports by its kind. An item still there becomes
// failed ("still present"), or pending-restart for a service the manager keeps marked for
// deletion until the next start. One log line gives the figures.
#pragma once
#include <cstddef>

#include "common/ItemResults.h"

class LeftoverCheck {
 public:
  struct Figures {
    std::size_t looked = 0;  // items counted as handled
    std::size_t left = 0;    // of those, still present
  };
  // Looks every handled item of `record` up and writes "Leftover check: N of M items still present".
  Figures Run(results::Record& record);
  // True when the item is still on the machine; `marked` for a service marked for deletion.
  // An item whose look fails for another reason than its absence counts as gone.
  static bool StillPresent(const results::Item& item, bool& marked);
};
