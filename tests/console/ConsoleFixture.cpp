/*
 * Runs the console command inside the test process against a simulated machine. The constructor
 * loads a description, plants the program's resources and the stylesheet, and empties the journal.
 * Run clears the old output, executes the command and resets the process-wide state, but the
 * machine keeps its files, so a later Run in the same test meets what the earlier one left.
 */
#include "ConsoleFixture.h"

#include <stdexcept>

#include "Commands.h"
#include "Documents.h"
#include "MachineDescription.h"
#include "ProgramResources.h"
#include "ProgramState.h"
#include "SimLoad.h"
#include "common/ItemResults.h"

namespace consoletest {
namespace {

machine::Description Described(const char* name) {
  const auto parsed = machine::Parse(fixtures::ReadHostFile(std::string(TARVO_DATA_DIR "/") + name));
  if (!parsed.ok()) throw std::runtime_error(std::string(name) + ": " + parsed.errors.front());
  return parsed.description;
}

}  // namespace

ConsoleTest::ConsoleTest(const char* description) {
  if (!machine::LoadIntoSim(Described(description), machine).ok())
    throw std::runtime_error(std::string(description) + " does not load");
  sim::PlantProgramResources(machine, fixtures::ReadHostFile(TARVO_DATA_DIR "/ONDIXCONFIG.XML"));
  machine.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110),
                          fixtures::ShippedStylesheet());
  // What planting wrote is the machine as it stands, not a change of the command's.
  machine.kernel.journal.clear();
}

int ConsoleTest::Run(const std::vector<std::wstring>& args) {
  machine.system.standardOutput.clear();
  machine.system.standardError.clear();
  const int rc = cli::RunTarvoClean(platform::ResourcesPort().GetModuleHandleW(L""), args);
  // A real process would lose its mutex and globals on exit; here they are dropped by hand, or the
  // next Run would start with this one's state.
  machine.mutexes.ProcessEnded();
  ResetProgramState();
  results::CurrentRecord().Clear();
  results::ClearStop();
  out = machine.system.standardOutput;
  err = machine.system.standardError;
  return rc;
}

std::string ConsoleTest::File(const std::wstring& path) const {
  return machine.files.Exists(path) ? machine.files.Content(path) : std::string();
}

std::vector<std::wstring> ConsoleTest::ChangesBeyond(const std::wstring& results) const {
  const std::wstring temp = sim::FoldPath(machine.files.tempPath);
  const std::wstring folder = sim::FoldPath(results);
  std::vector<std::wstring> changes;
  for (const std::wstring& change : machine.kernel.journal) {
    const std::wstring folded = sim::FoldPath(change);
    if (folded.find(temp) != std::wstring::npos) continue;
    // An empty string is found in every string, so without the first test an empty results folder
    // would hide all changes.
    if (!folder.empty() && folded.find(folder) != std::wstring::npos) continue;
    changes.push_back(change);
  }
  return changes;
}

}  // namespace consoletest
