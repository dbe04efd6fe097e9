#include "platform/Platform.h"

#include "platform/Profile.h"

namespace platform {
namespace {
const Platform* g_current = nullptr;
}

const Platform& Current() {
  if (g_current == nullptr) g_current = &profile::ProfiledDefault(DefaultPlatform());
  return *g_current;
}

ScopedPlatform::ScopedPlatform(const Platform& platform) : previous_(g_current), installed_(platform) {
  g_current = &installed_;
}

ScopedPlatform::~ScopedPlatform() { g_current = previous_; }

}  // namespace platform
