// The handle owners: the template alone (traits of a test's own), and the port owners that
// know the predefined registry roots and keep the caller's last error across a release.
#include <gtest/gtest.h>

#include <cstring>

#include "Machine.h"
#include "platform/Owned.h"
#include "platform/Owners.h"
#include "platform/Profile.h"
#include "ProfiledMachine.h"

namespace {

using platform::Handle;
namespace err = platform::err;
namespace profile = platform::profile;

// Traits whose release is counted and which spoils the last error, as a failing close does.
struct CountingTraits {
  using Handle = int;
  static inline int closes = 0;
  static inline std::uint32_t lastError = 0;
  static Handle Empty() { return -1; }
  static bool IsValid(Handle h) { return h >= 0; }
  static void Close(Handle) {
    ++closes;
    lastError = err::kInvalidHandle;
  }
  static std::uint32_t LastError() { return lastError; }
  static void SetLastError(std::uint32_t code) { lastError = code; }
};
using Counted = platform::Owned<CountingTraits>;

TEST(OwnedTest, ReleasesOnceAcrossMovesAndKeepsTheLastError) {
  CountingTraits::closes = 0;
  {
    Counted first(4);
    Counted second(std::move(first));
    EXPECT_FALSE(first.Valid());
    Counted third;
    third = std::move(second);
    EXPECT_EQ(third.Get(), 4);
    CountingTraits::lastError = err::kFileNotFound;
  }
  EXPECT_EQ(CountingTraits::closes, 1);
  EXPECT_EQ(CountingTraits::lastError, err::kFileNotFound);
  {
    Counted given(5);
    EXPECT_EQ(given.Release(), 5);
  }
  EXPECT_EQ(CountingTraits::closes, 1);  // given up, not closed
}

using profiletest::CallIndex;

class PortOwnersTest : public profiletest::ProfiledMachineTest {};

TEST_F(PortOwnersTest, APredefinedRootAnOpenAnswersIsUsedButNeverClosed) {
  const std::size_t closes = CallIndex("Registry", "RegCloseKey");
  for (Handle root : {platform::kHkeyClassesRoot, platform::kHkeyCurrentUser, platform::kHkeyLocalMachine,
                      platform::kHkeyUsers, platform::kHkeyCurrentConfig}) {
    platform::RegKey key;
    ASSERT_EQ(platform::RegistryPort().RegOpenKeyExW(root, L"", 0, platform::kKeyRead, key.Receive()), 0);
    EXPECT_EQ(key.Get(), root);
    EXPECT_TRUE(key.Valid());
  }
  EXPECT_EQ(recorder.Count(closes), 0u);
  machine.registry.PlantKey(platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo");
  {
    platform::RegKey key;
    ASSERT_EQ(platform::RegistryPort().RegOpenKeyExW(platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo", 0,
                                                     platform::kKeyRead, key.Receive()),
              0);
  }
  EXPECT_EQ(recorder.Count(closes), 1u);  // a key of its own is closed
  EXPECT_EQ(machine.registry.OpenHandleCount(), 0u);
}

TEST_F(PortOwnersTest, AFailingReleaseLeavesTheCallersLastError) {
  {
    platform::ProcessHandle stale(Handle(0x7777));  // no such handle: CloseHandle fails with 6
    platform::SystemPort().SetLastError(err::kAccessDenied);
  }
  EXPECT_EQ(recorder.Count(CallIndex("Processes", "CloseHandle")), 1u);
  EXPECT_EQ(platform::SystemPort().GetLastError(), err::kAccessDenied);
}

}  // namespace
