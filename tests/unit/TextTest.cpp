// The UTF-8 helpers the log and the simulated machine's DOM read and write through.
#include <gtest/gtest.h>

#include "text/Text.h"

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    out += ' ';
  }
  return out;
}

TEST(TextTest, MalformedUtf8ReadsAsReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::wstring text;
  };
  const Case cases[] = {
      {"Tarvo \xC3\xB6", L"Tarvo \u00F6"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {"\xEF\xBF\xBD", L"\uFFFD"},
      // Truncated, a stray continuation byte, and a lead byte no UTF-8 uses.
      {"a\xE2\x82", L"a\uFFFD"},
      {"\x80z", L"\uFFFDz"},
      {"\xFF", L"\uFFFD"},
      // Overlong forms of "/" and of U+0000.
      {"\xC0\xAF", L"\uFFFD"},
      {"\xE0\x80\x80", L"\uFFFD"},
      // A surrogate encoded on its own, and values beyond U+10FFFF.
      {"\xED\xA0\x80", L"\uFFFD"},
      {"\xF4\x90\x80\x80", L"\uFFFD"},
      {"\xF7\xBF\xBF\xBF", L"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::FromUtf8(c.bytes), c.text) << Hex(c.bytes);
}

TEST(TextTest, CharactersWithoutAUtf8FormAreWrittenAsReplacementCharacters) {
  struct Case {
    std::wstring text;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {L"\u00F6", "\xC3\xB6"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x",
       "\xEF\xBF\xBD"
       "x"},
  };
  // Only where wide strings hold code points can a value lie beyond U+10FFFF.
  if (sizeof(wchar_t) == 4) cases.push_back({std::wstring(1, static_cast<wchar_t>(0x130000)), "\xEF\xBF\xBD"});
  for (const auto& c : cases) EXPECT_EQ(Hex(text::ToUtf8(c.text)), Hex(c.bytes));
}

}  // namespace
