// The process step over the real process table: every copy of a configured
// program is ended.
#include "ContractEnv.h"
#include "LogLines.h"
#include "Sleeper.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteProcesses.h"

namespace {

using contract::ContractTest;
using contract::Sleeper;

class StopTarvoProcessesContract : public ContractTest {};

TEST_F(StopTarvoProcessesContract, EndsEveryCopyOfTheProgram) {
  Sleeper first, second;
  ASSERT_TRUE(first.Started() && second.Started());
  // StopTarvoProcesses is given names, so both copies need a readable one before it runs.
  ASSERT_TRUE(first.WaitUntilNamed() && second.WaitUntilNamed());
  // The log may hold earlier lines. This text's length marks where the new ones begin.
  const std::string before = contract::ReadWholeFile(LogFilePath());

  // The 1 is no count of copies: two are ended here, and the case below gets 1 with none ended.
  EXPECT_EQ(CDeleteProcesses().StopTarvoProcesses({L"tarvo-sleeper.exe"}), 1);

  EXPECT_TRUE(first.EndsWithin(10000));
  EXPECT_TRUE(second.EndsWithin(10000));
  // Each was ended with the exit code read just before: STILL_ACTIVE.
  for (const platform::Handle h : {first.Handle(), second.Handle()}) {
    // Starts at 0 so that a code left unread cannot pass. A running process reports kStillActive
    // as well, so only the waits above prove that these ended.
    std::uint32_t code = 0;
    EXPECT_TRUE(platform::ProcessesPort().GetExitCodeProcess(h, code));
    EXPECT_EQ(code, platform::kStillActive);
  }
  const std::string log = contract::ReadWholeFile(LogFilePath());
  // substr throws when its start lies past the end.
  ASSERT_GE(log.size(), before.size());
  EXPECT_EQ(log.substr(before.size()),
            logtest::Lines({"Info::CDeleteProcesses::StopTarvoProcesses::Stopping the Processes:tarvo-sleeper.exe",
                            "Success::CDeleteProcesses::StopeachProcess::Stopped the Process:tarvo-sleeper.exe",
                            "Success::CDeleteProcesses::StopeachProcess::Stopped the Process:tarvo-sleeper.exe"}));
  const std::vector<std::uint32_t> ids = contract::ProcessIds();
  EXPECT_FALSE(contract::Contains(ids, first.Pid()));
  EXPECT_FALSE(contract::Contains(ids, second.Pid()));
}

TEST_F(StopTarvoProcessesContract, LeavesOtherProgramsRunning) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.Started());
  ASSERT_TRUE(sleeper.WaitUntilNamed());
  // One name differs in case and the other lacks the extension, so neither matches.
  EXPECT_EQ(CDeleteProcesses().StopTarvoProcesses({L"TARVO-SLEEPER.EXE", L"tarvo-sleeper"}), 1);
  EXPECT_FALSE(sleeper.EndsWithin(200));
}

}  // namespace
