// The profile's decorators: every port wrapped, every call forwarded
// unchanged (results, out values and the last error), and counted.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Machine.h"
#include "removal/CDeleteRegistry.h"
#include "platform/Owners.h"
#include "platform/Profile.h"
#include "ProfiledMachine.h"

namespace {

namespace err = platform::err;

using platform::Handle;
using platform::kHkeyLocalMachine;
namespace profile = platform::profile;

using profiletest::CallIndex;

// Adds nothing to the base fixture, which supplies the `machine`, `inner`, `wrapped` and
// `recorder` used below; the separate type gives these tests their own suite name.
class ProfileTest : public profiletest::ProfiledMachineTest {};

TEST_F(ProfileTest, EveryPortIsWrappedAndReachesTheSameMachine) {
  const platform::Platform& p = wrapped.platform();
  // Ports are compared by position, so both arrays must list them in the same order and with the
  // same length. The loop takes its bound from this array alone, and a port left out of the lists
  // goes unchecked.
  const void* wrappedPorts[] = {p.fileSystem, p.ui, p.system, p.resources, p.xmlDom, p.registry, p.services, p.processes,
                                p.driverPackages};
  const void* innerPorts[] = {inner.fileSystem, inner.ui, inner.system, inner.resources, inner.xmlDom, inner.registry,
                              inner.services, inner.processes, inner.driverPackages};
  for (std::size_t i = 0; i < sizeof wrappedPorts / sizeof wrappedPorts[0]; ++i) {
    // The streamed index tells which port failed, since the pointers alone would not.
    EXPECT_NE(wrappedPorts[i], nullptr) << i;
    EXPECT_NE(wrappedPorts[i], innerPorts[i]) << i;
  }
  // Planted straight into the machine rather than through a port, so a successful open below shows
  // that the wrapped registry reaches that same machine, and the open count stays at exactly 1.
  machine.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Probe");
  Handle key = 0;
  EXPECT_EQ(platform::RegistryPort().RegOpenKeyExW(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Probe", 0, platform::kKeyRead, key),
            0);
  EXPECT_NE(key, 0u);
  EXPECT_EQ(platform::RegistryPort().RegCloseKey(key), 0);
  EXPECT_EQ(recorder.Count(CallIndex("Registry", "RegOpenKeyExW")), 1u);
  EXPECT_EQ(recorder.Count(CallIndex("Registry", "RegCloseKey")), 1u);
}

TEST_F(ProfileTest, FailuresAndTheLastErrorPassThroughUnchanged) {
  // Starts at a nonzero value so that the later check for 0 proves the failed open wrote the out
  // value, rather than leaving it untouched.
  Handle key = 77;
  EXPECT_EQ(platform::RegistryPort().RegOpenKeyExW(kHkeyLocalMachine, L"SOFTWARE\\Nothing", 0, platform::kKeyRead, key), static_cast<std::int32_t>(err::kFileNotFound));
  EXPECT_EQ(key, 0u);
  EXPECT_EQ(platform::FileSystemPort().GetFileAttributesW(L"C:\\nothing.txt"), platform::kInvalidFileAttributes);
  // Must come straight after the failed attribute query: another port call in between could
  // replace the last error. The registry call above returns its error code directly instead.
  EXPECT_EQ(platform::SystemPort().GetLastError(), err::kFileNotFound);
  EXPECT_EQ(recorder.Count(CallIndex("FileSystem", "GetFileAttributesW")), 1u);
  EXPECT_EQ(recorder.Count(CallIndex("System", "GetLastError")), 1u);
}

TEST_F(ProfileTest, ObjectsHandedOutAreWrappedSoTheirCallsCountToo) {
  // Two Key attributes give the query two matches, "x" at index 0 and "y" at index 1, so
  // get_item(1) must yield "y".
  machine.files.PlantFile(L"C:\\doc.xml", "<ROOT><A Key=\"x\"/><A Key=\"y\"/></ROOT>");
  std::unique_ptr<platform::XmlDocument> doc;
  ASSERT_EQ(platform::XmlDomPort().CreateDomDocument60(doc), 0);
  ASSERT_TRUE(doc);
  // With async off, load returns only once the document is parsed, so the query can follow at
  // once.
  ASSERT_EQ(doc->put_async(false), 0);
  bool loaded = false;
  ASSERT_EQ(doc->load(L"C:\\doc.xml", loaded), 0);
  EXPECT_TRUE(loaded);
  // Document, list and node are each obtained from the one before, so the counts at the end hold
  // only if every step hands out a counted object.
  std::unique_ptr<platform::XmlNodeList> list;
  ASSERT_EQ(doc->selectNodes(L"ROOT//@Key", list), 0);
  long length = 0;
  ASSERT_EQ(list->get_length(length), 0);
  EXPECT_EQ(length, 2);
  std::unique_ptr<platform::XmlNode> node;
  ASSERT_EQ(list->get_item(1, node), 0);
  std::wstring text;
  EXPECT_EQ(node->get_text(text), 0);
  EXPECT_EQ(text, L"y");
  EXPECT_EQ(recorder.Count(CallIndex("XmlDocument", "selectNodes")), 1u);
  EXPECT_EQ(recorder.Count(CallIndex("XmlNodeList", "get_item")), 1u);
  EXPECT_EQ(recorder.Count(CallIndex("XmlNode", "get_text")), 1u);
}

TEST_F(ProfileTest, MutatingCallsAreToldApartFromQueries) {
  // Planting Sub gives Probe a child, so the deletion has to remove a key that is not empty.
  machine.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Probe\\Sub");
  CDeleteRegistry registry;
  // The escaped literal holds two backslashes between parts at run time, while the key checked
  // next is spelled with single ones.
  EXPECT_EQ(registry.DeleteRegKey(registry.SeperateHKEYandKey(L"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Tarvo\\\\Probe")), 1);
  EXPECT_FALSE(machine.registry.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Probe"));
  EXPECT_EQ(recorder.Count(CallIndex("Registry", "SHDeleteKeyW")), 1u);
  // The one deletion, and the log line's write.
  EXPECT_EQ(recorder.Mutating(), recorder.Count(CallIndex("Registry", "SHDeleteKeyW")) +
                                     recorder.Count(CallIndex("FileSystem", "StreamWrite")));
  // Strictly greater, so at least one call must have been counted as a query.
  EXPECT_GT(recorder.Total(), recorder.Mutating());
  const std::string summary = recorder.Summary();
  EXPECT_NE(summary.find("SHDeleteKeyW"), std::string::npos);
  EXPECT_NE(summary.find("mutating"), std::string::npos);
  EXPECT_EQ(summary.find("RegSetValueExW"), std::string::npos);  // calls never made are left out
}

}  // namespace
