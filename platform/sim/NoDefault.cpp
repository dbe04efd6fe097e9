// Linux builds have no real Windows underneath: a caller must install a
// simulated machine first.
#include <cstdio>
#include <cstdlib>

#include "platform/Platform.h"

namespace platform {
const Platform& DefaultPlatform() {
  std::fputs("no platform installed: install a simulated machine first\n", stderr);
  std::abort();
}
}  // namespace platform
