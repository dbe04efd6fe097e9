// Registry removal over the simulated machine. Entries are written as raw
// literals so that they read as the configuration document stores them:
// LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo)" holds two backslashes per separator.
#include <gtest/gtest.h>


#include "Machine.h"
#include "LogLines.h"
#include "SimMachineFixture.h"
#include "RegistryScratch.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteRegistry.h"

namespace {

namespace err = platform::err;

using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;
using platform::kHkeyUsers;
using Parts = std::vector<std::wstring>;

// The current user's security identifier in the simulation, ending in 1000. A key planted under
// HKEY_USERS and this name is also seen through HKEY_CURRENT_USER, which the placeholder tests
// rely on.
const std::wstring kUser = sim::SimRegistry::kUserSid;

using contract::Doubled;
// The whole log when the one line written is the note that return code 5 was accepted.
const std::string kAccepted5 = logtest::Lines({logtest::AcceptedLine(5)});

// Runs CDeleteRegistry against a simulated registry and compares the return value, the keys and
// values left, and the log text. Because the log is mostly compared as a whole, one line more or
// less fails a test even when the deletion itself went right.
class CDeleteRegistryTest : public simtest::MachineTest {
 protected:
  // A reference into the base fixture's machine, so that keys planted here are the ones the class
  // under test sees. The base is constructed before this member, which keeps the binding valid.
  sim::SimRegistry& reg = machine.registry;
  CDeleteRegistry registry;

  std::string Log() { return machine.files.Content(LogFilePath()); }
  // Log() reads the whole file, so a test with several rows must empty it between them. Otherwise
  // a row would also be compared with the lines of the rows before it.
  void ClearLog() { machine.files.PlantFile(LogFilePath(), ""); }
  // Goes through the splitter first, so a test that calls this covers how the entry is read as
  // well as how the key is removed. Tests with parts built by hand call DeleteRegKey directly.
  int DeleteKey(const std::wstring& entry) { return registry.DeleteRegKey(registry.SeperateHKEYandKey(entry)); }
  int DeleteValue(const std::wstring& entry) {
    return registry.DeleteRegKeyValue(registry.SeperateHKEYKeyandVal(entry));
  }
};

// ---- splitting -------------------------------------------------------------------

TEST_F(CDeleteRegistryTest, KeyEntrySplitsAtTheFirstSeparatorSkippingTwoCharacters) {
  // The hive ends at the first backslash and the key path starts two characters later. In the
  // first row the backslash is at index 18, so the path is read from index 20. With a single
  // separator, index 20 is already the O of SOFTWARE, and the S is lost.
  struct Case {
    std::wstring entry;
    Parts parts;
    std::string log;
  };
  // The number of parts tells the later steps what the entry held: two for hive and path, one when
  // no path is left, none when the entry begins with a separator. An empty entry still gives one
  // part, an empty string. The log column is empty throughout, since splitting writes no line.
  const Case cases[] = {
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example)", {L"HKEY_LOCAL_MACHINE", LR"(SOFTWARE\\Tarvo\\Example)"}, ""},
      {LR"(HKEY_USERS\\S-1-5-21-***\\Software\\Tarvo)", {L"HKEY_USERS", LR"(S-1-5-21-***\\Software\\Tarvo)"}, ""},
      // A single separator loses the key path's first character, as the rule reads.
      {LR"(HKEY_LOCAL_MACHINE\SOFTWARE\Tarvo)", {L"HKEY_LOCAL_MACHINE", LR"(OFTWARE\Tarvo)"}, ""},
      // Trailing separators go before the split: the last name is the one the entry means.
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\)", {L"HKEY_LOCAL_MACHINE", LR"(SOFTWARE\\Tarvo)"}, ""},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\)", {L"HKEY_LOCAL_MACHINE", LR"(SOFTWARE\\Tarvo)"}, ""},
      {LR"(HKEY_LOCAL_MACHINE\\)", {L"HKEY_LOCAL_MACHINE"}, ""},
      {L"HKEY_LOCAL_MACHINE", {L"HKEY_LOCAL_MACHINE"}, ""},
      {LR"(\\SOFTWARE\\Tarvo)", {}, ""},
      {L"", {L""}, ""},
      // One separator at the end: the split reads nothing past the end of the entry.
      {LR"(HKEY_LOCAL_MACHINE\)", {L"HKEY_LOCAL_MACHINE"}, ""},
  };
  for (const auto& c : cases) {
    ClearLog();
    EXPECT_EQ(registry.SeperateHKEYandKey(c.entry), c.parts) << text::ToUtf8(c.entry);
    EXPECT_EQ(Log(), c.log) << text::ToUtf8(c.entry);
  }
}

// Here the last separator counts as well: the key path runs up to and including it, and the value
// name follows. A slash can be that last separator, but the hive ends at a backslash, so
// HKEY_LOCAL_MACHINE/SOFTWARE\Tarvo gives one part with the slash inside it.
TEST_F(CDeleteRegistryTest, ValueEntryKeepsTheSeparatorBeforeTheValueNameInTheKeyPath) {
  struct Case {
    std::wstring entry;
    Parts parts;
    std::string log;
  };
  // In HKEY_LOCAL_MACHINE\\Level the separators sit at 18 and 19. The key path would start at 20,
  // just after the last separator, so it is empty, and the name Level starts at 20 too. The empty
  // path keeps its place among the three parts. When the entry begins with a separator the hive is
  // left out, and the two parts are path and name.
  const Case cases[] = {
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example\\Level)",
       {L"HKEY_LOCAL_MACHINE", LR"(SOFTWARE\\Tarvo\\Example\\)", L"Level"},
       ""},
      {LR"(HKEY_CURRENT_USER\\Software\\Tarvo/Level)", {L"HKEY_CURRENT_USER", LR"(Software\\Tarvo/)", L"Level"}, ""},
      {LR"(HKEY_LOCAL_MACHINE\SOFTWARE\Tarvo\Level)", {L"HKEY_LOCAL_MACHINE", LR"(OFTWARE\Tarvo\)", L"Level"}, ""},
      {LR"(HKEY_LOCAL_MACHINE\\Level)", {L"HKEY_LOCAL_MACHINE", L"", L"Level"}, ""},
      {L"Level", {L"Level"}, ""},
      // Only the hive's own separator: no key path, no value name.
      {LR"(HKEY_CLASSES_ROOT\A.tvpl)", {L"HKEY_CLASSES_ROOT"}, ""},
      {LR"(HKEY_LOCAL_MACHINE/SOFTWARE\Tarvo)", {L"HKEY_LOCAL_MACHINE/SOFTWARE"}, ""},
      {LR"(\\SOFTWARE\\Level)", {LR"(SOFTWARE\\)", L"Level"}, ""},
      // A trailing separator would leave an empty value name (the key's default value).
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example\\Level\\)",
       {L"HKEY_LOCAL_MACHINE", LR"(SOFTWARE\\Tarvo\\Example\\)", L"Level"},
       ""},
      {LR"(HKEY_CURRENT_USER\\Software\\Tarvo\\Level/)", {L"HKEY_CURRENT_USER", LR"(Software\\Tarvo\\)", L"Level"}, ""},
      {LR"(HKEY_LOCAL_MACHINE\)", {L"HKEY_LOCAL_MACHINE"}, ""},
  };
  for (const auto& c : cases) {
    ClearLog();
    EXPECT_EQ(registry.SeperateHKEYKeyandVal(c.entry), c.parts) << text::ToUtf8(c.entry);
    EXPECT_EQ(Log(), c.log) << text::ToUtf8(c.entry);
  }
}

TEST_F(CDeleteRegistryTest, TrailingSeparatorSplitsToTheHiveAlone) {
  // A separator at the end leaves the hive alone; nothing past the entry is read.
  machine.kernel.lastError = 87;
  EXPECT_EQ(registry.SeperateHKEYandKey(LR"(HKEY_USERS\)"), Parts{L"HKEY_USERS"});
  EXPECT_EQ(registry.SeperateHKEYKeyandVal(LR"(HKEY_USERS\)"), Parts{L"HKEY_USERS"});
  EXPECT_EQ(Log(), "");
}

// A name that does not match gives the null handle, not an error. DeleteRegKey and
// DeleteRegKeyValue then touch nothing and return 1, as the HKLM rows of their own tests show.
TEST_F(CDeleteRegistryTest, HiveNamesAreExactAndCaseSensitive) {
  struct Case {
    const wchar_t* name;
    platform::Handle root;
  };
  const Case cases[] = {
      {L"HKEY_CLASSES_ROOT", platform::kHkeyClassesRoot},
      {L"HKEY_CURRENT_USER", kHkeyCurrentUser},
      {L"HKEY_LOCAL_MACHINE", kHkeyLocalMachine},
      {L"HKEY_USERS", kHkeyUsers},
      {L"HKEY_CURRENT_CONFIG", platform::kHkeyCurrentConfig},
      {L"HKLM", platform::kNullHandle},
      {L"hkey_local_machine", platform::kNullHandle},
      {L"HKEY_LOCAL_MACHINE ", platform::kNullHandle},
      {L"", platform::kNullHandle},
  };
  for (const auto& c : cases) EXPECT_EQ(registry.GetHKEY(c.name), c.root) << text::ToUtf8(c.name);
}

// ---- key removal -----------------------------------------------------------------

TEST_F(CDeleteRegistryTest, KeyIsDeletedWithEverythingBelowIt) {
  // The target holds a value and a subtree two levels deep, and the sibling Other marks the
  // border: the deletion must take what lies below Example and nothing beside it.
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example\\Driver\\Profiles", L"Level");
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Version");
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Other");
  EXPECT_EQ(DeleteKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example)"), 1);
  EXPECT_FALSE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example"));
  EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Other"));
  // The log shows the key path in the entry's doubled form, without the hive. Four backslashes in
  // this plain literal are two in the file.
  EXPECT_EQ(Log(), "Success::CDeleteRegistry::DeleteRegKey::Deleted the Reg Key:SOFTWARE\\\\Tarvo\\\\Example\r\n");
}

// A return of 1 means that nothing is left to do, not that something was deleted. A missing key,
// an unknown hive, an entry without a hive and an empty list of parts all end this way, without a
// log line.
TEST_F(CDeleteRegistryTest, EntriesThatNameNoKeyDeleteNothingAndCountAsRemoved) {
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example");
  // The names at the top of the hive are taken before and compared after, which would show a key
  // removed or created there by a path that was read wrongly.
  const std::vector<std::wstring> before = reg.SubKeyNames(kHkeyLocalMachine, L"");
  const Parts cases[] = {
      registry.SeperateHKEYandKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Missing)"),
      registry.SeperateHKEYandKey(LR"(HKLM\\SOFTWARE\\Tarvo\\Example)"),
      registry.SeperateHKEYandKey(LR"(\\SOFTWARE\\Tarvo\\Example)"),
      {L"HKEY_LOCAL_MACHINE", LR"(\SOFTWARE\Tarvo\Example)"},  // a leading separator names no key
      {},
  };
  for (const auto& parts : cases) EXPECT_EQ(registry.DeleteRegKey(parts), 1);
  EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example"));
  EXPECT_EQ(reg.SubKeyNames(kHkeyLocalMachine, L""), before);
  EXPECT_EQ(Log(), "");
  // A deletion leaves a line in the journal, so an empty one shows that none was carried out, not
  // just that the checked key survived.
  EXPECT_TRUE(machine.kernel.journal.empty());
}

// A hive on its own is refused with 0 and an error line, unlike a missing key, which gives 1. The
// caller can thus tell an entry that was turned down from one with nothing to do.
TEST_F(CDeleteRegistryTest, EntryNamingOnlyTheHiveNeverEmptiesIt) {
  // SHDeleteKeyW with no subkey would delete everything under the root.
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Level");
  reg.PlantValue(kHkeyLocalMachine, L"", L"RootValue");
  for (const wchar_t* entry : {LR"(HKEY_LOCAL_MACHINE\\)", LR"(HKEY_LOCAL_MACHINE\\\\)", LR"(HKEY_CURRENT_USER\\)",
                               L"HKEY_LOCAL_MACHINE"})
    EXPECT_EQ(DeleteKey(entry), 0) << text::ToUtf8(entry);
  EXPECT_TRUE(reg.ValueExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Level"));
  EXPECT_TRUE(reg.ValueExists(kHkeyLocalMachine, L"", L"RootValue"));
  // The message is built from the hive after splitting, so it reads the same whether the entry
  // ended in no backslash, two or four.
  const std::string machineRoot =
      "Error::CDeleteRegistry::DeleteRegKey::Not deleted: HKEY_LOCAL_MACHINE\\\\, the root of HKEY_LOCAL_MACHINE\r\n";
  EXPECT_EQ(Log(), machineRoot + machineRoot +
                       "Error::CDeleteRegistry::DeleteRegKey::Not deleted: HKEY_CURRENT_USER\\\\, the root of "
                       "HKEY_CURRENT_USER\r\n" +
                       machineRoot);
  EXPECT_TRUE(machine.kernel.journal.empty());
}

// Codes 5 and 1072 turn a refusal into 1 with an informational line; the other codes here give 0
// with an error line. Code 2 is not accepted once the deletion has been requested, although a key
// found missing beforehand gives 1.
TEST_F(CDeleteRegistryTest, RefusedDeletionIsAcceptedOnlyForAcceptedCodes) {
  struct Case {
    std::uint32_t code;
    int result;
    std::string log;
  };
  // The common start of the error line; each row adds its code and the line end. The code is
  // written as a signed 32-bit number: 0xC0000022 is 3221225506, and less 4294967296 that gives
  // -1073741790.
  const std::string error =
      "Error::CDeleteRegistry::DeleteRegKey::CDeleteRegistry::DeleteRegKeyReg Key not Deleted :"
      "SOFTWARE\\\\Tarvo\\\\ExampleError Code is:";
  const Case cases[] = {
      {5, 1, kAccepted5},
      {1072, 1, logtest::Lines({logtest::AcceptedLine(1072)})},
      {32, 0, error + "32\r\n"},
      {2, 0, error + "2\r\n"},
      {0xC0000022u, 0, error + "-1073741790\r\n"},
  };
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example\\Driver");
  for (const auto& c : cases) {
    ClearLog();
    // The final 1 lets the fault hit one call and then expire, so that a row meets its own code
    // and not one left from the row before.
    machine.kernel.Fail("SHDeleteKeyW", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example", c.code, 1);
    EXPECT_EQ(DeleteKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example)"), c.result) << c.code;
    EXPECT_EQ(Log(), c.log) << c.code;
    // A refusal must leave the subtree whole, and the next row relies on finding it there.
    EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example\\Driver"));
  }
}

// The refusal comes from the protection of the simulated key, not from a planted fault. The key
// can be opened but not deleted, which gives code 5. A result of 1 is therefore no proof that the
// key is gone; here the log line is the sign that it stayed.
TEST_F(CDeleteRegistryTest, KeyThatMayNotBeDeletedStaysAndCountsAsRemoved) {
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example\\Driver");
  reg.Protect(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example");
  EXPECT_EQ(DeleteKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example)"), 1);
  EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example\\Driver"));
  EXPECT_EQ(Log(), kAccepted5);
}

// The key is opened before it is deleted, and a failed open is read as "no such key", even with
// access denied. No deletion is requested, so the line for an accepted code does not appear.
TEST_F(CDeleteRegistryTest, KeyThatCannotBeOpenedCountsAsAbsent) {
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example");
  machine.kernel.Fail("RegOpenKeyExW", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example", err::kAccessDenied);
  EXPECT_EQ(DeleteKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example)"), 1);
  EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example"));
  EXPECT_EQ(Log(), "");
}

// ---- vendor keys -----------------------------------------------------------------

TEST_F(CDeleteRegistryTest, VendorKeyStaysWhileItHasSubkeysAndGoesAfterThem) {
  // A vendor key can hold the keys of several products, so it is deleted only when no subkey is
  // left. The test asks for it three times: with two subkeys it is kept, with one it is kept, with
  // none it goes.
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Display\\Driver");
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\OtherProduct");
  const std::wstring vendor = LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo)";
  EXPECT_EQ(DeleteKey(vendor), 1);
  EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Display\\Driver"));
  // Keeping the key returns 1 and writes nothing, so at the end the log has three lines for five
  // calls.
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(DeleteKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Display)"), 1);
  EXPECT_EQ(DeleteKey(vendor), 1);  // another product's key is still there
  EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\OtherProduct"));
  EXPECT_EQ(DeleteKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\OtherProduct)"), 1);
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo", L"InstallDir");  // values do not keep it
  EXPECT_EQ(DeleteKey(vendor), 1);
  EXPECT_FALSE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo"));
  EXPECT_EQ(Log(),
            logtest::Lines({"Success::CDeleteRegistry::DeleteRegKey::Deleted the Reg Key:SOFTWARE\\\\Tarvo\\\\Display",
                            "Success::CDeleteRegistry::DeleteRegKey::Deleted the Reg Key:SOFTWARE\\\\Tarvo\\\\OtherProduct",
                            "Success::CDeleteRegistry::DeleteRegKey::Deleted the Reg Key:SOFTWARE\\\\Tarvo"}));
}

// The last name of the path is compared as a whole and without regard to case, and the Wow6432Node
// branch counts too. A name that merely begins like a vendor's, such as Tarvo Display, and a key
// below the vendor key are ordinary keys, deleted with their subkeys.
TEST_F(CDeleteRegistryTest, EverySpellingWindowsOpensAsAVendorNameIsAVendorKey) {
  struct Case {
    std::wstring path;  // planted with another product's subkey under it
    bool kept;
  };
  const Case cases[] = {
      {L"SOFTWARE\\Tarvo", true},
      {L"SOFTWARE\\Kelby", true},
      {L"SOFTWARE\\Kelby Technologies", true},
      {L"SOFTWARE\\Wow6432Node\\Tarvo", true},
      // The registry opens these as the maker's key: deleting them takes every product's subkeys.
      {L"SOFTWARE\\tarvo", true},
      {L"SOFTWARE\\TARVO", true},
      {L"SOFTWARE\\kELBY tECHNOLOGIES", true},
      {L"SOFTWARE\\Kelby Tech", false},
      {L"SOFTWARE\\Tarvo Display", false},
      {L"SOFTWARE\\Tarvo\\Example", false},
      // Windows' case table folds no Kelvin sign into K, nor a dotless i into I: other keys.
      {L"SOFTWARE\\\u212Aelby", false},
      {L"SOFTWARE\\Kelby Technolog\u0131es", false},
  };
  for (const auto& c : cases) {
    reg.PlantKey(kHkeyLocalMachine, c.path + L"\\OtherProduct");
    // Drops what the cleanup of the row before may have written, so that the journal check below
    // covers this row's call alone.
    machine.kernel.journal.clear();
    const std::wstring entry = L"HKEY_LOCAL_MACHINE\\\\" + Doubled(c.path);
    EXPECT_EQ(DeleteKey(entry), 1) << text::ToUtf8(entry);
    // DeleteKey returns 1 in both outcomes, so the return value cannot tell them apart. The
    // planted subkey and the journal do.
    EXPECT_EQ(reg.KeyExists(kHkeyLocalMachine, c.path + L"\\OtherProduct"), c.kept) << text::ToUtf8(entry);
    EXPECT_EQ(machine.kernel.journal.empty(), c.kept) << text::ToUtf8(entry);
    // Calls the simulation directly, past the vendor rule, so that a kept key does not stay for
    // the next row. Names ignore case there: SOFTWARE\Tarvo and SOFTWARE\tarvo are one key.
    reg.SHDeleteKeyW(kHkeyLocalMachine, c.path);
  }
}

// A failed comparison leaves open whether the name is a vendor's, and the answer is then to keep
// the key. The fault covers three calls, as many as there are distinct vendor names kept in the
// table above.
TEST_F(CDeleteRegistryTest, VendorNameThatCannotBeComparedIsKept) {
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\tarvo\\OtherProduct");
  machine.kernel.journal.clear();
  machine.kernel.Fail("CompareStringOrdinal", L"tarvo", platform::err::kInvalidParameter, 3);
  EXPECT_EQ(DeleteKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\tarvo)"), 1);
  EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\OtherProduct"));
  EXPECT_TRUE(machine.kernel.journal.empty());
}

// The key has no subkeys and would be deleted if the count succeeded. A failed count is treated
// like a key that still has subkeys: it stays, with a result of 1 and no log line.
TEST_F(CDeleteRegistryTest, VendorKeyWhoseSubkeysCannotBeCountedIsKept) {
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo");
  machine.kernel.Fail("RegQueryInfoKeyW", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo", err::kInvalidHandle);
  EXPECT_EQ(DeleteKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo)"), 1);
  EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo"));
  EXPECT_EQ(Log(), "");
}

// ---- the user-key placeholder ----------------------------------------------------

TEST_F(CDeleteRegistryTest, PlaceholderResolvesToTheLastMatchingUserNeverAClassesKey) {
  // Ends in 1001, so it is enumerated after the current user, whose name ends in 1000.
  const std::wstring second = L"S-1-5-21-1111-2222-3333-1001";
  for (const std::wstring& sid : {kUser, kUser + L"_Classes", second, second + L"_Classes"})
    reg.PlantKey(kHkeyUsers, sid + L"\\Software\\Tarvo\\Display");
  reg.PlantKey(kHkeyUsers, L".Default\\Software\\Tarvo\\Display");
  // The text before the stars, S-1-5-21-, is looked up among the subkeys of HKEY_USERS. The
  // _Classes names hold it too, and the second user's is enumerated last, so it would be chosen if
  // such names were not left out. The name .Default does not match at all.
  EXPECT_EQ(DeleteKey(LR"(HKEY_USERS\\S-1-5-21-***\\Software\\Tarvo\\Display)"), 1);
  EXPECT_FALSE(reg.KeyExists(kHkeyUsers, second + L"\\Software\\Tarvo\\Display"));
  for (const std::wstring& sid : {kUser, kUser + L"_Classes", second + L"_Classes", std::wstring(L".Default")})
    EXPECT_TRUE(reg.KeyExists(kHkeyUsers, sid + L"\\Software\\Tarvo\\Display")) << text::ToUtf8(sid);
  // The log names the user that was found, not the placeholder of the entry.
  EXPECT_EQ(Log(), "Success::CDeleteRegistry::DeleteRegKey::Deleted the Reg Key:" + text::ToUtf8(second) +
                       "\\\\Software\\\\Tarvo\\\\Display\r\n");
  // The last user still matches on the next run: the other users' keys are never reached.
  EXPECT_EQ(DeleteKey(LR"(HKEY_USERS\\S-1-5-21-***\\Software\\Tarvo\\Display)"), 1);
  // Looks at the first user's copy through HKEY_CURRENT_USER, which shows the same keys as kUser
  // under HKEY_USERS.
  EXPECT_TRUE(reg.KeyExists(kHkeyCurrentUser, L"Software\\Tarvo\\Display"));
}

TEST_F(CDeleteRegistryTest, PlaceholderWithoutAMatchDeletesNothing) {
  // An unresolved path begins with its separator; it must not fall onto a key of the hive's root.
  reg.PlantKey(kHkeyUsers, L"Software\\Tarvo\\Display");
  reg.PlantKey(kHkeyCurrentUser, L"Software\\Tarvo\\Display");
  // No user matches S-1-5-80-, so the prefix and the stars are dropped and
  // \\Software\\Tarvo\\Display remains. That counts as an absent key: the result is 1, with no log
  // line.
  EXPECT_EQ(DeleteKey(LR"(HKEY_USERS\\S-1-5-80-***\\Software\\Tarvo\\Display)"), 1);
  // A root that cannot be opened matches nothing either.
  machine.kernel.Fail("RegOpenKeyExW", L"HKEY_USERS", err::kAccessDenied);
  EXPECT_EQ(DeleteKey(LR"(HKEY_USERS\\S-1-5-21-***\\Software\\Tarvo\\Display)"), 1);
  EXPECT_TRUE(reg.KeyExists(kHkeyUsers, L"Software\\Tarvo\\Display"));
  EXPECT_TRUE(reg.KeyExists(kHkeyCurrentUser, L"Software\\Tarvo\\Display"));
  EXPECT_EQ(Log(), "");
}

// The path is cut at the first three stars. For S-1-5-21-***\\Software\\Tarvo the prefix S-1-5-21-
// finds the user, and the rest, \\Software\\Tarvo, is appended to the name found. With no match or
// an unknown hive nothing takes the name's place and the rest stands alone. A path without stars
// comes back unchanged.
TEST_F(CDeleteRegistryTest, ResolutionReplacesThePrefixAndOnlyTheFirstPlaceholder) {
  struct Case {
    Parts parts;
    std::wstring resolved;
  };
  const Case cases[] = {
      {{L"HKEY_USERS", LR"(S-1-5-21-***\\Software\\Tarvo)"}, kUser + LR"(\\Software\\Tarvo)"},
      {{L"HKEY_USERS", LR"(S-1-5-21-***\\Software\\***)"}, kUser + LR"(\\Software\\***)"},
      {{L"HKEY_USERS", LR"(***\\Software)"}, kUser + LR"(\\Software)"},  // every name holds the empty prefix
      {{L"HKEY_USERS", LR"(S-1-5-80-***\\Software)"}, LR"(\\Software)"},
      {{L"HKLM", LR"(S-1-5-21-***\\Software)"}, LR"(\\Software)"},
      {{L"HKEY_USERS", LR"(Software\\Tarvo)"}, LR"(Software\\Tarvo)"},
  };
  for (const auto& c : cases) EXPECT_EQ(registry.ResolveUserKeyWildcard(c.parts), c.resolved);
  // The check needs three stars in a row, anywhere in the key path. Stars in the hive do not
  // count, and a single part has no key path to look in.
  EXPECT_TRUE(registry.HasUserKeyWildcard({L"HKEY_USERS", L"a***b"}));
  EXPECT_FALSE(registry.HasUserKeyWildcard({L"HKEY_USERS", L"a**b"}));
  EXPECT_FALSE(registry.HasUserKeyWildcard({L"HKEY_USERS***"}));
}

// The text is searched anywhere in the name: 3333- stands in the middle of the user's name and
// still finds it. The listing also covers subkeys that do not match, so it prints a count of 3
// although one name is returned.
TEST_F(CDeleteRegistryTest, MatchingSubkeyListsTheKeyOnStandardOutput) {
  reg.PlantValue(kHkeyUsers, L"", L"Marker");
  platform::Handle root = platform::kNullHandle;
  ASSERT_EQ(reg.RegOpenKeyExW(kHkeyUsers, L"", 0, platform::kKeyRead, root), 0);
  // The listing goes to the process's standard output through the platform.
  const std::wstring found = registry.FindMatchingSubKey(root, L"3333-");
  EXPECT_EQ(machine.system.standardOutput,
            "\nNumber of subkeys: 3\n(1) .Default\n(2) S-1-5-21-1111-2222-3333-1000\n"
            "(3) S-1-5-21-1111-2222-3333-1000_Classes\n\nNumber of values: 1\n(1) Marker\n");
  EXPECT_EQ(found, kUser);
  EXPECT_EQ(registry.FindMatchingSubKey(root, L"s-1-5-21-"), L"");  // the prefix is case-sensitive
}

TEST_F(CDeleteRegistryTest, SubkeyThatCannotBeEnumeratedIsSkipped) {
  reg.PlantKey(kHkeyUsers, L"S-1-5-21-1111-2222-3333-1001");
  // The fixed part has 9 characters, so 246 nines make 255. The name holds the prefix and is
  // enumerated last, so it would be the result if it were not skipped.
  reg.PlantKey(kHkeyUsers, L"S-1-5-21-" + std::wstring(246, L'9'));  // 255 characters: no room for the null
  // Hits just the first enumeration call, index 0. The loop must go on to the later subkeys after
  // it.
  machine.kernel.Fail("RegEnumKeyExW", L"HKEY_USERS", err::kNoSystemResources, 1);
  EXPECT_EQ(registry.FindMatchingSubKey(kHkeyUsers, L"S-1-5-21-"), L"S-1-5-21-1111-2222-3333-1001");
  const std::string out = machine.system.standardOutput;
  EXPECT_EQ(out.find("(1) "), std::string::npos) << out;  // index 0 failed
  // The printed numbers follow the index, not the count of names read: index 3 prints as (4)
  // although index 0 was skipped.
  EXPECT_NE(out.find("(4) S-1-5-21-1111-2222-3333-1001\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("99999"), std::string::npos) << out;
}

// ---- values ----------------------------------------------------------------------

TEST_F(CDeleteRegistryTest, ValueDeletionCodes) {
  // The first row deletes Level. Kept is the target of the rows whose entry gives no usable hive,
  // so it must survive them.
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Level");
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Kept");
  struct Case {
    std::wstring entry;
    int result;
    std::string log;
  };
  // The rows depend on their order. The first deletes Level, so the same entry in the second meets
  // a key without that value and fails with code 2. A missing key gives 1 instead: for values, an
  // absent key counts as done but an absent value does not.
  const Case cases[] = {
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example\\Level)", 1,
       "Success::CDeleteRegistry::DeleteRegKeyValue::Deleted the Reg Key "
       "Value:SOFTWARE\\\\Tarvo\\\\Example\\\\Level\r\n"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example\\Level)", 0,
       "Error::CDeleteRegistry::DeleteRegKeyValue::CDeleteRegistry::DeleteRegKeyValueReg Key Value not Deleted :"
       "SOFTWARE\\\\Tarvo\\\\Example\\\\LevelError Code is:2\r\n"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Missing\\Level)", 1, ""},
      {LR"(HKLM\\SOFTWARE\\Tarvo\\Example\\Kept)", 1, ""},
      {L"Kept", 1, ""},
      {LR"(\\SOFTWARE\\Tarvo\\Example\\Kept)", 1, ""},
  };
  for (const auto& c : cases) {
    ClearLog();
    EXPECT_EQ(DeleteValue(c.entry), c.result) << text::ToUtf8(c.entry);
    EXPECT_EQ(Log(), c.log) << text::ToUtf8(c.entry);
  }
  EXPECT_FALSE(reg.ValueExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Level"));
  EXPECT_TRUE(reg.ValueExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Kept"));
}

// The separator is at index 17. Two characters further, at 19, begins .tvpl, while the text right
// after the separator, from 18, is A.tvpl. The splitter returns the hive alone, and
// DeleteRegKeyValue answers 1 for it, where DeleteRegKey refuses a lone hive with 0.
TEST_F(CDeleteRegistryTest, ValueEntryWithOnlyTheHivesSeparatorTakesNoValueOfAnotherKey) {
  // Read past its one separator, the entry would name the value "A.tvpl" of the key ".tvpl".
  reg.PlantValue(platform::kHkeyClassesRoot, L".tvpl", L"A.tvpl");
  EXPECT_EQ(DeleteValue(LR"(HKEY_CLASSES_ROOT\A.tvpl)"), 1);
  EXPECT_TRUE(reg.ValueExists(platform::kHkeyClassesRoot, L".tvpl", L"A.tvpl"));
  EXPECT_EQ(Log(), "");
}

// The rule is the one for keys: code 5 gives 1, code 32 gives 0. The faults are planted on the key
// path and value name joined by single backslashes, the form in which the simulation names a
// value, and each lasts for one call.
TEST_F(CDeleteRegistryTest, RefusedValueDeletionIsAcceptedOnlyForAcceptedCodes) {
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Level");
  const std::wstring entry = LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example\\Level)";
  machine.kernel.Fail("RegDeleteValueW", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example\\Level", err::kAccessDenied, 1);
  EXPECT_EQ(DeleteValue(entry), 1);
  EXPECT_EQ(Log(), kAccepted5);
  ClearLog();
  machine.kernel.Fail("RegDeleteValueW", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example\\Level", err::kSharingViolation, 1);
  EXPECT_EQ(DeleteValue(entry), 0);
  EXPECT_EQ(Log(),
            "Error::CDeleteRegistry::DeleteRegKeyValue::CDeleteRegistry::DeleteRegKeyValueReg Key Value not Deleted :"
            "SOFTWARE\\\\Tarvo\\\\Example\\\\LevelError Code is:32\r\n");
  EXPECT_TRUE(reg.ValueExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Level"));
}

// Opening the key for a value deletion is refused on a protected key, and the failure is read as
// an absent key. Deleting the protected key itself gets past the open and logs code 5 instead.
TEST_F(CDeleteRegistryTest, ValueInAReadOnlyKeyCannotBeOpenedAndCountsAsAbsent) {
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Level");
  reg.Protect(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example");
  EXPECT_EQ(DeleteValue(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example\\Level)"), 1);
  EXPECT_TRUE(reg.ValueExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Level"));
  EXPECT_EQ(Log(), "");
}

// The vendor key has a subkey here, which would keep the key but does not keep its values. In a
// value entry the stars are plain characters: the key really named S-1-5-21-*** loses its value
// and no user is looked up.
TEST_F(CDeleteRegistryTest, ValuesIgnoreTheVendorRuleAndThePlaceholder) {
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Display", L"Level");
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo", L"InstallDir");
  reg.PlantValue(kHkeyUsers, L"S-1-5-21-***\\Software\\Tarvo", L"Level");
  EXPECT_EQ(DeleteValue(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\InstallDir)"), 1);
  EXPECT_FALSE(reg.ValueExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo", L"InstallDir"));
  EXPECT_EQ(DeleteValue(LR"(HKEY_USERS\\S-1-5-21-***\\Software\\Tarvo\\Level)"), 1);
  EXPECT_FALSE(reg.ValueExists(kHkeyUsers, L"S-1-5-21-***\\Software\\Tarvo", L"Level"));  // the literal key name
  EXPECT_TRUE(reg.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Display"));
}

// ---- the Windows 8 exception -----------------------------------------------------

TEST_F(CDeleteRegistryTest, Windows8KeepsThePloskEntryInAnySpellingOfItsDoubledForm) {
  // The line has a fixed spelling with single backslashes, although the parts that match hold
  // doubled ones and may differ in case.
  const std::string info =
      "Info::CDeleteRegistry::CheckforWin8exceptionKeys::Found SOFTWARE\\Tarvo\\Plosk for win 8\r\n";
  struct Case {
    platform::OsVersion version;
    Parts parts;
    bool kept;
  };
  const Parts plosk = registry.SeperateHKEYandKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Plosk)");
  // Keeping the entry needs major 6 and minor 2 together: 6.1, 6.3 and 10.2 each miss one of them.
  // It also needs HKEY_LOCAL_MACHINE and the path with doubled separators and none at the end. The
  // fifth row fails because its split has already lost the S of SOFTWARE.
  const Case cases[] = {
      {{6, 2, 9200, 2}, plosk, true},
      {{6, 1, 7601, 2}, plosk, false},
      {{6, 3, 9600, 2}, plosk, false},
      {{10, 2, 0, 2}, plosk, false},
      {{6, 2, 9200, 2}, registry.SeperateHKEYandKey(LR"(HKEY_LOCAL_MACHINE\SOFTWARE\Tarvo\Plosk)"), false},
      {{6, 2, 9200, 2}, {L"HKEY_LOCAL_MACHINE", LR"(SOFTWARE\Tarvo\Plosk)"}, false},
      // The registry opens this spelling as the same key: it is kept too.
      {{6, 2, 9200, 2}, {L"HKEY_LOCAL_MACHINE", LR"(software\\tARVO\\plosk)"}, true},
      {{6, 2, 9200, 2}, {L"HKEY_LOCAL_MACHINE", LR"(SOFTWARE\\Tarvo\\Plosk\\)"}, false},
      {{6, 2, 9200, 2}, {L"HKEY_CURRENT_USER", LR"(SOFTWARE\\Tarvo\\Plosk)"}, false},
      {{6, 2, 9200, 2}, {L"HKEY_LOCAL_MACHINE"}, false},
  };
  for (const auto& c : cases) {
    ClearLog();
    machine.kernel.version = c.version;
    EXPECT_EQ(registry.CheckforWin8exceptionKeys(c.parts), c.kept) << c.version.major << "." << c.version.minor;
    EXPECT_EQ(Log(), c.kept ? info : "");
  }
}

// The planted version is 6.2, so a successful read would answer true. A failed read answers false
// without a log line, whereas an exception from the same call is logged.
TEST_F(CDeleteRegistryTest, VersionThatCannotBeReadIsNoWindows8) {
  machine.kernel.version = {6, 2, 9200, 2};
  machine.kernel.Fail("GetVersionExW", L"", err::kInvalidParameter);
  EXPECT_FALSE(registry.CheckforWin8exceptionKeys(
      registry.SeperateHKEYandKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Plosk)")));
  EXPECT_EQ(Log(), "");
}

// ---- exceptions from the platform ------------------------------------------------

class CDeleteRegistryExceptionTest : public CDeleteRegistryTest {
 protected:
  // Makes `call` raise an exception for the rest of the test, in place of an earlier one.
  void Throw(const std::string& call) {
    machine.kernel.ClearFaults();
    // With the empty name the exception is raised whatever key or value the call is given.
    machine.kernel.Raise(call, L"");
  }
};

// An exception gives 0, not 1, because the request may not have been carried out. The log line
// carries the last error as it stood, here 1450, and does not name the key.
TEST_F(CDeleteRegistryExceptionTest, DeletionThatThrowsIsLoggedWithTheLastErrorAndCountsAsNotDone) {
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example");
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Level");
  machine.kernel.lastError = 1450;
  Throw("SHDeleteKeyW");
  EXPECT_EQ(DeleteKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example)"), 0);
  Throw("RegDeleteValueW");
  EXPECT_EQ(DeleteValue(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Example\\Level)"), 0);
  EXPECT_EQ(Log(),
            logtest::Lines({"Exception::CDeleteRegistry::DeleteRegKey::Inside Catch :Error Code is:1450",
                            "Exception::CDeleteRegistry::DeleteRegKeyValue::Inside Catch :Error Code is:1450"}));
  EXPECT_TRUE(reg.ValueExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Example", L"Level"));
  // TearDown checks that the keys opened before the throws were closed.
}

TEST_F(CDeleteRegistryExceptionTest, VendorCheckThatThrowsAnswersDeletable) {
  reg.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Display");
  // Here the count throws. A count that returns an error is handled separately and keeps the key,
  // so a change to one path does not cover the other.
  Throw("RegQueryInfoKeyW");
  EXPECT_TRUE(registry.IsVendorKeyDeletable({L"HKEY_LOCAL_MACHINE", LR"(SOFTWARE\\Tarvo)"}));
  EXPECT_EQ(Log(), "");
}

// Two ways of not resolving differ. A failed open leaves the rest of the path and counts as an
// absent key, with 1. An exception gives an empty path, and DeleteRegKey then answers 0 with an
// error line that quotes the entry before resolution.
TEST_F(CDeleteRegistryExceptionTest, ResolutionThatThrowsDeletesNothing) {
  reg.PlantKey(kHkeyCurrentUser, L"Software\\Tarvo\\Display");
  reg.PlantKey(kHkeyUsers, L"Software\\Tarvo\\Display");
  Throw("RegOpenKeyExW");
  EXPECT_EQ(registry.ResolveUserKeyWildcard({L"HKEY_USERS", LR"(S-1-5-21-***\\Software\\Tarvo\\Display)"}), L"");
  // A resolution that failed names the hive's root: refused, and not counted as removed.
  EXPECT_EQ(DeleteKey(LR"(HKEY_USERS\\S-1-5-21-***\\Software\\Tarvo\\Display)"), 0);
  EXPECT_TRUE(reg.KeyExists(kHkeyCurrentUser, L"Software\\Tarvo\\Display"));
  EXPECT_TRUE(reg.KeyExists(kHkeyUsers, L"Software\\Tarvo\\Display"));
  EXPECT_EQ(Log(), "Error::CDeleteRegistry::DeleteRegKey::Not deleted: HKEY_USERS\\\\S-1-5-21-***\\\\Software\\\\Tarvo\\\\Display, "
                   "it resolves to no key path, the root of HKEY_USERS\r\n");
}

// Subkeys are enumerated before values. A throw among the values comes after the name was found,
// so the name is returned; a throw at the first subkey comes before it, so the result is empty.
TEST_F(CDeleteRegistryExceptionTest, ListingThatThrowsKeepsTheNameFoundSoFar) {
  reg.PlantValue(kHkeyUsers, L"", L"Marker");
  Throw("RegEnumValueW");
  EXPECT_EQ(registry.FindMatchingSubKey(kHkeyUsers, L"S-1-5-21-"), kUser);
  Throw("RegEnumKeyExW");
  EXPECT_EQ(registry.FindMatchingSubKey(kHkeyUsers, L"S-1-5-21-"), L"");
}

// The exception is caught inside the check and reads as "not Windows 8". Its log line carries no
// error code, unlike those of the deletion methods.
TEST_F(CDeleteRegistryTest, VersionCheckThatThrowsIsLoggedAndAnswersFalse) {
  machine.kernel.Raise("GetVersionExW", L"");
  EXPECT_FALSE(registry.CheckforWin8exceptionKeys({L"HKEY_LOCAL_MACHINE", LR"(SOFTWARE\\Tarvo\\Plosk)"}));
  EXPECT_EQ(Log(), "Exception::CDeleteRegistry::CheckforWin8exceptionKeys::Inside Exception\r\n");
}

}  // namespace
