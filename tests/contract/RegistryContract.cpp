// The registry port: codes, counts, enumeration, path tolerance and the user
// hives, on the simulated machine and on the real registry. Every case works
// under its own key HKEY_CURRENT_USER\Software\TarvoContract\<case>.
#include <algorithm>
#include <set>

#include "common/Names.h"
#include "ContractEnv.h"
#include "Wine.h"
#include "RegistryScratch.h"
#include "text/Text.h"

namespace {

using contract::ContractTest;
using platform::Handle;
using platform::kHkeyCurrentUser;
using platform::RegKey;
namespace err = platform::err;

// Bound before any test runs; the fixture builds each case's own key path from it.
const std::wstring& kParent = contract::ScratchKeyParent();

std::string Narrow(const std::wstring& s) { return text::ToUtf8(s); }

// Gives the bytes a string value has in the registry: two per character, low byte first, then a
// two-byte null. L"x" becomes 78 00 00 00. Only the low 16 bits of a character are kept, so the
// text must not need more where wchar_t is wider.
std::string Utf16(const std::wstring& s) {
  std::string bytes;
  for (wchar_t ch : s) {
    bytes += static_cast<char>(ch & 0xFF);
    bytes += static_cast<char>((ch >> 8) & 0xFF);
  }
  return bytes + std::string(2, '\0');
}

// Gives each case an empty key to work under. The path helpers take full paths below
// HKEY_CURRENT_USER, and all but Open let go of their handle before they return, so they leave
// nothing open on a key that a case is about to delete.
class RegistryContract : public ContractTest {
 protected:
  platform::Registry& reg = platform::RegistryPort();
  // The environment belongs to the base class and is therefore ready when this initializer runs.
  std::wstring base = kParent + L"\\" + env.UniqueName(L"");

  void SetUp() override {
    // Cleanup: the key may be gone already.
    (void)reg.SHDeleteKeyW(kHkeyCurrentUser, base);
    // A failed assertion in SetUp keeps the test body from running, so no case works without its
    // key.
    ASSERT_EQ(Create(base), 0);
  }
  void TearDown() override { contract::RemoveScratchKey(base); }

  // The handle lives only as long as this call; what stays is the key. An existing key also
  // answers 0, so success does not prove that the key is new.
  std::int32_t Create(const std::wstring& path) {
    RegKey key;
    return reg.RegCreateKeyExW(kHkeyCurrentUser, path, platform::kKeyAllAccess, key.Receive());
  }
  // The handle goes to the caller's RegKey, which decides how long it stays open. The code is
  // returned unchanged so that cases can compare it.
  std::int32_t Open(const std::wstring& path, std::uint32_t sam, RegKey& key) {
    return reg.RegOpenKeyExW(kHkeyCurrentUser, path, 0, sam, key.Receive());
  }
  // False stands for every failed open, not just for a missing key. Cases that care about the
  // reason compare the code from Open instead.
  bool Exists(const std::wstring& path) {
    RegKey key;
    return Open(path, platform::kKeyRead, key) == 0;
  }
  // The key must exist already: a failed open is returned as it is and nothing is written. An
  // empty name sets the key's default value.
  std::int32_t SetString(const std::wstring& path, const std::wstring& name, const std::wstring& value) {
    RegKey key;
    const std::int32_t rc = Open(path, platform::kKeyAllAccess, key);
    return rc != 0 ? rc : reg.RegSetValueExW(key.Get(), name, platform::kRegSz, Utf16(value));
  }
  // Every subkey name of an open key, in enumeration order, up to the end code.
  std::vector<std::wstring> SubKeys(Handle key, std::int32_t* end = nullptr) {
    std::vector<std::wstring> names;
    // Any code other than 0 ends the list, not only the regular end. A caller that needs to know
    // the list is complete must pass end and compare it with kNoMoreItems.
    for (std::uint32_t i = 0;; ++i) {
      std::wstring name;
      const std::int32_t rc = reg.RegEnumKeyExW(key, i, 255, name);
      if (rc != 0) {
        if (end) *end = rc;
        return names;
      }
      names.push_back(name);
    }
  }
};

TEST_F(RegistryContract, MissingKeyAnswersTwoAndNoHandle) {
  RegKey key;
  EXPECT_EQ(Open(base + L"\\Missing", platform::kKeyRead, key), static_cast<std::int32_t>(err::kFileNotFound));
  EXPECT_FALSE(key.Valid());
  // A missing parent gives the same code as a missing last key, so the code does not tell how far
  // the path exists.
  EXPECT_EQ(Open(base + L"\\Missing\\Deeper", platform::kKeyRead, key), static_cast<std::int32_t>(err::kFileNotFound));
  EXPECT_EQ(reg.SHDeleteKeyW(kHkeyCurrentUser, base + L"\\Missing"), static_cast<std::int32_t>(err::kFileNotFound));
  // Starts as something other than null, so the check below proves that the failed open cleared
  // it.
  Handle out = 1;
  EXPECT_EQ(reg.RegOpenKeyExW(platform::kNullHandle, L"Software", 0, platform::kKeyRead, out),
            static_cast<std::int32_t>(err::kInvalidHandle));
  EXPECT_EQ(out, platform::kNullHandle);
  EXPECT_EQ(reg.SHDeleteKeyW(platform::kNullHandle, L"Software"), static_cast<std::int32_t>(err::kInvalidHandle));
}

TEST_F(RegistryContract, CreateMakesTheWholePathAndQueryInfoCounts) {
  ASSERT_EQ(Create(base + L"\\Product\\Driver\\Profiles"), 0);
  ASSERT_EQ(Create(base + L"\\Product\\Overlay"), 0);
  ASSERT_EQ(SetString(base + L"\\Product", L"Version", L"1.0"), 0);
  ASSERT_EQ(SetString(base + L"\\Product", L"", L"default"), 0);
  RegKey product;
  ASSERT_EQ(Open(base + L"\\PRODUCT", platform::kKeyRead, product), 0);
  // Starting at 99 makes a count that was never written fail the comparison.
  std::uint32_t subKeys = 99, values = 99;
  ASSERT_EQ(reg.RegQueryInfoKeyW(product.Get(), subKeys, values), 0);
  // Only direct children count: Driver and Overlay make 2, while Profiles lies one level deeper.
  // The values are Version and the unnamed default, which counts like any other.
  EXPECT_EQ(subKeys, 2u);
  EXPECT_EQ(values, 2u);
  // Creating an existing key opens it and changes nothing.
  ASSERT_EQ(Create(base + L"\\product"), 0);
  ASSERT_EQ(reg.RegQueryInfoKeyW(product.Get(), subKeys, values), 0);
  EXPECT_EQ(subKeys, 2u);
}

TEST_F(RegistryContract, AVolatileKeyIsMadeWithItsPathAndTakesItsOwnKind) {
  RegKey key;
  ASSERT_EQ(reg.RegCreateVolatileKeyW(kHkeyCurrentUser, base + L"\\Volatile", platform::kKeyAllAccess, key.Receive()), 0);
  EXPECT_EQ(reg.RegSetValueExW(key.Get(), L"v", platform::kRegSz, Utf16(L"x")), 0);
  // The handle is closed first, so the check that follows shows that the key outlives the handle
  // that made it.
  key.Reset();
  EXPECT_TRUE(Exists(base + L"\\Volatile"));
  // Below a volatile key only a volatile one.
  RegKey child;
  // The refusal is about the kind of key, not the path: the same parent takes a volatile child
  // just below.
  EXPECT_EQ(Create(base + L"\\Volatile\\Plain"), static_cast<std::int32_t>(platform::err::kChildMustBeVolatile));
  EXPECT_FALSE(Exists(base + L"\\Volatile\\Plain"));
  EXPECT_EQ(reg.RegCreateVolatileKeyW(kHkeyCurrentUser, base + L"\\Volatile\\Child", platform::kKeyAllAccess,
                                      child.Receive()),
            0);
}

TEST_F(RegistryContract, ValuesRoundTripTheirTypeAndBytes) {
  RegKey key;
  ASSERT_EQ(Open(base, platform::kKeyAllAccess, key), 0);
  // The length is given because the literal contains zero bytes; without it the string would stop
  // after the first byte. The four bytes are 42, low byte first.
  const std::string dword("\x2a\0\0\0", 4);
  ASSERT_EQ(reg.RegSetValueExW(key.Get(), L"Level", platform::kRegDword, dword), 0);
  ASSERT_EQ(reg.RegSetValueExW(key.Get(), L"Name", platform::kRegSz, Utf16(L"Tarvo")), 0);
  std::uint32_t type = 0;
  std::string data;
  // The value was set as Level and is read as LEVEL, so value names are matched without regard to
  // case.
  ASSERT_EQ(reg.RegQueryValueExW(key.Get(), L"LEVEL", type, data), 0);
  EXPECT_EQ(type, platform::kRegDword);
  EXPECT_EQ(data, dword);
  ASSERT_EQ(reg.RegQueryValueExW(key.Get(), L"Name", type, data), 0);
  EXPECT_EQ(type, platform::kRegSz);
  // The terminating null is part of the stored data: five characters come back as 10 bytes plus 2.
  EXPECT_EQ(data, Utf16(L"Tarvo"));
  EXPECT_EQ(reg.RegQueryValueExW(key.Get(), L"Absent", type, data), static_cast<std::int32_t>(err::kFileNotFound));
}

TEST_F(RegistryContract, SubkeysEnumerateAlphabeticallyThenNoMoreItems) {
  // Created out of order and in mixed case. The names hold only letters and a hyphen, which sort
  // alike whether upper-cased or lower-cased, so one expected list serves both Windows and Wine.
  for (const wchar_t* name : {L"delta", L"Alpha", L"charlie", L"Bravo", L"echo-1", L"Echo"})
    ASSERT_EQ(Create(base + L"\\" + name), 0);
  RegKey key;
  ASSERT_EQ(Open(base, platform::kKeyRead, key), 0);
  std::int32_t end = 0;
  EXPECT_EQ(SubKeys(key.Get(), &end),
            (std::vector<std::wstring>{L"Alpha", L"Bravo", L"charlie", L"delta", L"Echo", L"echo-1"}));
  EXPECT_EQ(end, static_cast<std::int32_t>(err::kNoMoreItems));
  std::wstring name = L"untouched";
  // Six subkeys have the indexes 0 to 5, so 6 is the first one past the end; 1000 shows that the
  // distance does not matter.
  EXPECT_EQ(reg.RegEnumKeyExW(key.Get(), 6, 255, name), static_cast<std::int32_t>(err::kNoMoreItems));
  EXPECT_EQ(reg.RegEnumKeyExW(key.Get(), 1000, 255, name), static_cast<std::int32_t>(err::kNoMoreItems));
  EXPECT_EQ(name, L"untouched");
}

TEST_F(RegistryContract, ValuesEnumerateEachNameOnceThenNoMoreItems) {
  // Kept as a set because the order of values differs between Windows and Wine and is not what
  // this case checks.
  const std::set<std::wstring> planted = {L"Version", L"InstallDir", L"Level"};
  for (const auto& name : planted) ASSERT_EQ(SetString(base, name, L"x"), 0);
  RegKey key;
  ASSERT_EQ(Open(base, platform::kKeyRead, key), 0);
  std::set<std::wstring> seen;
  std::uint32_t i = 0;
  for (;; ++i) {
    std::wstring name;
    const std::int32_t rc = reg.RegEnumValueW(key.Get(), i, 16383, name);
    if (rc != 0) {
      EXPECT_EQ(rc, static_cast<std::int32_t>(err::kNoMoreItems));
      break;
    }
    seen.insert(name);
  }
  // The set alone would hide a name given twice; three successful calls and three different names
  // together rule that out.
  EXPECT_EQ(i, 3u);
  EXPECT_EQ(seen, planted);
}

TEST_F(RegistryContract, EnumerationOrderIsThatOfWindowsHives) {
  // Windows keeps a hive's subkeys sorted by their upper-cased names and its values in
  // creation order; Wine sorts both by the lower-cased names.
  const std::string mark = contract::WineMark("subkeys and values sorted by their lower-cased names");
  // The characters [ and _ lie between the upper-case and the lower-case letters. Upper-cased, A
  // and ZETA come before [X and _B; lower-cased, [x and _b come before a and zeta. Names of
  // letters alone would not show the difference.
  for (const wchar_t* name : {L"_b", L"a", L"Zeta", L"[x"}) ASSERT_EQ(Create(base + L"\\" + name), 0);
  // Made in an order that is not sorted, so creation order (zz, AA, mm) and sorted order (AA, mm,
  // zz) cannot be confused.
  for (const wchar_t* name : {L"zz", L"AA", L"mm"}) ASSERT_EQ(SetString(base, name, L"x"), 0);
  RegKey key;
  ASSERT_EQ(Open(base, platform::kKeyRead, key), 0);
  using Names = std::vector<std::wstring>;
  EXPECT_EQ(SubKeys(key.Get()), contract::WindowsOrWine(Names{L"a", L"Zeta", L"[x", L"_b"}, Names{L"[x", L"_b", L"a", L"Zeta"}))
      << mark;
  std::vector<std::wstring> values;
  for (std::uint32_t i = 0;; ++i) {
    std::wstring name;
    if (reg.RegEnumValueW(key.Get(), i, 16383, name) != 0) break;
    values.push_back(name);
  }
  EXPECT_EQ(values, contract::WindowsOrWine(Names{L"zz", L"AA", L"mm"}, Names{L"AA", L"mm", L"zz"})) << mark;
}

TEST_F(RegistryContract, NameLongerThanTheBufferAnswersMoreData) {
  ASSERT_EQ(Create(base + L"\\abcdef"), 0);
  ASSERT_EQ(SetString(base, L"uvwxyz", L"x"), 0);
  RegKey key;
  ASSERT_EQ(Open(base, platform::kKeyRead, key), 0);
  // One row gives the room in characters, terminating null included, and the code expected from
  // both enumerations. The planted key and value names both have six characters, so one table
  // serves them: room for 6 is one short and answers 234, room for 7 is just enough.
  struct Case {
    std::uint32_t chars;
    std::int32_t rc;
  };
  // The buffer must hold the name and its terminating null.
  for (const Case& c : {Case{1, 234}, Case{6, 234}, Case{7, 0}, Case{255, 0}}) {
    std::wstring keyName, valueName;
    EXPECT_EQ(reg.RegEnumKeyExW(key.Get(), 0, c.chars, keyName), c.rc) << c.chars;
    EXPECT_EQ(reg.RegEnumValueW(key.Get(), 0, c.chars, valueName), c.rc) << c.chars;
    // The names are compared only after success; this case makes no claim about what a refused
    // call leaves in them.
    if (c.rc == 0) {
      EXPECT_EQ(keyName, L"abcdef");
      EXPECT_EQ(valueName, L"uvwxyz");
    }
  }
}

TEST_F(RegistryContract, DeleteValueCodes) {
  ASSERT_EQ(SetString(base, L"Level", L"3"), 0);
  RegKey key;
  ASSERT_EQ(Open(base, platform::kKeyAllAccess, key), 0);
  EXPECT_EQ(reg.RegDeleteValueW(key.Get(), L"Missing"), static_cast<std::int32_t>(err::kFileNotFound));
  EXPECT_EQ(reg.RegDeleteValueW(key.Get(), L"LEVEL"), 0);
  // The deletion under the name LEVEL removed Level itself, so the same value is now missing
  // rather than deleted twice with success.
  EXPECT_EQ(reg.RegDeleteValueW(key.Get(), L"Level"), static_cast<std::int32_t>(err::kFileNotFound));
  std::uint32_t type = 0;
  std::string data;
  EXPECT_EQ(reg.RegQueryValueExW(key.Get(), L"Level", type, data), static_cast<std::int32_t>(err::kFileNotFound));
}

TEST_F(RegistryContract, HandlesAnswerAccessDeniedForRightsTheyWereNotOpenedWith) {
  ASSERT_EQ(Create(base + L"\\Sub"), 0);
  ASSERT_EQ(SetString(base, L"Level", L"3"), 0);
  // Three handles to the same key with different rights. The opens all succeed; the refusal comes
  // only when a call needs a right that its handle lacks.
  RegKey readOnly, enumOnly, queryOnly;
  ASSERT_EQ(Open(base, platform::kKeyRead, readOnly), 0);
  ASSERT_EQ(Open(base, platform::kKeyEnumerateSubKeys, enumOnly), 0);
  ASSERT_EQ(Open(base, platform::kKeyQueryValue, queryOnly), 0);
  const auto denied = static_cast<std::int32_t>(err::kAccessDenied);
  EXPECT_EQ(reg.RegDeleteValueW(readOnly.Get(), L"Level"), denied);
  EXPECT_EQ(reg.RegSetValueExW(readOnly.Get(), L"Other", platform::kRegSz, Utf16(L"x")), denied);
  std::wstring name;
  // Listing values needs the right to query values, and listing subkeys needs the right to
  // enumerate subkeys. Each handle has just one of them, so each is refused the other's call.
  EXPECT_EQ(reg.RegEnumValueW(enumOnly.Get(), 0, 16383, name), denied);
  EXPECT_EQ(reg.RegEnumKeyExW(queryOnly.Get(), 0, 255, name), denied);
  EXPECT_EQ(reg.RegEnumKeyExW(enumOnly.Get(), 0, 255, name), 0);
  EXPECT_EQ(name, L"Sub");
}

TEST_F(RegistryContract, ShDeleteKeyRemovesTheWholeTreeAndKeepsTheParent) {
  ASSERT_EQ(Create(base + L"\\Product\\Driver\\Profiles\\Deep"), 0);
  ASSERT_EQ(Create(base + L"\\Product\\Overlay"), 0);
  ASSERT_EQ(SetString(base + L"\\Product\\Driver", L"Level", L"1"), 0);
  ASSERT_EQ(Create(base + L"\\Sibling"), 0);
  // The key was created as Product and is deleted as product: the case of a path does not matter
  // here either.
  EXPECT_EQ(reg.SHDeleteKeyW(kHkeyCurrentUser, base + L"\\product"), 0);
  EXPECT_FALSE(Exists(base + L"\\Product"));
  EXPECT_FALSE(Exists(base + L"\\Product\\Driver\\Profiles\\Deep"));
  EXPECT_TRUE(Exists(base + L"\\Sibling"));
  // Deleting a second time answers 2, so a caller that only wants the key gone must accept that
  // code as well as 0.
  EXPECT_EQ(reg.SHDeleteKeyW(kHkeyCurrentUser, base + L"\\Product"), static_cast<std::int32_t>(err::kFileNotFound));
}

TEST_F(RegistryContract, ShDeleteKeyWithNoSubkeyEmptiesTheKeyAndKeepsIt) {
  ASSERT_EQ(Create(base + L"\\Product\\Driver"), 0);
  ASSERT_EQ(SetString(base, L"Level", L"1"), 0);
  RegKey key;
  ASSERT_EQ(Open(base, platform::kKeyAllAccess, key), 0);
  // With an empty subkey the deletion applies to the key behind the handle: its subkeys and values
  // go, but the key stays, and so the same handle can still be queried below.
  EXPECT_EQ(reg.SHDeleteKeyW(key.Get(), L""), 0);
  std::uint32_t subKeys = 9, values = 9;
  ASSERT_EQ(reg.RegQueryInfoKeyW(key.Get(), subKeys, values), 0);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
  EXPECT_TRUE(Exists(base));
}

TEST_F(RegistryContract, DoubledBackslashesInsideAPathAreOneSeparator) {
  ASSERT_EQ(Create(base + L"\\Product\\Driver"), 0);
  // Built from the same parts as base, with two backslashes at each joint. It relies on UniqueName
  // giving the same name again within one test.
  const std::wstring doubled = kParent + L"\\\\" + env.UniqueName(L"") + L"\\\\Product\\\\Driver";
  RegKey key;
  EXPECT_EQ(Open(doubled, platform::kKeyRead, key), 0);
  EXPECT_EQ(Open(doubled + L"\\\\", platform::kKeyRead, key), 0);  // trailing separators too
  EXPECT_EQ(Open(base + L"\\Product\\", platform::kKeyRead, key), 0);
  key.Reset();
  // Creation must read the doubled separators as the open does, which is why the result is looked
  // up with single ones.
  ASSERT_EQ(Create(base + L"\\\\Made\\\\Here"), 0);
  EXPECT_TRUE(Exists(base + L"\\Made\\Here"));
  // Only the last key of the path is deleted, so Driver goes and Product stays.
  EXPECT_EQ(reg.SHDeleteKeyW(kHkeyCurrentUser, doubled), 0);
  EXPECT_FALSE(Exists(base + L"\\Product\\Driver"));
  EXPECT_TRUE(Exists(base + L"\\Product"));
}

TEST_F(RegistryContract, PathThatBeginsWithABackslashIsRefused) {
  ASSERT_EQ(Create(base + L"\\Product"), 0);
  const auto bad = static_cast<std::int32_t>(err::kBadPathname);
  RegKey key;
  // The spelling is refused before the question whether the key exists matters: base does exist,
  // yet the answer is 161 and not 0.
  EXPECT_EQ(Open(L"\\" + base, platform::kKeyRead, key), bad);
  EXPECT_EQ(Open(L"\\\\" + base, platform::kKeyRead, key), bad);
  EXPECT_EQ(Create(L"\\" + base + L"\\Other"), bad);
  EXPECT_EQ(reg.SHDeleteKeyW(kHkeyCurrentUser, L"\\" + base + L"\\Product"), bad);
  // The refused calls changed nothing: the key named for deletion is still there, and the one
  // named for creation was not made.
  EXPECT_TRUE(Exists(base + L"\\Product"));
  EXPECT_FALSE(Exists(base + L"\\Other"));
}

TEST_F(RegistryContract, OneLeadingBackslashIsSkippedBelowTheClassesRootOnly) {
  // What each predefined root does with a key path that begins with one or two backslashes:
  // below HKEY_CLASSES_ROOT the open and the shell's deletion skip one; everything else is
  // refused with 161 and changes nothing.
  std::wstring sid;
  for (std::uint32_t i = 0;; ++i) {
    std::wstring name;
    if (reg.RegEnumKeyExW(platform::kHkeyUsers, i, 255, name) != 0) break;
    // Finds a loaded user hive to work in. A user's classes hive has the same prefix and ends in
    // _Classes, so it is left out. If several users match, the last one listed is taken.
    if (name.rfind(L"S-1-5-21-", 0) == 0 && name.find(L"_Classes") == std::wstring::npos) sid = name;
  }
  ASSERT_FALSE(sid.empty());
  const std::wstring name = env.UniqueName(L"TarvoLead");
  // Each path is valid as written and the loop puts the backslashes in front. Both SOFTWARE and
  // SYSTEM are tried below the machine root, so the answer does not hang on one hive.
  const struct {
    const char* rootName;
    Handle root;
    std::wstring path;
    bool skipsOne;
  } roots[] = {
      {"HKEY_CLASSES_ROOT", platform::kHkeyClassesRoot, name, true},
      {"HKEY_CURRENT_USER", kHkeyCurrentUser, L"Software\\" + name, false},
      {"HKEY_LOCAL_MACHINE", platform::kHkeyLocalMachine, L"SOFTWARE\\" + name, false},
      {"HKEY_LOCAL_MACHINE", platform::kHkeyLocalMachine, L"SYSTEM\\" + name, false},
      {"HKEY_USERS", platform::kHkeyUsers, sid + L"\\Software\\" + name, false},
      {"HKEY_CURRENT_CONFIG", platform::kHkeyCurrentConfig, L"Software\\" + name, false},
  };
  const auto bad = static_cast<std::int32_t>(err::kBadPathname);
  for (const auto& r : roots) {
    // The key tree is built anew for each prefix, since the round before has deleted it.
    for (const std::wstring& lead : {std::wstring(L"\\"), std::wstring(L"\\\\")}) {
      SCOPED_TRACE(std::string(r.rootName) + " " + Narrow(lead + r.path));
      // True in just one of the twelve rounds: HKEY_CLASSES_ROOT with a single backslash. With
      // two, one would still be left after the skip, and the path is refused.
      const bool opens = r.skipsOne && lead.size() == 1;
      {
        // The handle closes with the block. Creating Sub also makes r.path above it, which the
        // later steps open and delete.
        RegKey made;
        ASSERT_EQ(reg.RegCreateKeyExW(r.root, r.path + L"\\Sub", platform::kKeyAllAccess, made.Receive()), 0);
        ASSERT_EQ(reg.RegSetValueExW(made.Get(), L"Level", platform::kRegSz, Utf16(L"1")), 0);
      }
      // The open, and a value deleted through the key it opened.
      RegKey key;
      EXPECT_EQ(reg.RegOpenKeyExW(r.root, lead + r.path + L"\\Sub", 0, platform::kKeyAllAccess, key.Receive()),
                opens ? 0 : bad);
      // The value is deleted only through a key that the odd path really opened, so its absence
      // later proves that the open reached the right key.
      if (key.Valid()) {
        EXPECT_EQ(reg.RegDeleteValueW(key.Get(), L"Level"), 0);
      }
      key.Reset();
      RegKey sub;
      ASSERT_EQ(reg.RegOpenKeyExW(r.root, r.path + L"\\Sub", 0, platform::kKeyRead, sub.Receive()), 0);
      std::uint32_t type = 0;
      std::string data;
      // Read back through the plain path: Level is gone exactly where the open succeeded, and
      // still there where it was refused.
      EXPECT_EQ(reg.RegQueryValueExW(sub.Get(), L"Level", type, data) == 0, !opens);
      // Below a handle of one of the root's keys nothing is skipped.
      RegKey top;
      ASSERT_EQ(reg.RegOpenKeyExW(r.root, r.path, 0, platform::kKeyAllAccess, top.Receive()), 0);
      // Here the path is relative to an ordinary key, so even a key below HKEY_CLASSES_ROOT
      // refuses a single leading backslash.
      EXPECT_EQ(reg.RegOpenKeyExW(top.Get(), lead + L"Sub", 0, platform::kKeyRead, key.Receive()), bad);
      EXPECT_EQ(reg.SHDeleteKeyW(top.Get(), lead + L"Sub"), bad);
      top.Reset();
      // Creation skips nothing either (measured under Wine; Windows documents no skip for it).
      EXPECT_EQ(reg.RegCreateKeyExW(r.root, lead + r.path + L"\\New", platform::kKeyAllAccess, key.Receive()), bad);
      // The shell's deletion reads the path as the open does.
      EXPECT_EQ(reg.SHDeleteKeyW(r.root, lead + r.path), opens ? 0 : bad);
      // Closed before the next open uses it again, so what that open answers cannot be mixed up
      // with the handle held so far.
      sub.Reset();
      // Sub went with its parent only where the deletion accepted the path; in the other rounds it
      // must still open.
      EXPECT_EQ(reg.RegOpenKeyExW(r.root, r.path + L"\\Sub", 0, platform::kKeyRead, sub.Receive()) == 0, !opens);
      // Confirms that the refused creation left no key behind.
      EXPECT_EQ(reg.RegOpenKeyExW(r.root, r.path + L"\\New", 0, platform::kKeyRead, key.Receive()),
                static_cast<std::int32_t>(err::kFileNotFound));
      sub.Reset();
      // Cleanup: the key may be gone already.
      (void)reg.SHDeleteKeyW(r.root, r.path);
    }
  }
}

TEST_F(RegistryContract, EmptySubkeyOfAPredefinedRootAnswersTheRootItself) {
  Handle out = platform::kNullHandle;
  // No new handle is made: the predefined value itself comes back. It goes into a plain Handle and
  // not a RegKey, since there is nothing here to own.
  EXPECT_EQ(reg.RegOpenKeyExW(platform::kHkeyUsers, L"", 0, platform::kKeyRead, out), 0);
  EXPECT_EQ(out, platform::kHkeyUsers);
  // A handle of our own is opened again as a new handle.
  RegKey first, second;
  ASSERT_EQ(Open(base, platform::kKeyRead, first), 0);
  ASSERT_EQ(reg.RegOpenKeyExW(first.Get(), L"", 0, platform::kKeyRead, second.Receive()), 0);
  // The two handles name the same key but are separate, so each must be closed on its own.
  EXPECT_NE(second.Get(), first.Get());
  EXPECT_TRUE(second.Valid());
}

TEST_F(RegistryContract, HandleOfADeletedKeyAnswersKeyDeleted) {
  ASSERT_EQ(Create(base + L"\\Gone"), 0);
  // A plain Handle instead of a RegKey, because the case closes it by hand, twice, and compares
  // both codes.
  Handle raw = platform::kNullHandle;
  ASSERT_EQ(reg.RegOpenKeyExW(kHkeyCurrentUser, base + L"\\Gone", 0, platform::kKeyAllAccess, raw), 0);
  ASSERT_EQ(reg.SHDeleteKeyW(kHkeyCurrentUser, base + L"\\Gone"), 0);
  std::uint32_t subKeys = 0, values = 0;
  // The handle outlives its key: it is still open, but calls on it answer that the key was
  // deleted, not that the handle is invalid.
  EXPECT_EQ(reg.RegQueryInfoKeyW(raw, subKeys, values), static_cast<std::int32_t>(err::kKeyDeleted));
  EXPECT_EQ(reg.RegSetValueExW(raw, L"Level", platform::kRegSz, Utf16(L"x")),
            static_cast<std::int32_t>(err::kKeyDeleted));
  // Closing is still required and still succeeds after the deletion; only the second close finds
  // the handle invalid.
  EXPECT_EQ(reg.RegCloseKey(raw), 0);
  EXPECT_EQ(reg.RegCloseKey(raw), static_cast<std::int32_t>(err::kInvalidHandle));
  EXPECT_EQ(reg.RegCloseKey(platform::kHkeyUsers), 0);  // a predefined root stays usable
  EXPECT_EQ(reg.RegQueryInfoKeyW(platform::kHkeyUsers, subKeys, values), 0);
}

TEST_F(RegistryContract, UsersHiveHoldsTheDefaultAndTheCurrentUsersSid) {
  // The marker lets the case recognise the current user's hive by content, without asking the
  // system for the user's SID.
  ASSERT_EQ(SetString(base, L"Marker", L"here"), 0);
  std::int32_t end = 0;
  const std::vector<std::wstring> users = SubKeys(platform::kHkeyUsers, &end);
  EXPECT_EQ(end, static_cast<std::int32_t>(err::kNoMoreItems));
  EXPECT_TRUE(
      std::any_of(users.begin(), users.end(), [](const std::wstring& n) { return names::Same(n, L".Default"); }));
  // HKEY_CURRENT_USER is the very key of one S-1-5-21- user under HKEY_USERS.
  std::vector<std::wstring> holders;
  for (const auto& sid : users) {
    // Passes over names such as the default user's. A classes hive has the same prefix and gets
    // through, so the holder's name is checked again after the loop.
    if (sid.rfind(L"S-1-5-21-", 0) != 0) continue;
    RegKey key;
    std::uint32_t type = 0;
    std::string data;
    if (reg.RegOpenKeyExW(platform::kHkeyUsers, sid + L"\\" + base, 0, platform::kKeyRead, key.Receive()) == 0 &&
        reg.RegQueryValueExW(key.Get(), L"Marker", type, data) == 0 && data == Utf16(L"here"))
      holders.push_back(sid);
  }
  // Exactly one hive may show the marker: none would mean that HKEY_CURRENT_USER is not found
  // under HKEY_USERS, and two that the match is not unique.
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].find(L"_Classes"), std::wstring::npos) << Narrow(holders[0]);
  // A change through HKEY_USERS shows through HKEY_CURRENT_USER.
  EXPECT_EQ(reg.SHDeleteKeyW(platform::kHkeyUsers, holders[0] + L"\\" + base), 0);
  EXPECT_FALSE(Exists(base));
}

TEST_F(RegistryContract, ClassesRootAndCurrentConfigAreKeysOfTheMachineHive) {
  struct Case {
    Handle root;
    std::wstring machinePath;
  };
  // These keys lie outside the scratch key that TearDown removes, so they need a name of their own
  // and the loop deletes them itself.
  const std::wstring name = env.UniqueName(L"TarvoContract");
  const Case cases[] = {
      {platform::kHkeyClassesRoot, L"SOFTWARE\\Classes\\" + name},
      {platform::kHkeyCurrentConfig, L"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\" + name},
  };
  for (const auto& c : cases) {
    RegKey made;
    ASSERT_EQ(reg.RegCreateKeyExW(c.root, name, platform::kKeyAllAccess, made.Receive()), 0);
    made.Reset();
    RegKey seen;
    EXPECT_EQ(reg.RegOpenKeyExW(platform::kHkeyLocalMachine, c.machinePath, 0, platform::kKeyRead, seen.Receive()), 0)
        << Narrow(c.machinePath);
    seen.Reset();
    // Created through the one root and deleted through the other; the open that follows must then
    // miss it, which shows that both paths lead to one key and not to a copy.
    EXPECT_EQ(reg.SHDeleteKeyW(platform::kHkeyLocalMachine, c.machinePath), 0);
    EXPECT_EQ(reg.RegOpenKeyExW(c.root, name, 0, platform::kKeyRead, seen.Receive()),
              static_cast<std::int32_t>(err::kFileNotFound));
  }
}

TEST_F(RegistryContract, RegistryCallsLeaveTheLastErrorAlone) {
  auto& sys = platform::SystemPort();
  RegKey key;
  std::wstring name;
  // An arbitrary number that must survive the calls below, most of which fail. Registry calls
  // report through their return value, so the last error says nothing about them.
  sys.SetLastError(4242);
  EXPECT_NE(Open(base + L"\\Missing", platform::kKeyRead, key), 0);
  EXPECT_NE(reg.SHDeleteKeyW(kHkeyCurrentUser, base + L"\\Missing"), 0);
  ASSERT_EQ(Open(base, platform::kKeyAllAccess, key), 0);
  EXPECT_NE(reg.RegDeleteValueW(key.Get(), L"Missing"), 0);
  // The key has no subkeys in this case, so even index 0 is past the end and the call fails as
  // intended.
  EXPECT_NE(reg.RegEnumKeyExW(key.Get(), 0, 255, name), 0);
  EXPECT_EQ(sys.GetLastError(), 4242u);
}

}  // namespace

namespace {

using platform::kHkeyLocalMachine;

// The view of HKEY_LOCAL_MACHINE\SOFTWARE that a process meets: an i686 build on 64-bit
// Windows (and on a 64-bit Wine prefix) gets the 32-bit view, SOFTWARE\Wow6432Node; on
// 32-bit Windows (and a 32-bit prefix) there is one view, and the view flags change nothing.
class RegistryViewContract : public contract::ContractTest {
 protected:
  platform::Registry& reg = platform::RegistryPort();
  // The key is made directly below the machine's SOFTWARE key and not below the scratch key, so
  // every check has to delete it again.
  const std::wstring name = env.UniqueName(L"TarvoView");

  // The view flag is added to the access rights. A view of 0 asks for none and so meets the
  // process's own view.
  bool Exists(const std::wstring& path, std::uint32_t view) {
    platform::RegKey key;
    return reg.RegOpenKeyExW(kHkeyLocalMachine, path, 0, platform::kKeyRead | view, key.Receive()) == 0;
  }
  // Returns nothing because a gtest ASSERT may only stand in a function that returns void. No view
  // flag is passed, so the key lands in the view that the process gets by default.
  void Create() {
    platform::RegKey key;
    ASSERT_EQ(reg.RegCreateKeyExW(kHkeyLocalMachine, L"SOFTWARE\\" + name, platform::kKeyAllAccess, key.Receive()), 0);
  }
  void DeleteAndCheckGone() {
    // The deletion without a view flag meets the same view as the creation.
    EXPECT_EQ(reg.SHDeleteKeyW(kHkeyLocalMachine, L"SOFTWARE\\" + name), 0);
    // Looks in every place where the key could have been, so a deletion that worked in another
    // view than the creation would show up here.
    EXPECT_FALSE(Exists(L"SOFTWARE\\Wow6432Node\\" + name, platform::kKeyWow6464Key));
    EXPECT_FALSE(Exists(L"SOFTWARE\\" + name, platform::kKeyWow6464Key));
    EXPECT_FALSE(Exists(L"SOFTWARE\\" + name, platform::kKeyWow6432Key));
  }
  // A 64-bit machine, for a process that gets the 32-bit view by default or not.
  void Check64(bool view32) {
    SCOPED_TRACE(view32 ? "32-bit process on 64-bit Windows" : "64-bit process");
    Create();
    // Where the key was made, as a 64-bit caller names it.
    EXPECT_EQ(Exists(L"SOFTWARE\\Wow6432Node\\" + name, platform::kKeyWow6464Key), view32);
    EXPECT_EQ(Exists(L"SOFTWARE\\" + name, platform::kKeyWow6464Key), !view32);
    // Each view asked for by name, and the process's own.
    EXPECT_EQ(Exists(L"SOFTWARE\\" + name, platform::kKeyWow6432Key), view32);
    // Asked for without a flag, the key is found in both cases, since creation and lookup meet the
    // same view.
    EXPECT_TRUE(Exists(L"SOFTWARE\\" + name, 0));
    DeleteAndCheckGone();
  }
  // A 32-bit machine: the key is where it was named, whichever view is asked for.
  void Check32() {
    SCOPED_TRACE("32-bit Windows");
    Create();
    EXPECT_TRUE(Exists(L"SOFTWARE\\" + name, 0));
    EXPECT_TRUE(Exists(L"SOFTWARE\\" + name, platform::kKeyWow6464Key));
    EXPECT_TRUE(Exists(L"SOFTWARE\\" + name, platform::kKeyWow6432Key));
    // Nothing is redirected on such a machine, so no copy may appear under Wow6432Node.
    EXPECT_FALSE(Exists(L"SOFTWARE\\Wow6432Node\\" + name, platform::kKeyWow6464Key));
    DeleteAndCheckGone();
  }
};

// On a real machine only the one combination that applies can be checked, chosen by the machine's
// native architecture and the process's pointer size. The simulated machine is set up for three in
// turn: a 64-bit and a 32-bit process on a 64-bit machine, then a 32-bit process on a 32-bit one.
TEST_F(RegistryViewContract, ProcessMeetsTheViewsOfItsMachine) {
#ifdef _WIN32
  // The machine decides: the i686 build meets a 64-bit prefix and a 32-bit one.
  if (platform::SystemPort().GetNativeProcessorArchitecture() == platform::kProcessorArchitectureAmd64)
    Check64(sizeof(void*) == 4);
  else
    Check32();
#else
  // Both rounds use the same key name; this works because Check64 deletes the key before it
  // returns.
  for (const bool wow64 : {false, true}) {
    // Must be set before the check starts, since the creation inside it already depends on the
    // view of the process.
    env.Machine().kernel.process32 = wow64;
    Check64(wow64);
  }
  // Changed only after the loop, because Check64 expects a 64-bit machine in both rounds.
  env.Machine().kernel.architecture = platform::kProcessorArchitectureIntel;
  // The i686 build on 32-bit Windows: a 32-bit process, and one view.
  env.Machine().kernel.process32 = true;
  Check32();
#endif
}

}  // namespace
