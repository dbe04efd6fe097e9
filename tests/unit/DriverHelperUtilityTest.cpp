/*
 * Checks the name GetOSName gives for a Windows version: 6.1 and 6.2 have one, the other versions
 * tried give an empty string. A failed version query gives the same empty string.
 */
#include <gtest/gtest.h>

#include "Machine.h"
#include "common/LogFile.h"
#include "removal/DriverHelperUtility.h"

namespace {

TEST(DriverHelperUtilityTest, OsNameKnowsWindows7And8Only) {
  struct Case {
    std::uint32_t major, minor;
    std::wstring name;
  };
  // 5.1 and 7.1 share their minor number with Windows 7, so comparing the minor number alone would
  // fail here.
  const Case cases[] = {{6, 0, L""}, {6, 1, L"Windows 7"}, {6, 2, L"Windows 8"}, {6, 3, L""},
                        {5, 1, L""}, {10, 0, L""},         {7, 1, L""}};
  for (const auto& c : cases) {
    sim::Machine machine;
    auto guard = machine.Install();
    machine.kernel.version = platform::OsVersion{c.major, c.minor, 9200, 2};
    EXPECT_EQ(engine::DriverHelperUtility().GetOSName(), c.name) << c.major << "." << c.minor;
    EXPECT_EQ(machine.files.Content(LogFilePath()), "");
  }
}

TEST(DriverHelperUtilityTest, OsNameIsEmptyWhenTheVersionCannotBeRead) {
  sim::Machine machine;
  auto guard = machine.Install();
  machine.kernel.Fail("GetVersionExW", L"", platform::err::kInvalidParameter);
  EXPECT_EQ(engine::DriverHelperUtility().GetOSName(), L"");
}

}  // namespace
