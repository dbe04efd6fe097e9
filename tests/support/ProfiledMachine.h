// A simulated machine whose every port is wrapped in the profile's counting decorators, for
// the cases that ask how often a call was made.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "Machine.h"
#include "platform/Profile.h"

namespace profiletest {

// The index of `port`'s `call` in the profile's call table; a failure (and 0) when it is not there.
inline std::size_t CallIndex(const char* port, const char* call) {
  std::size_t n = 0;
  const platform::profile::CallInfo* calls = platform::profile::Calls(n);
  for (std::size_t i = 0; i < n; ++i)
    if (std::strcmp(calls[i].port, port) == 0 && std::strcmp(calls[i].call, call) == 0) return i;
  ADD_FAILURE() << port << "::" << call << " is not in the call table";
  return 0;
}

// The machine, its ports wrapped and installed for the case's lifetime.
class ProfiledMachineTest : public ::testing::Test {
 protected:
  sim::Machine machine;
  platform::Platform inner = machine.Ports();
  platform::profile::Recorder recorder;
  platform::profile::Wrapped wrapped{inner, recorder};
  platform::ScopedPlatform guard{wrapped.platform()};
};

}  // namespace profiletest
