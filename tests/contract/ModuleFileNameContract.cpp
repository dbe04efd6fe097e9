/*
 * Checks the module file name call both ways: the null handle yields the running program's full
 * path and its length, while an unknown handle yields 0, an error code and an untouched output
 * string.
 */
#include "ContractEnv.h"

namespace {

using contract::ContractTest;

class ModuleFileNameContract : public ContractTest {};

TEST_F(ModuleFileNameContract, ProgramModuleFileNameIsItsFullPath) {
  std::wstring path;
  const std::uint32_t n = platform::ResourcesPort().GetModuleFileNameW(platform::kNullHandle, path);
  // Must stop the test on failure: with fewer than 4 characters, size() - 4 below would wrap
  // around and substr would throw.
  ASSERT_GT(n, 3u);
  EXPECT_EQ(n, path.size());
  EXPECT_EQ(path.substr(1, 2), L":\\");
  EXPECT_EQ(path.substr(path.size() - 4), L".exe");
#ifdef _WIN32
  EXPECT_TRUE(platform::FileSystemPort().PathFileExistsW(path));
  EXPECT_NE(path.find(L"contract_tests.exe"), std::wstring::npos);
#endif
}

TEST_F(ModuleFileNameContract, ModuleFileNameOfAnUnknownModuleFails) {
  std::wstring path = L"sentinel";
  // The address of a local variable is no loaded module's base.
  int local = 0;
  EXPECT_EQ(platform::ResourcesPort().GetModuleFileNameW(reinterpret_cast<platform::Handle>(&local), path), 0u);
  EXPECT_EQ(platform::SystemPort().GetLastError(), platform::err::kModNotFound);
  EXPECT_EQ(path, L"sentinel");
}

}  // namespace
