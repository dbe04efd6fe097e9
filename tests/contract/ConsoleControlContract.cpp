// The console program's stop handler as Windows keeps it: added and removed by the same
// function, a handler that was never added (or is gone) not removable.
#include "ContractEnv.h"
#include "platform/Errors.h"

namespace {

using contract::ContractTest;

bool Handler(std::uint32_t) { return true; }
bool Other(std::uint32_t) { return true; }

class ConsoleControlContract : public ContractTest {};

TEST_F(ConsoleControlContract, AHandlerIsAddedAndRemovedOnce) {
  auto& system = platform::SystemPort();
  ASSERT_TRUE(system.SetConsoleCtrlHandler(Handler, true));
  EXPECT_TRUE(system.SetConsoleCtrlHandler(Handler, false));
  system.SetLastError(0);
  EXPECT_FALSE(system.SetConsoleCtrlHandler(Handler, false)) << "removed twice";
  EXPECT_EQ(system.GetLastError(), platform::err::kInvalidParameter);
}

TEST_F(ConsoleControlContract, OnlyTheHandlerAddedCanBeRemoved) {
  auto& system = platform::SystemPort();
  ASSERT_TRUE(system.SetConsoleCtrlHandler(Handler, true));
  system.SetLastError(0);
  EXPECT_FALSE(system.SetConsoleCtrlHandler(Other, false));
  EXPECT_EQ(system.GetLastError(), platform::err::kInvalidParameter);
  EXPECT_TRUE(system.SetConsoleCtrlHandler(Handler, false));
}

}  // namespace
