// The log over the real file calls: the bytes on disk, appending, and the
// warning box when the file cannot be opened.
#include "ContractEnv.h"
#include "LogLines.h"
#include "common/LogFile.h"

namespace {

using contract::ContractTest;

// SetUp snapshots the log before each test, so a test asserts only on the bytes it added and
// whatever the log already held does not matter.
class LogContract : public ContractTest {
 protected:
  std::wstring path = LogFilePath();
  std::string before;
  void SetUp() override { before = contract::ReadWholeFile(path); }
  std::string Added() {
    const std::string now = contract::ReadWholeFile(path);
    // Cuts off the old content by length: with 100 bytes before and 130 now, the last 30 come
    // back. If the log has become shorter than the snapshot, the whole content is returned.
    return now.substr(before.size() <= now.size() ? before.size() : 0);
  }
};

TEST_F(LogContract, LinesAreAppendedWithCrLfAndPercentSignsKept) {
  // Used as a printf format, this text would have "%.t" read as a conversion, so the expected
  // bytes show that the message is written as plain data.
  WriteLog(L"Info", L"CDeleteFiles::DeleteFiles", L"Deleting the Files:C:\\\\Temp\\\\50%.txt");
  WriteLog(L"Success", L"ValidateConfigXMLExists", L"XML Loaded Sucessfully");
  EXPECT_EQ(Added(),
            logtest::Lines({"Info::CDeleteFiles::DeleteFiles::Deleting the Files:C:\\\\Temp\\\\50%.txt",
                            "Success::ValidateConfigXMLExists::XML Loaded Sucessfully"}));
}

TEST_F(LogContract, StartLineHasTheAsctimeForm) {
  WriteLogStartLine();
  const std::string added = Added();
  // "\r\n--- Start Time:Tue Mar 05 14:07:09 2013\r\n\r\n"
  ASSERT_EQ(added.size(), 2 + 15 + 24 + 4u) << added;
  // The prefix is 2 bytes of CR LF plus 15 of text, so the time starts at index 17 and the offsets
  // added below count from there.
  EXPECT_EQ(added.substr(0, 17), "\r\n--- Start Time:");
  EXPECT_EQ(added.substr(added.size() - 4), "\r\n\r\n");
  EXPECT_EQ(added[17 + 3], ' ');
  EXPECT_EQ(added[17 + 7], ' ');
  EXPECT_EQ(added[17 + 10], ' ');
  // Standard C's asctime pads a one-digit day with a space, "Mar  5"; offset 8 is the tens digit,
  // which must be '0' here.
  EXPECT_NE(added[17 + 8], ' ');  // the day of the month is zero-padded
}

TEST_F(LogContract, LongAndNonAsciiLinesAreWrittenWhole) {
  // The final U+00E9 is one wide character but two bytes in the log, C3 A9, because the text is
  // written as UTF-8.
  const std::wstring longMessage = L"Deleted the File sucessfully:" + std::wstring(700, L'y') + L"\u00e9";
  WriteLog(L"Success", L"CDeleteFiles::DeleteSpecifiedFile", longMessage);
  EXPECT_EQ(Added(), "Success::CDeleteFiles::DeleteSpecifiedFile::Deleted the File sucessfully:" +
                         std::string(700, 'y') + "\xc3\xa9\r\n");
}

TEST_F(LogContract, UnopenableLogShowsTheWarningAndTheCallerGoesOn) {
  // Hold the log open without sharing, as another program might.
  platform::FileHandle holder(platform::FileSystemPort().CreateFileW(path, platform::kGenericWrite, 0,
                                                            platform::kOpenExisting, 0));
  // kOpenExisting fails when there is no log yet, so the file is created with the snapshot's
  // content, which keeps Added() empty, and then opened again.
  if (!holder) {
    ASSERT_TRUE(contract::WriteWholeFile(path, before));
    holder.Reset(platform::FileSystemPort().CreateFileW(path, platform::kGenericWrite, 0, platform::kOpenExisting, 0));
  }
  ASSERT_TRUE(holder.Valid());
  contract::ScopedRecordingUi recorded;
  WriteLog(L"Info", L"Main", L"not written");
  ASSERT_EQ(recorded.ui.shown.size(), 1u);
  EXPECT_EQ(recorded.ui.shown[0].text, L"Unable to open log file for writing");
  EXPECT_EQ(recorded.ui.shown[0].caption, L"Warning");
  // Share mode 0 shuts out readers too, so the handle must be released before Added() reads the
  // file.
  holder.Reset();
  EXPECT_EQ(Added(), "");
}

TEST_F(LogContract, ASessionWritesTheSameBytesThroughOneOpenStream) {
  {
    // The inner block sets the session's lifetime: it must end before the log is read and reopened
    // below.
    LogSession session;
    WriteLog(L"Info", L"CCleanupHelper::StartCleanup", L"Entered StartCleanup");
    // The stream is held as the runtime opens it, without sharing for writing.
    platform::FileHandle other(
        platform::FileSystemPort().CreateFileW(path, platform::kGenericWrite, 0, platform::kOpenExisting, 0));
    EXPECT_FALSE(other.Valid());
    WriteLog(L"Success", L"CDeleteFiles::DeleteSpecifiedFile", L"Deleted the File sucessfully:C:\\\\50%.txt");
  }
  EXPECT_EQ(Added(),
            logtest::Lines({"Info::CCleanupHelper::StartCleanup::Entered StartCleanup",
                            "Success::CDeleteFiles::DeleteSpecifiedFile::Deleted the File sucessfully:C:\\\\50%.txt"}));
  // The same call was refused inside the block, so its success here ties that refusal to the
  // session's open stream.
  platform::FileHandle other(platform::FileSystemPort().CreateFileW(path, platform::kGenericWrite, 0, platform::kOpenExisting, 0));
  EXPECT_TRUE(other.Valid());  // closed when the session ends
}

}  // namespace
