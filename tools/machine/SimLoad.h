// Lays a machine description into a simulated machine: its version and
// architecture, everything the ports reach (machine::Plant), the registry
// entries the Service Control Manager keeps for each service, and the held
// files. What the simulated machine does not model is listed, never faked.
#pragma once
#include <string>
#include <vector>

#include "Inventory.h"
#include "Machine.h"
#include "MachineDescription.h"

namespace machine {

struct SimLoadResult {
  std::vector<std::string> errors;
  bool ok() const { return errors.empty(); }
};

SimLoadResult LoadIntoSim(const Description& description, sim::Machine& machine);

// The programs of the description that behave when started (the install manager's uninstaller),
// bound to `machine`, with their files when `plantFiles`: part of LoadIntoSim, and again (files
// as they are) on a copy of a loaded machine, whose behaviours stay its own
// (sim::Machine::CopyStateOf).
void LayPrograms(const Description& description, sim::Machine& machine, bool plantFiles);

// The simulated machine's own places for the placeholders.
Places SimPlaces(sim::Machine& machine);

}  // namespace machine
