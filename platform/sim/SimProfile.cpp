// The simulated machine has no modules; its profile is named after it.
#include "platform/Profile.h"

namespace platform::profile {

std::wstring OwnModulePath() { return L"(simulated machine)"; }

}  // namespace platform::profile
