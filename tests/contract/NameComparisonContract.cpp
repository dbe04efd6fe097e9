// Names compared as Windows compares them: CompareStringOrdinal with bIgnoreCase and
// LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE) over ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic, and the registry and the file system folding the same way.
// The simulated machine keeps Windows 7's case table; Wine 8's agrees over these ranges but
// for one Greek letter of a later Unicode, marked where it is asserted.
#include <cstdio>
#include <string>

#include "ContractEnv.h"
#include "RegistryScratch.h"
#include "Wine.h"
#include "common/Names.h"
#include "text/Text.h"
#include "platform/Owners.h"

namespace {

namespace err = platform::err;

using contract::ContractTest;
using contract::UnderWine;
using contract::WineMark;
using contract::WindowsOrWine;
using platform::kCstrEqual;
using platform::kCstrGreaterThan;
using platform::kCstrLessThan;

std::string Hex(const std::wstring& s) {
  std::string out;
  for (wchar_t ch : s) {
    char unit[8];
    std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(ch));
    out += unit;
  }
  return out;
}

class NameComparisonContract : public ContractTest {};

TEST_F(NameComparisonContract, IgnoreCaseComparisonUpperCasesByWindowsTable) {
  const struct {
    std::wstring a, b;
    int order;
  } cases[] = {
      // ASCII; the letters are upper-cased first, so '_' (0x5F) sorts after them.
      {L"tarvo", L"TARVO", kCstrEqual},
      {L"Kelby Technologies", L"kELBY tECHNOLOGIES", kCstrEqual},
      {L"a", L"B", kCstrLessThan},
      {L"_", L"a", kCstrGreaterThan},
      {L"a", L"ab", kCstrLessThan},
      {L"", L"", kCstrEqual},
      {L"Tarvo", L"Tarvo ", kCstrLessThan},
      // Latin-1: ÿ's capital is Ÿ (U+0178); ß and the micro sign have no capital of their own.
      {L"\u00E0\u00FE\u00F6", L"\u00C0\u00DE\u00D6", kCstrEqual},
      {L"\u00FF", L"\u0178", kCstrEqual},
      {L"\u00DF", L"\u1E9E", kCstrLessThan},
      {L"\u00B5", L"\u039C", kCstrLessThan},
      {L"\u00D7", L"\u00F7", kCstrLessThan},
      // Latin Extended-A: pairs; the dotless i, the long s and kra stay themselves, and the
      // dotted capital İ is no 'I'.
      {L"\u0101\u0142\u017E\u0133", L"\u0100\u0141\u017D\u0132", kCstrEqual},
      {L"\u0131", L"I", kCstrGreaterThan},
      {L"i", L"\u0130", kCstrLessThan},
      {L"\u017F", L"S", kCstrGreaterThan},
      {L"\u0138", L"K", kCstrGreaterThan},
      // Greek: accented letters; the final sigma is no Σ (Windows 7 on); ϐ is no β.
      {L"\u03B1\u03BB\u03AD\u03BE\u03B1\u03BD\u03B4\u03C1\u03BF\u03C3",
       L"\u0391\u039B\u0388\u039E\u0391\u039D\u0394\u03A1\u039F\u03A3", kCstrEqual},
      {L"\u03AC\u03CE\u03D7\u03F2", L"\u0386\u038F\u03CF\u03F9", kCstrEqual},
      {L"\u03C2", L"\u03A3", kCstrGreaterThan},
      {L"\u03C2", L"\u03C3", kCstrGreaterThan},
      {L"\u03D0", L"\u03B2", kCstrGreaterThan},
      // Cyrillic: Дмитрий, ё, ѣ, ґ, ӂ, ӏ (whose capital lies below it), ӿ.
      {L"\u0434\u043C\u0438\u0442\u0440\u0438\u0439", L"\u0414\u041C\u0418\u0422\u0420\u0418\u0419", kCstrEqual},
      {L"\u0451\u0463\u0491\u04C2\u04CF\u04FF", L"\u0401\u0462\u0490\u04C1\u04C0\u04FE", kCstrEqual},
      // Signs that look like letters are other characters: Kelvin, Ohm.
      {L"\u212A", L"k", kCstrGreaterThan},
      {L"\u2126", L"\u03C9", kCstrGreaterThan},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::SystemPort().CompareStringOrdinal(c.a, c.b, true), c.order) << Hex(c.a) << "/ " << Hex(c.b);
    // Swapped, the order turns round.
    EXPECT_EQ(platform::SystemPort().CompareStringOrdinal(c.b, c.a, true), 4 - c.order) << Hex(c.b) << "/ " << Hex(c.a);
  }
  // Without ignoring case the code units alone decide.
  EXPECT_EQ(platform::SystemPort().CompareStringOrdinal(L"a", L"A", false), kCstrGreaterThan);
  EXPECT_EQ(platform::SystemPort().CompareStringOrdinal(L"Tarvo", L"Tarvo", false), kCstrEqual);
  // A later Unicode's capital of the Greek yot: Windows 7's table has none, Wine's has.
  EXPECT_EQ(platform::SystemPort().CompareStringOrdinal(L"\u03F3", L"\u037F", true),
            WindowsOrWine(kCstrGreaterThan, kCstrEqual))
      << WineMark("Wine's case table maps U+03F3 to U+037F, Windows 7's leaves it");
}

TEST_F(NameComparisonContract, UpperCasingIsTheComparisonsOwnTable) {
  const std::wstring mixed =
      L"tarvo \u00F8yvind \u00FF\u00DF\u00B5 \u0131\u017F\u0142 \u03C2\u03C3\u03AC "
      L"\u0434\u043C\u0438\u0442\u0440\u0438\u0439 \u0451\u04CF";
  std::wstring out;
  ASSERT_EQ(platform::SystemPort().LCMapStringExUppercase(mixed, out), static_cast<int>(mixed.size()));
  EXPECT_EQ(out, L"TARVO \u00D8YVIND \u0178\u00DF\u00B5 \u0131\u017F\u0141 \u03C2\u03A3\u0386 "
                 L"\u0414\u041C\u0418\u0422\u0420\u0418\u0419 \u0401\u04C0")
      << Hex(out);
  // Over every character of these ranges, a character and its upper-cased form are one name
  // to CompareStringOrdinal, and upper-casing that form again changes nothing.
  for (wchar_t ch = 1; ch < 0x500; ++ch) {
    std::wstring upper;
    ASSERT_EQ(platform::SystemPort().LCMapStringExUppercase(std::wstring(1, ch), upper), 1) << Hex(std::wstring(1, ch));
    EXPECT_EQ(platform::SystemPort().CompareStringOrdinal(std::wstring(1, ch), upper, true), kCstrEqual) << Hex(upper);
    std::wstring again;
    ASSERT_EQ(platform::SystemPort().LCMapStringExUppercase(upper, again), 1);
    EXPECT_EQ(again, upper) << Hex(upper);
  }
  std::wstring yot;
  ASSERT_EQ(platform::SystemPort().LCMapStringExUppercase(L"\u03F3", yot), 1);
  EXPECT_EQ(yot, WindowsOrWine(std::wstring(L"\u03F3"), std::wstring(L"\u037F")))
      << WineMark("Wine's case table maps U+03F3 to U+037F, Windows 7's leaves it");
  // Nothing to map is a refusal of the call.
  platform::SystemPort().SetLastError(0);
  EXPECT_EQ(platform::SystemPort().LCMapStringExUppercase(L"", out), 0);
  EXPECT_EQ(platform::SystemPort().GetLastError(), platform::err::kInvalidParameter);
  // The helpers over it: an empty name is itself, a part found in any case.
  EXPECT_TRUE(names::Upper(L"", out));
  EXPECT_EQ(out, L"");
  EXPECT_TRUE(names::Contains(L"{4d36e968-e325-11ce-bfc1-08002be10318}", L"4D36E968-E325"));
  EXPECT_TRUE(names::StartsWith(L"{4d36e968-e325-11ce-bfc1-08002be10318};tvdisp", L"{4D36E968"));
  EXPECT_FALSE(names::StartsWith(L"{4d36", L"{4D36E968"));
}

TEST_F(NameComparisonContract, RegistryAndFilesFoldNamesAsTheComparisonDoes) {
  auto& reg = platform::RegistryPort();
  const std::wstring base = contract::ScratchKeyParent() + L"\\" + env.UniqueName(L"Names");
  auto opens = [&](const std::wstring& path) {
    platform::RegKey key;
    return reg.RegOpenKeyExW(platform::kHkeyCurrentUser, base + L"\\" + path, 0, platform::kKeyRead, key.Receive());
  };
  {
    platform::RegKey key;
    for (const wchar_t* name : {L"\u00D8yvind", L"\u0414\u043C\u0438\u0442\u0440\u0438\u0439",
                                L"\u0391\u03BB\u03AD\u03BE\u03B1\u03BD\u03B4\u03C1\u03BF\u03C2"}) {
      ASSERT_EQ(reg.RegCreateKeyExW(platform::kHkeyCurrentUser, base + L"\\" + name, platform::kKeyAllAccess,
                                    key.Receive()),
                0);
      key.Reset();
    }
  }
  EXPECT_EQ(opens(L"\u00F8YVIND"), 0);
  EXPECT_EQ(opens(L"\u0434\u041C\u0418\u0422\u0420\u0418\u0419"), 0);
  EXPECT_EQ(opens(L"\u0391\u039B\u0388\u039E\u0391\u039D\u0394\u03A1\u039F\u03C2"), 0);
  // The final sigma is not Σ, nor the Kelvin sign K: other names, no key.
  EXPECT_EQ(opens(L"\u0391\u039B\u0388\u039E\u0391\u039D\u0394\u03A1\u039F\u03A3"), static_cast<std::int32_t>(err::kFileNotFound));
  EXPECT_EQ(opens(L"\u212Aelby"), static_cast<std::int32_t>(err::kFileNotFound));
  contract::RemoveScratchKey(base);

  auto& files = platform::FileSystemPort();
  const std::wstring folder = env.Scratch();
  ASSERT_TRUE(files.CreateDirectoryW(folder + L"\\\u00D8yvind"));
  ASSERT_TRUE(contract::WriteWholeFile(folder + L"\\\u0414\u043C\u0438\u0442\u0440\u0438\u0439.txt", "x"));
  ASSERT_TRUE(contract::WriteWholeFile(folder + L"\\\u03C3\u03C2.txt", "x"));
  EXPECT_EQ(files.GetFileAttributesW(folder + L"\\\u00F8YVIND") & platform::kFileAttributeDirectory,
            platform::kFileAttributeDirectory);
  EXPECT_TRUE(files.PathFileExistsW(folder + L"\\\u0434\u041C\u0418\u0422\u0420\u0418\u0419.TXT"));
  EXPECT_TRUE(files.PathFileExistsW(folder + L"\\\u03A3\u03C2.txt"));
  EXPECT_FALSE(files.PathFileExistsW(folder + L"\\\u03A3\u03A3.txt"));
}

}  // namespace
