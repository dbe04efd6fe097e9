#include <gtest/gtest.h>

#include "Machine.h"
#include "common/LogFile.h"
#include "removal/CommonHelperUtilities.h"

namespace {

class CommonHelperUtilitiesTest : public ::testing::Test {
 protected:
  sim::Machine machine;
  std::unique_ptr<platform::ScopedPlatform> guard = machine.Install();
  CommonHelperUtilities helper;
  std::string Log() { return machine.files.Content(LogFilePath()); }
};

TEST_F(CommonHelperUtilitiesTest, AcceptedCodesAnswerFalseAndAreLogged) {
  struct Case {
    std::uint32_t code;
    bool failure;
  };
  const Case cases[] = {{0, false}, {5, false}, {183, false}, {1060, false}, {1072, false},
                        {2, true},  {32, true}, {1062, true}, {0xE0000302u, true}};
  for (const auto& c : cases) {
    machine.files.PlantFile(LogFilePath(), "");
    EXPECT_EQ(helper.IsAcceptableReturnCode(c.code), c.failure) << c.code;
    const std::string expected =
        c.failure ? "" : "Info::CommonHelperUtilities::IsAcceptableReturnCode::Inside Acceptable Return Code and return code is (" +
                             std::to_string(c.code) + ").\r\n\r\n";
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
