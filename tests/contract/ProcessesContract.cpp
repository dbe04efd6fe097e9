/*
 * Checks what the process port answers for processes that run, have ended or never existed,
 * against real sleeper processes that the tests start themselves. A case usually starts a sleeper,
 * acts on it through its handle or identifier, and then compares the port's return value, its out
 * parameters and the last error. Ending a process takes effect later than the call that asks for
 * it, so the cases wait for the end before they read the exit code. Where Wine answers differently
 * from Windows, the expected value is chosen at run time.
 */
#include "ContractEnv.h"
#include "Wine.h"
#include "Sleeper.h"

namespace {

using contract::ContractTest;
using contract::Sleeper;
namespace err = platform::err;

class ProcessesContract : public ContractTest {
 protected:
  platform::Processes& procs = platform::ProcessesPort();
  // The last error is one value that a later call may replace, so read it straight after the call
  // under test.
  std::uint32_t LastError() { return platform::SystemPort().GetLastError(); }
};

TEST_F(ProcessesContract, StartedProcessesAreListedUnderTheirExecutablesBaseName) {
  Sleeper first, second;
  ASSERT_TRUE(first.Started() && second.Started());
  EXPECT_NE(first.Pid(), second.Pid());
  // A process that has only just started may not have its module list yet, so the module queries
  // below come after this wait.
  ASSERT_TRUE(first.WaitUntilNamed() && second.WaitUntilNamed());

  const std::vector<std::uint32_t> ids = contract::ProcessIds();
  EXPECT_TRUE(contract::Contains(ids, first.Pid()));
  EXPECT_TRUE(contract::Contains(ids, second.Pid()));
  EXPECT_TRUE(contract::Contains(ids, procs.GetCurrentProcessId()));

  for (const std::uint32_t pid : {first.Pid(), second.Pid()}) {
    platform::ProcessHandle process(
        procs.OpenProcess(platform::kProcessQueryInformation | platform::kProcessVmRead, false, pid));
    ASSERT_TRUE(process.Valid()) << LastError();
    platform::Handle module = platform::kNullHandle;
    ASSERT_TRUE(procs.EnumProcessModulesFirst(process.Get(), module)) << LastError();
    std::wstring name = L"sentinel";
    // The answer is the length without the terminating null: "tarvo-sleeper" has 13 characters and
    // ".exe" adds 4, which makes 17.
    EXPECT_EQ(procs.GetModuleBaseNameW(process.Get(), module, 260, name), 17u);
    EXPECT_EQ(name, L"tarvo-sleeper.exe");
  }
}

TEST_F(ProcessesContract, TableWithoutRoomForEveryProcessIsFilledAndAnswersSuccess) {
  // The caller and the idle process (or Wine's own services) make at least two.
  std::vector<std::uint32_t> ids(8, 0xDEADBEEFu);
  std::uint32_t returned = 0;
  // Room is counted in bytes, not in identifiers: 8 bytes hold two 4-byte identifiers, so ids[0]
  // and ids[1] are filled and ids[2] keeps its pattern. Success with a full table therefore does
  // not mean that every process was listed.
  ASSERT_TRUE(procs.EnumProcesses(ids, 8, returned)) << LastError();
  EXPECT_EQ(returned, 8u);
  EXPECT_EQ(ids[2], 0xDEADBEEFu);  // nothing written beyond the room given
}

TEST_F(ProcessesContract, RunningProcessIsStillActiveUntilEndedWithTheGivenCode) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.Started()) << LastError();
  std::uint32_t code = 0;
  ASSERT_TRUE(procs.GetExitCodeProcess(sleeper.Handle(), code)) << LastError();
  EXPECT_EQ(code, platform::kStillActive);
  // A timeout of 0 asks for the state without waiting, so a running process answers with a timeout
  // at once.
  EXPECT_EQ(procs.WaitForSingleObject(sleeper.Handle(), 0), platform::kWaitTimeout);

  // Termination is only requested here; without the wait that follows, the exit code could still
  // read as still active.
  ASSERT_TRUE(procs.TerminateProcess(sleeper.Handle(), 42)) << LastError();
  ASSERT_TRUE(sleeper.EndsWithin(10000));
  // A handle to an ended process still answers with its exit code.
  ASSERT_TRUE(procs.GetExitCodeProcess(sleeper.Handle(), code)) << LastError();
  EXPECT_EQ(code, 42u);
  EXPECT_FALSE(contract::Contains(contract::ProcessIds(), sleeper.Pid()));
}

TEST_F(ProcessesContract, EndedProcessCanBeOpenedOnlyWhileAHandleToItIsOpen) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.Started()) << LastError();
  ASSERT_TRUE(procs.TerminateProcess(sleeper.Handle(), 42)) << LastError();
  ASSERT_TRUE(sleeper.EndsWithin(10000));
  const std::uint32_t pid = sleeper.Pid();
  {
    // This second handle closes at the end of the block. Left open, it would keep the ended
    // process openable and the loop below would never see the open fail.
    platform::ProcessHandle again(procs.OpenProcess(platform::kProcessQueryInformation, false, pid));
    ASSERT_TRUE(again.Valid()) << LastError();
    std::uint32_t code = 0;
    EXPECT_TRUE(procs.GetExitCodeProcess(again.Get(), code));
    EXPECT_EQ(code, 42u);
  }
  sleeper.Close();
  // Windows (and Wine, about half a second later) lets the process go with its last handle.
  Sleeper clock;  // a wait on a process that keeps running is a pause
  platform::Handle opened = platform::kNullHandle;
  // At most 100 tries with a pause of 50 ms each, so about 5 seconds before the case gives up.
  for (int i = 0; i < 100; ++i) {
    opened = procs.OpenProcess(platform::kProcessQueryInformation, false, pid);
    if (opened == platform::kNullHandle) break;
    // A handle that does not close is counted by the fixture.
    (void)procs.CloseHandle(opened);
    clock.EndsWithin(50);
  }
  EXPECT_EQ(opened, platform::kNullHandle);
  // The loop leaves right after the failed open, so the last error still belongs to that call.
  EXPECT_EQ(LastError(), err::kInvalidParameter);
}

TEST_F(ProcessesContract, EndedProcessRefusesTerminationWith5) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.Started()) << LastError();
  ASSERT_TRUE(procs.TerminateProcess(sleeper.Handle(), 42)) << LastError();
  ASSERT_TRUE(sleeper.EndsWithin(10000));
  platform::SystemPort().SetLastError(0);
  // The second code, 43, differs from the first so that the check for 42 below can tell whether
  // this call replaced it.
  EXPECT_EQ(procs.TerminateProcess(sleeper.Handle(), 43), contract::UnderWine())
      << contract::WineMark("TerminateProcess answers TRUE for a process that has already ended");
  EXPECT_EQ(LastError(), contract::WindowsOrWine(err::kAccessDenied, 0u))
      << contract::WineMark("TerminateProcess answers TRUE for a process that has already ended");
  std::uint32_t code = 0;
  EXPECT_TRUE(procs.GetExitCodeProcess(sleeper.Handle(), code));
  EXPECT_EQ(code, 42u);
}

TEST_F(ProcessesContract, NoProcessToOpenAnswers87) {
  // Identifier 0 is the idle process, which is never opened; the other belongs to no process.
  for (const std::uint32_t pid : {0u, 0x7FFFFFF0u}) {
    platform::System& sys = platform::SystemPort();
    // Cleared in each round, so the 87 of the first identifier cannot pass for an answer to the
    // second.
    sys.SetLastError(0);
    EXPECT_EQ(procs.OpenProcess(platform::kProcessAllAccessOld, false, pid), platform::kNullHandle) << pid;
    EXPECT_EQ(sys.GetLastError(), err::kInvalidParameter) << pid;
  }
}

TEST_F(ProcessesContract, CallsOnAnInvalidHandleAnswer6) {
  for (const platform::Handle bad : {platform::kNullHandle, platform::Handle(0x3FFFFFF0u)}) {
    // The 7 is planted to show that a refused call leaves the out parameter as it was; the name
    // below is planted for the same reason.
    std::uint32_t code = 7;
    EXPECT_FALSE(procs.GetExitCodeProcess(bad, code));
    EXPECT_EQ(LastError(), err::kInvalidHandle);
    EXPECT_EQ(code, 7u);
    EXPECT_FALSE(procs.TerminateProcess(bad, 1));
    EXPECT_EQ(LastError(), err::kInvalidHandle);
    EXPECT_EQ(procs.WaitForSingleObject(bad, 0), platform::kWaitFailed);
    EXPECT_EQ(LastError(), err::kInvalidHandle);
    platform::Handle module = platform::kNullHandle;
    EXPECT_FALSE(procs.EnumProcessModulesFirst(bad, module));
    EXPECT_EQ(LastError(), err::kInvalidHandle);
    std::wstring name = L"<unknown>";
    EXPECT_EQ(procs.GetModuleBaseNameW(bad, module, 260, name), 0u);
    EXPECT_EQ(LastError(), err::kInvalidHandle);
    EXPECT_EQ(name, L"<unknown>");
    EXPECT_FALSE(procs.CloseHandle(bad));
    EXPECT_EQ(LastError(), err::kInvalidHandle);
  }
}

}  // namespace
