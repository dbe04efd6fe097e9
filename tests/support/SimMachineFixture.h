// The simulated machine a case runs on, installed as the platform for the case, and the
// check every case ends with: nothing it opened is left open (a registry key, a file, a
// search, a service or process handle). Every fixture over the simulated machine is one
// of these or holds one.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Machine.h"

namespace simtest {

// What is left open on the machine, as "2 registry keys, 1 search"; empty when nothing is.
inline std::string LeftOpen(const sim::Machine& m) {
  std::string out;
  auto count = [&out](std::size_t n, const char* what) {
    if (n == 0) return;
    out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  };
  count(m.registry.OpenHandleCount(), "registry keys");
  count(m.files.OpenFileCount(), "files");
  count(m.files.OpenSearchCount(), "searches");
  count(m.services.OpenHandleCount(), "service handles");
  count(m.processes.OpenHandleCount(), "process handles");
  return out;
}

// Fails the case when anything is left open on the machine.
inline void ExpectNothingLeftOpen(const sim::Machine& m, const std::string& where = {}) {
  EXPECT_EQ(LeftOpen(m), "") << "left open" << (where.empty() ? "" : " by " + where);
}

class MachineTest : public ::testing::Test {
 protected:
  void TearDown() override { ExpectNothingLeftOpen(machine); }

  sim::Machine machine;
  std::unique_ptr<platform::ScopedPlatform> guard = machine.Install();
};

}  // namespace simtest
