// The demo machine (data/demo-machine.txt) with the program's payloads and the engine's
// stylesheet on it, and tarvoclean run over it as one process would run it: what it printed on
// standard output and standard error, and the files of its results folder.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Machine.h"
#include "SimMachineFixture.h"

namespace consoletest {

class ConsoleTest : public simtest::MachineTest {
 protected:
  // The machine `description` (a file of data/) describes.
  explicit ConsoleTest(const char* description = "demo-machine.txt");
  // Runs tarvoclean with `args`; the process's mutex goes when it ends, its output is kept.
  int Run(const std::vector<std::wstring>& args);
  // A file of the machine ("" when missing).
  std::string File(const std::wstring& path) const;
  bool Exists(const std::wstring& path) const { return machine.files.Exists(path); }
  // The journal's changes outside the temporary folder and the results folder `results`.
  std::vector<std::wstring> ChangesBeyond(const std::wstring& results) const;

  std::string out, err;  // of the last run
};

// The 32-bit demo machine (data/demo-machine-x86.txt).
class ConsoleTestX86 : public ConsoleTest {
 protected:
  ConsoleTestX86() : ConsoleTest("demo-machine-x86.txt") {}
};

}  // namespace consoletest
