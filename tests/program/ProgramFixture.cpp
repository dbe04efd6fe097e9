/*
 * Prepares the simulated machine around a case and reads back what the program left under RunOnce.
 * Program state outlives a single case, so it is reset before the resources are planted, again on
 * teardown, and before a run. One helper fetches the raw value bytes; the command text and the
 * byte count are both derived from it.
 */
#include "ProgramFixture.h"

#include "Documents.h"
#include "Program.h"
#include "text/Text.h"
#include "platform/Owners.h"

namespace programtest {

namespace {
const wchar_t kRunOnce[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
}

std::string ProgramTest::DefaultDocument() { return fixtures::AsShipped(fixtures::kApplicationsOnly); }

ProgramTest::ProgramTest(const std::string& document) {
  ResetProgramState();
  sim::PlantProgramResources(machine, document);
}

ProgramTest::~ProgramTest() { ResetProgramState(); }

bool ProgramTest::RunOnceValueExists() const {
  return machine.registry.ValueExists(platform::kHkeyLocalMachine, kRunOnce, L"TarvoCleanup");
}

namespace {
std::string RunOnceData() {
  platform::RegKey key;
  std::string data;
  std::uint32_t type = 0;
  if (platform::RegistryPort().RegOpenKeyExW(platform::kHkeyLocalMachine, kRunOnce, 0, platform::kKeyRead, key.Receive()) == 0)
    // A failure leaves the type at 0: no command.
    (void)platform::RegistryPort().RegQueryValueExW(key.Get(), L"TarvoCleanup", type, data);
  // Data of any type but REG_SZ also reads as empty, so a command stored under the wrong type
  // fails a test's comparison.
  return type == platform::kRegSz ? data : std::string();
}
}  // namespace

std::wstring ProgramTest::RunOnceCommand() const { return text::FromUtf16Bytes(RunOnceData()); }

std::uint32_t ProgramTest::RunOnceDataBytes() const { return static_cast<std::uint32_t>(RunOnceData().size()); }

int ProgramTest::Run(const std::string& tail) {
  ResetProgramState();
  const int code = RunTarvoCleanupUtil(tail);
  // The test process lives on after the run, so the mutex has to be released by hand, as Windows
  // does when a process exits.
  machine.mutexes.ProcessEnded();
  return code;
}

}  // namespace programtest
