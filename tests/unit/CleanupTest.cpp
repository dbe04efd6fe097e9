/*
 * Runs CCleanup's load step and its two id-list getters over a simulated machine, with documents
 * that are missing, broken, too deep or good. ValidateConfigXMLExists is expected to give 1 for a
 * loaded document and 0 otherwise, and the log text is checked beside that answer. The parsed
 * document lives in the module-wide g_parser and not in the CCleanup object, so the getters read
 * what an earlier call loaded, even through another object. The fixture therefore empties g_parser
 * after each test.
 */
#include <gtest/gtest.h>

#include "Cleanup.h"
#include "Documents.h"
#include "Machine.h"
#include "SimMachineFixture.h"
#include "ModuleState.h"
#include "common/LogFile.h"

namespace {

using Strings = std::list<std::wstring>;

class CleanupTest : public simtest::MachineTest {
 protected:
  const std::wstring config = machine.files.tempPath + L"\\ONDIXCONFIG.XML";
  // The parser outlives the test object, so without the reset the next test would start with this
  // one's document. It goes first, while the simulated machine it was created under still exists.
  void TearDown() override {
    g_parser.reset();
    simtest::MachineTest::TearDown();
  }
  std::string Log() { return machine.files.Content(LogFilePath()); }
};

TEST_F(CleanupTest, MissingDocumentGivesZeroAndWritesNoLine) {
  for (const std::wstring& path : {config, std::wstring()}) {
    CCleanup cleanup(path);
    EXPECT_EQ(cleanup.ValidateConfigXMLExists(), 0);
  }
  EXPECT_FALSE(machine.files.Exists(LogFilePath()));
  // The log check comes before this object, so for the default constructor the test claims the
  // zero and nothing about the log.
  CCleanup defaulted;
  EXPECT_EQ(defaulted.ValidateConfigXMLExists(), 0);
}

TEST_F(CleanupTest, LoadedDocumentGivesOneAndBothIdListsWithDuplicates) {
  machine.files.PlantFile(config, fixtures::AsShipped(fixtures::kReaderDocument));
  CCleanup cleanup(config);
  ASSERT_EQ(cleanup.ValidateConfigXMLExists(), 1);
  // Comparing the whole log also shows that a good load writes this one line and no other.
  EXPECT_EQ(Log(), "Success::ValidateConfigXMLExists::XML Loaded Sucessfully\r\n");
  EXPECT_EQ(cleanup.GetStandaloneAppInfo(),
            (Strings{L"{8F83EC19-A06B-5E57-A2AB-D78EF320F662}", L"{8F83EC19-A06B-5E57-A2AB-D78EF320F662}"}));
  EXPECT_EQ(cleanup.GetStandaloneDrvInfo().size(), 4u);
  EXPECT_EQ(machine.xml.coInitializeCalls, 1);
}

TEST_F(CleanupTest, UnreadableDocumentGivesZeroWithTheReasonLogged) {
  machine.files.PlantFile(config, fixtures::AsShipped(fixtures::kBroken));
  CCleanup cleanup(config);
  EXPECT_EQ(cleanup.ValidateConfigXMLExists(), 0);
  EXPECT_EQ(Log().rfind("Error::CParseXML::LoadXML::Did not load the xml file because: ", 0), 0u) << Log();
  EXPECT_EQ(Log().find("XML Loaded Sucessfully"), std::string::npos);
  EXPECT_EQ(cleanup.GetStandaloneAppInfo(), Strings{});
}

TEST_F(CleanupTest, DocumentDeeperThanMsxmlLoadsGivesZeroAndEndsAtOnce) {
  // A configuration nested 100,000 levels (an attack or a broken generator) loads nothing,
  // as under MSXML 6, and takes neither the stack nor the time of the run.
  std::string deep = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ROOT><TarvoApplications>";
  // Opening and closing tags match in number, so depth is the one thing wrong: with ROOT and
  // TarvoApplications around them the elements reach 100,002 levels, against a limit of 256.
  for (int i = 0; i < 100000; ++i) deep += "<Applications Key=\"k\" id=\"i\" productver=\"1\" size=\"1\">";
  for (int i = 0; i < 100000; ++i) deep += "</Applications>";
  machine.files.PlantFile(config, fixtures::AsShipped(deep + "</TarvoApplications></ROOT>\n"));
  CCleanup cleanup(config);
  EXPECT_EQ(cleanup.ValidateConfigXMLExists(), 0);
  EXPECT_EQ(Log(), "Error::CParseXML::LoadXML::Did not load the xml file because: The element depth exceeds the limit "
                   "of 256.\r\n");
  EXPECT_EQ(cleanup.GetStandaloneAppInfo(), Strings{});
}

TEST_F(CleanupTest, MissingXmlComponentGivesZeroAndEmptyLists) {
  machine.files.PlantFile(config, fixtures::AsShipped(fixtures::kReaderDocument));
  machine.xml.msxmlInstalled = false;
  CCleanup cleanup(config);
  EXPECT_EQ(cleanup.ValidateConfigXMLExists(), 0);
  EXPECT_NE(Log().find("Error::CParseXML::LoadXML::Did not load the xml file because: "), std::string::npos);
  EXPECT_EQ(cleanup.GetStandaloneDrvInfo(), Strings{});
}

TEST_F(CleanupTest, ListsBeforeAnyLoadAreEmpty) {
  CCleanup cleanup(config);
  EXPECT_EQ(cleanup.GetStandaloneAppInfo(), Strings{});
  EXPECT_EQ(cleanup.GetStandaloneDrvInfo(), Strings{});
  EXPECT_EQ(Log(), "");
}

TEST_F(CleanupTest, QueryFailureIsLoggedUnderTheReadersContext) {
  machine.files.PlantFile(config, fixtures::AsShipped(fixtures::kReaderDocument));
  CCleanup cleanup(config);
  ASSERT_EQ(cleanup.ValidateConfigXMLExists(), 1);
  // The ASSERT above ends the test when the load fails, so the pointer is not followed without a
  // loaded parser.
  CParseXML& reader = *g_parser;
  EXPECT_EQ(reader.GetNodeValues(L"ROOT//[broken"), Strings{});
  EXPECT_NE(Log().find("Exception::CParseXML::GetNodeValues::Inside Catch\r\n"), std::string::npos);
}

TEST_F(CleanupTest, DestroyingAnObjectLeavesTheLoadedReader) {
  machine.files.PlantFile(config, fixtures::AsShipped(fixtures::kApplicationsOnly));
  {
    // The scope destroys the first object before the second one asks; the second never loads
    // anything itself.
    CCleanup first(config);
    ASSERT_EQ(first.ValidateConfigXMLExists(), 1);
  }
  CCleanup second(config);
  EXPECT_EQ(second.GetStandaloneAppInfo(), (Strings{L"{D36FCB94-A5F9-5AC9-A5BF-24C644B103F7}"}));
}

}  // namespace
