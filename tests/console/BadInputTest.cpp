// tarvoclean's refusals: a wrong command line (87, nothing read or changed), a results folder
// that cannot hold the results (1603, nothing removed), another run in progress (1618), and
// the help.
#include <gtest/gtest.h>

#include "ConsoleFixture.h"
#include "Usage.h"
#include "platform/Errors.h"
#include "text/Text.h"

namespace {

using consoletest::ConsoleTest;
namespace err = platform::err;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The demo machine has this driver file and a full run deletes it, so finding it afterwards shows
// that the cleanup never got that far.
const wchar_t kDriverFile[] = L"C:\\Windows\\System32\\drivers\\tvdisp.sys";

TEST_F(ConsoleTest, TheHelpListsEveryCommandOptionExitCodeAndWhereResultsGo) {
  for (const wchar_t* word : {L"/?", L"-h", L"--help", L"HELP"}) {
    EXPECT_EQ(Run({word}), 0);
    EXPECT_EQ(out, cli::UsageText());
    // In these tests err is the fixture's string with the last run's standard error; the namespace
    // alias of the same name is meant only before "::".
    EXPECT_EQ(err, "");
  }
  // Each exit code is sought with its line break, indent and trailing space, so the entry for 1 is
  // not met by the line for 1602.
  for (const char* part : {"preview [/out DIR]", "run [/out DIR] [/quiet] [/noundo | /undo-max SIZE]",
                           "verify [/out DIR]", "restore DIR [/force]", "/quiet", "/noundo", "/undo-max SIZE", "/force", "\n  0 ",
                           "\n  1 ", "\n  3010 ", "\n  1602 ", "\n  1603 ", "\n  1618 ", "\n  87 ",
                           "%SystemRoot%\\Logs\\TarvoCleanup\\<command>-<yyyyMMdd-HHmmss>", "items.json"})
    EXPECT_TRUE(Has(out, part)) << part;
  EXPECT_TRUE(machine.kernel.journal.empty());
}

struct WrongLine {
  std::vector<std::wstring> args;
  const char* named;
};

TEST_F(ConsoleTest, AWrongCommandLineReadsAndChangesNothing) {
  const WrongLine lines[] = {
      {{}, "a command is needed"},
      {{L"clean"}, "unknown command \"clean\""},
      {{L"run", L"/forceful"}, "unknown option \"/forceful\""},
      {{L"restore", L"undo"}, "the bundle's folder \"undo\" is not a full path"},
      {{L"run", L"/out"}, "\"/out\" needs a folder"},
      {{L"run", L"/out", L""}, "\"/out\" is given an empty folder"},
      {{L"run", L"verify"}, "one command at a time"},
      {{L"run", L"/quiet", L"-quiet"}, "\"-quiet\" is given twice"},
      {{L"verify", L"/quiet"}, "\"/quiet\" belongs to run"},
      // A relative folder would depend on where the command was started.
      {{L"run", L"/out", L"results"}, "\"results\" is not a full path"},
  };
  for (const WrongLine& line : lines) {
    SCOPED_TRACE(line.named);
    EXPECT_EQ(Run(line.args), 87);
    // A backward search from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(err.rfind("tarvoclean: ", 0), 0u) << err;
    EXPECT_TRUE(Has(err, line.named)) << err;
    EXPECT_TRUE(Has(err, cli::UsageText()));
    EXPECT_EQ(out, "");
  }
  // Run does not clear the journal, so this one check covers all the lines tried above.
  EXPECT_TRUE(machine.kernel.journal.empty());
  EXPECT_FALSE(Exists(machine.files.tempPath + L"TarvoCleanupUtility.log")) << "the log was written";
  EXPECT_FALSE(machine.mutexes.Exists(L"TarvoCleanupUtility")) << "the mutex was taken";
}

// One way a results folder can be unusable: arrange sets it up on the machine, why must appear on
// standard error, and name becomes the test's suffix, so it may hold only letters, digits and
// underscores.
struct UnusableFolder {
  const char* name;
  void (*arrange)(sim::Machine&);
  const char* why;
};

// The rows fail at successive steps: the path is already a file, the folder cannot be created, and
// the probe file cannot be created in the folder. Error 5 in the texts is kAccessDenied.
const UnusableFolder kFolders[] = {
    {"a_file", [](sim::Machine& m) { m.files.PlantFile(L"C:\\Results\\run", "not a folder"); }, "is a file"},
    {"cannot_be_made",
     [](sim::Machine& m) { m.kernel.Fail("SHCreateDirectoryExW", L"C:\\Results\\run", err::kAccessDenied); },
     "cannot be made (error 5)"},
    {"cannot_be_written",
     [](sim::Machine& m) { m.kernel.Fail("CreateFileW", L"C:\\Results\\run\\tarvoclean.probe", err::kAccessDenied); },
     "cannot be written (error 5)"},
};

class ResultsFolder : public ConsoleTest, public ::testing::WithParamInterface<UnusableFolder> {};

TEST_P(ResultsFolder, ThatCannotHoldTheResultsStopsTheCommandBeforeAnythingIsRemoved) {
  GetParam().arrange(machine);
  // Arranging the machine may leave journal entries of its own, which must not count as changes by
  // the command.
  machine.kernel.journal.clear();
  for (const wchar_t* command : {L"run", L"preview", L"verify"}) {
    SCOPED_TRACE(text::ToUtf8(command));
    EXPECT_EQ(Run({command, L"/out", L"C:\\Results\\run"}), 1603);
    EXPECT_TRUE(Has(err, GetParam().why)) << err;
    EXPECT_TRUE(Has(err, "nothing was removed"));
  }
  EXPECT_TRUE(Exists(kDriverFile));
  // At most the folder itself was made.
  EXPECT_TRUE(ChangesBeyond(L"C:\\Results\\run").empty());
  EXPECT_FALSE(Exists(L"C:\\Results\\run\\items.json"));
}

INSTANTIATE_TEST_SUITE_P(Unusable, ResultsFolder, ::testing::ValuesIn(kFolders),
                         [](const ::testing::TestParamInfo<UnusableFolder>& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, AnotherRunInProgressIsLeftAlone) {
  // The holder is another process, so the ProcessEnded call in Run does not free the mutex and
  // each of the three commands meets it.
  machine.mutexes.PlantHeldElsewhere(L"TarvoCleanupUtility");
  for (const wchar_t* command : {L"run", L"preview", L"verify"}) {
    SCOPED_TRACE(text::ToUtf8(command));
    EXPECT_EQ(Run({command, L"/out", L"C:\\Results\\run"}), 1618);
    EXPECT_TRUE(Has(err, "another run of tarvoclean or TarvoCleanupUtil is in progress")) << err;
  }
  EXPECT_TRUE(Exists(kDriverFile));
  EXPECT_TRUE(machine.kernel.journal.empty());
}

TEST_F(ConsoleTest, TheDefaultResultsFolderIsInTheWindowsLogsByCommandAndTime) {
  ASSERT_EQ(Run({L"verify"}), 1);
  // The machine's clock: Tue Mar 05 14:07:09 2013.
  EXPECT_TRUE(Has(File(L"C:\\Windows\\Logs\\TarvoCleanup\\verify-20130305-140709\\items.json"),
                  "\"command\": \"tarvoclean verify\""));
  EXPECT_TRUE(Has(out, "results in C:\\Windows\\Logs\\TarvoCleanup\\verify-20130305-140709"));
}

TEST_F(ConsoleTest, NoEntryTakesTheResultsFolder) {
  // The document removes "Program Files\Tarvo\Control Centre" and "Program Files\Tarvo".
  const std::wstring folder = L"C:\\Program Files\\Tarvo\\Control Centre\\Results";
  // The exit code is 0 although entries are refused: protecting the results folder does not count
  // as a failure.
  ASSERT_EQ(Run({L"run", L"/out", folder}), 0) << out << err;
  const std::string items = File(folder + L"\\items.json");
  EXPECT_TRUE(Has(items, "\"command\": \"tarvoclean run\""));
  // Eight backslashes in this source are four in items.json and two once the JSON is decoded,
  // because the record's text already doubles each backslash of the path.
  EXPECT_TRUE(Has(items, "\"outcome\": \"refused\", \"reason\": \"it resolves to C:\\\\\\\\Program Files\\\\\\\\Tarvo, "
                        "a folder that holds the results folder of this run\""))
      << items.substr(0, 300);
  EXPECT_FALSE(File(folder + L"\\report.xml").empty());
  // Once the command is over, the folder is an ordinary one again.
  ASSERT_EQ(Run({L"run", L"/out", L"C:\\Results\\again"}), 0) << out << err;
  // The second run removes the first one's results along with the maker's folder, which it could
  // not do if the protection carried over from run to run.
  EXPECT_FALSE(Exists(folder));
}

}  // namespace
