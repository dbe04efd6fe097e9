// The shipped document's cleanup over the demo machine, counted by the profile's
// decorators: apart from the lines of the log (and the report's own stream),
// the run makes at most one mutating platform call per configured item.
#include <sstream>

#include "EngineFixture.h"
#include "MachineDescription.h"
#include "SimLoad.h"
#include "platform/Profile.h"

namespace {

namespace profile = platform::profile;

// Counts each place where `what` begins, since the search resumes one character further on. An
// opening tag cannot overlap itself, so for "<FILE><FILE>" the answer is 2, found at 0 and at 6.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(MutatingCalls, ShippedDocumentOnTheDemoMachineChangesAtMostOncePerItem) {
  const auto parsed = machine::Parse(fixtures::ReadHostFile(TARVO_SOURCE_DIR "/data/demo-machine.txt"));
  ASSERT_TRUE(parsed.ok()) << parsed.errors.front();
  sim::Machine m;
  ASSERT_TRUE(machine::LoadIntoSim(parsed.description, m).ok());
  m.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110),
                    fixtures::ShippedStylesheet());
  const std::string document = fixtures::ReadHostFile(TARVO_SOURCE_DIR "/data/ONDIXCONFIG.XML");
  const std::wstring config = m.files.tempPath + L"\\ONDIXCONFIG.XML";
  m.files.PlantFile(config, document);
  std::size_t items = 0;
  for (const char* kind : {"<RVAL>", "<KVAL>", "<FILE>", "<DIRECTORY>", "<SERVICESTOP>", "<SERVICESTART>",
                           "<SERVICEDELETE>", "<PROCESSSTOP>"})
    items += Count(document, kind);
  // A floor on the count keeps the bound below meaningful, and keeps the division for the printed
  // average away from zero.
  ASSERT_GT(items, 800u);

  profile::Recorder recorder;
  profile::Wrapped wrapped(m.Ports(), recorder);
  {
    // Leaving this block destroys `cleanup` first and the guard after it, so whatever the cleanup
    // does on its way out still goes through the counting ports.
    platform::ScopedPlatform guard(wrapped.platform());
    CCleanup cleanup(config);
    ASSERT_EQ(cleanup.ValidateConfigXMLExists(), 1);
    EXPECT_NE(cleanup.PerformCleanup({}), -1);
  }
  ResetModuleState();

  std::size_t n = 0;
  const profile::CallInfo* calls = profile::Calls(n);
  std::uint64_t streamWrites = 0, changes = 0;
  std::ostringstream table;
  for (std::size_t i = 0; i < n; ++i) {
    // The recorder counts by the same index as the profile's table, so `i` names both the call and
    // its counter.
    if (!calls[i].mutating || recorder.Count(i) == 0) continue;
    if (std::string(calls[i].call) == "StreamWrite") {
      streamWrites += recorder.Count(i);
      continue;
    }
    changes += recorder.Count(i);
    table << calls[i].port << "::" << calls[i].call << " " << recorder.Count(i) << "\n";
  }
  std::printf("configured items %zu, mutating calls %llu (%.2f per item) besides %llu stream writes\n%s", items,
              static_cast<unsigned long long>(changes), static_cast<double>(changes) / static_cast<double>(items),
              static_cast<unsigned long long>(streamWrites), table.str().c_str());
  EXPECT_LE(changes, items) << table.str();
  // A run that changed nothing would meet the upper bound too; this shows that the cleanup really
  // did work and that the counting saw it.
  EXPECT_GT(changes, 0u);
}

}  // namespace
