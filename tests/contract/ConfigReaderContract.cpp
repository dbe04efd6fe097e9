// The configuration reader over the DOM port: pugixml in the simulated
// machine, MSXML 6.0 under Wine. Every query the engine runs, on both.
#include <list>

#include "ContractEnv.h"
#include "Documents.h"
#include "ParseXML.h"
#include "common/LogFile.h"

namespace {

using contract::ContractTest;
using Strings = std::list<std::wstring>;

// Each test plants a fixture document in the scratch folder, loads it through CParseXML and
// compares what the queries return with literal lists. The load is asserted, so a failed one ends
// the test before a query could answer from nothing. Lists compare element by element, so order
// and repeats count as much as content.
class ConfigReaderContract : public ContractTest {
 protected:
  // The test framework builds a new fixture object for every test, so no loaded document carries
  // over from one test to the next.
  CParseXML reader;
  // A failed write is recorded but the path is still returned, because a fatal ASSERT cannot be
  // used in a function that returns a value.
  std::wstring Plant(const char* xml) {
    const std::wstring path = env.Scratch() + L"\\ONDIXCONFIG.XML";
    EXPECT_TRUE(contract::WriteWholeFile(path, fixtures::AsShipped(xml)));
    return path;
  }
  // Keeps order and duplicates and drops names and attributes, so node records compare directly
  // with a list of strings.
  static Strings Texts(const std::list<XmlNodeInfo>& nodes) {
    Strings out;
    for (const auto& n : nodes) out.push_back(n.text);
    return out;
  }
  // No quotes are added around the key here: KeyLiteral has to supply the whole XPath literal,
  // quotes included. The tail continues the path from the selected entry.
  std::wstring Item(const std::wstring& key, const std::wstring& tail) {
    return L"ROOT//TarvoDrivers//Drivers[@Key=" + CParseXML::KeyLiteral(key) + L"]" + tail;
  }
};

TEST_F(ConfigReaderContract, KeysAndIdsInDocumentOrderWithDuplicatesKept) {
  ASSERT_TRUE(reader.LoadXML(Plant(fixtures::kReaderDocument)));
  EXPECT_EQ(Texts(reader.ReadDrivers()),
            (Strings{L"TarvoDisplayDriver", L"TarvoDisplayDriver64", L"Kelby's HID", L"Kelby"}));
  EXPECT_EQ(Texts(reader.ReadApps()), (Strings{L"TarvoHelp", L"TarvoHelp64"}));
  // The same code is expected twice, so repeats are not merged.
  EXPECT_EQ(reader.GetStandaloneAppCodes(),
            (Strings{L"{8F83EC19-A06B-5E57-A2AB-D78EF320F662}", L"{8F83EC19-A06B-5E57-A2AB-D78EF320F662}"}));
  EXPECT_EQ(reader.GetStandaloneDrvServices(),
            (Strings{L"{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp", L"{4d36e968-e325-11ce-bfc1-08002be10318};tvdisp64",
                     L"{745a17a0-74d3-11d0-b6fe-00a0c90f57da};tvhidflt", L"{00000000-0000-0000-0000-000000000000};decoy"}));
}

TEST_F(ConfigReaderContract, KeyNodeRecordsCarryNameAndText) {
  ASSERT_TRUE(reader.LoadXML(Plant(fixtures::kReaderDocument)));
  const auto apps = reader.ReadApps();
  // Calling front() on an empty list is undefined, so the test must stop here if nothing was read.
  ASSERT_FALSE(apps.empty());
  EXPECT_EQ(apps.front().name, L"Key");
  EXPECT_EQ(apps.front().text, L"TarvoHelp");
  EXPECT_TRUE(apps.front().attributes.empty());
}

TEST_F(ConfigReaderContract, ItemsNestedDeeperAreFoundInDocumentOrder) {
  ASSERT_TRUE(reader.LoadXML(Plant(fixtures::kReaderDocument)));
  // Four backslashes in the source are two in the string: the reader hands back the doubled
  // separators without collapsing them.
  EXPECT_EQ(reader.GetNodeValues(Item(L"TarvoDisplayDriver", L"//FILES//FILE")),
            (Strings{L"Windows\\\\System32\\\\drivers\\\\tvdisp.sys", L"Windows\\\\System32\\\\tvdispum.dll"}));
  EXPECT_EQ(reader.GetNodeValues(Item(L"TarvoDisplayDriver64", L"//DIRECTORIES//DIRECTORY")),
            (Strings{L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\tvdisp*"}));
  EXPECT_EQ(reader.GetNodeValues(Item(L"TarvoDisplayDriver", L"//REGISTRY//KVAL")), Strings{});
}

TEST_F(ConfigReaderContract, EntrysOwnProductVersionComesFirst) {
  ASSERT_TRUE(reader.LoadXML(Plant(fixtures::kReaderDocument)));
  EXPECT_EQ(reader.GetNodeValues(Item(L"TarvoDisplayDriver", L"//@productver")), (Strings{L"8.1.0.0", L"9.9.9.9"}));
  EXPECT_EQ(reader.GetSingleNodeValue(Item(L"TarvoDisplayDriver", L"//@productver")), L"8.1.0.0");
  EXPECT_EQ(reader.GetSingleNodeValue(Item(L"TarvoDisplayDriver64", L"//@size")), L"95");
  // No match gives an empty string, not an error.
  EXPECT_EQ(reader.GetSingleNodeValue(Item(L"NoSuchDriver", L"//@id")), L"");
}

TEST_F(ConfigReaderContract, ApostropheKeySelectsExactlyItsEntry) {
  ASSERT_TRUE(reader.LoadXML(Plant(fixtures::kReaderDocument)));
  EXPECT_EQ(reader.GetNodeValues(Item(L"Kelby's HID", L"//SERVICES//SERVICEDELETE")), (Strings{L"tvhidflt"}));
  EXPECT_EQ(reader.GetSingleNodeValue(Item(L"Kelby's HID", L"//@id")), L"{745a17a0-74d3-11d0-b6fe-00a0c90f57da};tvhidflt");
  // Keys holding both quote kinds, and an injection attempt, select nothing rather than more.
  EXPECT_EQ(reader.GetNodeValues(Item(L"a'b\"c", L"//@id")), Strings{});
  // Pasted raw between apostrophes, this key would make the predicate @Key='x' or '1'='1', which
  // is true for every driver.
  EXPECT_EQ(reader.GetNodeValues(Item(L"x' or '1'='1", L"//@id")), Strings{});
}

TEST_F(ConfigReaderContract, InboxClassSelectsEveryDriverOfThatClassInAnyCase) {
  ASSERT_TRUE(reader.LoadXML(Plant(fixtures::kReaderDocument)));
  // The document spells one display driver's class in upper case and the other's in lower case:
  // both are the display class.
  EXPECT_EQ(reader.GetInboxDriverKeys({L"{4D36E968-E325-11CE-BFC1-08002BE10318}"}),
            (Strings{L"TarvoDisplayDriver", L"TarvoDisplayDriver64"}));
  // An entry may be just part of an id: {745A17A0, with no closing brace, still matches
  // {745a17a0-74d3-...};tvhidflt.
  EXPECT_EQ(reader.GetInboxDriverKeys({L"{4d36e968-e325-11ce-bfc1-08002be10318}", L"{745A17A0"}),
            (Strings{L"TarvoDisplayDriver", L"TarvoDisplayDriver64", L"Kelby's HID"}));
  // A key listed once per in-box entry that matches it; an empty entry matches every id.
  EXPECT_EQ(reader.GetInboxDriverKeys({L"{745a17a0", L"{745a17a0-74d3"}), (Strings{L"Kelby's HID", L"Kelby's HID"}));
  // Four is the number of driver ids in the document, the decoy with the zero class included.
  EXPECT_EQ(reader.GetInboxDriverKeys({L""}).size(), 4u);
  EXPECT_EQ(reader.GetInboxDriverKeys({}), Strings{});
}

TEST_F(ConfigReaderContract, DocumentWithOneGroupOnlyAnswersEmptyForTheOther) {
  ASSERT_TRUE(reader.LoadXML(Plant(fixtures::kApplicationsOnly)));
  // A missing group is no load failure; its queries just return empty lists.
  EXPECT_EQ(Texts(reader.ReadDrivers()), Strings{});
  EXPECT_EQ(reader.GetStandaloneDrvServices(), Strings{});
  EXPECT_EQ(reader.GetStandaloneAppCodes(), (Strings{L"{D36FCB94-A5F9-5AC9-A5BF-24C644B103F7}"}));
}

TEST_F(ConfigReaderContract, BrokenDocumentIsReportedAndSelectsNothing) {
  contract::ScopedRecordingUi quiet;
  // The log may already hold text, so its earlier length is used to cut out what this load adds.
  const std::string logBefore = contract::ReadWholeFile(LogFilePath());
  EXPECT_FALSE(reader.LoadXML(Plant(fixtures::kBroken)));
  const std::string added = contract::ReadWholeFile(LogFilePath()).substr(logBefore.size());
  // The parser's reason differs between MSXML builds; the line's head does not.
  EXPECT_EQ(added.rfind("Error::CParseXML::LoadXML::Did not load the xml file because: ", 0), 0u) << added;
  // Queries stay callable after a failed load and return empty lists.
  EXPECT_EQ(reader.GetStandaloneDrvServices(), Strings{});
  EXPECT_EQ(Texts(reader.ReadApps()), Strings{});
}

}  // namespace
