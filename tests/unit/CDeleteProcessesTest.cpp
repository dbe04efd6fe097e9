/*
 * Checks, on a simulated machine, how CDeleteProcesses finds processes by name, ends them and
 * reports what it could not do. A typical case starts processes, scripts failing or throwing
 * platform calls, runs one worker method, and then compares the return value and the whole log
 * text. Many cases also compare which processes are still running and whether handles were left
 * open. The table-driven tests build a new machine for each case so that scripted failures and log
 * text cannot carry over, while the others use the fixture's machine. Failures must be scripted
 * before the worker call they are meant to hit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "Machine.h"
#include "LogLines.h"
#include "SimMachineFixture.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteProcesses.h"

namespace {

namespace err = platform::err;

// The log texts below are compared character for character, so a change of wording, order or line
// ending in the worker fails these tests.
std::string Stopping(const std::string& name) {
  return "Info::CDeleteProcesses::StopTarvoProcesses::Stopping the Processes:" + name + "\r\n";
}
std::string Stopped(const std::string& name) {
  return "Success::CDeleteProcesses::StopeachProcess::Stopped the Process:" + name + "\r\n";
}
// Nothing separates the name from the text after it: for Example.exe and 31 the line ends in "not
// Stopped:Example.exeError Code is:31".
std::string NotStopped(const std::string& name, int code) {
  return "Error::CDeleteProcesses::StopeachProcess::CDeleteProcesses::StopeachProcessProcess not Stopped:" + name +
         "Error Code is:" + std::to_string(code) + "\r\n";
}
// An accepted refusal is logged with its code alone, so this expected line cannot show which
// process refused.
std::string Accepted(int code) { return logtest::Lines({logtest::AcceptedLine(code)}); }
std::string ListNotRead(const std::string& name, int code) {
  return "Error::CDeleteProcesses::StopeachProcess::Process list not read:" + name + "Error Code is:" +
         std::to_string(code) + "\r\n";
}
std::string Caught(const std::string& context, int code) {
  return logtest::Lines({logtest::CaughtLine("CDeleteProcesses::" + context, code)});
}

// Limits which access rights the simulated process will give out. The other traits keep their
// defaults, so an open that asks for more than these rights is what fails.
sim::ProcessTraits Grants(std::uint32_t rights) {
  sim::ProcessTraits t;
  t.grantable = rights;
  return t;
}
sim::ProcessTraits RefusingTermination() {
  sim::ProcessTraits t;
  t.refusesTermination = true;
  return t;
}
sim::ProcessTraits WithUnreadableModules() {
  sim::ProcessTraits t;
  t.modulesUnreadable = true;
  return t;
}
// Only the query rights: the name can be read, the process cannot be opened to be ended.
const sim::ProcessTraits kReadableOnly =
    Grants(platform::kProcessQueryInformation | platform::kProcessVmRead | platform::kSynchronize);
const sim::ProcessTraits kRefusesTermination = RefusingTermination();
// This and the next constant hide the name in two different ways, by module reads that fail and by
// rights that are too narrow. The tests expect both to end in "no match".
const sim::ProcessTraits kModulesUnreadable = WithUnreadableModules();
const sim::ProcessTraits kProtected = Grants(sim::kProtectedRights);

class CDeleteProcessesTest : public simtest::MachineTest {
 protected:
  // Refers into the base fixture's machine, which is constructed before this member and outlives
  // it.
  sim::SimProcesses& procs = machine.processes;
  CDeleteProcesses worker;
  std::string Log() { return machine.files.Content(LogFilePath()); }
};

// One entry: what runs, what faults are scripted, and what the entry leaves behind.
struct EntryCase {
  const char* what;
  // Runs on the case's new machine before the worker is called, and both starts processes and
  // scripts failures.
  std::function<void(sim::Machine&)> plant;
  std::wstring name;
  // The value 1 does not promise that the name is gone: it is also expected when nothing matched,
  // when a refusal was accepted, and when the names could not be read. The value 0 stands for an
  // unaccepted refusal, an unreadable table or a process found still running.
  int result;
  std::string log;
  // Running count per base name afterwards.
  std::vector<std::pair<std::wstring, int>> running;
};

TEST_F(CDeleteProcessesTest, EntryEndsEveryProcessOfTheNameOrSaysWhyNot) {
  const EntryCase cases[] = {
      {"no process of that name", [](sim::Machine& m) { m.processes.Start(L"Other.exe"); }, L"Example.exe", 1, "",
       {{L"Other.exe", 1}}},
      {"comparison is case-sensitive", [](sim::Machine& m) { m.processes.Start(L"Example.exe"); }, L"example.exe", 1,
       "", {{L"Example.exe", 1}}},
      {"a full path never matches", [](sim::Machine& m) { m.processes.Start(L"Example.exe"); },
       L"C:\\Program Files\\Tarvo\\Example.exe", 1, "", {{L"Example.exe", 1}}},
      {"one process", [](sim::Machine& m) { m.processes.Start(L"Example.exe"); }, L"Example.exe", 1,
       Stopped("Example.exe"), {{L"Example.exe", 0}}},
      {"two processes of one name are both ended",
       [](sim::Machine& m) {
         m.processes.Start(L"Example.exe");
         // Placed between the two matches, so the search has to go on past a process of another
         // name after its first hit.
         m.processes.Start(L"Other.exe");
         m.processes.Start(L"Example.exe");
       },
       L"Example.exe", 1, Stopped("Example.exe") + Stopped("Example.exe"), {{L"Example.exe", 0}, {L"Other.exe", 1}}},
      {"protected process refuses with the accepted 5",
       [](sim::Machine& m) { m.processes.Start(L"Example.exe", kRefusesTermination); }, L"Example.exe", 1,
       Accepted(5), {{L"Example.exe", 1}}},
      {"first of two refused with an unaccepted code",
       [](sim::Machine& m) {
         m.processes.Start(L"Example.exe");
         m.processes.Start(L"Example.exe");
         // The final 1 limits the failure to one call. The first termination fails with 31 and the
         // second succeeds, so one process remains, and the later success does not lift the result
         // back to 1.
         m.kernel.Fail("TerminateProcess", L"Example.exe", err::kGenFailure, 1);
       },
       L"Example.exe", 0, NotStopped("Example.exe", 31) + Stopped("Example.exe"), {{L"Example.exe", 1}}},
      {"second of two refused with the accepted 5",
       [](sim::Machine& m) {
         m.processes.Start(L"Example.exe");
         // Error 5 on the second process is logged but leaves the result at 1, although that
         // process keeps running.
         m.processes.Start(L"Example.exe", kRefusesTermination);
       },
       L"Example.exe", 1, Stopped("Example.exe") + Accepted(5), {{L"Example.exe", 1}}},
      {"process cannot be opened for termination: the calls fail on the missing handle",
       [](sim::Machine& m) { m.processes.Start(L"Example.exe", kReadableOnly); }, L"Example.exe", 0,
       NotStopped("Example.exe", 6), {{L"Example.exe", 1}}},
      {"a process whose name cannot be read is never matched by its name",
       [](sim::Machine& m) {
         // Both processes bear the requested name, yet neither is touched and nothing is logged,
         // because a name that cannot be read is not treated as a match.
         m.processes.Start(L"Example.exe", kProtected);
         m.processes.Start(L"Example.exe", kModulesUnreadable);
       },
       L"Example.exe", 1, "", {{L"Example.exe", 2}}},
      {"<unknown> never matches the processes whose name cannot be read",
       [](sim::Machine& m) {
         m.processes.Start(L"Readable.exe");
         m.processes.Start(L"Hidden.exe", kModulesUnreadable);
         m.processes.Start(L"Protected.exe", kProtected);
       },
       L"<unknown>", 1, "", {{L"Readable.exe", 1}, {L"Hidden.exe", 1}, {L"Protected.exe", 1}}},
      {"a module name that cannot be read never matches",
       [](sim::Machine& m) {
         m.processes.Start(L"Example.exe");
         m.kernel.Fail("GetModuleBaseNameW", L"Example.exe", err::kAccessDenied);
       },
       L"<unknown>", 1, "", {{L"Example.exe", 1}}},
      {"exit code unreadable: ended with 0",
       [](sim::Machine& m) {
         m.processes.Start(L"Example.exe");
         // Losing the exit code must not block the termination: the result and the log line are
         // the same as for an ordinary success.
         m.kernel.Fail("GetExitCodeProcess", L"Example.exe", err::kAccessDenied);
       },
       L"Example.exe", 1, Stopped("Example.exe"), {{L"Example.exe", 0}}},
      {"process table cannot be read: nothing is ended, and the step is not done",
       [](sim::Machine& m) {
         m.processes.Start(L"Example.exe");
         m.kernel.Fail("EnumProcesses", L"", err::kNotEnoughMemory);
       },
       L"Example.exe", 0, ListNotRead("Example.exe", 8), {{L"Example.exe", 1}}},
      {"processes beyond the first 1024 identifiers are not ended, and one left running is said so",
       [](sim::Machine& m) {
         // With the idle process and the caller, the first Example.exe is the 1024th identifier;
         // once it has ended, the second comes into the table's view.
         for (int i = 0; i < 1021; ++i) m.processes.Start(L"Filler.exe");
         // Two built-in entries and 1021 fillers make 1023, so this process is number 1024 and the
         // next is number 1025. Ending this one moves the other up to 1024, where a further look
         // finds it. The result is 0 although no termination was refused.
         m.processes.Start(L"Example.exe");
         m.processes.Start(L"Example.exe");
       },
       L"Example.exe", 0,
       Stopped("Example.exe") +
           "Error::CDeleteProcesses::StopeachProcess::Process still running after it was stopped:Example.exe\r\n",
       {{L"Example.exe", 1}}},
  };
  for (const auto& c : cases) {
    sim::Machine m;
    // Declared after the machine, so it is destroyed first and never outlives the machine it came
    // from.
    auto installed = m.Install();
    c.plant(m);
    EXPECT_EQ(CDeleteProcesses().StopeachProcess(c.name), c.result) << c.what;
    EXPECT_EQ(m.files.Content(LogFilePath()), c.log) << c.what;
    // Only the names listed in the case are counted, so a case has to list bystanders such as
    // Other.exe to prove that they survived.
    for (const auto& [name, count] : c.running) EXPECT_EQ(m.processes.Running(name), count) << c.what;
    simtest::ExpectNothingLeftOpen(m, c.what);
  }
}

// A running process reports 259 as its exit code, and that value is handed to the termination. An
// ended process therefore still shows the "still active" code, which is why its state is checked
// through IsRunning and not through the code.
TEST_F(CDeleteProcessesTest, EndedProcessCarriesTheExitCodeReadJustBefore) {
  const std::uint32_t pid = procs.Start(L"Example.exe");
  EXPECT_EQ(worker.StopeachProcess(L"Example.exe"), 1);
  EXPECT_FALSE(procs.IsRunning(pid));
  EXPECT_EQ(procs.ExitCode(pid), platform::kStillActive);
  std::vector<std::wstring> ended;
  // Keeps the journal entries that begin with the call's name. Comparing the whole list also
  // proves that one process led to exactly one termination call.
  for (const auto& change : machine.kernel.journal)
    if (change.rfind(L"TerminateProcess", 0) == 0) ended.push_back(change);
  EXPECT_EQ(ended, (std::vector<std::wstring>{L"TerminateProcess Example.exe (pid " + std::to_wstring(pid) + L") 259"}));
}

// The result grades the list as a whole: with two names, two successes give 1, one gives 0 and
// none gives -1. An empty list gives 1, as nothing in it failed.
TEST_F(CDeleteProcessesTest, ListResultCountsTheNamesThatGaveANonzeroEntry) {
  struct Case {
    const char* what;
    std::function<void(sim::Machine&)> plant;
    std::list<std::wstring> names;
    int result;
    std::string log;
  };
  // Later cases capture this lambda by reference, so it must stay in scope until the loop has run
  // them.
  auto twoNames = [](sim::Machine& m) {
    m.processes.Start(L"First.exe");
    m.processes.Start(L"Second.exe");
  };
  const Case cases[] = {
      {"empty list", twoNames, {}, 1, ""},
      {"nothing runs", [](sim::Machine&) {}, {L"First.exe", L"Second.exe"}, 1,
       Stopping("First.exe") + Stopping("Second.exe")},
      {"both ended", twoNames, {L"First.exe", L"Second.exe"}, 1,
       Stopping("First.exe") + Stopped("First.exe") + Stopping("Second.exe") + Stopped("Second.exe")},
      {"first ended, second refused with an unaccepted code",
       [&](sim::Machine& m) {
         twoNames(m);
         m.kernel.Fail("TerminateProcess", L"Second.exe", err::kGenFailure);
       },
       {L"First.exe", L"Second.exe"}, 0,
       Stopping("First.exe") + Stopped("First.exe") + Stopping("Second.exe") + NotStopped("Second.exe", 31)},
      {"both refused",
       [&](sim::Machine& m) {
         twoNames(m);
         // This one scripted failure refuses both names, and the second name is still tried after
         // the first has failed.
         m.kernel.Fail("TerminateProcess", L"", err::kGenFailure);
       },
       {L"First.exe", L"Second.exe"}, -1,
       Stopping("First.exe") + NotStopped("First.exe", 31) + Stopping("Second.exe") + NotStopped("Second.exe", 31)},
      {"refused with an accepted code counts as ended",
       [&](sim::Machine& m) {
         twoNames(m);
         // The same refusals as in the case before, but with the accepted code 5, which moves the
         // result from -1 to 1.
         m.kernel.Fail("TerminateProcess", L"", err::kAccessDenied);
       },
       {L"First.exe", L"Second.exe"}, 1,
       Stopping("First.exe") + Accepted(5) + Stopping("Second.exe") + Accepted(5)},
  };
  for (const auto& c : cases) {
    sim::Machine m;
    auto installed = m.Install();
    c.plant(m);
    EXPECT_EQ(CDeleteProcesses().StopTarvoProcesses(c.names), c.result) << c.what;
    EXPECT_EQ(m.files.Content(LogFilePath()), c.log) << c.what;
  }
}

TEST_F(CDeleteProcessesTest, IsProcessRunningAnswersTheFirstMatchInTableOrder) {
  // Started first so that the answer cannot be right merely by returning the first process
  // started.
  procs.Start(L"Other.exe");
  const std::uint32_t first = procs.Start(L"Example.exe");
  const std::uint32_t second = procs.Start(L"Example.exe");
  std::uint32_t pid = 0;
  EXPECT_TRUE(worker.IsProcessRunning(L"Example.exe", pid));
  EXPECT_EQ(pid, first);
  EXPECT_EQ(worker.FindRunningProcesses(L"Example.exe"), (std::vector<std::uint32_t>{first, second}));

  // An arbitrary value that shows the output argument is left alone when nothing matches. Callers
  // must look at the return value before they use the identifier.
  pid = 77;
  EXPECT_FALSE(worker.IsProcessRunning(L"EXAMPLE.EXE", pid));
  EXPECT_EQ(pid, 77u);
  EXPECT_TRUE(worker.FindRunningProcesses(L"EXAMPLE.EXE").empty());
  EXPECT_EQ(procs.OpenHandleCount(), 0u);
  EXPECT_EQ(Log(), "");
}

TEST_F(CDeleteProcessesTest, UnknownNeverMatchesTheIdleProcessNorTheUnreadableOnes) {
  // A name that cannot be read tells nothing about the program: "<unknown>" is no name to end.
  procs.Start(L"Readable.exe");
  procs.Start(L"Hidden.exe", kModulesUnreadable);
  procs.Start(L"Hidden2.exe", kModulesUnreadable);
  std::uint32_t pid = 77;
  EXPECT_FALSE(worker.IsProcessRunning(L"<unknown>", pid));
  EXPECT_EQ(pid, 77u);
  EXPECT_TRUE(worker.FindRunningProcesses(L"<unknown>").empty());
  EXPECT_EQ(procs.OpenHandleCount(), 0u);
}

// An unreadable table gives the same false as a process that is not running, and nothing is
// logged. StopeachProcess does tell the two apart, by logging the failed read and returning 0.
TEST_F(CDeleteProcessesTest, TableFailureAnswersFalse) {
  procs.Start(L"Example.exe");
  machine.kernel.Fail("EnumProcesses", L"", err::kAccessDenied);
  std::uint32_t pid = 0;
  EXPECT_FALSE(worker.IsProcessRunning(L"Example.exe", pid));
  EXPECT_EQ(Log(), "");
}

// A platform call that throws, as an allocation failure inside it would, after `skip` calls of
// it on `object`; the thread's last error is ERROR_NO_SYSTEM_RESOURCES.
void ThrowFrom(sim::Machine& machine, const std::string& call, const std::wstring& object, int skip = 0) {
  machine.kernel.RaiseAfter(call, object, skip, 1450);
}

// Where the throw is caught decides what survives it. In the termination it ends the whole entry
// with 0, while in the search it ends only that search, and the matches found so far are still
// used.
TEST_F(CDeleteProcessesTest, ExceptionsAreCaughtLoggedAndAThrowInTheTerminationCountsAsNotDone) {
  struct Case {
    const char* what;
    std::string call;
    std::wstring object;
    // With 0 the first call already throws. With 1 the first goes through and the second throws,
    // so one of two processes can be ended before the exception.
    int skip;
    std::function<void(sim::Machine&)> plant;
    int result;
    std::string log;
    int leftRunning;
  };
  auto two = [](sim::Machine& m) {
    m.processes.Start(L"Example.exe");
    m.processes.Start(L"Example.exe");
  };
  // In the last case the first search reads one name, throws on the second and still returns the
  // first match, which is ended. The next search throws at once and finds nothing, so the result
  // is 1 with one process left and two caught lines around the success.
  const Case cases[] = {
      {"termination throws before any failure", "TerminateProcess", L"", 0, two, 0,
       Caught("StopeachProcess", 1450), 2},
      {"termination throws after one was ended", "TerminateProcess", L"", 1, two, 0,
       Stopped("Example.exe") + Caught("StopeachProcess", 1450), 1},
      {"termination throws after a counted failure", "TerminateProcess", L"", 1,
       [&](sim::Machine& m) {
         two(m);
         // The refused call uses up the one skipped call: the first termination fails with 31, the
         // second throws, and both processes stay alive.
         m.kernel.Fail("TerminateProcess", L"Example.exe", err::kGenFailure, 1);
       },
       0, NotStopped("Example.exe", 31) + Caught("StopeachProcess", 1450), 2},
      {"the table read throws: nothing found, and the step is not done", "EnumProcesses", L"", 0, two, 0,
       Caught("FindRunningProcesses", 1450) + ListNotRead("Example.exe", 1450), 2},
      {"a name read throws after the first match: that one is still ended", "GetModuleBaseNameW", L"Example.exe", 1,
       two, 1, Caught("FindRunningProcesses", 1450) + Stopped("Example.exe") + Caught("FindRunningProcesses", 1450), 1},
  };
  for (const auto& c : cases) {
    sim::Machine m;
    c.plant(m);
    auto installed = m.Install();
    ThrowFrom(m, c.call, c.object, c.skip);
    EXPECT_EQ(CDeleteProcesses().StopeachProcess(L"Example.exe"), c.result) << c.what;
    EXPECT_EQ(m.files.Content(LogFilePath()), c.log) << c.what;
    EXPECT_EQ(m.processes.Running(L"Example.exe"), c.leftRunning) << c.what;
    // An exception must not leak what was opened before it, so the check for open handles follows
    // the throwing cases too.
    simtest::ExpectNothingLeftOpen(m, c.what);
  }
}

// The logged context names IsProcessRunning, so the exception is handled there and not in
// FindRunningProcesses. Unlike a table read that merely fails, a throw does leave a log line.
TEST_F(CDeleteProcessesTest, IsProcessRunningCatchesWithItsOwnContext) {
  procs.Start(L"Example.exe");
  ThrowFrom(machine, "GetModuleBaseNameW", L"");
  std::uint32_t pid = 0;
  EXPECT_FALSE(worker.IsProcessRunning(L"Example.exe", pid));
  EXPECT_EQ(Log(), Caught("IsProcessRunning", 1450));
  EXPECT_EQ(procs.OpenHandleCount(), 0u);
}

}  // namespace
