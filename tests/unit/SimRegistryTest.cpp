// What the simulated registry adds to the port's contract: planting, read-only
// keys, scripted faults, the journal and open handles.
#include <gtest/gtest.h>

#include "Machine.h"
#include "SimMachineFixture.h"
#include "platform/Owners.h"

namespace {

using platform::Handle;
using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;
using platform::kHkeyUsers;
namespace err = platform::err;

// Checks the simulated registry by planting keys, making Windows-style calls and comparing status
// codes, remaining keys, journal and open handle count. Planting bypasses the journal, which only
// calls that change something write to. Faults, the journal and the process's bitness live in the
// machine's kernel part, so tests set them there and see the effect in the registry. Most opened
// keys are held in a RegKey, which takes the handle through Receive and closes it at the end of
// its scope.
class SimRegistryTest : public simtest::MachineTest {
 protected:
  sim::SimRegistry& reg = machine.registry;
};

TEST_F(SimRegistryTest, FreshMachineHasTheUserHivesAndCurrentUserIsTheUsersKey) {
  EXPECT_EQ(reg.SubKeyNames(kHkeyUsers, L""), (std::vector<std::wstring>{L".Default", L"S-1-5-21-1111-2222-3333-1000",
                                                                         L"S-1-5-21-1111-2222-3333-1000_Classes"}));
  // Planted through the current user and looked up below under the user's SID with other case and
  // a doubled separator: both names lead to one key, and the .Default hive stays untouched.
  reg.PlantValue(kHkeyCurrentUser, L"Software\\Tarvo", L"Level");
  EXPECT_TRUE(reg.ValueExists(kHkeyUsers, L"s-1-5-21-1111-2222-3333-1000\\SOFTWARE\\\\tarvo", L"LEVEL"));
  EXPECT_FALSE(reg.ValueExists(kHkeyUsers, L".Default\\Software\\Tarvo", L"Level"));
}

TEST_F(SimRegistryTest, PlantingHelpersFoldCaseAndSeparators) {
  // Doubled and trailing separators are folded away, so this plants the same key as the plain path
  // checked next.
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\\\Tarvo\\\\Display\\\\");
  EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"software\\tarvo\\display"));
  EXPECT_FALSE(
      reg.KeyExists(kHkeyLocalMachine, L"\\SOFTWARE\\Tarvo"));        // as Windows: a leading separator names nothing
  EXPECT_FALSE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE/Tarvo"));  // '/' is part of a name
  // A null root gives a plain false, even for a key name that exists elsewhere.
  EXPECT_FALSE(reg.KeyExists(platform::kNullHandle, L"SOFTWARE"));
  // Neither planting nor looking up is a change made by the program, so nothing is journalled.
  EXPECT_TRUE(machine.kernel.journal.empty());
}

TEST_F(SimRegistryTest, ReadOnlyKeyRefusesWritingCreatingAndDeletingButOpensForReading) {
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Locked", L"Level");
  reg.Protect(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Locked");
  // The error constants are unsigned but registry calls return a signed status, hence the cast.
  const auto denied = static_cast<std::int32_t>(err::kAccessDenied);
  platform::RegKey key;
  EXPECT_EQ(reg.RegOpenKeyExW(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Locked", 0, platform::kKeyAllAccess, key.Receive()),
            denied);
  // Asking for the maximum allowed succeeds where full access was refused, because it grants only
  // what the key permits, here reading. The value deletion through this handle is therefore still
  // denied.
  EXPECT_EQ(reg.RegOpenKeyExW(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Locked", 0, 0x02000000u /* MAXIMUM_ALLOWED */,
                              key.Receive()),
            0);
  EXPECT_EQ(reg.RegDeleteValueW(key.Get(), L"Level"), denied);
  // Only read access is asked for the child, yet the call is denied, because creating it would
  // write to the protected parent.
  EXPECT_EQ(
      reg.RegCreateKeyExW(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Locked\\Child", platform::kKeyRead, key.Receive()),
      denied);
  EXPECT_EQ(reg.SHDeleteKeyW(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Locked"), denied);
  EXPECT_TRUE(reg.ValueExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Locked", L"Level"));
  EXPECT_FALSE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Locked\\Child"));
}

TEST_F(SimRegistryTest, TreeDeletionStopsAtAReadOnlySubkeyKeepingWhatWasDeleted) {
  for (const wchar_t* path : {L"SOFTWARE\\Tarvo\\A", L"SOFTWARE\\Tarvo\\B\\Inner", L"SOFTWARE\\Tarvo\\C"})
    reg.PlantKey(kHkeyLocalMachine, path);
  reg.Protect(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\B\\Inner");
  // The error is returned although part of the tree is already gone; deletion is not rolled back.
  EXPECT_EQ(reg.SHDeleteKeyW(kHkeyLocalMachine, L"SOFTWARE\\Tarvo"), static_cast<std::int32_t>(err::kAccessDenied));
  // A was deleted, B stays because its Inner is protected, and C was not reached. Going on after
  // the error would have removed C as well.
  EXPECT_EQ(reg.SubKeyNames(kHkeyLocalMachine, L"SOFTWARE\\Tarvo"), (std::vector<std::wstring>{L"B", L"C"}));
  EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\B\\Inner"));
}

TEST_F(SimRegistryTest, FaultsMatchThePathAsTheCallerNamedItFolded) {
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Level");
  // This fault has a count of 1 and is spent by the first deletion; the one below has no count.
  // Both give the path with the root's full name.
  machine.kernel.Fail("SHDeleteKeyW", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example", err::kSharingViolation, 1);
  machine.kernel.Fail("RegDeleteValueW", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example\\Level", 1234);
  // Lower case and doubled separators still match the scripted path, and the failed call leaves
  // the key in place.
  EXPECT_EQ(reg.SHDeleteKeyW(kHkeyLocalMachine, L"software\\\\tarvo\\\\example"), static_cast<std::int32_t>(err::kSharingViolation));
  EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example"));
  {
    platform::RegKey key;
    ASSERT_EQ(reg.RegOpenKeyExW(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example\\\\", 0, platform::kKeyAllAccess,
                                key.Receive()),
              0);
    // The fault's path is the open key's path plus the value name, and it matches although the key
    // was opened with trailing separators. The scripted code comes back unchanged.
    EXPECT_EQ(reg.RegDeleteValueW(key.Get(), L"Level"), 1234);
    EXPECT_TRUE(reg.ValueExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Level"));
  }
  EXPECT_EQ(reg.SHDeleteKeyW(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example"), 0);  // the fault was used up
  // A fault on a root's own name hits the open of the root itself.
  machine.kernel.Fail("RegOpenKeyExW", L"HKEY_USERS", err::kAccessDenied);
  // Starts as a non-null value so that the null found below shows the failed open cleared it.
  Handle out = 1;
  EXPECT_EQ(reg.RegOpenKeyExW(kHkeyUsers, L"", 0, platform::kKeyRead, out), static_cast<std::int32_t>(err::kAccessDenied));
  EXPECT_EQ(out, platform::kNullHandle);
  // The fault on the root is still set, but it matches the whole name and not a prefix, so opening
  // a key below the root succeeds.
  EXPECT_EQ(reg.RegOpenKeyExW(kHkeyUsers, L".Default", 0, platform::kKeyRead, out), 0);
  reg.RegCloseKey(out);
}

TEST_F(SimRegistryTest, EveryCallCanBeScriptedToFail) {
  reg.PlantValue(kHkeyCurrentUser, L"Software\\Tarvo\\Sub", L"Level");
  platform::RegKey key;
  // Opened before the faults are scripted; otherwise this call would use up the one meant for
  // RegOpenKeyExW below.
  ASSERT_EQ(reg.RegOpenKeyExW(kHkeyCurrentUser, L"Software\\Tarvo", 0, platform::kKeyAllAccess, key.Receive()), 0);
  // An empty path matches any key, and a count of 1 makes each listed call fail exactly once.
  for (const char* call : {"RegOpenKeyExW", "RegCreateKeyExW", "RegQueryInfoKeyW", "RegEnumKeyExW", "RegEnumValueW",
                           "RegQueryValueExW", "RegSetValueExW", "RegDeleteValueW", "SHDeleteKeyW", "RegCloseKey"})
    machine.kernel.Fail(call, L"", err::kNoSystemResources, 1);
  Handle out = platform::kNullHandle;
  std::uint32_t a = 0, b = 0, type = 0;
  std::wstring name;
  std::string data;
  EXPECT_EQ(reg.RegOpenKeyExW(kHkeyCurrentUser, L"Software", 0, platform::kKeyRead, out), static_cast<std::int32_t>(err::kNoSystemResources));
  EXPECT_EQ(reg.RegCreateKeyExW(kHkeyCurrentUser, L"Software\\New", platform::kKeyRead, out), static_cast<std::int32_t>(err::kNoSystemResources));
  EXPECT_EQ(reg.RegQueryInfoKeyW(key.Get(), a, b), static_cast<std::int32_t>(err::kNoSystemResources));
  EXPECT_EQ(reg.RegEnumKeyExW(key.Get(), 0, 255, name), static_cast<std::int32_t>(err::kNoSystemResources));
  EXPECT_EQ(reg.RegEnumValueW(key.Get(), 0, 255, name), static_cast<std::int32_t>(err::kNoSystemResources));
  EXPECT_EQ(reg.RegQueryValueExW(key.Get(), L"Level", type, data), static_cast<std::int32_t>(err::kNoSystemResources));
  EXPECT_EQ(reg.RegSetValueExW(key.Get(), L"Level", platform::kRegSz, "x"), static_cast<std::int32_t>(err::kNoSystemResources));
  EXPECT_EQ(reg.RegDeleteValueW(key.Get(), L"Level"), static_cast<std::int32_t>(err::kNoSystemResources));
  EXPECT_EQ(reg.SHDeleteKeyW(kHkeyCurrentUser, L"Software\\Tarvo"), static_cast<std::int32_t>(err::kNoSystemResources));
  // Closes the raw handle while the RegKey still owns it. The fault is then spent, so the RegKey's
  // own close at the end of the test can go through.
  EXPECT_EQ(reg.RegCloseKey(key.Get()), static_cast<std::int32_t>(err::kNoSystemResources));
  EXPECT_EQ(reg.OpenHandleCount(), 1u);  // a failed close leaves the handle open
  // The failed calls must have changed nothing: the old key is there, the new one is not, and the
  // journal is empty.
  EXPECT_TRUE(reg.KeyExists(kHkeyCurrentUser, L"Software\\Tarvo\\Sub"));
  EXPECT_FALSE(reg.KeyExists(kHkeyCurrentUser, L"Software\\New"));
  EXPECT_TRUE(machine.kernel.journal.empty());
}

TEST_F(SimRegistryTest, JournalRecordsEveryChangeAndNothingElse) {
  platform::RegKey key;
  ASSERT_EQ(
      reg.RegCreateKeyExW(kHkeyLocalMachine, L"SOFTWARE\\\\Tarvo\\\\Example", platform::kKeyAllAccess, key.Receive()),
      0);
  ASSERT_EQ(reg.RegSetValueExW(key.Get(), L"Level", platform::kRegDword, std::string(4, '\0')), 0);
  std::wstring name;
  // Enumerating only reads, so it must not appear in the journal below.
  reg.RegEnumValueW(key.Get(), 0, 255, name);
  ASSERT_EQ(reg.RegDeleteValueW(key.Get(), L"Level"), 0);
  key.Reset();
  // The key already exists, so this call merely opens it and adds no second create entry.
  ASSERT_EQ(reg.RegCreateKeyExW(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", platform::kKeyRead, key.Receive()), 0);
  ASSERT_EQ(reg.SHDeleteKeyW(kHkeyLocalMachine, L"SOFTWARE\\Tarvo"), 0);
  // Entries keep the path as the caller wrote it, so the doubled separators of the first open
  // carry over to the value entries, while the tree deletion shows the single ones it was given.
  EXPECT_EQ(machine.kernel.journal, (std::vector<std::wstring>{
                                        L"RegCreateKeyExW HKEY_LOCAL_MACHINE\\SOFTWARE\\\\Tarvo\\\\Example",
                                        L"RegSetValueExW HKEY_LOCAL_MACHINE\\SOFTWARE\\\\Tarvo\\\\Example\\Level",
                                        L"RegDeleteValueW HKEY_LOCAL_MACHINE\\SOFTWARE\\\\Tarvo\\\\Example\\Level",
                                        L"SHDeleteKeyW HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo",
                                    }));
}

TEST_F(SimRegistryTest, OpenHandlesAreCountedUntilClosed) {
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo");
  Handle a = platform::kNullHandle, b = platform::kNullHandle, root = platform::kNullHandle;
  ASSERT_EQ(reg.RegOpenKeyExW(kHkeyLocalMachine, L"SOFTWARE\\Tarvo", 0, platform::kKeyRead, a), 0);
  // An empty name under an ordinary key yields a second handle to the same key, which needs its
  // own close.
  ASSERT_EQ(reg.RegOpenKeyExW(a, L"", 0, platform::kKeyRead, b), 0);
  ASSERT_EQ(reg.RegOpenKeyExW(kHkeyLocalMachine, L"", 0, platform::kKeyRead, root), 0);
  EXPECT_EQ(reg.OpenHandleCount(), 2u);  // the root handed back is no new handle
  EXPECT_EQ(reg.RegCloseKey(a), 0);
  EXPECT_EQ(reg.RegCloseKey(b), 0);
  EXPECT_EQ(reg.OpenHandleCount(), 0u);
}

TEST_F(SimRegistryTest, ThirtyTwoBitViewRedirectsOnlyWhatWindowsRedirects) {
  machine.kernel.process32 = true;
  for (const wchar_t* path : {L"SOFTWARE\\Wow6432Node\\Tarvo\\Display", L"SOFTWARE\\Tarvo\\Native",
                              L"SOFTWARE\\Classes\\TarvoCC.Panel"})
    reg.PlantKey(kHkeyLocalMachine, path);
  // The RegKey is local, so each probe closes its handle on return; the count of 0 at the end
  // relies on this.
  auto opens = [&](const std::wstring& path, std::uint32_t sam) {
    platform::RegKey key;
    return reg.RegOpenKeyExW(kHkeyLocalMachine, path, 0, sam, key.Receive()) == 0;
  };
  // Display was planted only under Wow6432Node and Native only outside it, so these two probes
  // tell which view a plain path reaches.
  EXPECT_TRUE(opens(L"SOFTWARE\\Tarvo\\Display", platform::kKeyRead));
  EXPECT_FALSE(opens(L"SOFTWARE\\Tarvo\\Native", platform::kKeyRead));
  // The 64-bit flag overrides the view for this one call, reaching the key that was just out of
  // sight.
  EXPECT_TRUE(opens(L"SOFTWARE\\Tarvo\\Native", platform::kKeyRead | platform::kKeyWow6464Key));
  // Named through the node itself, or through the shared classes key: no second redirection.
  EXPECT_TRUE(opens(L"SOFTWARE\\Wow6432Node\\Tarvo\\Display", platform::kKeyRead));
  EXPECT_TRUE(opens(L"SOFTWARE\\Classes\\TarvoCC.Panel", platform::kKeyRead));
  // A handle to SOFTWARE is a handle to the 32-bit view: its subkeys are the node's.
  {
    platform::RegKey software;
    ASSERT_EQ(reg.RegOpenKeyExW(kHkeyLocalMachine, L"SOFTWARE", 0, platform::kKeyRead, software.Receive()), 0);
    std::wstring name;
    // Both views have a Tarvo key, so the name alone is not proof. Opening Tarvo\Display through
    // the same handle is, since it exists only in the 32-bit view.
    ASSERT_EQ(reg.RegEnumKeyExW(software.Get(), 0, 255, name), 0);
    EXPECT_EQ(name, L"Tarvo");
    platform::RegKey display;
    EXPECT_EQ(reg.RegOpenKeyExW(software.Get(), L"Tarvo\\Display", 0, platform::kKeyRead, display.Receive()), 0);
  }
  // On 32-bit Windows there is one view only.
  machine.kernel.architecture = platform::kProcessorArchitectureIntel;
  // The same path and access were refused above; only the architecture has changed, so process32
  // alone does not cause redirection.
  EXPECT_TRUE(opens(L"SOFTWARE\\Tarvo\\Native", platform::kKeyRead));
  EXPECT_EQ(reg.OpenHandleCount(), 0u);
}

}  // namespace
