/*
 * Fills a simulated machine from a parsed description. LoadIntoSim sets version and architecture
 * first, runs Plant while the machine is installed, then adds held files, products and devices
 * through the machine's own members. It ends with LayPrograms, which binds the uninstaller's
 * behaviour to the machine it is given. Errors from Plant and from bad device GUIDs collect in one
 * list, and loading goes on past them.
 */
#include "SimLoad.h"

#include "Plant.h"
#include "text/Text.h"

namespace machine {
namespace {

std::string Where(const ItemRef& item) {
  return "line " + std::to_string(item.line) + ": " + KindName(item.kind) + " " + text::ToUtf8(item.label);
}

}  // namespace

Places SimPlaces(sim::Machine& machine) {
  return Places{machine.files.appData, machine.files.localAppData, sim::SimRegistry::kUserSid};
}

SimLoadResult LoadIntoSim(const Description& d, sim::Machine& machine) {
  SimLoadResult result;
  machine.kernel.version.major = d.major;
  machine.kernel.version.minor = d.minor;
  machine.kernel.version.build = d.build;
  machine.kernel.architecture = d.x64 ? platform::kProcessorArchitectureAmd64 : platform::kProcessorArchitectureIntel;
  {
    // The guard ends with this block, so the machine is installed just while Plant runs; the later
    // steps address it directly.
    auto guard = machine.Install();
    PlantOptions options;
    options.places = SimPlaces(machine);
    result.errors = Plant(d, options).errors;
  }
  const Places places = SimPlaces(machine);
  for (const File& f : d.files)
    if (f.held) machine.files.HoldOpen(Resolve(f.path, places));
  for (const Product& p : d.products) machine.installer.PlantProduct(p.productCode, p.upgradeCode);
  for (const ItemRef& item : d.items) {
    if (item.kind != Kind::Device) continue;
    const Device& dev = d.devices[item.index];
    platform::Guid guid;
    // A bad class GUID costs one error and this device alone; the loop goes on.
    if (platform::hr::Failed(machine.guids.CLSIDFromString(dev.classGuid, guid))) {
      result.errors.push_back(Where(item) + ": not a class GUID");
      continue;
    }
    machine.devices.PlantDevice(guid, dev.description,
                                dev.service.empty() ? std::nullopt : std::optional<std::wstring>(dev.service));
  }
  LayPrograms(d, machine, true);
  return result;
}

void LayPrograms(const Description& d, sim::Machine& machine, bool plantFiles) {
  if (d.installManager) {
    // The uninstaller answers its exit code and, on success, takes the install manager's
    // registration away, as tarvo-uninstaller.exe does in a planted prefix.
    const std::uint32_t code = d.installManager->exitCode;
    sim::SimRegistry& registry = machine.registry;
    const std::wstring key = InstallManagerKey(d.x64);
    // The registry is captured by reference, so the machine must outlive the behaviour; code and
    // key are copies because the locals end with this call.
    sim::ProgramBehaviour behaviour = [code, &registry, key](const std::wstring&) {
      if (code != 0) return code;
      registry.SHDeleteKeyW(platform::kHkeyLocalMachine, key);
      // The parent key goes too, but just when deleting this key left it without subkeys.
      const std::wstring install = key.substr(0, key.find_last_of(L'\\'));
      if (registry.SubKeyNames(platform::kHkeyLocalMachine, install).empty())
        registry.SHDeleteKeyW(platform::kHkeyLocalMachine, install);
      return code;
    };
    const std::wstring program = d.installManager->folder + InstallManagerUninstaller(d.x64);
    if (plantFiles)
      machine.processes.InstallProgram(program, std::move(behaviour));
    else
      machine.processes.Behave(program, std::move(behaviour));
  }
}

}  // namespace machine
