// ExpandEnvironmentStringsW, as the profile list's paths need it: the simulated
// machine's environment on Linux, the prefix's under Wine.
#include "ContractEnv.h"
#include "PlantedPackage.h"

namespace {

using contract::ContractTest;

class EnvironmentContract : public ContractTest {};

TEST_F(EnvironmentContract, VariablesExpandCaseBlindAndUnknownOnesStayAsWritten) {
  const std::wstring system = contract::SystemDirectory();
  const std::wstring drive = system.substr(0, 2);
  const struct {
    std::wstring source;
    std::wstring expanded;
  } cases[] = {
      {L"%SystemDrive%\\Users", drive + L"\\Users"},
      {L"%SYSTEMDRIVE%\\Users", drive + L"\\Users"},
      {L"%systemroot%\\system32", system.substr(0, system.find_last_of(L'\\')) + L"\\system32"},
      {L"%TarvoNoSuchVariable%\\x", L"%TarvoNoSuchVariable%\\x"},
      {L"50%", L"50%"},
      // An unknown name is copied with both its signs; the text after it is read afresh.
      {L"%%SystemDrive%", L"%%SystemDrive%"},
      {L"%TarvoNoSuchVariable%%SystemDrive%", L"%TarvoNoSuchVariable%" + drive},
      {L"", L""},
  };
  for (const auto& c : cases) {
    std::wstring out = L"sentinel";
    const std::uint32_t needed = platform::SystemPort().ExpandEnvironmentStringsW(c.source, 260, out);
    EXPECT_EQ(needed, c.expanded.size() + 1) << std::string(c.source.begin(), c.source.end());
    EXPECT_TRUE(out == c.expanded) << std::string(c.source.begin(), c.source.end());
  }
}

TEST_F(EnvironmentContract, TooSmallABufferGivesTheSizeNeededAndLeavesTheTextAlone) {
  std::wstring out = L"sentinel";
  const std::uint32_t needed = platform::SystemPort().ExpandEnvironmentStringsW(L"%SystemDrive%\\Users\\Someone", 4, out);
  EXPECT_EQ(needed, contract::SystemDirectory().substr(0, 2).size() + 15);
  EXPECT_TRUE(out == L"sentinel");
}

}  // namespace
