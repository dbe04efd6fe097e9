/*
 * Looks up a raw-data resource in the running program module, checks its size and bytes, and
 * checks that an unknown identifier and an unknown module give null handles. Off Windows the
 * fixture plants the payload in the simulated machine before each case.
 */
#include "ContractEnv.h"

namespace {

using contract::ContractTest;
using platform::ResourceId;

// The contract binary carries RCDATA 4242 (contract.rc); the simulated program module gets the same.
const char kPayload[] = "tarvo contract resource\n";

class ResourcesContract : public ContractTest {
 protected:
  void SetUp() override {
#ifndef _WIN32
    env.Machine().resources.Plant(L"", ResourceId::Int(4242), ResourceId::Int(platform::kRtRcData), kPayload);
#endif
  }
};

TEST_F(ResourcesContract, ProgramModuleResourceIsFoundSizedAndLoaded) {
  auto& res = platform::ResourcesPort();
  const platform::Handle module = res.GetModuleHandleW(L"");
  ASSERT_NE(module, platform::kNullHandle);
  const platform::Handle found = res.FindResourceW(module, ResourceId::Int(4242), ResourceId::Int(platform::kRtRcData));
  ASSERT_NE(found, platform::kNullHandle);
  // sizeof counts the array's terminating zero, which the resource does not carry: 25 - 1 = 24
  // bytes.
  EXPECT_EQ(res.SizeofResource(module, found), sizeof kPayload - 1);
  std::string bytes;
  ASSERT_TRUE(res.LoadResourceBytes(module, found, bytes));
  EXPECT_EQ(bytes, kPayload);
}

TEST_F(ResourcesContract, MissingResourceAndModuleAreNotFound) {
  auto& res = platform::ResourcesPort();
  const platform::Handle module = res.GetModuleHandleW(L"");
  EXPECT_EQ(res.FindResourceW(module, ResourceId::Int(4243), ResourceId::Int(platform::kRtRcData)), platform::kNullHandle);
  EXPECT_EQ(res.GetModuleHandleW(L"NoSuchModule.dll"), platform::kNullHandle);
  // Read right after the failed module lookup, before another call can replace the last error.
  EXPECT_EQ(platform::SystemPort().GetLastError(), platform::err::kModNotFound);
}

}  // namespace
