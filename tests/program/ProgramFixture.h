// A simulated machine with the program's resources, and fresh program state
// for every case; nothing may be left open (simtest::MachineTest).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Machine.h"
#include "SimMachineFixture.h"
#include "ProgramResources.h"
#include "ProgramState.h"

namespace programtest {

class ProgramTest : public simtest::MachineTest {
 protected:
  // A machine whose program carries `document` as its configuration document (by default one
  // with applications only).
  explicit ProgramTest(const std::string& document = DefaultDocument());
  static std::string DefaultDocument();
  ~ProgramTest() override;

  // The temporary folder's path, as GetTempPathW gives it (ends in a backslash).
  std::wstring Temp() const { return machine.files.tempPath; }
  // The value HKLM RunOnce "TarvoCleanup" holds; empty when it is not there.
  std::wstring RunOnceCommand() const;
  bool RunOnceValueExists() const;
  std::uint32_t RunOnceDataBytes() const;
  // Runs the whole program with `tail` as one process would: fresh program state before,
  // the process's mutex released after. Returns the exit code.
  int Run(const std::string& tail);
  // The log file's bytes.
  std::string Log() const { return machine.files.Content(Temp() + L"TarvoCleanupUtility.log"); }
};

}  // namespace programtest
