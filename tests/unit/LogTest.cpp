/*
 * Pins the bytes, the path and the failure handling of the cleanup log by calling WriteLog,
 * WriteLogStartLine and LogSession on a simulated machine. A test sets up the machine's files,
 * temporary folder, clock or last error, writes some lines, then reads the whole log back through
 * Log() or looks at the message boxes in machine.ui.shown. Without a session, WriteLog opens and
 * closes the file for each line; the last four tests cover LogSession, which keeps one stream open
 * between lines for as long as it lives.
 */
#include <gtest/gtest.h>

#include "Machine.h"
#include "LogLines.h"
#include "SimMachineFixture.h"
#include "common/LogFile.h"

namespace {

class LogTest : public simtest::MachineTest {
 protected:
  // Spelled out rather than taken from LogFilePath(), so the path test compares with independent
  // text. Log() keeps reading this file even after a test has moved tempPath elsewhere.
  const std::wstring logPath = L"C:\\Users\\someone\\AppData\\Local\\Temp\\TarvoCleanupUtility.log";
  std::string Log() { return machine.files.Content(logPath); }
};

// The folder is asked for again on each call, so the change of tempPath between the two calls
// shows in the second result.
TEST_F(LogTest, PathIsTheTemporaryFolderWithOneSeparator) {
  EXPECT_EQ(LogFilePath(), logPath);
  machine.files.tempPath = L"D:\\T";  // a folder text without its trailing backslash still gets one
  EXPECT_EQ(LogFilePath(), L"D:\\T\\TarvoCleanupUtility.log");
}

// The context may itself hold "::", so a line cannot be split into three fields on that mark: the
// first line here splits into four.
TEST_F(LogTest, LineFormatIsLevelContextMessageWithCrLf) {
  WriteLog(L"Info", L"DriverHelperUtility::IsInboxDriver", L"Inbox Driver");
  WriteLog(L"Error", L"Main", L"Ondix Not Removed Successfully");
  EXPECT_EQ(Log(),
            logtest::Lines({"Info::DriverHelperUtility::IsInboxDriver::Inbox Driver",
                            "Error::Main::Ondix Not Removed Successfully"}));
}

TEST_F(LogTest, MissingTemporaryFolderIsCreatedWithItsParents) {
  // The user folder itself is absent here, so every level from nobody down to Temp has to be made
  // before the file can be opened.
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
  // The month counts from 0 and the weekday from Sunday as 0, so 11, 21, 1 prints as "Mon Dec 21".
  // The first start line uses the machine's default clock.
  machine.kernel.clock = platform::LocalTime{2026, 11, 21, 1, 8, 42, 5};
  WriteLogStartLine();
  WriteLog(L"Info", L"Main", L"two");
  EXPECT_EQ(Log(),
            logtest::Lines({"earlier run",
                            "",
                            "--- Start Time:Tue Mar 05 14:07:09 2013",
                            "",
                            "Info::Main::one",
                            "",
                            "--- Start Time:Mon Dec 21 08:42:05 2026",
                            "",
                            "Info::Main::two"}));
}

TEST_F(LogTest, MessagesAreWrittenVerbatim) {
  struct Case {
    std::wstring message;
    std::string onDisk;
  };
  const std::wstring longPath = L"C:\\" + std::wstring(600, L'x') + L"\\end.sys";
  // Percent signs must not act as format directives, 600 characters must not be cut, and text
  // outside ASCII goes out as UTF-8. The message ending in \n becomes \r\n and is then followed by
  // the line's own \r\n, which leaves a blank line.
  const Case cases[] = {
      {L"Deleting the Files:C:\\\\Temp\\\\50%.txt %s %d %n", "Deleting the Files:C:\\\\Temp\\\\50%.txt %s %d %n"},
      {L"Inside Acceptable Return Code and return code is (0).\n", "Inside Acceptable Return Code and return code is (0).\r\n"},
      {longPath, "C:\\" + std::string(600, 'x') + "\\end.sys"},
      {L"caf\u00e9 \u65e5\u672c", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"},
  };
  for (const auto& c : cases) {
    // Planting replaces the content, so each case is compared with its own line alone.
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
  // Exactly one box: the failed folder ends the call, and no second warning about opening the file
  // follows.
  ASSERT_EQ(machine.ui.shown.size(), 1u);
  EXPECT_EQ(machine.ui.shown[0].text, L"Unable to create folder");
  EXPECT_EQ(machine.ui.shown[0].caption, L"Warning");
  EXPECT_FALSE(machine.files.Exists(L"C:\\Locked\\Temp\\TarvoCleanupUtility.log"));
}

TEST_F(LogTest, LevelThatCannotBeFormattedIsReplacedByBufferOverflow) {
  // The whole line is replaced, context and message included. The limit concerns the level, since
  // a message of over 600 characters passes in the verbatim test.
  WriteLog(std::wstring(520, L'L'), L"Ctx", L"msg");
  EXPECT_EQ(Log(), "Buffer overflow\r\n");
}

TEST_F(LogTest, CallersLastErrorSurvivesTheLogsOwnFileCalls) {
  machine.files.PlantFile(logPath, "");  // reopening an existing file leaves 183 behind
  // Set after planting, and to a code that is neither 0 nor 183, so a value left behind by the
  // log's own calls would show.
  machine.kernel.lastError = platform::err::kSharingViolation;
  WriteLog(L"Error", L"Ctx", L"msg");
  EXPECT_EQ(machine.system.GetLastError(), platform::err::kSharingViolation);
}

TEST_F(LogTest, EveryCallClosesTheFile) {
  WriteLog(L"Info", L"Main", L"one");
  // A file still open without sharing could not be opened by the other deliverable's copy.
  platform::Handle other = machine.files.CreateFileW(logPath, platform::kGenericWrite, 0, platform::kOpenExisting, 0);
  // Share mode 0 asks for exclusive use, so this open succeeds only if WriteLog has let go of its
  // handle.
  EXPECT_NE(other, platform::kInvalidHandle);
  machine.files.CloseHandle(other);
}

TEST_F(LogTest, ASessionKeepsTheFileOpenAndWritesTheSameBytes) {
  machine.files.PlantFile(logPath, "kept\r\n");
  {
    LogSession session;
    WriteLog(L"Info", L"Main", L"one");
    // Each line is in the file as soon as WriteLog returns.
    EXPECT_EQ(Log(), "kept\r\nInfo::Main::one\r\n");
    WriteLog(L"Error", L"Ctx", L"two 50%");
    platform::Handle other = machine.files.CreateFileW(logPath, platform::kGenericWrite, 0, platform::kOpenExisting, 0);
    EXPECT_EQ(other, platform::kInvalidHandle);  // held by the session
  }
  EXPECT_EQ(Log(), "kept\r\nInfo::Main::one\r\nError::Ctx::two 50%\r\n");
  platform::Handle other = machine.files.CreateFileW(logPath, platform::kGenericWrite, 0, platform::kOpenExisting, 0);
  EXPECT_NE(other, platform::kInvalidHandle);  // closed when the session ends
  machine.files.CloseHandle(other);
}

TEST_F(LogTest, ASessionOpensTheFileOnceForAllItsLines) {
  {
    LogSession outer;
    WriteLog(L"Info", L"Main", L"first");
    // Any further open would fail and warn: the lines below must go through the open stream.
    machine.kernel.Fail("StreamOpen", logPath, platform::err::kAccessDenied);
    {
      // The end of the inner session must leave the outer one's stream open; otherwise the line
      // written after it would need an open that now fails.
      LogSession inner;
      for (int i = 0; i < 3; ++i) WriteLog(L"Info", L"Main", L"line");
    }
    WriteLog(L"Info", L"Main", L"after the inner session");
    EXPECT_TRUE(machine.ui.shown.empty());
  }
  WriteLog(L"Info", L"Main", L"no session: opens again, and fails");
  ASSERT_EQ(machine.ui.shown.size(), 1u);
  EXPECT_EQ(machine.ui.shown[0].text, L"Unable to open log file for writing");
  // The line written without a session is lost; the five written through the open stream are all
  // there.
  EXPECT_EQ(Log(),
            logtest::Lines({"Info::Main::first",
                            "Info::Main::line",
                            "Info::Main::line",
                            "Info::Main::line",
                            "Info::Main::after the inner session"}));
}

TEST_F(LogTest, ASessionWhoseOpenFailsWarnsAndRetriesOnEveryLine) {
  machine.files.PlantFile(logPath, "kept\r\n", platform::kFileAttributeReadOnly);
  LogSession session;
  WriteLog(L"Info", L"Main", L"one");
  WriteLog(L"Info", L"Main", L"two");
  ASSERT_EQ(machine.ui.shown.size(), 2u);
  EXPECT_EQ(machine.ui.shown[1].text, L"Unable to open log file for writing");
  // The same session object recovers: a failed open is not remembered, so the next line tries
  // again and succeeds.
  machine.files.PlantFile(logPath, "kept\r\n");  // writable again
  WriteLog(L"Info", L"Main", L"three");
  EXPECT_EQ(Log(), "kept\r\nInfo::Main::three\r\n");
  EXPECT_EQ(machine.ui.shown.size(), 2u);
}

TEST_F(LogTest, ASessionFollowsTheTemporaryFolderAndKeepsTheCallersLastError) {
  LogSession session;
  WriteLog(L"Info", L"Main", L"first folder");
  machine.files.tempPath = L"C:\\Other\\";
  // Set just before the line that has to switch files, so the opening of the new log is covered by
  // the check as well.
  machine.kernel.lastError = platform::err::kSharingViolation;
  WriteLog(L"Info", L"Main", L"second folder");
  EXPECT_EQ(machine.system.GetLastError(), platform::err::kSharingViolation);
  EXPECT_EQ(Log(), "Info::Main::first folder\r\n");
  EXPECT_EQ(machine.files.Content(L"C:\\Other\\TarvoCleanupUtility.log"), "Info::Main::second folder\r\n");
}

}  // namespace
