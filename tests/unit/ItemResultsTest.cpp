// The run's record item by item over the simulated machine: the outcome each removal gives,
// the leftover check, a stop asked for, and items.json read back by a strict reader.
#include <gtest/gtest.h>

#include <functional>

#include "EngineFixture.h"
#include "JsonReader.h"
#include "CReportPage.h"
#include "LeftoverCheck.h"
#include "common/ItemResults.h"
#include "common/ItemsJson.h"
#include "removal/CDeleteFiles.h"

namespace {

namespace err = platform::err;
using platform::kHkeyLocalMachine;
using results::Kind;
using results::Outcome;

const char kAppCode[] = "{8F83EC19-A06B-5E57-A2AB-D78EF320F662}";

// Builds one element of a component's XML: Items("FILES", "FILE", {"a", "b"}) gives
// <FILES><FILE>a</FILE><FILE>b</FILE></FILES>. Values go in as they are, without XML escaping, so
// a value with a markup character would change the document. Two results can be joined with + to
// give a component several groups.
std::string Items(const std::string& group, const std::string& item, std::initializer_list<const char*> values) {
  std::string out = "<" + group + ">";
  for (const char* v : values) out += "<" + item + ">" + v + "</" + item + ">";
  return out + "</" + group + ">";
}

// Runs the engine on a configuration of one component and looks at what it recorded. The record
// and the stop request are reached through free functions and outlive a test object, so both are
// cleared before and after each test. A stop left set would keep the next test's run from
// beginning its component.
class ItemResultsTest : public enginetest::EngineTest {
 protected:
  ItemResultsTest() {
    results::CurrentRecord().Clear();
    results::ClearStop();
  }
  ~ItemResultsTest() override {
    results::CurrentRecord().Clear();
    results::ClearStop();
  }
  // One application component with the given items, run by the engine; its recorded items.
  std::vector<results::Item> RunItems(const std::string& items) {
    // Without this the front component could be one from an earlier run in the same test. The stop
    // request is not cleared here, so a test that raised one still has it on the next call.
    results::CurrentRecord().Clear();
    Run(enginetest::Document("", enginetest::Entry("Applications", "TarvoPanel", kAppCode, items)));
    const auto& components = results::CurrentRecord().components;
    // A run that began no component gives an empty list instead of reading the front of an empty
    // vector. The items are returned as a copy, so clearing the record later does not touch them.
    return components.empty() ? std::vector<results::Item>{} : components.front().items;
  }
};

// Each row plants a state, runs the whole engine on one item and compares everything the record
// says about it. Rows that expect a failure plant the object first, since a missing one would be
// recorded as absent before the failure could show.
TEST_F(ItemResultsTest, EachKindRecordsTheOutcomeTheRemovalMet) {
  struct Case {
    const char* what;
    std::function<void(sim::Machine&)> plant;
    std::string items;
    Kind kind;
    Outcome outcome;
    std::int64_t code;
    const wchar_t* target;
    // Matched as a part, so the rest of the wording can change without breaking the row. An empty
    // string is stricter: it demands that the item has no reason at all.
    const wchar_t* reason;  // a part of the reason; empty: no reason
  };
  const auto none = [](sim::Machine&) {};
  // The raw strings put doubled backslashes into the XML. File and folder targets keep them
  // doubled in the record, while registry targets come out with single ones, so the expected
  // targets differ in form. The planted paths are ordinary ones with single backslashes.
  const Case cases[] = {
      {"file there", [](sim::Machine& m) { m.files.PlantFile(L"C:\\Tarvo\\a.sys", "x"); },
       Items("FILES", "FILE", {R"(Tarvo\\a.sys)"}), Kind::kFile, Outcome::kRemoved, 0, L"C:\\\\Tarvo\\\\a.sys", L""},
      {"file missing", none, Items("FILES", "FILE", {R"(Tarvo\\a.sys)"}), Kind::kFile, Outcome::kAbsent, 0,
       L"C:\\\\Tarvo\\\\a.sys", L""},
      {"file access denied (an accepted code, still failed)",
       [](sim::Machine& m) {
         m.files.PlantFile(L"C:\\Tarvo\\a.sys", "x");
         m.kernel.Fail("DeleteFileW", L"", err::kAccessDenied);
       },
       Items("FILES", "FILE", {R"(Tarvo\\a.sys)"}), Kind::kFile, Outcome::kFailed, err::kAccessDenied,
       L"C:\\\\Tarvo\\\\a.sys", L"could not be deleted"},
      {"file held open",
       [](sim::Machine& m) {
         m.files.PlantFile(L"C:\\Tarvo\\a.sys", "x");
         // No error is injected here: the sharing violation the row expects comes from the
         // simulated file being open. The row above forces its code on the call instead.
         m.files.HoldOpen(L"C:\\Tarvo\\a.sys");
       },
       Items("FILES", "FILE", {R"(Tarvo\\a.sys)"}), Kind::kFile, Outcome::kFailed, err::kSharingViolation,
       L"C:\\\\Tarvo\\\\a.sys", L"could not be deleted"},
      {"folder protected", none, Items("DIRECTORIES", "DIRECTORY", {"Windows"}), Kind::kFolder, Outcome::kRefused, 0,
       L"C:\\\\Windows", L"it resolves to"},
      {"folder there", [](sim::Machine& m) { m.files.PlantFile(L"C:\\Tarvo\\Panel\\x.txt", "x"); },
       Items("DIRECTORIES", "DIRECTORY", {R"(Tarvo\\Panel)"}), Kind::kFolder, Outcome::kRemoved, 0,
       L"C:\\\\Tarvo\\\\Panel", L""},
      {"key there", [](sim::Machine& m) { m.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\TvPanel"); },
       Items("REGISTRY", "RVAL", {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel)"}), Kind::kRegistryKey,
       Outcome::kRemoved, 0, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel", L""},
      {"key missing", none, Items("REGISTRY", "RVAL", {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel)"}),
       Kind::kRegistryKey, Outcome::kAbsent, 0, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel", L""},
      {"maker's key with subkeys: the vendor-key rule",
       [](sim::Machine& m) { m.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Other"); },
       Items("REGISTRY", "RVAL", {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo)"}), Kind::kRegistryKey, Outcome::kKept, 0,
       L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo", L"vendor-key rule"},
      {"Windows' key", none, Items("REGISTRY", "RVAL", {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft)"}),
       Kind::kRegistryKey, Outcome::kRefused, 0, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft", L"Windows"},
      {"key access denied",
       [](sim::Machine& m) {
         m.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\TvPanel");
         // The key exists, so the run gets as far as the delete call, and the code given here has
         // to arrive unchanged in the item's code.
         m.kernel.Fail("SHDeleteKeyW", L"", err::kAccessDenied);
       },
       Items("REGISTRY", "RVAL", {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel)"}), Kind::kRegistryKey,
       Outcome::kFailed, err::kAccessDenied, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel", L"could not be deleted"},
      {"value there", [](sim::Machine& m) { m.registry.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\TvPanel", L"Level"); },
       Items("REGISTRY", "KVAL", {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel\\Level)"}), Kind::kRegistryValue,
       Outcome::kRemoved, 0, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel\\Level", L""},
      {"value missing", [](sim::Machine& m) { m.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\TvPanel"); },
       Items("REGISTRY", "KVAL", {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel\\Level)"}), Kind::kRegistryValue,
       Outcome::kAbsent, err::kFileNotFound, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel\\Level", L""},
      {"service there", [](sim::Machine& m) { m.services.PlantService(L"TvPanelSrv"); },
       Items("SERVICES", "SERVICEDELETE", {"TvPanelSrv"}), Kind::kService, Outcome::kRemoved, 0, L"TvPanelSrv", L""},
      {"service missing", none, Items("SERVICES", "SERVICEDELETE", {"TvPanelSrv"}), Kind::kService, Outcome::kAbsent,
       err::kServiceDoesNotExist, L"TvPanelSrv", L""},
      {"service Windows needs", none, Items("SERVICES", "SERVICEDELETE", {"RpcSs"}), Kind::kService,
       Outcome::kRefused, 0, L"RpcSs", L"a service Windows needs"},
      {"process running", [](sim::Machine& m) { m.processes.Start(L"tvpanel.exe"); },
       Items("PROCESSES", "PROCESSSTOP", {"tvpanel.exe"}), Kind::kProcess, Outcome::kRemoved, 0, L"tvpanel.exe", L""},
      {"process not running", none, Items("PROCESSES", "PROCESSSTOP", {"tvpanel.exe"}), Kind::kProcess,
       Outcome::kAbsent, 0, L"tvpanel.exe", L""},
      {"process Windows needs", none, Items("PROCESSES", "PROCESSSTOP", {"csrss.exe"}), Kind::kProcess,
       Outcome::kRefused, 0, L"csrss.exe", L"a process Windows needs"},
  };
  for (const Case& c : cases) {
    // A machine for each row, so that files, keys, services and faults planted for one row cannot
    // decide the outcome of the next. The fixture's own machine is not used in this loop.
    sim::Machine m;
    auto g = m.Install();
    // The resource has to be planted on this machine as well, because what the fixture set up
    // belongs to another one. The same holds for the configuration file below.
    m.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110),
                      fixtures::ShippedStylesheet());
    c.plant(m);
    results::CurrentRecord().Clear();
    m.files.PlantFile(config, fixtures::AsShipped(enginetest::Document(
                                  "", enginetest::Entry("Applications", "TarvoPanel", kAppCode, c.items))));
    {
      // The inner block ends the engine object's life before the module state is reset below.
      // Inside it the configuration is validated first and the cleanup performed second.
      CCleanup cleanup(config);
      // A failed ASSERT leaves the whole test, not just this row, so the remaining rows are not
      // run. It is used where going on would make the later checks meaningless, and EXPECT is used
      // for the details.
      ASSERT_EQ(cleanup.ValidateConfigXMLExists(), 1) << c.what;
      (void)cleanup.PerformCleanup({});
    }
    // Clears what the engine keeps between runs, so the next row starts afresh. The results record
    // must survive this call, since it is read straight afterwards.
    ResetModuleState();
    ASSERT_EQ(results::CurrentRecord().components.size(), 1u) << c.what;
    const std::vector<results::Item> items = results::CurrentRecord().components.front().items;
    ASSERT_EQ(items.size(), 1u) << c.what;
    const results::Item& item = items.front();
    EXPECT_EQ(item.kind, c.kind) << c.what;
    // Outcomes are compared by name and in UTF-8 so that a mismatch prints readable words. The
    // recorded reason is added because it usually tells why the outcome differs.
    EXPECT_EQ(text::ToUtf8(results::OutcomeName(item.outcome)), text::ToUtf8(results::OutcomeName(c.outcome)))
        << c.what << ": " << text::ToUtf8(item.reason);
    EXPECT_EQ(item.code, c.code) << c.what;
    EXPECT_EQ(text::ToUtf8(item.target), text::ToUtf8(c.target)) << c.what;
    if (*c.reason == L'\0')
      EXPECT_EQ(item.reason, L"") << c.what;
    else
      EXPECT_NE(item.reason.find(c.reason), std::wstring::npos) << c.what << ": " << text::ToUtf8(item.reason);
    m.kernel.ClearFaults();
  }
}

// Windows only marks a service for deletion while a handle to it is open and removes it once the
// last one is closed. The test holds such a handle across the run, so the delete call succeeds but
// the service stays.
TEST_F(ItemResultsTest, AServiceHeldOpenWaitsForTheRestart) {
  machine.services.PlantService(L"TvPanelSrv");
  const platform::Handle manager = machine.services.OpenSCManagerW(platform::kScManagerConnect);
  const platform::Handle held = machine.services.OpenServiceW(manager, L"TvPanelSrv", platform::kServiceQueryStatus);
  ASSERT_NE(held, platform::kNullHandle);
  const auto items = RunItems(Items("SERVICES", "SERVICEDELETE", {"TvPanelSrv"}));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].outcome, Outcome::kPendingRestart) << text::ToUtf8(items[0].reason);
  EXPECT_TRUE(machine.services.MarkedForDelete(L"TvPanelSrv"));
  // The leftover check counts the waiting service as still present, yet its outcome stays pending
  // restart and is not turned into a failure.
  EXPECT_NE(Log().find("Info::Main::Leftover check: 1 of 1 items still present"), std::string::npos);
  (void)machine.services.CloseServiceHandle(held);
  (void)machine.services.CloseServiceHandle(manager);
  // With the test's handles closed, the mark takes effect and the service is gone. This shows that
  // the handle alone was keeping it.
  EXPECT_FALSE(machine.services.Exists(L"TvPanelSrv"));
}

TEST_F(ItemResultsTest, LeftoverCheckTurnsARemovalThatLeftTheItemIntoAFailure) {
  // Each call answers success and leaves its object: a removal Windows says it made, but did not.
  machine.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\TvPanel");
  machine.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\TvGone");
  machine.registry.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\TvKeep", L"Level");
  files.PlantFile(L"C:\\Tarvo\\a.sys", "x");
  // A fault with code 0 makes the call report success without doing its work. It names the one
  // key, so TvGone beside it is really deleted and shows that the check does not fail every key.
  machine.kernel.Fail("SHDeleteKeyW", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel", 0);
  machine.kernel.Fail("RegDeleteValueW", L"", 0);
  const auto items = RunItems(Items("REGISTRY", "RVAL",
                                    {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel)", R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvGone)"}) +
                              Items("REGISTRY", "KVAL", {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvKeep\\Level)"}) +
                              Items("FILES", "FILE", {R"(Tarvo\\a.sys)"}));
  // The items come in the order the steps ran: the two keys, the value, then the file. Items 0 and
  // 2 are the ones whose objects were left, which gives the 2 of 4 in the log line below.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].outcome, Outcome::kFailed);
  EXPECT_EQ(items[0].reason, L"still present");
  EXPECT_EQ(items[1].outcome, Outcome::kRemoved);
  EXPECT_EQ(items[2].outcome, Outcome::kFailed);
  EXPECT_EQ(items[2].reason, L"still present");
  EXPECT_EQ(items[3].outcome, Outcome::kRemoved);
  EXPECT_TRUE(machine.registry.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\TvPanel"));
  EXPECT_FALSE(machine.registry.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\TvGone"));
  // The line comes once, after the last component and before the report is written.
  const auto lines = LogLines();
  std::size_t found = 0;
  // The comparison adds 1 for a matching line and 0 otherwise, so a line written twice is caught
  // as well as a missing one.
  for (const std::string& line : lines) found += line == "Info::Main::Leftover check: 2 of 4 items still present";
  EXPECT_EQ(found, 1u);
  // The report says what the components said: the check changes the record, not the report.
  EXPECT_NE(ReportText().find("<description>TarvoPanel</description>\n\t<result>Succeed</result>"), std::string::npos);
}

TEST_F(ItemResultsTest, AStopLeavesTheLaterItemsUndoneAndUnrecorded) {
  files.PlantFile(L"C:\\Tarvo\\a.sys", "x");
  files.PlantFile(L"C:\\Tarvo\\b.sys", "x");
  files.PlantFile(L"C:\\Tarvo\\c.sys", "x");
  machine.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\TvPanel");
  // The stop arrives while the first file goes, as Ctrl+C would between two items.
  machine.kernel.changed = [this] {
    // The hook looks through the journal at each change and raises the stop once a.sys appears in
    // it. The registry key's removal comes earlier and does not match, so that step runs to its
    // end. Later changes may raise the stop again, which alters nothing.
    for (const std::wstring& change : machine.kernel.journal)
      if (change.find(L"a.sys") != std::wstring::npos) results::RequestStop();
  };
  const auto items = RunItems(Items("FILES", "FILE", {R"(Tarvo\\a.sys)", R"(Tarvo\\b.sys)", R"(Tarvo\\c.sys)"}) +
                              Items("REGISTRY", "RVAL", {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel)"}));
  // The hook is taken off before the second run below, which must be held back by the stop already
  // raised and not by a new one.
  machine.kernel.changed = nullptr;
  // The registry step comes before the files: it ran before the stop.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, Kind::kRegistryKey);
  EXPECT_EQ(items[1].target, L"C:\\\\Tarvo\\\\a.sys");
  EXPECT_EQ(items[1].outcome, Outcome::kRemoved);
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\b.sys"));
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\c.sys"));
  EXPECT_FALSE(machine.registry.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\TvPanel"));

  // A component not yet begun is not begun at all.
  results::CurrentRecord().Clear();
  // Nothing has called ClearStop since the first run, so this one starts with the stop set.
  // Clearing the record emptied only the items; without that, the first run's component would
  // still be there and the check for none would fail.
  Run(enginetest::Document("", enginetest::Entry("Applications", "TarvoLater", kAppCode,
                                                 Items("FILES", "FILE", {R"(Tarvo\\b.sys)"}))));
  EXPECT_TRUE(results::CurrentRecord().components.empty());
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\b.sys"));
}

// Each string is checked twice: against the exact bytes expected, and by reading those bytes back.
// The second check catches an expected text that is itself not valid JSON or means another string.
TEST_F(ItemResultsTest, StringsAreEscapedAsJsonRequires) {
  struct Case {
    const char* what;
    std::wstring text;
    std::string json;
    // Held as UTF-32 so that a surrogate pair reads back as one character while a lone surrogate,
    // which has no valid UTF-8 form, can still be compared.
    std::u32string read;
  };
  const Case cases[] = {
      {"quote and backslash", L"a\"b\\c", "\"a\\\"b\\\\c\"", U"a\"b\\c"},
      {"named controls", L"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\"", U"\b\f\n\r\t"},
      {"other controls and DEL", std::wstring(L"\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\"", U"\x01\x1f\x7f"},
      {"a null inside", std::wstring(L"a\0b", 3), "\"a\\u0000b\"", std::u32string(U"a\0b", 3)},
      {"Latin and Greek as UTF-8", L"Ärger Ωμέγα", "\"\xC3\x84rger \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1\"",
       U"Ärger Ωμέγα"},
      {"a surrogate pair is one character", std::wstring{L'x', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)},
       "\"x\xF0\x9F\x98\x80\"", U"x\U0001F600"},
      {"a lone high surrogate", std::wstring{static_cast<wchar_t>(0xD800), L'a'}, "\"\\ud800a\"",
       std::u32string{char32_t(0xD800), U'a'}},
      {"a lone low surrogate", std::wstring{L'a', static_cast<wchar_t>(0xDC00)}, "\"a\\udc00\"",
       std::u32string{U'a', char32_t(0xDC00)}},
      {"high surrogate at the end", std::wstring{static_cast<wchar_t>(0xDBFF)}, "\"\\udbff\"",
       std::u32string{char32_t(0xDBFF)}},
      {"two highs then a low: the second pairs", std::wstring{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xD83D),
                                                              static_cast<wchar_t>(0xDE00)},
       "\"\\ud800\xF0\x9F\x98\x80\"", std::u32string{char32_t(0xD800), char32_t(0x1F600)}},
      {"empty", L"", "\"\"", U""},
  };
  for (const Case& c : cases) {
    const std::string json = results::JsonString(c.text);
    EXPECT_EQ(json, c.json) << c.what;
    const jsontest::Value read = jsontest::Parse(json);
    EXPECT_EQ(read.string, c.read) << c.what;
  }
}

// Builds a record by hand, without a run, and checks the document's member names and their order,
// the counts, the nesting and the values. The reader keeps members in document order, so the name
// lists below also fail when two members change places.
TEST_F(ItemResultsTest, TheDocumentHasItsShapeEveryOutcomeCountedAndReadsBackStrictly) {
  results::Record record;
  // An item added while no component is open goes to the pre-cleanup list; between BeginComponent
  // and EndComponent it goes to that component. The order of these calls therefore decides where
  // each item appears in the document.
  record.Add({Kind::kInstallManager, L"Ondix", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\X", Outcome::kRemoved, L"", 0});
  record.BeginComponent(L"Tarvo \"Panel\"", L"application");
  record.Add({Kind::kFile, L"Tarvo\\\\a.sys", L"C:\\\\Tarvo\\\\a.sys", Outcome::kFailed, L"still present", 32});
  // A code of -1 checks that negative codes are written as signed numbers and not as a large
  // unsigned value.
  record.Add({Kind::kService, L"TvSrv", L"TvSrv", Outcome::kPendingRestart, L"", -1});
  record.EndComponent(L"Warn");
  record.BeginComponent(L"TarvoDisp", L"driver");
  record.EndComponent(L"Succeed");
  // After the components: the pre-cleanup's again.
  record.Add({Kind::kProduct, L"{U}", L"{P}", Outcome::kAbsent, L"", 1605});
  results::RunInfo run{L"TarvoCleanupUtil silent", L"2013-03-05T14:07:09+01:00", L"2013-03-05T14:07:10+01:00",
                       L"PC\u00C4", L"6.1.7601", 0};
  const std::string text = results::ItemsJson(run, record);
  const jsontest::Value doc = jsontest::Parse(text);
  std::vector<std::string> names;
  // The reader holds member names as UTF-32, so each is wrapped in a string value just to use its
  // Utf8 conversion.
  for (const auto& member : doc.members) names.push_back(jsontest::Value{jsontest::Value::Type::kString, false, 0, member.first, {}, {}}.Utf8());
  EXPECT_EQ(names, (std::vector<std::string>{"command", "started", "finished", "computer", "build", "exitCode", "counts",
                                             "preCleanup", "components"}));
  EXPECT_EQ(doc["computer"].Utf8(), "PC\xC3\x84");
  // The exit code is the one given in the run's information. It stays 0 here although the record
  // holds a failed item, so it is not worked out from the outcomes.
  EXPECT_EQ(doc["exitCode"].number, 0);
  std::vector<std::string> outcomes;
  for (const auto& member : doc["counts"].members) outcomes.push_back(jsontest::Value{jsontest::Value::Type::kString, false, 0, member.first, {}, {}}.Utf8());
  // Outcomes that did not occur are listed too, with a count of 0, so a reader of the document can
  // rely on the names being there. The counts cover the pre-cleanup and the components together:
  // four items here, one each for removed, failed, pending-restart and absent.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"removed", "absent", "kept", "refused", "failed", "pending-restart",
                                                "would-remove"}));
  EXPECT_EQ(doc["counts"]["removed"].number, 1);
  EXPECT_EQ(doc["counts"]["failed"].number, 1);
  EXPECT_EQ(doc["counts"]["pending-restart"].number, 1);
  EXPECT_EQ(doc["counts"]["absent"].number, 1);
  EXPECT_EQ(doc["counts"]["would-remove"].number, 0);
  ASSERT_EQ(doc["preCleanup"].array.size(), 2u);
  EXPECT_EQ(doc["preCleanup"].array[1]["kind"].Utf8(), "product");
  EXPECT_EQ(doc["preCleanup"].array[1]["code"].number, 1605);
  ASSERT_EQ(doc["components"].array.size(), 2u);
  const jsontest::Value& panel = doc["components"].array[0];
  EXPECT_EQ(panel["key"].Utf8(), "Tarvo \"Panel\"");
  EXPECT_EQ(panel["type"].Utf8(), "application");
  EXPECT_EQ(panel["status"].Utf8(), "Warn");
  ASSERT_EQ(panel["items"].array.size(), 2u);
  const jsontest::Value& file = panel["items"].array[0];
  for (const char* member : {"kind", "entry", "target", "outcome", "reason", "code"}) EXPECT_TRUE(file.Has(member));
  // The target's doubled backslashes are part of the value. Each pair becomes four characters in
  // the JSON text and two again when read, so neither side may fold them.
  EXPECT_EQ(file["target"].Utf8(), "C:\\\\Tarvo\\\\a.sys");
  EXPECT_EQ(file["code"].number, 32);
  EXPECT_EQ(panel["items"].array[1]["code"].number, -1);
  EXPECT_TRUE(doc["components"].array[1]["items"].array.empty());
  // The same record gives the same bytes.
  EXPECT_EQ(results::ItemsJson(run, record), text);
}

TEST_F(ItemResultsTest, APreviewRecordsARemovalAsWouldRemove) {
  results::Record record;
  // Set before the items are added, because Add itself puts the other outcome in place. Only a
  // removal is changed: an absent item is absent in a preview too.
  record.preview = true;
  record.Add({Kind::kFile, L"a", L"C:\\a", Outcome::kRemoved, L"", 0});
  record.Add({Kind::kFile, L"b", L"C:\\b", Outcome::kAbsent, L"", 0});
  EXPECT_EQ(record.preCleanup[0].outcome, Outcome::kWouldRemove);
  EXPECT_EQ(record.preCleanup[1].outcome, Outcome::kAbsent);
}

TEST_F(ItemResultsTest, TimesCarryTheirOffsetFromUtc) {
  // The month counts from zero, so the 2 after the year is written as 03. The weekday that follows
  // the day does not appear in the text.
  const platform::LocalTime t{2013, 2, 5, 2, 14, 7, 9};
  EXPECT_EQ(results::IsoTime(t, 60), L"2013-03-05T14:07:09+01:00");
  // Offsets are in minutes: 330 is 5 hours and 30 minutes, and the sign stands once in front of
  // both parts. A zero offset is written as +00:00 and not as Z.
  EXPECT_EQ(results::IsoTime(t, -330), L"2013-03-05T14:07:09-05:30");
  EXPECT_EQ(results::IsoTime(t, 0), L"2013-03-05T14:07:09+00:00");
  machine.system.utcOffsetMinutes = 345;
  machine.system.environment[L"COMPUTERNAME"] = L"TESTPC";
  // StartRun takes the time, the offset, the computer name and the build from the machine, so they
  // are set before the call. The 345 minutes give +05:45.
  const results::RunInfo run = results::StartRun(L"tarvoclean run");
  EXPECT_EQ(run.started, L"2013-03-05T14:07:09+05:45");
  EXPECT_EQ(run.computer, L"TESTPC");
  EXPECT_EQ(run.build, L"6.1.7601");
}

}  // namespace

namespace {

TEST(ReportPageItems, FailuresComeFirstTextIsEscapedAndErrorsFillTheirSection) {
  // A small stand-alone page with the two places the function fills. The link to #errmsg comes
  // before the anchor of that name, so a search for the bare word would find the wrong spot.
  const std::wstring html =
      L"<html><body><a href=\"#errmsg\">Fail</a><a name=\"errmsg\">Error Messages</a>"
      L"<table class=\"box\" style=\"x\"></table></body></html>";
  results::Record record;
  record.Add({Kind::kInstallManager, L"Ondix", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\X", Outcome::kRemoved, L"", 0});
  record.BeginComponent(L"Tarvo<Panel>", L"application");
  // The outcomes are added in an order unlike the one expected on the page, so merely keeping the
  // record's order would fail. Each target carries its outcome's name, to be found by, and an
  // ampersand, to show that it is escaped.
  for (const Outcome outcome : {Outcome::kAbsent, Outcome::kRemoved, Outcome::kKept, Outcome::kRefused,
                                Outcome::kPendingRestart, Outcome::kFailed})
    record.Add({Kind::kFile, L"e", std::wstring(L"C:\\") + results::OutcomeName(outcome) + L"&", outcome, L"", 0});
  record.EndComponent(L"Warn");
  const std::wstring page = CReportPage::WithItemsAndErrors(html, record, {L"Error::Main::a <b>"});
  // The error line sits in the section's own table, escaped.
  const std::size_t section = page.find(L"name=\"errmsg\"");
  const std::size_t error = page.find(L"<tr><td class=\"error\">Error::Main::a &lt;b&gt;</td></tr>");
  ASSERT_NE(error, std::wstring::npos) << text::ToUtf8(page);
  EXPECT_LT(section, error);
  // The first closing table tag after the anchor ends the section's table, so the error row must
  // come before it.
  EXPECT_LT(error, page.find(L"</table>", section));
  // The items before the page's end, the component's outcomes failures first.
  const std::size_t items = page.find(L"<div id=\"items\">");
  ASSERT_NE(items, std::wstring::npos);
  EXPECT_LT(items, page.find(L"</body>"));
  EXPECT_NE(page.find(L"Tarvo&lt;Panel&gt; (application): Warn"), std::wstring::npos);
  std::size_t at = page.find(L"Tarvo&lt;Panel&gt;");
  for (const wchar_t* outcome : {L"failed", L"pending-restart", L"refused", L"kept", L"removed", L"absent"}) {
    // Each search starts where the last one matched, so a row that stands too early on the page is
    // not found and the test fails there. That checks the order without comparing whole pages.
    const std::size_t next = page.find(std::wstring(L"C:\\") + outcome + L"&amp;", at);
    ASSERT_NE(next, std::wstring::npos) << text::ToUtf8(outcome);
    at = next;
  }
  // Nothing to show: the stylesheet's page as it was.
  EXPECT_EQ(CReportPage::WithItemsAndErrors(html, results::Record{}, {}), html);
}

TEST(ReportPageItems, ErrorLinesAreThisRunsOnly) {
  // The last start line marks where this run begins, so the earlier run's error is left out. A
  // line counts only if it begins with Error::, which leaves out the warning with that word
  // further in. The lines come back without their line ends.
  const std::string log =
      "\r\n--- Start Time: Mon\r\nError::Main::earlier run\r\n\r\n--- Start Time: Tue\r\n"
      "Info::Main::x\r\nError::Main::this run\r\nError::CDeleteFiles::y::z\r\nWarning::Error::not a level\r\n";
  EXPECT_EQ(CReportPage::ErrorLinesOfThisRun(log),
            (std::vector<std::wstring>{L"Error::Main::this run", L"Error::CDeleteFiles::y::z"}));
  // A log without a start line (the engine alone): all of it is this run's.
  EXPECT_EQ(CReportPage::ErrorLinesOfThisRun("Error::A::b\r\nInfo::C::d\r\n"),
            (std::vector<std::wstring>{L"Error::A::b"}));
  EXPECT_TRUE(CReportPage::ErrorLinesOfThisRun("").empty());
}

}  // namespace

namespace {

// Calls the file removal directly, without the engine or a configuration. The record is shared
// with the other tests and is cleared on both sides for that reason.
class DriverPackageItemTest : public simtest::MachineTest {
 protected:
  DriverPackageItemTest() { results::CurrentRecord().Clear(); }
  ~DriverPackageItemTest() override { results::CurrentRecord().Clear(); }
};

TEST_F(DriverPackageItemTest, ThePackageStepRecordsThePackageItTookOrKept) {
  // The two texts differ only in the Provider line, so that line alone decides between the package
  // being removed and being kept.
  const std::string makers = "[Version]\r\nSignature=\"$Windows NT$\"\r\nProvider=Tarvo\r\n";
  const std::string others = "[Version]\r\nSignature=\"$Windows NT$\"\r\nProvider=Vexlow\r\n";
  const std::wstring pattern = L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\tarvoexample*";
  struct Case {
    const char* what;
    std::function<void(sim::Machine&)> plant;
    std::wstring entry;
    Outcome outcome;
    std::int64_t code;
    const wchar_t* reason;
  };
  const Case cases[] = {
      {"the maker's package",
       [&](sim::Machine& m) { m.driverPackages.PlantPackage(L"tarvoexample.inf_amd64_1a2b", L"tarvoexample.inf", makers); },
       pattern, Outcome::kRemoved, 0, L""},
      {"no package matches", [](sim::Machine&) {}, pattern, Outcome::kAbsent, 0, L""},
      {"another maker's package: the provider rule",
       [&](sim::Machine& m) { m.driverPackages.PlantPackage(L"tarvoexample.inf_amd64_1a2b", L"tarvoexample.inf", others); },
       pattern, Outcome::kKept, 0, L"provider rule"},
      {"refused by the library and still in the store",
       [&](sim::Machine& m) {
         m.driverPackages.PlantPackage(L"tarvoexample.inf_amd64_1a2b", L"tarvoexample.inf", makers);
         // The package has the maker's provider, so the provider rule lets it through and the
         // uninstall call is reached. The code set here must then appear in the item.
         m.kernel.Fail("DriverPackageUninstallW", L"", err::kDriverStoreDeleteFailed, 1);
       },
       pattern, Outcome::kFailed, err::kDriverStoreDeleteFailed, L"still in the driver store"},
      {"a pattern that names no package",
       [](sim::Machine&) {}, L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\*", Outcome::kRefused, 0,
       L"names no package"},
  };
  for (const Case& c : cases) {
    sim::Machine m;
    auto g = m.Install();
    c.plant(m);
    results::CurrentRecord().Clear();
    (void)CDeleteFiles().DeleteDirs({c.entry});
    // No component was begun, so the step's item lands in the pre-cleanup list. Exactly one is
    // expected even when no package matches.
    const auto& items = results::CurrentRecord().preCleanup;
    ASSERT_EQ(items.size(), 1u) << c.what;
    EXPECT_EQ(items[0].kind, Kind::kDriverPackage) << c.what;
    EXPECT_EQ(items[0].entry, c.entry) << c.what;
    EXPECT_EQ(text::ToUtf8(results::OutcomeName(items[0].outcome)), text::ToUtf8(results::OutcomeName(c.outcome)))
        << c.what << ": " << text::ToUtf8(items[0].reason);
    EXPECT_EQ(items[0].code, c.code) << c.what;
    if (*c.reason == L'\0')
      EXPECT_EQ(items[0].reason, L"") << c.what;
    else
      EXPECT_NE(items[0].reason.find(c.reason), std::wstring::npos) << c.what << ": " << text::ToUtf8(items[0].reason);
    // Only these outcomes concern a package that was found, and the target must then name its
    // folder in the store and not just repeat the pattern. For the others there is no such folder
    // to name.
    if (c.outcome == Outcome::kRemoved || c.outcome == Outcome::kKept || c.outcome == Outcome::kFailed) {
      EXPECT_NE(items[0].target.find(L"tarvoexample.inf_amd64_1a2b"), std::wstring::npos) << c.what;
    }
    m.kernel.ClearFaults();
  }
}

}  // namespace
