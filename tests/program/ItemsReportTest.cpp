// The program's report.items.json after a silent run over the demo machine: it reads back as
// strict JSON, its counts are its items', and every item it calls removed is gone from the
// machine (looked at in the simulated machine itself, not through the engine's own check).
#include <gtest/gtest.h>

#include <map>

#include "Documents.h"
#include "JsonReader.h"
#include "Machine.h"
#include "MachineDescription.h"
#include "Program.h"
#include "ProgramResources.h"
#include "ProgramState.h"
#include "SimLoad.h"
#include "common/ItemResults.h"
#include "text/Text.h"

namespace {

// Runs the whole cleanup program silently on a simulated machine loaded from the demo description,
// then judges its JSON report against what is left there. The report's items pass through one
// lambda, which tallies outcomes and sends the removed ones to StillThere, where the item's kind
// picks the part of the machine to search. Registry kinds go on to KeyThere. The tallies are then
// held against the report's own counts and against the log's last check, so report, log and
// machine must agree.
std::wstring Wide(const jsontest::Value& v) { return text::FromUtf8(v.Utf8()); }

// "HKEY_LOCAL_MACHINE\path" as the simulated registry's root and path.
bool KeyThere(const sim::Machine& m, const std::wstring& target, std::wstring* value = nullptr) {
  // The first backslash ends the root's name; the rest is the path below it.
  const std::size_t cut = target.find(L'\\');
  const std::wstring hive = target.substr(0, cut);
  std::wstring path = target.substr(cut + 1);
  // A root name matching none of the four compared here is looked up under the current
  // configuration root.
  const platform::Handle root = hive == L"HKEY_LOCAL_MACHINE" ? platform::kHkeyLocalMachine
                                : hive == L"HKEY_CURRENT_USER" ? platform::kHkeyCurrentUser
                                : hive == L"HKEY_USERS"        ? platform::kHkeyUsers
                                : hive == L"HKEY_CLASSES_ROOT" ? platform::kHkeyClassesRoot
                                                               : platform::kHkeyCurrentConfig;
  if (value == nullptr) return m.registry.KeyExists(root, path);
  // With a value wanted, the last component is its name and not a key: SOFTWARE\A\B asks for value
  // B in key SOFTWARE\A. The name is also handed back through the pointer.
  const std::size_t last = path.rfind(L'\\');
  *value = path.substr(last + 1);
  return m.registry.ValueExists(root, path.substr(0, last), *value);
}

bool StillThere(const sim::Machine& m, const std::wstring& kind, const std::wstring& target) {
  std::wstring value;
  if (kind == L"registry-key" || kind == L"install-manager") return KeyThere(m, target);
  // Passing a pointer is what turns the lookup from a key into a value; the name it returns is not
  // used here.
  if (kind == L"registry-value") return KeyThere(m, target, &value);
  if (kind == L"file" || kind == L"folder" || kind == L"driver-package" || kind == L"device-driver")
    return m.files.Exists(target);
  if (kind == L"service") return m.services.Exists(target);
  if (kind == L"process") return m.processes.Running(target) > 0;
  if (kind == L"product") return m.installer.Installed(target);
  // A kind this list does not know fails the test by itself. Returning true then counts the item
  // as still present, so it cannot pass as removed.
  ADD_FAILURE() << "unknown kind " << text::ToUtf8(kind);
  return true;
}

TEST(ItemsReport, SilentRunOverTheDemoMachineWritesItemsThatAgreeWithTheMachine) {
  const auto parsed = machine::Parse(fixtures::ReadHostFile(TARVO_DATA_DIR "/demo-machine.txt"));
  ASSERT_TRUE(parsed.ok()) << parsed.errors.front();
  sim::Machine m;
  ASSERT_TRUE(machine::LoadIntoSim(parsed.description, m).ok());
  sim::PlantProgramResources(m, fixtures::ReadHostFile(TARVO_DATA_DIR "/ONDIXCONFIG.XML"));
  m.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110),
                    fixtures::ShippedStylesheet());
  {
    // The guard's scope covers just the run. The checks after it read m directly and need no
    // installed platform.
    auto guard = m.Install();
    ResetProgramState();
    EXPECT_EQ(RunTarvoCleanupUtil(CommandLineTail("TarvoCleanupUtil.exe silent")), 0);
    m.mutexes.ProcessEnded();
    ResetProgramState();
  }
  const std::wstring path = m.files.tempPath + L"\\\\report.items.json";
  ASSERT_TRUE(m.files.Exists(path));
  const jsontest::Value doc = jsontest::Parse(m.files.Content(path));
  EXPECT_EQ(doc["command"].Utf8(), "TarvoCleanupUtil silent");
  EXPECT_EQ(doc["exitCode"].number, 0);
  EXPECT_EQ(doc["started"].Utf8().size(), 25u);

  std::map<std::string, double> counted;
  std::size_t removed = 0, components = 0;
  auto look = [&](const jsontest::Value& item) {
    const std::string outcome = item["outcome"].Utf8();
    // A first sighting starts from zero, as the map creates the entry. Pre-cleanup and component
    // items share this tally.
    ++counted[outcome];
    const std::wstring kind = Wide(item["kind"]);
    const std::wstring target = Wide(item["target"]);
    if (outcome == "removed") {
      ++removed;
      EXPECT_FALSE(StillThere(m, kind, target)) << text::ToUtf8(kind) << " " << text::ToUtf8(target);
    }
    // The leftover check leaves no failure unexplained.
    if (outcome == "failed") {
      EXPECT_FALSE(item["reason"].Utf8().empty()) << text::ToUtf8(target);
    }
  };
  for (const jsontest::Value& item : doc["preCleanup"].array) look(item);
  for (const jsontest::Value& component : doc["components"].array) {
    ++components;
    const std::string type = component["type"].Utf8();
    EXPECT_TRUE(type == "driver" || type == "application") << type;
    for (const jsontest::Value& item : component["items"].array) look(item);
  }
  for (const auto& [outcome, n] : doc["counts"].members) {
    // Member names are raw strings, so the name is wrapped in a string Value to get the same UTF-8
    // conversion the lambda used for its keys.
    const std::string name = jsontest::Value{jsontest::Value::Type::kString, false, 0, outcome, {}, {}}.Utf8();
    // An outcome no item had reads as zero here, so a reported count of 0 agrees and a higher one
    // fails.
    EXPECT_EQ(n.number, counted[name]) << name;
  }
  // The demo machine holds the maker's installation: the run removes a good part of it, the
  // install manager and its products first.
  EXPECT_GT(removed, 50u);
  EXPECT_GT(components, 10u);
  // Stops the test here if the list is empty, since the next lines index its first item.
  ASSERT_FALSE(doc["preCleanup"].array.empty());
  EXPECT_EQ(doc["preCleanup"].array[0]["kind"].Utf8(), "install-manager");
  EXPECT_EQ(doc["preCleanup"].array[0]["outcome"].Utf8(), "removed");
  // Then the device drivers and the products the pre-cleanup took, each by its own look.
  std::map<std::string, std::size_t> taken;
  // Counts removals by kind in the pre-cleanup alone, while removed above also includes the
  // components' items.
  for (const jsontest::Value& item : doc["preCleanup"].array)
    if (item["outcome"].Utf8() == "removed") ++taken[item["kind"].Utf8()];
  EXPECT_GE(taken["device-driver"], 4u);
  EXPECT_GE(taken["product"], 4u);
  const std::string log = m.files.Content(m.files.tempPath + L"\\TarvoCleanupUtility.log");
  // The number in the log line is the test's own tally, so with 60 removed items the log must say
  // "0 of 60". A different total fails just as a leftover does.
  EXPECT_NE(log.find("Info::Main::Leftover check: 0 of " + std::to_string(removed) + " items still present"),
            std::string::npos);
}

}  // namespace
