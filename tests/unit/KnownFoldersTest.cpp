// Known folders inside a cleanup run: asked of the platform once each, the
// answers the same as without the scope, and nothing kept after it.
#include <gtest/gtest.h>

#include "Machine.h"
#include "platform/Profile.h"
#include "removal/CDeleteFiles.h"
#include "removal/KnownFolders.h"

namespace {

namespace profile = platform::profile;

std::size_t FolderCalls(const profile::Recorder& recorder) {
  std::size_t n = 0;
  const profile::CallInfo* calls = profile::Calls(n);
  for (std::size_t i = 0; i < n; ++i)
    if (std::string(calls[i].port) == "FileSystem" && std::string(calls[i].call) == "SHGetFolderPathW")
      return recorder.Count(i);
  return 0;
}

class KnownFoldersTest : public ::testing::Test {
 protected:
  sim::Machine machine;
  profile::Recorder recorder;
  profile::Wrapped wrapped{machine.Ports(), recorder};
  platform::ScopedPlatform guard{wrapped.platform()};
  const std::wstring roaming = L"C:\\Users\\someone\\AppData\\Roaming";
  std::list<std::wstring> entries{L"%APPDATA%\\\\Tarvo\\\\a.xml", L"%APPDATA%\\\\Tarvo\\\\b.xml",
                                  L"%LOCALAPPDATA%\\\\Tarvo\\\\c.xml"};
};

TEST_F(KnownFoldersTest, ARunAsksEachFolderOnceAndRemovesTheSame) {
  for (const wchar_t* name : {L"a.xml", L"b.xml"}) machine.files.PlantFile(roaming + L"\\Tarvo\\" + name, "x");
  machine.files.PlantFile(L"C:\\Users\\someone\\AppData\\Local\\Tarvo\\c.xml", "x");
  {
    KnownFolders::RunScope run;
    EXPECT_EQ(CDeleteFiles().DeleteFiles(entries), 1);
    EXPECT_EQ(CDeleteFiles().DeleteDirs({L"%APPDATA%\\\\Tarvo"}), 1);
  }
  EXPECT_FALSE(machine.files.Exists(roaming + L"\\Tarvo"));
  EXPECT_FALSE(machine.files.Exists(L"C:\\Users\\someone\\AppData\\Local\\Tarvo\\c.xml"));
  EXPECT_EQ(FolderCalls(recorder), 2u);  // the roaming and the local folder, once each

  // Without the scope every list and every entry asks again.
  CDeleteFiles().DeleteFiles(entries);
  EXPECT_EQ(FolderCalls(recorder), 2u + 2u + 3u);
}

TEST_F(KnownFoldersTest, AFolderThePlatformCannotSupplyStaysUnsuppliedForTheRun) {
  machine.kernel.Fail("SHGetFolderPathW", L"", 0x80070002u);
  std::wstring folder = L"sentinel";
  KnownFolders::RunScope run;
  const std::int32_t first = KnownFolders::Path(platform::kCsidlAppData, folder);
  std::wstring again = L"sentinel";
  EXPECT_EQ(KnownFolders::Path(platform::kCsidlAppData, again), first);
  EXPECT_EQ(again, folder);
  EXPECT_LT(first, 0);
  EXPECT_EQ(FolderCalls(recorder), 1u);
}

}  // namespace
