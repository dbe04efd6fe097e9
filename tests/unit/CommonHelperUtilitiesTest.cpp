/*
 * Checks which error codes count as done for a removal step, and how the system drive is taken
 * from the system directory. Accepted codes leave a log line and rejected ones leave none, so
 * answer and log are compared together.
 */
#include <gtest/gtest.h>

#include "Machine.h"
#include "LogLines.h"
#include "SimMachineFixture.h"
#include "common/LogFile.h"
#include "removal/CommonHelperUtilities.h"

namespace {

class CommonHelperUtilitiesTest : public simtest::MachineTest {
 protected:
  CommonHelperUtilities helper;
  std::string Log() { return machine.files.Content(LogFilePath()); }
};

TEST_F(CommonHelperUtilitiesTest, AcceptedCodesCountAsDoneAndAreLogged) {
  struct Case {
    std::uint32_t code;
    bool accepted;
  };
  const Case cases[] = {{0, true}, {5, true}, {183, true}, {1060, true}, {1072, true},
                        {2, false}, {32, false}, {1062, false}, {0xE0000302u, false}};
  for (const auto& c : cases) {
    // Planting an empty file wipes the line of the previous code, so the comparison sees one call.
    machine.files.PlantFile(LogFilePath(), "");
    EXPECT_EQ(helper.IsAccepted(c.code), c.accepted) << c.code;
    // 0xE0000302 does not fit an int, but it is rejected and so never reaches the cast.
    const std::string expected = c.accepted ? logtest::Lines({logtest::AcceptedLine(static_cast<int>(c.code))}) : "";
    EXPECT_EQ(Log(), expected) << c.code;
  }
}

TEST_F(CommonHelperUtilitiesTest, OsDriveIsTheSystemDirectorysRoot) {
  EXPECT_EQ(helper.GetOSDrive(), L"C:\\");
  EXPECT_EQ(Log(), "Info::CommonHelperUtilities::GetOSDrive::C:\\\r\n");
  machine.files.systemDirectory = L"D:\\Windows\\system32";
  EXPECT_EQ(helper.GetOSDrive(), L"D:\\");
}

}  // namespace
