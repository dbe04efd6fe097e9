// Registry removal over the real registry: the entries are written as the
// configuration writes them (doubled separators) and every case works under
// its own key HKEY_CURRENT_USER\Software\TarvoContract\<case>.
#include "ContractEnv.h"
#include "RegistryScratch.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteRegistry.h"

namespace {

using contract::ContractTest;
using platform::kHkeyCurrentUser;
using platform::RegKey;

const std::wstring& kParent = contract::ScratchKeyParent();

using contract::Doubled;

class DeleteRegistryContract : public ContractTest {
 protected:
  platform::Registry& reg = platform::RegistryPort();
  CDeleteRegistry registry;
  std::wstring base = kParent + L"\\" + env.UniqueName(L"");
  std::string logBefore;

  void SetUp() override {
    // Cleanup: the key may be gone already.
    (void)reg.SHDeleteKeyW(kHkeyCurrentUser, base);
    ASSERT_TRUE(Plant(base));
    logBefore = contract::ReadWholeFile(LogFilePath());
  }
  void TearDown() override { contract::RemoveScratchKey(base); }

  bool Plant(const std::wstring& path, const std::wstring& value = L"") {
    RegKey key;
    if (reg.RegCreateKeyExW(kHkeyCurrentUser, path, platform::kKeyAllAccess, key.Receive()) != 0) return false;
    return value.empty() || reg.RegSetValueExW(key.Get(), value, platform::kRegDword, std::string(4, '\0')) == 0;
  }
  bool Exists(const std::wstring& path) {
    RegKey key;
    return reg.RegOpenKeyExW(kHkeyCurrentUser, path, 0, platform::kKeyRead, key.Receive()) == 0;
  }
  bool ValueExists(const std::wstring& path, const std::wstring& name) {
    RegKey key;
    std::uint32_t type = 0;
    std::string data;
    return reg.RegOpenKeyExW(kHkeyCurrentUser, path, 0, platform::kKeyRead, key.Receive()) == 0 &&
           reg.RegQueryValueExW(key.Get(), name, type, data) == 0;
  }
  // The entry of a key (or value) below this case's key, as the configuration writes it.
  std::wstring Entry(const std::wstring& below, const std::wstring& hive = L"HKEY_CURRENT_USER") {
    return hive + L"\\\\" + Doubled(base + L"\\" + below);
  }
  int DeleteKey(const std::wstring& entry) { return registry.DeleteRegKey(registry.SeperateHKEYandKey(entry)); }
  std::string LogAdded() {
    const std::string now = contract::ReadWholeFile(LogFilePath());
    return now.substr(logBefore.size() <= now.size() ? logBefore.size() : 0);
  }
};

TEST_F(DeleteRegistryContract, KeyEntryDeletesTheWholeTree) {
  ASSERT_TRUE(Plant(base + L"\\Product\\Driver\\Profiles", L"Level"));
  ASSERT_TRUE(Plant(base + L"\\Product", L"Version"));
  ASSERT_TRUE(Plant(base + L"\\Sibling"));
  EXPECT_EQ(DeleteKey(Entry(L"Product")), 1);
  EXPECT_FALSE(Exists(base + L"\\Product"));
  EXPECT_TRUE(Exists(base + L"\\Sibling"));
  EXPECT_EQ(LogAdded(), "Success::CDeleteRegistry::DeleteRegKey::Deleted the Reg Key:" +
                            text::ToUtf8(Doubled(base + L"\\Product")) + "\r\n");
}

TEST_F(DeleteRegistryContract, MissingKeyCountsAsRemovedWithoutALine) {
  EXPECT_EQ(DeleteKey(Entry(L"Missing")), 1);
  EXPECT_EQ(DeleteKey(Entry(L"Missing\\Deeper")), 1);
  EXPECT_EQ(DeleteKey(L"HKCU\\\\" + Doubled(base)), 1);
  EXPECT_TRUE(Exists(base));
  EXPECT_EQ(LogAdded(), "");
}

TEST_F(DeleteRegistryContract, VendorKeyStaysUntilItsLastSubkeyIsGone) {
  ASSERT_TRUE(Plant(base + L"\\Tarvo\\Display"));
  ASSERT_TRUE(Plant(base + L"\\tarvo-like\\Child"));
  EXPECT_EQ(DeleteKey(Entry(L"Tarvo")), 1);
  EXPECT_TRUE(Exists(base + L"\\Tarvo\\Display"));
  EXPECT_EQ(LogAdded(), "");
  EXPECT_EQ(DeleteKey(Entry(L"Tarvo\\Display")), 1);
  EXPECT_EQ(DeleteKey(Entry(L"Tarvo")), 1);
  EXPECT_FALSE(Exists(base + L"\\Tarvo"));
  // Any spelling the registry opens as the maker's key is the maker's key: it keeps another
  // product's subkey. A name Windows' case table does not fold (the Kelvin sign) is another key.
  ASSERT_TRUE(Plant(base + L"\\Tarvo\\OtherProduct"));
  ASSERT_TRUE(Plant(base + L"\\\u212Aelby\\Child"));
  const std::string logBeforeSpellings = LogAdded();
  for (const wchar_t* spelling : {L"tarvo", L"TARVO", L"tARVO"}) {
    EXPECT_EQ(DeleteKey(Entry(spelling)), 1) << text::ToUtf8(spelling);
    EXPECT_TRUE(Exists(base + L"\\Tarvo\\OtherProduct")) << text::ToUtf8(spelling);
  }
  EXPECT_EQ(LogAdded(), logBeforeSpellings);
  EXPECT_EQ(DeleteKey(Entry(L"\u212Aelby")), 1);
  EXPECT_FALSE(Exists(base + L"\\\u212Aelby"));
}

TEST_F(DeleteRegistryContract, ValueDeletionCodes) {
  ASSERT_TRUE(Plant(base + L"\\Product", L"Level"));
  const std::string path = text::ToUtf8(Doubled(base + L"\\Product\\"));
  auto deleteValue = [&](const std::wstring& entry) {
    return registry.DeleteRegKeyValue(registry.SeperateHKEYKeyandVal(entry));
  };
  EXPECT_EQ(deleteValue(Entry(L"Product\\Level")), 1);
  EXPECT_FALSE(ValueExists(base + L"\\Product", L"Level"));
  EXPECT_EQ(deleteValue(Entry(L"Product\\Level")), 0);
  EXPECT_EQ(deleteValue(Entry(L"Missing\\Level")), 1);
  EXPECT_EQ(
      LogAdded(),
      "Success::CDeleteRegistry::DeleteRegKeyValue::Deleted the Reg Key Value:" + path +
          "Level\r\n"
          "Error::CDeleteRegistry::DeleteRegKeyValue::CDeleteRegistry::DeleteRegKeyValueReg Key Value not Deleted :" +
          path + "LevelError Code is:2\r\n");
}

TEST_F(DeleteRegistryContract, PlaceholderUnderTheUsersHiveFindsTheCurrentUser) {
  // The last S-1-5-21- user that is no _Classes key; on the machines the tests run on,
  // that is the current user.
  std::wstring last;
  for (std::uint32_t i = 0;; ++i) {
    std::wstring name;
    if (reg.RegEnumKeyExW(platform::kHkeyUsers, i, 255, name) != 0) break;
    if (name.find(L"S-1-5-21-") != std::wstring::npos && name.find(L"_Classes") == std::wstring::npos) last = name;
  }
  ASSERT_FALSE(last.empty());
  ASSERT_TRUE(Plant(base + L"\\Product\\Driver", L"Level"));
  {
    RegKey throughUsers;
    ASSERT_EQ(reg.RegOpenKeyExW(platform::kHkeyUsers, last + L"\\" + base + L"\\Product", 0, platform::kKeyRead,
                                throughUsers.Receive()),
              0)
        << "the last user is not the current one";
  }
  EXPECT_EQ(DeleteKey(L"HKEY_USERS\\\\S-1-5-21-***\\\\" + Doubled(base + L"\\Product")), 1);
  EXPECT_FALSE(Exists(base + L"\\Product"));
  EXPECT_TRUE(Exists(base));
  EXPECT_EQ(LogAdded(), "Success::CDeleteRegistry::DeleteRegKey::Deleted the Reg Key:" + text::ToUtf8(last) +
                            text::ToUtf8(Doubled(L"\\" + base + L"\\Product")) + "\r\n");
}

TEST_F(DeleteRegistryContract, PlaceholderWithoutAMatchDeletesNothing) {
  ASSERT_TRUE(Plant(base + L"\\Product"));
  EXPECT_EQ(DeleteKey(L"HKEY_USERS\\\\S-1-5-80-***\\\\" + Doubled(base + L"\\Product")), 1);
  EXPECT_TRUE(Exists(base + L"\\Product"));
  EXPECT_EQ(LogAdded(), "");
}

TEST_F(DeleteRegistryContract, LeadingSeparatorBelowTheClassesRootIsReadAsThePlatformReadsIt) {
  // The platform skips one leading separator below HKEY_CLASSES_ROOT: an entry with one more
  // backslash after the hive reaches the key after it, and the safety net judges that key.
  const platform::Handle classesRoot = platform::kHkeyClassesRoot;
  const std::wstring name = env.UniqueName(L"TarvoLeadFile");
  auto plant = [&](const std::wstring& path) {
    RegKey key;
    return reg.RegCreateKeyExW(classesRoot, path, platform::kKeyAllAccess, key.Receive()) == 0;
  };
  auto exists = [&](const std::wstring& path) {
    RegKey key;
    return reg.RegOpenKeyExW(classesRoot, path, 0, platform::kKeyRead, key.Receive()) == 0;
  };
  ASSERT_TRUE(plant(name + L"\\shell"));
  ASSERT_TRUE(plant(L"CLSID\\{" + name + L"}"));
  // Two separators after the hive's own: the platform refuses the path, nothing goes.
  EXPECT_EQ(DeleteKey(L"HKEY_CLASSES_ROOT\\\\\\\\" + name), 1);
  EXPECT_TRUE(exists(name));
  EXPECT_EQ(LogAdded(), "");
  // A Windows-owned key spelled with the separator is refused; the key below it stays.
  EXPECT_EQ(DeleteKey(L"HKEY_CLASSES_ROOT\\\\\\CLSID"), 0);
  EXPECT_TRUE(exists(L"CLSID\\{" + name + L"}"));
  EXPECT_EQ(LogAdded(), "Error::CDeleteRegistry::DeleteRegKey::Not deleted: HKEY_CLASSES_ROOT\\\\\\CLSID, a "
                        "Windows-owned key of HKEY_CLASSES_ROOT\r\n");
  // The maker's key spelled so is removed, as the platform opens it.
  logBefore = contract::ReadWholeFile(LogFilePath());
  EXPECT_EQ(DeleteKey(L"HKEY_CLASSES_ROOT\\\\\\" + name), 1);
  EXPECT_FALSE(exists(name));
  EXPECT_EQ(LogAdded(), "Success::CDeleteRegistry::DeleteRegKey::Deleted the Reg Key:\\" + text::ToUtf8(name) + "\r\n");
  // Cleanup: the key may be gone already.
  (void)reg.SHDeleteKeyW(classesRoot, L"CLSID\\{" + name + L"}");
}

TEST_F(DeleteRegistryContract, WindowsKeysUnderTheirOtherSpellingsAreRefused) {
  // Each entry names a key Windows owns (or one that holds it) through an alias; the real
  // registry keeps it, and so the Windows key's own subkey planted here stays too.
  const std::wstring name = env.UniqueName(L"TarvoAlias");
  const struct {
    const wchar_t* entry;
    platform::Handle root;
    const wchar_t* below;  // a Windows key below the refused one, where a subkey is planted
  } cases[] = {
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services)", platform::kHkeyLocalMachine,
       L"SYSTEM\\CurrentControlSet\\Services"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\Software)",
       platform::kHkeyCurrentConfig, L"Software"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.exe)", platform::kHkeyClassesRoot, L".exe"},
      {LR"(HKEY_CURRENT_USER\\Software\\Classes\\CLSID)", platform::kHkeyCurrentUser, L"Software\\Classes\\CLSID"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion)", platform::kHkeyLocalMachine,
       L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.entry));
    const std::wstring planted = std::wstring(c.below) + L"\\" + name;
    {
      RegKey key;
      ASSERT_EQ(reg.RegCreateKeyExW(c.root, planted, platform::kKeyAllAccess, key.Receive()), 0);
    }
    EXPECT_EQ(DeleteKey(c.entry), 0);
    RegKey key;
    EXPECT_EQ(reg.RegOpenKeyExW(c.root, planted, 0, platform::kKeyRead, key.Receive()), 0);
    key.Reset();
    EXPECT_EQ(reg.SHDeleteKeyW(c.root, planted), 0);
  }
  EXPECT_EQ(LogAdded().find("Success"), std::string::npos);
}

TEST_F(DeleteRegistryContract, Windows8ExceptionFollowsTheReportedVersion) {
  platform::OsVersion version;
  ASSERT_TRUE(platform::SystemPort().GetVersionExW(version));
  const bool windows8 = version.major == 6 && version.minor == 2;
  EXPECT_EQ(registry.CheckforWin8exceptionKeys(
                registry.SeperateHKEYandKey(L"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Tarvo\\\\Plosk")),
            windows8)
      << version.major << "." << version.minor;
  EXPECT_FALSE(
      registry.CheckforWin8exceptionKeys(registry.SeperateHKEYandKey(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Plosk")));
  EXPECT_EQ(
      LogAdded(),
      windows8 ? "Info::CDeleteRegistry::CheckforWin8exceptionKeys::Found SOFTWARE\\Tarvo\\Plosk for win 8\r\n" : "");
}

}  // namespace
