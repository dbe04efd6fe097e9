// Message boxes. Under Wine a real box waits for a person: these cases run in
// their own ctest entry, with xdotool pressing Return on the boxes.
#include "ContractEnv.h"
#include "common/LogFile.h"

namespace {

using contract::ContractTest;

class UiContract : public ContractTest {};

TEST_F(UiContract, BoxReturnsTheButtonPressed) {
  const int pressed = platform::UiPort().MessageBoxW(platform::kNullHandle, L"Press Return to go on",
                                                            L"Tarvo Contract", platform::kMbOk);
  EXPECT_EQ(pressed, platform::kIdOk);
#ifndef _WIN32
  // The simulated machine records each box it shows.
  ASSERT_EQ(env.Machine().ui.shown.size(), 1u);
  EXPECT_EQ(env.Machine().ui.shown[0].caption, L"Tarvo Contract");
#endif
}

TEST_F(UiContract, UnwritableLogShowsARealWarningAndTheCallerGoesOn) {
  const std::wstring path = LogFilePath();
  // The open below takes existing files only, so a log not yet there is created empty.
  if (contract::ReadWholeFile(path).empty()) contract::WriteWholeFile(path, "");
  // Share mode 0 keeps every other open out while holder lives, so the first WriteLog cannot open
  // the log.
  platform::FileHandle holder(platform::FileSystemPort().CreateFileW(path, platform::kGenericWrite, 0,
                                                            platform::kOpenExisting, 0));
  ASSERT_TRUE(holder.Valid());
  WriteLog(L"Info", L"Main", L"not written");
  // Must close before the second write, which would otherwise fail as well.
  holder.Reset();
  WriteLog(L"Info", L"Main", L"written after the box");
  const std::string log = contract::ReadWholeFile(path);
  // The refused line is dropped, not kept for the next write.
  EXPECT_EQ(log.find("not written"), std::string::npos);
  EXPECT_NE(log.find("Info::Main::written after the box\r\n"), std::string::npos);
#ifndef _WIN32
  // One box for two writes: the second succeeded silently.
  ASSERT_EQ(env.Machine().ui.shown.size(), 1u);
  EXPECT_EQ(env.Machine().ui.shown[0].text, L"Unable to open log file for writing");
  EXPECT_EQ(env.Machine().ui.shown[0].caption, L"Warning");
#endif
}

}  // namespace
