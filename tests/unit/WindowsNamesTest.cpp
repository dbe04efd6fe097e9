// Names compared as Windows compares them, over the simulated machine: a protected folder
// under a profile whose name holds letters outside ASCII, spelled in another case, is still
// the protected folder; a name Windows' own case table keeps apart is another name.
#include <gtest/gtest.h>

#include "Machine.h"
#include "common/LogFile.h"
#include "common/Names.h"
#include "text/Text.h"
#include "removal/CDeleteFiles.h"
#include "removal/ProtectedLocations.h"

namespace {

std::string Utf8(const std::wstring& s) { return text::ToUtf8(s); }

// A machine whose user profile is `profile`, with something in both application-data folders.
class ProfileMachine {
 public:
  explicit ProfileMachine(const std::wstring& profile) : home(L"C:\\Users\\" + profile) {
    m.files.appData = home + L"\\AppData\\Roaming";
    m.files.localAppData = home + L"\\AppData\\Local";
    m.files.PlantFile(m.files.appData + L"\\Other\\a.dat", "x");
    m.files.PlantFile(m.files.localAppData + L"\\Other\\a.dat", "x");
  }
  const std::wstring home;
  sim::Machine m;
  std::unique_ptr<platform::ScopedPlatform> guard = m.Install();
  std::string Log() { return m.files.Content(LogFilePath()); }
};

TEST(WindowsNamesTest, ProtectedFoldersOfAProfileNamedOutsideAsciiHoldInEveryCase) {
  const struct {
    std::wstring profile;
    std::wstring entry;  // a folder entry, relative to the system drive
    std::string reason;
  } cases[] = {
      {L"\u00D8yvind", L"Users\\\\\u00F8yvind\\\\AppData\\\\Roaming", "the roaming application-data folder"},
      {L"\u00D8yvind", L"users\\\\\u00D8YVIND\\\\appdata\\\\local", "the local application-data folder"},
      {L"\u00D8yvind", L"Users\\\\\u00F8YVIND\\\\AppData", "a user's application-data folder"},
      {L"J\u00FCrgen", L"Users\\\\J\u00DCRGEN\\\\AppData\\\\Roaming", "the roaming application-data folder"},
      {L"\u0141ukasz", L"Users\\\\\u0142ukasz\\\\AppData\\\\Local", "the local application-data folder"},
      // Cyrillic: Дмитрий spelled in capitals and in small letters.
      {L"\u0414\u043C\u0438\u0442\u0440\u0438\u0439",
       L"Users\\\\\u0434\u043C\u0438\u0442\u0440\u0438\u0439\\\\AppData\\\\Roaming", "the roaming application-data folder"},
      {L"\u0434\u043C\u0438\u0442\u0440\u0438\u0439",
       L"Users\\\\\u0414\u041C\u0418\u0422\u0420\u0418\u0419\\\\AppData\\\\Local", "the local application-data folder"},
      // Greek: Αλέξανδρος in capitals with its accents; the final sigma stays itself (Windows 7 on).
      {L"\u0391\u03BB\u03AD\u03BE\u03B1\u03BD\u03B4\u03C1\u03BF\u03C2",
       L"Users\\\\\u0391\u039B\u0388\u039E\u0391\u039D\u0394\u03A1\u039F\u03C2\\\\AppData\\\\Roaming",
       "the roaming application-data folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.entry));
    ProfileMachine g(c.profile);
    EXPECT_EQ(CDeleteFiles().DeleteDirs({c.entry}), -1);
    EXPECT_NE(g.Log().find("Error::CDeleteFiles::DeleteDirs::Not deleted: " + Utf8(c.entry) + ", it resolves to C:\\\\" +
                           Utf8(c.entry) + ", " + c.reason + "\r\n"),
              std::string::npos)
        << g.Log();
    EXPECT_TRUE(g.m.kernel.journal.empty());
    EXPECT_TRUE(g.m.files.Exists(g.m.files.appData + L"\\Other\\a.dat"));
  }
}

TEST(WindowsNamesTest, NameWindowsKeepsApartIsAnotherFolderToTheTableAndTheMachine) {
  // Windows' table upper-cases σ to Σ but leaves ς itself, and folds no Kelvin sign into K:
  // these name other folders, which the machine keeps apart too, and they are removed.
  const struct {
    std::wstring profile;
    std::wstring other;  // another profile's folder, told apart from `profile` by Windows
  } cases[] = {
      {L"\u0391\u03BB\u03AD\u03BE\u03B1\u03BD\u03B4\u03C1\u03BF\u03C2", L"\u03B1\u03BB\u03AD\u03BE\u03B1\u03BD\u03B4\u03C1\u03BF\u03C3"},
      {L"Kari", L"\u212Aari"},
      {L"Ilkka", L"\u0131lkka"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.other));
    ProfileMachine g(c.profile);
    const std::wstring otherRoaming = L"C:\\Users\\" + c.other + L"\\AppData\\Roaming";
    g.m.files.PlantFile(otherRoaming + L"\\Tarvo\\a.dat", "x");
    EXPECT_EQ(CDeleteFiles().DeleteDirs({L"Users\\\\" + c.other + L"\\\\AppData\\\\Roaming\\\\Tarvo"}), 1);
    EXPECT_FALSE(g.m.files.Exists(otherRoaming + L"\\Tarvo"));
    EXPECT_TRUE(g.m.files.Exists(g.m.files.appData + L"\\Other\\a.dat"));
    EXPECT_EQ(g.Log().find("Not deleted"), std::string::npos) << g.Log();
  }
}

TEST(WindowsNamesTest, PathThePlatformCannotUpperCaseIsRefused) {
  ProfileMachine g(L"someone");
  g.m.files.PlantFile(L"C:\\Tarvo\\a.dll", "x");
  g.m.kernel.Fail("LCMapStringEx", L"C:\\Tarvo", platform::err::kInvalidParameter);
  EXPECT_EQ(CDeleteFiles().DeleteDirs({L"Tarvo"}), -1);
  EXPECT_NE(g.Log().find("Not deleted: Tarvo, it resolves to C:\\\\Tarvo, its name could not be compared with the "
                         "protected locations\r\n"),
            std::string::npos)
      << g.Log();
  EXPECT_TRUE(g.m.files.Exists(L"C:\\Tarvo\\a.dll"));
  EXPECT_TRUE(g.m.kernel.journal.empty());
}

TEST(WindowsNamesTest, NormalisedFormUpperCasesByWindowsTable) {
  sim::Machine m;
  const auto guard = m.Install();
  const struct {
    std::wstring path;
    std::wstring normalised;
  } cases[] = {
      {L"c:\\users\\\u00F8yvind\\appdata", L"C:\\USERS\\\u00D8YVIND\\APPDATA"},
      // ß and ÿ: no single capital for the one, Ÿ (Latin Extended-A) for the other.
      {L"C:\\Stra\u00DFe\\\u00FF", L"C:\\STRA\u00DFE\\\u0178"},
      {L"C:\\\u00B5\\\u0131\\\u017F", L"C:\\\u00B5\\\u0131\\\u017F"},
      {L"C:\\\u03C3\u03C2\\\u0444", L"C:\\\u03A3\u03C2\\\u0424"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProtectedLocations::Normalise(c.path, true), c.normalised) << Utf8(c.path);
}

TEST(WindowsNamesTest, ComparisonOfTheSimulatedMachineOrdersAsWindowsDoes) {
  sim::Machine m;
  const auto guard = m.Install();
  const struct {
    std::wstring a, b;
    int order;
  } cases[] = {
      {L"Tarvo", L"tARVO", platform::kCstrEqual},
      {L"", L"", platform::kCstrEqual},
      {L"a", L"AB", platform::kCstrLessThan},
      // Upper-cased first: '_' (0x5F) comes after every capital.
      {L"_", L"a", platform::kCstrGreaterThan},
      {L"\u00FF", L"\u0178", platform::kCstrEqual},
      {L"\u00B5", L"\u039C", platform::kCstrLessThan},
      // A character beyond U+FFFF is a surrogate pair, below U+E000 in UTF-16 order.
      {L"\U0001F600", L"\uE000", platform::kCstrLessThan},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names::Compare(c.a, c.b), c.order) << Utf8(c.a) << " / " << Utf8(c.b);
  m.kernel.Fail("CompareStringOrdinal", L"", platform::err::kInvalidParameter, 1);
  EXPECT_EQ(names::Compare(L"x", L"x"), 0);
  EXPECT_EQ(m.system.GetLastError(), platform::err::kInvalidParameter);
  EXPECT_TRUE(names::Same(L"x", L"X"));
}

}  // namespace
