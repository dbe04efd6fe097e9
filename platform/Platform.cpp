#include "platform/Platform.h"

#ifdef TARVO_PROFILED_BUILD
#include "platform/Profile.h"
#endif

namespace platform {
namespace {
const Platform* g_current = nullptr;
}

const Platform& Current() {
#ifdef TARVO_PROFILED_BUILD
  // A profiled build (bin/profiled/): the default platform in the counting decorators.
  if (g_current == nullptr) g_current = &profile::ProfiledDefault(DefaultPlatform());
#else
  if (g_current == nullptr) g_current = &DefaultPlatform();
#endif
  return *g_current;
}

ScopedPlatform::ScopedPlatform(const Platform& platform) : previous_(g_current), installed_(platform) {
  g_current = &installed_;
}

ScopedPlatform::~ScopedPlatform() { g_current = previous_; }

}  // namespace platform
