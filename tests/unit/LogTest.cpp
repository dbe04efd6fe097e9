#include <gtest/gtest.h>

#include "Machine.h"
#include "common/LogFile.h"

namespace {

class LogTest : public ::testing::Test {
 protected:
  sim::Machine machine;
  std::unique_ptr<platform::ScopedPlatform> guard = machine.Install();
  const std::wstring logPath = L"C:\\Users\\someone\\AppData\\Local\\Temp\\TarvoCleanupUtility.log";
  std::string Log() { return machine.files.Content(logPath); }
};

TEST_F(LogTest, PathIsTheTemporaryFolderWithOneSeparator) {
  EXPECT_EQ(LogFilePath(), logPath);
  machine.files.tempPath = L"D:\\T";  // a folder text without its trailing backslash still gets one
  EXPECT_EQ(LogFilePath(), L"D:\\T\\TarvoCleanupUtility.log");
}

TEST_F(LogTest, LineFormatIsLevelContextMessageWithCrLf) {
  WriteLog(L"Info", L"DriverHelperUtility::IsInboxDriver", L"Inbox Driver");
  WriteLog(L"Error", L"Main", L"Ondix Not Removed Successfully");
  EXPECT_EQ(Log(),
            "Info::DriverHelperUtility::IsInboxDriver::Inbox Driver\r\n"
            "Error::Main::Ondix Not Removed Successfully\r\n");
}

TEST_F(LogTest, MissingTemporaryFolderIsCreatedWithItsParents) {
  machine.files.tempPath = L"C:\\Users\\nobody\\AppData\\Local\\Temp\\";
  WriteLog(L"Info", L"Main", L"first");
  EXPECT_TRUE(machine.files.IsDir(L"C:\\Users\\nobody\\AppData\\Local\\Temp"));
  EXPECT_EQ(machine.files.Content(L"C:\\Users\\nobody\\AppData\\Local\\Temp\\TarvoCleanupUtility.log"),
            "Info::Main::first\r\n");
  EXPECT_TRUE(machine.ui.shown.empty());
}

TEST_F(LogTest, TwoRunsAppendTwoStartLinesNeverTruncating) {
  machine.files.PlantFile(logPath, "earlier run\r\n");
  WriteLogStartLine();
  WriteLog(L"Info", L"Main", L"one");
  machine.kernel.clock = platform::LocalTime{2026, 11, 21, 1, 8, 42, 5};
  WriteLogStartLine();
  WriteLog(L"Info", L"Main", L"two");
  EXPECT_EQ(Log(),
            "earlier run\r\n"
            "\r\n--- Start Time:Tue Mar 05 14:07:09 2013\r\n\r\n"
            "Info::Main::one\r\n"
            "\r\n--- Start Time:Mon Dec 21 08:42:05 2026\r\n\r\n"
            "Info::Main::two\r\n");
}

TEST_F(LogTest, MessagesAreWrittenVerbatim) {
  struct Case {
    std::wstring message;
    std::string onDisk;
  };
  const std::wstring longPath = L"C:\\" + std::wstring(600, L'x') + L"\\end.sys";
  const Case cases[] = {
      {L"Deleting the Files:C:\\\\Temp\\\\50%.txt %s %d %n", "Deleting the Files:C:\\\\Temp\\\\50%.txt %s %d %n"},
      {L"Inside Acceptable Return Code and return code is (0).\n", "Inside Acceptable Return Code and return code is (0).\r\n"},
      {longPath, "C:\\" + std::string(600, 'x') + "\\end.sys"},
      {L"caf\u00e9 \u65e5\u672c", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"},
  };
  for (const auto& c : cases) {
    machine.files.PlantFile(logPath, "");
    WriteLog(L"Info", L"Ctx", c.message);
    EXPECT_EQ(Log(), "Info::Ctx::" + c.onDisk + "\r\n");
  }
}

TEST_F(LogTest, UnwritableLogShowsItsBoxOnEveryCallAndTheCallerGoesOn) {
  machine.files.PlantFile(logPath, "kept\r\n", platform::kFileAttributeReadOnly);
  WriteLog(L"Info", L"Main", L"one");
  WriteLog(L"Info", L"Main", L"two");
  ASSERT_EQ(machine.ui.shown.size(), 2u);
  EXPECT_EQ(machine.ui.shown[0].text, L"Unable to open log file for writing");
  EXPECT_EQ(machine.ui.shown[0].caption, L"Warning");
  EXPECT_EQ(machine.ui.shown[0].type, platform::kMbOk);
  EXPECT_EQ(Log(), "kept\r\n");
}

TEST_F(LogTest, FolderThatCannotBeCreatedShowsItsBox) {
  machine.files.tempPath = L"C:\\Locked\\Temp\\";
  machine.kernel.Fail("SHCreateDirectoryExW", L"C:\\Locked\\Temp", platform::err::kAccessDenied);
  WriteLog(L"Info", L"Main", L"lost");
  ASSERT_EQ(machine.ui.shown.size(), 1u);
  EXPECT_EQ(machine.ui.shown[0].text, L"Unable to create folder");
  EXPECT_EQ(machine.ui.shown[0].caption, L"Warning");
  EXPECT_FALSE(machine.files.Exists(L"C:\\Locked\\Temp\\TarvoCleanupUtility.log"));
}

TEST_F(LogTest, LevelThatCannotBeFormattedIsReplacedByBufferOverflow) {
  WriteLog(std::wstring(520, L'L'), L"Ctx", L"msg");
  EXPECT_EQ(Log(), "Buffer overflow\r\n");
}

TEST_F(LogTest, CallersLastErrorSurvivesTheLogsOwnFileCalls) {
  machine.files.PlantFile(logPath, "");  // reopening an existing file leaves 183 behind
  machine.kernel.lastError = platform::err::kSharingViolation;
  WriteLog(L"Error", L"Ctx", L"msg");
  EXPECT_EQ(machine.system.GetLastError(), platform::err::kSharingViolation);
}

TEST_F(LogTest, EveryCallClosesTheFile) {
  WriteLog(L"Info", L"Main", L"one");
  // A file still open without sharing could not be opened by the other deliverable's copy.
  platform::Handle other = machine.files.CreateFileW(logPath, platform::kGenericWrite, 0, platform::kOpenExisting, 0);
  EXPECT_NE(other, platform::kInvalidHandle);
  machine.files.CloseHandle(other);
}

}  // namespace
