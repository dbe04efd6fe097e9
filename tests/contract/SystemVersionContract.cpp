// The Windows version the platform reports, and the name the report makes of
// it. Under Wine the prefix's setting decides; the e2e runs switch it to win7
// and win8 and say what to expect through TARVO_EXPECT_OS_VERSION.
#include <cstdlib>

#include "ContractEnv.h"
#include "removal/DriverHelperUtility.h"

namespace {

using contract::ContractTest;

// "6.1" or the like when a run says which version the platform must report; empty otherwise.
std::string ExpectedVersion() {
  const char* expected = std::getenv("TARVO_EXPECT_OS_VERSION");
  return expected ? expected : "";
}

std::wstring NameOf(std::uint32_t major, std::uint32_t minor) {
  if (major == 6 && minor == 1) return L"Windows 7";
  if (major == 6 && minor == 2) return L"Windows 8";
  return L"";
}

class SystemVersionContract : public ContractTest {};

TEST_F(SystemVersionContract, ReportsAWindowsNtVersion) {
  platform::OsVersion version;
  ASSERT_TRUE(platform::SystemPort().GetVersionExW(version));
  EXPECT_EQ(version.platformId, 2u);  // VER_PLATFORM_WIN32_NT
  EXPECT_GE(version.major, 5u);
  EXPECT_GT(version.build, 0u);
  const std::string expected = ExpectedVersion();
  if (!expected.empty()) {
    EXPECT_EQ(std::to_string(version.major) + "." + std::to_string(version.minor), expected);
  }
}

TEST_F(SystemVersionContract, OsNameNamesTheReportedVersion) {
  platform::OsVersion version;
  ASSERT_TRUE(platform::SystemPort().GetVersionExW(version));
  const std::wstring name = engine::DriverHelperUtility().GetOSName();
  EXPECT_EQ(name, NameOf(version.major, version.minor));
  const std::string expected = ExpectedVersion();
  if (expected == "6.1") {
    EXPECT_EQ(name, L"Windows 7");
  } else if (expected == "6.2") {
    EXPECT_EQ(name, L"Windows 8");
  }
}

}  // namespace
