// PerformCleanup end to end over the simulated machine: which components run,
// in which order their steps reach the machine, how results fold into the
// run's status, the report it leaves and the lines it logs.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineFixture.h"

namespace {

namespace err = platform::err;

using enginetest::Document;
using enginetest::Entry;
using enginetest::ExpectInOrder;
using enginetest::Lines;
using platform::kHkeyLocalMachine;

// The class texts differ in letter case on purpose: this one is upper case, kHid and kAudio are
// lower case, so tests can pass a class spelled unlike the document.
const char kDisplay[] = "{4D36E968-E325-11CE-BFC1-08002BE10318}";
const char kHid[] = "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}";
// Apart from case this differs from kDisplay in one digit, 96c against 968, so a comparison that
// ignored more than case would confuse the two classes.
const char kAudio[] = "{4d36e96c-e325-11ce-bfc1-08002be10318}";
// Several application entries share this code, so entries are told apart by their key, which is
// also what the status map and the report lines use.
const char kAppCode[] = "{8F83EC19-A06B-5E57-A2AB-D78EF320F662}";

// Builds one group with a single kind of item: FILES, FILE and {a, b} give
// <FILES><FILE>a</FILE><FILE>b</FILE></FILES>. Values go in unescaped, so a caller must pass text
// that is already valid XML. An empty list gives an empty group.
std::string Items(const std::string& group, const std::string& item, std::initializer_list<const char*> values) {
  std::string out = "<" + group + ">";
  for (const char* v : values) out += "<" + item + ">" + v + "</" + item + ">";
  return out + "</" + group + ">";
}

// The whole log line for a component's start. Tests compare it for equality, not as a substring,
// so TarvoDisplay is not counted when TarvoDisplay64 runs.
std::string Performing(const std::string& key) {
  return "Info::CCleanup::PerformCleanup. Performing Cleanup for Component::" + key;
}

// Adds nothing to the engine fixture. Tests that need a fresh machine for each case install a
// second one locally and drive CCleanup directly instead of through Run.
class CleanupRunTest : public enginetest::EngineTest {};

// Pins the complete log of the smallest run that has a component. The comparison is exact, so a
// new, missing or reordered line anywhere in the engine's normal path shows up here first.
TEST_F(CleanupRunTest, EntryWithoutItemsSucceedsWithTheRunsLinesOnly) {
  EXPECT_EQ(Run(Document("", Entry("Applications", "TarvoHelp", kAppCode, ""))), 1);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "Success::ValidateConfigXMLExists::XML Loaded Sucessfully",
                            "Info::PerformCleanup::Entered PerformCleanup",
                            "Info::CreateComponentsFactory::Returning Application",
                            Performing("TarvoHelp"),
                            "Info::CCleanupHelper::StartCleanup::Entered StartCleanup",
                            "Info::CCleanupHelper::StartCleanup::class CApplicationUtility Cleanup Functionality",
                            "Info::Main::Leftover check: 0 of 0 items still present",
                        }));
  // The newline and tab belong to the match: the result has to follow directly on its own
  // description, so another entry's result cannot satisfy it.
  EXPECT_NE(ReportText().find("<description>TarvoHelp</description>\n\t<result>Succeed</result>"), std::string::npos);
  EXPECT_TRUE(files.Exists(temp + L"\\report.xml.xsl"));
}

TEST_F(CleanupRunTest, StepResultsFoldIntoTheComponentAndTheRun) {
  struct Case {
    const char* what;
    // Tested as zero or not zero: b.sys is the file held, and a.sys can be deleted in all four
    // cases.
    int held;  // how many of the two files are held open (their deletion fails with 32)
    bool registryFails;
    int expected;
    const char* result;
  };
  // In these rows the lowest result wins at both levels. In row two a.sys goes and b.sys stays, so
  // the file step gives 0; the registry step gives 1, the component 0, and the run takes 0 over
  // the other entry's 1. In row three the files give 1 but the registry step -1, so the component
  // and the run are both -1.
  const Case cases[] = {
      {"every step handled", 0, false, 1, "Succeed"},
      {"one of two files left: partial", 1, false, 0, "Warn"},
      {"registry step handled nothing", 0, true, -1, "Fail"},
      {"partial files and a failed registry step", 1, true, -1, "Fail"},
  };
  // The raw strings keep both backslashes, so the document holds doubled separators and no drive.
  // The engine has to turn Tarvo\\a.sys into the single-separator path on drive C that is planted
  // below.
  const std::string doc = Document(
      Entry("Drivers", "TarvoAudio", std::string(kHid) + ";tvaud",
            Items("FILES", "FILE", {R"(Tarvo\\a.sys)", R"(Tarvo\\b.sys)"}) +
                Items("REGISTRY", "RVAL", {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvAudio)"})),
      Entry("Applications", "TarvoHelp", kAppCode, ""));
  for (const Case& c : cases) {
    // A new machine for each case, because a run deletes the files and the key that the next case
    // needs to find again.
    sim::Machine m;
    auto g = m.Install();
    // The stylesheet's content does not matter here, since the test reads the XML report and not
    // the page made from it.
    m.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110), "x");
    m.files.PlantFile(config, fixtures::AsShipped(doc));
    m.files.PlantFile(L"C:\\Tarvo\\a.sys", "x");
    m.files.PlantFile(L"C:\\Tarvo\\b.sys", "x");
    if (c.held) m.files.HoldOpen(L"C:\\Tarvo\\b.sys");
    m.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\TvAudio");
    // The fault is tied to this call and this key, so the file step keeps its own result and the
    // case shows how the two combine.
    if (c.registryFails) m.kernel.Fail("SHDeleteKeyW", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TvAudio", err::kInvalidFunction);
    CCleanup cleanup(config);
    // Loading has to come first: PerformCleanup without a loaded document returns 1 and runs
    // nothing, which would look like success in the first case.
    ASSERT_EQ(cleanup.ValidateConfigXMLExists(), 1);
    EXPECT_EQ(cleanup.PerformCleanup({}), c.expected) << c.what;
    // The failing driver lowers the run's result but not its neighbour's: statuses fold upwards
    // into the run, never sideways between components.
    EXPECT_EQ(g_componentStatus.at(L"TarvoHelp"), 1) << c.what;
    const std::string text = enginetest::FromUtf16Le(m.files.Content(report));
    EXPECT_NE(text.find(std::string("<description>TarvoAudio</description>\n\t<result>") + c.result), std::string::npos)
        << c.what << "\n" << text;
    // The status map and the package list are globals that outlive both the CCleanup and the
    // machine, so they are emptied by hand before the next case runs the same keys.
    g_componentStatus.clear();
    g_packages.clear();
  }
}

TEST_F(CleanupRunTest, ServicesStopThenStartThenDeleteWhateverTheDocumentOrder) {
  // The states are the opposite of what the document asks for, so both the stop and the start have
  // a real change to make and appear in the journal.
  machine.services.PlantService(L"TvStop", platform::kServiceRunning);
  machine.services.PlantService(L"TvStart", platform::kServiceStopped);
  for (const wchar_t* name : {L"TvGone1", L"TvGone2", L"TvGone3"}) machine.services.PlantService(name);
  // Written out by hand because Items can hold one kind of item per group. The kinds are mixed as
  // delete, start, delete, stop, delete, so following document order would produce a different
  // journal.
  const std::string services = "<SERVICES><SERVICEDELETE>TvGone1</SERVICEDELETE><SERVICESTART>TvStart</SERVICESTART>"
                               "<SERVICEDELETE>TvGone2</SERVICEDELETE><SERVICESTOP>TvStop</SERVICESTOP>"
                               "<SERVICEDELETE>TvGone3</SERVICEDELETE></SERVICES>";
  EXPECT_EQ(Run(Document(Entry("Drivers", "TarvoAudio", std::string(kHid) + ";tvaud", services), "")), 1);
  std::vector<std::wstring> changes;
  // The journal is filtered by text: ControlService, StartServiceW and DeleteService all contain
  // "Service", while none of the planted names do, so a match comes from the call.
  for (const std::wstring& change : machine.kernel.journal)
    if (change.find(L"Service") != std::wstring::npos) changes.push_back(change);
  // Sorting is by kind alone. Within the deletions the document order 1, 2, 3 is kept.
  EXPECT_EQ(changes, (std::vector<std::wstring>{L"ControlService stop TvStop", L"StartServiceW TvStart",
                                                L"DeleteService TvGone1", L"DeleteService TvGone2",
                                                L"DeleteService TvGone3"}));
  // One line for each kind, in the order they run: one service to stop, one to start, three to
  // delete.
  ExpectInOrder(LogLines(), {"Info::CCleanupHelper::CleanupServices::Number of services:1",
                             "Info::CCleanupHelper::CleanupServices::Number of services:1",
                             "Info::CCleanupHelper::CleanupServices::Number of services:3"});
}

// One item of each kind, each with its own target on the machine, so that every step leaves a
// distinct call in the journal.
TEST_F(CleanupRunTest, StepsReachTheMachineInTheirFixedOrder) {
  machine.processes.Start(L"tvpanel.exe");
  machine.services.PlantService(L"TvPanelSrv");
  machine.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\TvPanel");
  // A KVAL path ends in the value's name: HKEY_LOCAL_MACHINE\SOFTWARE\Run\TvPanel means value
  // TvPanel under SOFTWARE\Run. An RVAL path names a whole key, so the two items lead to different
  // registry calls.
  machine.registry.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Run", L"TvPanel");
  files.PlantFile(L"C:\\Tarvo\\panel.exe", "x");
  // The directory does not contain panel.exe, so removing one leaves the other for its own step.
  files.PlantDir(L"C:\\Tarvo\\Panel");
  // Groups in the reverse of the order they run in.
  const std::string items = Items("DIRECTORIES", "DIRECTORY", {R"(Tarvo\\Panel)"}) +
                            Items("FILES", "FILE", {R"(Tarvo\\panel.exe)"}) +
                            Items("REGISTRY", "KVAL", {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Run\\TvPanel)"}) +
                            Items("REGISTRY", "RVAL", {R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvPanel)"}) +
                            Items("SERVICES", "SERVICEDELETE", {"TvPanelSrv"}) +
                            Items("PROCESSES", "PROCESSSTOP", {"tvpanel.exe"});
  EXPECT_EQ(Run(Document("", Entry("Applications", "TarvoPanel", kAppCode, items))), 1);
  std::vector<std::wstring> kinds;
  for (const std::wstring& change : machine.kernel.journal) {
    // The call's name is the text before the first space: "DeleteService TvPanelSrv" becomes
    // DeleteService. Runs of the same call collapse into one, so the number of calls a step makes
    // does not matter.
    const std::wstring call = change.substr(0, change.find(L' '));
    if (kinds.empty() || kinds.back() != call) kinds.push_back(call);
  }
  // Processes go first, then services, registry keys, registry values, files and finally
  // directories.
  const std::vector<std::wstring> order = {L"TerminateProcess", L"DeleteService", L"SHDeleteKeyW",
                                           L"RegDeleteValueW", L"DeleteFileW", L"SHFileOperationW"};
  std::size_t at = 0;
  // Looks for the expected order as a subsequence, so other journal calls in between are ignored.
  // Were SHDeleteKeyW to come before DeleteService and not again, the index would stop at 2 and
  // never reach 6.
  for (const std::wstring& kind : kinds)
    if (at < order.size() && kind == order[at]) ++at;
  EXPECT_EQ(at, order.size()) << "journal calls out of order";
}

// The application carries the display class as its code, yet it runs: the in-box check applies to
// drivers alone.
TEST_F(CleanupRunTest, InboxClassSkipsEveryDriverOfThatClassAndNothingElse) {
  const std::string doc = Document(Entry("Drivers", "TarvoDisplay", std::string(kDisplay) + ";tvdisp", "") +
                                       Entry("Drivers", "TarvoDisplay64", std::string(kDisplay) + ";tvdisp64", "") +
                                       Entry("Drivers", "TarvoHid", std::string(kHid) + ";tvhid", ""),
                                   Entry("Applications", "TarvoDisplayPanel", std::string(kDisplay), ""));
  // A single in-box class covers two entries here, since the match is on the class and not on the
  // driver's own name after the semicolon.
  EXPECT_EQ(Run(doc, {L"{4D36E968-E325-11CE-BFC1-08002BE10318}"}), 1);
  const std::vector<std::string> lines = LogLines();
  auto count = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
  EXPECT_EQ(count(Performing("TarvoDisplay")), 0);
  EXPECT_EQ(count(Performing("TarvoDisplay64")), 0);
  EXPECT_EQ(count(Performing("TarvoHid")), 1);
  EXPECT_EQ(count(Performing("TarvoDisplayPanel")), 1);
  EXPECT_EQ(count("Info::CCleanupHelper::IsthisInBoxDriver. InboxDriverName is::TarvoDisplay"), 1);
  const std::string text = ReportText();
  EXPECT_EQ(text.find("<description>TarvoDisplay</description>"), std::string::npos);
  EXPECT_EQ(text.find("<description>TarvoDisplay64</description>"), std::string::npos);
  EXPECT_NE(text.find("<description>TarvoHid</description>"), std::string::npos);
  // A skipped driver gets no status at all, not even a success, so it cannot influence anything
  // that reads the map.
  EXPECT_EQ(g_componentStatus.count(L"TarvoDisplay"), 0u);
}

TEST_F(CleanupRunTest, InboxTextsMatchInAnyCaseAndADuplicateLogsTwice) {
  // A class GUID is the same class in any case: an in-box class spelled otherwise than the
  // document spells it still spares its drivers.
  const std::string doc = Document(Entry("Drivers", "TarvoDisplay", std::string(kDisplay) + ";tvdisp", "") +
                                       Entry("Drivers", "TarvoHid", std::string(kHid) + ";tvhid", "") +
                                       Entry("Drivers", "TarvoAudio", std::string(kAudio) + ";tvaudio", ""),
                                   "");
  // Passed twice below, around the other class. The document's kHid is lower case, and its in-box
  // text is given in upper case.
  const std::wstring display = L"{4D36E968-E325-11CE-BFC1-08002BE10318}";
  EXPECT_EQ(Run(doc, {display, L"{745A17A0-74D3-11D0-B6FE-00A0C90F57DA}", display}), 1);
  const std::vector<std::string> lines = LogLines();
  // Two lines for one driver show that the comparison goes through the whole in-box list and does
  // not stop at the first match.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Info::CCleanupHelper::IsthisInBoxDriver. InboxDriverName is::TarvoDisplay"),
            2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Info::CCleanupHelper::IsthisInBoxDriver. InboxDriverName is::TarvoHid"),
            1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Performing("TarvoHid")), 0);
  // The near twin of the display class still runs, so ignoring case has not widened the match.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Performing("TarvoAudio")), 1);
}

TEST_F(CleanupRunTest, DocumentWithoutEntriesGivesOneAndNoReport) {
  // Two ways of having nothing to do: a document built with no entries in either group, and a bare
  // root element.
  for (const std::string& doc : {Document("", ""), std::string("<?xml version=\"1.0\"?>\n<ROOT/>\n")}) {
    ClearLog();
    EXPECT_EQ(Run(doc), 1);
    // Even the leftover line is missing, which a run with one entry without items does write: the
    // run ends before that point.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Success::ValidateConfigXMLExists::XML Loaded Sucessfully",
                                                    "Info::PerformCleanup::Entered PerformCleanup"}));
    EXPECT_FALSE(files.Exists(report));
    EXPECT_FALSE(files.Exists(report + L".xsl"));
  }
}

TEST_F(CleanupRunTest, ReportCarriesTheEntrysOwnVersionAndSize) {
  // The nested Extra element repeats both attribute names with other values. Reading attributes
  // from anywhere below the entry would put 9.9 and 7 in the report instead of 3.1 and 90.
  const std::string doc =
      Document("", Entry("Applications", "TarvoHelp", kAppCode, "<Extra productver=\"9.9\" size=\"7\"/>", "3.1", "90") +
                       Entry("Applications", "TarvoOdd", kAppCode, "", "1.0", "ninety"));
  EXPECT_EQ(Run(doc), 1);
  const std::string text = ReportText();
  EXPECT_NE(text.find("<description>TarvoHelp</description>\n\t<result>Succeed</result>\n\t<version>3.1</version>\n\t"
                      "<size>90 </size>"),
            std::string::npos)
      << text;
  // A size without digits is shown as 1, and the entry still succeeds. The space after the number
  // is part of the report's format.
  EXPECT_NE(text.find("<description>TarvoOdd</description>\n\t<result>Succeed</result>\n\t<version>1.0</version>\n\t"
                      "<size>1 </size>"),
            std::string::npos);
}

TEST_F(CleanupRunTest, SizeIsReadAsTheRuntimeReadsANumber) {
  struct Case {
    const char* size;
    std::int32_t expected;
  };
  // Leading blanks are skipped and reading stops at the first character that is no digit, so "
  // 12abc" gives 12 and an empty text 0. Values beyond 32 bits are held at the nearest limit
  // instead of wrapping. The lowest limit is written as a subtraction because 2147483648 does not
  // fit an int.
  const Case cases[] = {{" 12abc", 12}, {"-5", -5}, {"", 0}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
  std::string entries;
  // Each case needs its own key, since entries with the same key share one package and the count
  // below would fall short.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    entries += Entry("Applications", "Tarvo" + std::to_string(i), kAppCode, "", "1", cases[i].size);
  EXPECT_EQ(Run(Document("", entries)), 1);
  // Fatal on purpose: the loop below advances an iterator once per case and would run past the end
  // of a shorter list.
  ASSERT_EQ(g_packages.size(), std::size(cases));
  // The keys Tarvo0 to Tarvo4 are in the same order by document and by name, so packages and cases
  // line up.
  auto package = g_packages.begin();
  for (const Case& c : cases) EXPECT_EQ((package++)->size, c.expected) << c.size;
}

TEST_F(CleanupRunTest, ReaderIsReleasedAndALaterRunDoesNothing) {
  EXPECT_EQ(Run(Document("", Entry("Applications", "TarvoHelp", kAppCode, ""))), 1);
  // Both globals are null once the run is over, which is what makes the second run below find
  // nothing to read.
  EXPECT_EQ(g_parser, nullptr);
  EXPECT_EQ(g_report, nullptr);
  ClearLog();
  // A new object on the same path does not load the document by itself. With no reader left, the
  // run logs its entry line and returns 1.
  EXPECT_EQ(CCleanup(config).PerformCleanup({}), 1);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Info::PerformCleanup::Entered PerformCleanup"}));
}

// ---- the run cannot read as success when it did not finish ------------------------

TEST_F(CleanupRunTest, EntriesThatCannotBeReadFailTheRun) {
  struct Case {
    const wchar_t* query;
    const char* line;
  };
  const Case cases[] = {
      {L"ROOT//TarvoApplications//Applications//@Key", "Exception::CParseXML::ReadApps::Inside Catch"},
      // The other group alone is not run either.
      {L"ROOT//TarvoDrivers//@Key", "Exception::CParseXML::ReadDrivers::Inside Catch"},
  };
  const std::string doc = Document(Entry("Drivers", "TarvoHid", std::string(kHid) + ";tvhid", ""),
                                   Entry("Applications", "TarvoHelp", kAppCode, ""));
  for (const Case& c : cases) {
    sim::Machine m;
    auto g = m.Install();
    m.files.PlantFile(config, fixtures::AsShipped(doc));
    CCleanup cleanup(config);
    ASSERT_EQ(cleanup.ValidateConfigXMLExists(), 1);
    // Set after the document has loaded, so the fault strikes when PerformCleanup queries the
    // entries and not during validation.
    m.kernel.Fail("selectNodes", c.query, static_cast<std::uint32_t>(platform::hr::kFail));
    EXPECT_EQ(cleanup.PerformCleanup({}), -1) << c.line;
    const std::string log = m.files.Content(LogFilePath());
    // The reader logs its own catch first and PerformCleanup logs one after it, so the error
    // travels up to the run instead of passing for an empty list.
    ExpectInOrder(Lines(log), {"Info::PerformCleanup::Entered PerformCleanup", c.line,
                               "Exception::CCleanup::PerformCleanup::Inside Catch"});
    // Nothing starts although the other group could be read: with half the entries unknown, no
    // component is run and no report is left.
    EXPECT_EQ(log.find("Performing Cleanup"), std::string::npos) << c.line;
    EXPECT_FALSE(m.files.Exists(report));
  }
}

// A report that cannot be written, by a failed call or an exception inside its writing, is
// logged and leaves the components' result; an earlier run's page beside it, which View Report
// would open first, goes with it.
TEST_F(CleanupRunTest, ReportThatCannotBeWrittenIsLoggedLeavesTheResultAndTakesAnEarlierPage) {
  struct Case {
    const char* call;
    std::wstring object;
    bool raise;
  };
  const std::wstring stylesheet = report + L".xsl";
  // The rows strike the report and its stylesheet at different calls, once as a call that returns
  // an error and otherwise as one that throws, because the two take different paths through the
  // engine.
  const Case cases[] = {
      {"StreamOpen", report, false},  {"StreamOpen", report, true},  {"StreamWrite", report, true},
      {"MoveFileW", report, true},    {"CreateFileW", report, true}, {"StreamOpen", stylesheet, false},
      {"StreamWrite", stylesheet, true},
  };
  const std::wstring page = temp + L"\\report.html";
  for (const Case& c : cases) {
    const std::string what = std::string(c.call) + " " + text::ToUtf8(c.object) + (c.raise ? " raises" : " fails");
    sim::Machine m;
    auto g = m.Install();
    m.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110),
                      fixtures::ShippedStylesheet());
    // The entry's one file is held open, so its component handles nothing and ends at -1. That
    // gives the run a result of its own that a report failure must not replace.
    m.files.PlantFile(config, fixtures::AsShipped(Document(
                                  "", Entry("Applications", "TarvoHelp", kAppCode,
                                            Items("FILES", "FILE", {R"(Tarvo\\a.sys)"})))));
    m.files.PlantFile(L"C:\\Tarvo\\a.sys", "x");
    m.files.HoldOpen(L"C:\\Tarvo\\a.sys");
    // An older report is already in place, so writing has to deal with an existing file as well as
    // with the fault.
    m.files.PlantFile(report, "previous");
    m.files.PlantFile(page, "<html>an earlier run</html>");
    if (c.raise) {
      m.kernel.Raise(c.call, c.object);
    } else {
      m.kernel.Fail(c.call, c.object, 5);
    }
    CCleanup cleanup(config);
    ASSERT_EQ(cleanup.ValidateConfigXMLExists(), 1);
    EXPECT_EQ(cleanup.PerformCleanup({}), -1) << what;  // the held file's component, not the report
    const std::string log = m.files.Content(LogFilePath());
    EXPECT_EQ(Lines(log).back(), "Error::CCleanup::PerformCleanup. Report not written::" + text::ToUtf8(report))
        << what;
    // An exception from writing the report is dealt with before it reaches the run's own catch,
    // which would otherwise log its line.
    EXPECT_EQ(log.find("Exception::CCleanup::PerformCleanup"), std::string::npos) << what;
    EXPECT_FALSE(m.files.Exists(page)) << what;
    // The report object is released on these failing paths too, as after a normal run.
    EXPECT_EQ(g_report, nullptr);
    g_componentStatus.clear();
    g_packages.clear();
  }
}

TEST_F(CleanupRunTest, NoTemporaryFolderMeansNoReportAtTheDrivesRoot) {
  // Loaded while the temporary folder is still there. It is taken away afterwards, so its absence
  // meets the cleanup run and not the loading.
  ASSERT_EQ(Load(Document("", Entry("Applications", "TarvoHelp", kAppCode, ""))), 1);
  files.tempPath.clear();
  // "\report.xml" would be the current drive's root on Windows: any touch of it is a fault.
  for (const wchar_t* path : {L"\\report.xml", L"\\report.xml.xsl", L"\\report.html"}) {
    // Four calls on each of three paths, twelve faults in all, covering opening, creating, moving
    // and deleting.
    for (const char* call : {"StreamOpen", "CreateFileW", "MoveFileW", "DeleteFileW"}) machine.kernel.Raise(call, path);
  }
  EXPECT_EQ(CCleanup(config).PerformCleanup({}), 1);
}

// ---- the page beside the report ----------------------------------------------------

TEST_F(CleanupRunTest, PageShowsEveryPackageWithItsResultAndVersion) {
  files.PlantFile(L"C:\\Tarvo\\a.sys", "x");
  files.HoldOpen(L"C:\\Tarvo\\a.sys");
  // The names are escaped in the document, decoded when read and escaped again in the page, so a
  // lost or doubled escape would break the match on "Tarvo &amp; Help" or "2&lt;3".
  const std::string doc =
      Document(Entry("Drivers", "TarvoAudio", std::string(kHid) + ";tvaud", Items("FILES", "FILE", {R"(Tarvo\\a.sys)"}),
                     "6.0.1", "12"),
               Entry("Applications", "Tarvo &amp; Help", kAppCode, "", "2&lt;3", "4"));
  EXPECT_EQ(Run(doc), -1);
  const std::string page = files.Content(temp + L"\\report.html");
  // The page words results differently from the report: Succeed appears as Success, and a Fail is
  // a link to the error message's anchor.
  for (const char* expected : {"Tarvo &amp; Help", "TarvoAudio", "6.0.1", "2&lt;3", "Packages for uninstall",
                               ">Success<", "#errmsg\">Fail</a>", "charset=UTF-8"})
    EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n" << page;
}

TEST_F(CleanupRunTest, PageThatCannotBeMadeIsLoggedAndAnEarlierPageRemoved) {
  const std::wstring page = temp + L"\\report.html";
  // The three ways a page can be missing: the transformation returns an error, throws, or succeeds
  // with nothing to write. All must end in the same log line and the same files.
  enum class Fault { kFails, kRaises, kEmptyPage };
  for (Fault fault : {Fault::kFails, Fault::kRaises, Fault::kEmptyPage}) {
    const char* what = fault == Fault::kFails ? "failure" : fault == Fault::kRaises ? "exception" : "empty page";
    sim::Machine m;
    auto g = m.Install();
    // A stylesheet whose one template writes nothing: the transformation succeeds with no page.
    const std::string stylesheet =
        fault != Fault::kEmptyPage ? fixtures::ShippedStylesheet()
                                   : "<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" "
                                     "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n<xsl:output method=\"html\"/>\n"
                                     "<xsl:template match=\"/\"/>\n</xsl:stylesheet>\n";
    m.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110),
                      stylesheet);
    m.files.PlantFile(config, fixtures::AsShipped(Document("", Entry("Applications", "TarvoHelp", kAppCode, ""))));
    m.files.PlantFile(page, "<html>an earlier run</html>");
    if (fault == Fault::kRaises) {
      m.kernel.Raise("transformNode", L"");
    } else if (fault == Fault::kFails) {
      m.kernel.Fail("transformNode", L"", static_cast<std::uint32_t>(platform::hr::kFail));
    }
    CCleanup cleanup(config);
    ASSERT_EQ(cleanup.ValidateConfigXMLExists(), 1);
    // The run's result is the components' alone, whatever became of the page.
    EXPECT_EQ(cleanup.PerformCleanup({}), 1) << what;
    // The XML report is complete without the page, so it stays. The earlier page goes, as it would
    // show another run's results beside this report.
    EXPECT_TRUE(m.files.Exists(report)) << what;
    const std::vector<std::string> lines = Lines(m.files.Content(LogFilePath()));
    EXPECT_EQ(lines.back(), "Error::CCleanup::PerformCleanup. Report page not written::" + text::ToUtf8(page)) << what;
    EXPECT_FALSE(m.files.Exists(page)) << what;
    g_componentStatus.clear();
    g_packages.clear();
  }
}

// One key named by two entries: each entry's component takes the items of every entry of the
// key, so the later component meets what the earlier one left. The report lists the key once,
// with the first entry's version, and the later status is the key's: in the report, the status
// map and the run's result.
TEST_F(CleanupRunTest, KeyListedTwiceKeepsTheFirstPackageAndTheLaterStatus) {
  files.PlantFile(L"C:\\Tarvo\\a.sys", "x");
  // The last argument limits the fault to one call: the first component's deletion fails and the
  // second component's deletion of the same file succeeds.
  machine.kernel.Fail("DeleteFileW", L"C:\\Tarvo\\a.sys", err::kSharingViolation, 1);  // held while the first one runs
  // Only the first entry lists the file. The second can delete it just because items are gathered
  // by key.
  const std::string applications =
      Entry("Applications", "TarvoHelp", kAppCode, Items("FILES", "FILE", {R"(Tarvo\\a.sys)"}), "1.0") +
      Entry("Applications", "TarvoHelp", kAppCode, "", "2.0");
  // The key's status is first -1 and is then replaced by 1. Folding both components' results, as
  // is done for different keys, would give -1 here.
  EXPECT_EQ(Run(Document("", applications)), 1);
  const std::vector<std::string> lines = LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Performing("TarvoHelp")), 2);
  EXPECT_FALSE(files.Exists(L"C:\\Tarvo\\a.sys"));
  const std::string text = ReportText();
  const std::string block = "<description>TarvoHelp</description>\n\t<result>Succeed</result>\n\t<version>1.0</version>";
  const std::size_t first = text.find(block);
  ASSERT_NE(first, std::string::npos) << text;
  // Starts one character after the first match so as not to find it again.
  const std::size_t second = text.find(block, first + 1);
  ASSERT_NE(second, std::string::npos) << text;  // once in each of the two sections
  // Searches for the description alone, so a third listing would be caught whatever result or
  // version it carried, including the second entry's 2.0.
  EXPECT_EQ(text.find("<description>TarvoHelp</description>", second + 1), std::string::npos);
  EXPECT_EQ(g_componentStatus.at(L"TarvoHelp"), 1);
}

}  // namespace
