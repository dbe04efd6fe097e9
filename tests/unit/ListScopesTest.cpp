// What a file or folder list keeps for its length: the known folders, asked of
// the platform once each (the answers the same as without the scope, nothing
// kept after it), and the open log.
#include <gtest/gtest.h>

#include "Machine.h"
#include "platform/Profile.h"
#include "removal/CDeleteFiles.h"
#include "removal/KnownFolders.h"
#include "common/LogFile.h"

namespace {

namespace profile = platform::profile;

std::size_t FileCalls(const profile::Recorder& recorder, const std::string& call) {
  std::size_t n = 0;
  const profile::CallInfo* calls = profile::Calls(n);
  for (std::size_t i = 0; i < n; ++i)
    if (std::string(calls[i].port) == "FileSystem" && calls[i].call == call) return recorder.Count(i);
  return 0;
}

std::size_t FolderCalls(const profile::Recorder& recorder) { return FileCalls(recorder, "SHGetFolderPathW"); }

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

  // Each list on its own asks once per folder for the table and its entries together.
  CDeleteFiles().DeleteFiles(entries);
  EXPECT_EQ(FolderCalls(recorder), 2u + 2u);
  // Outside a list and a run, every call asks.
  std::wstring folder;
  KnownFolders::Path(platform::kCsidlAppData, folder);
  KnownFolders::Path(platform::kCsidlAppData, folder);
  EXPECT_EQ(FolderCalls(recorder), 2u + 2u + 2u);
  EXPECT_EQ(folder, roaming);
}

TEST_F(KnownFoldersTest, AListWritesItsLinesThroughOneOpenLog) {
  for (const wchar_t* name : {L"a.xml", L"b.xml"}) machine.files.PlantFile(roaming + L"\\Tarvo\\" + name, "x");
  EXPECT_EQ(CDeleteFiles().DeleteFiles(entries), 1);
  // "Entered DeleteFiles", the drive, three "Deleting the Files:" lines and two deletions.
  EXPECT_EQ(FileCalls(recorder, "StreamWrite"), 7u);
  EXPECT_EQ(FileCalls(recorder, "StreamOpen"), 1u);
  EXPECT_EQ(FileCalls(recorder, "StreamClose"), 1u);
  // The log is closed with the list: another opener may have it.
  platform::Handle other = machine.files.CreateFileW(LogFilePath(), platform::kGenericWrite, 0,
                                                     platform::kOpenExisting, 0);
  EXPECT_NE(other, platform::kInvalidHandle);
  machine.files.CloseHandle(other);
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
