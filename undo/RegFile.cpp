/*
 * Turns registry sections into the bytes of a .reg file and parses such bytes back into sections.
 * WriteRegFile builds the whole text as wide characters, with ValueLine choosing the form of each
 * value, and converts it to UTF-16LE once at the end. ReadRegFile goes the other way: it decodes,
 * splits into lines, joins continued hex lines and hands each value line to ReadValue. Section
 * item numbers travel inside comment lines. Nothing is kept between calls, but the writing and
 * reading helpers mirror each other, so a change to one form has to be made on both sides.
 */
#include "undo/RegFile.h"

#include <cstdio>

#include "text/Text.h"

namespace undo {
namespace {

const wchar_t kHeader[] = L"Windows Registry Editor Version 5.00";
constexpr std::size_t kLineWidth = 80;  // regedit's: a continued hex line stays within it

// Only the backslash and the quote get a backslash in front, so C:\x becomes C:\\x. ReadQuoted
// undoes exactly this.
std::wstring Escaped(const std::wstring& s) {
  std::wstring out;
  for (wchar_t c : s) {
    if (c == L'\\' || c == L'"') out += L'\\';
    out += c;
  }
  return out;
}

// A string value that reads back as the same bytes from its quoted form: whole UTF-16 units,
// one terminating null and no other, no line break (the format has no escape for it).
bool QuotedReadsBack(const std::string& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  if (data[data.size() - 1] != 0 || data[data.size() - 2] != 0) return false;
  const std::wstring text = FromUtf16Le(data.substr(0, data.size() - 2));
  for (wchar_t c : text)
    if (c == 0 || c == L'\r' || c == L'\n') return false;
  // Converting back and comparing catches units that do not survive the trip through wide
  // characters; such data goes out as hex instead.
  return text::ToUtf16Le(text) == data.substr(0, data.size() - 2);
}

std::wstring HexByte(unsigned char b) {
  // The braces build a string of two characters; parentheses would select the constructor taking a
  // count and a character.
  static const wchar_t kDigits[] = L"0123456789abcdef";
  return std::wstring{kDigits[b >> 4], kDigits[b & 15]};
}

// Picks the most readable form that loses nothing. The quoted and dword forms apply only when the
// data fits them exactly; otherwise type 1 or 4 falls through to hex(1): or hex(4): with its raw
// bytes.
std::wstring ValueLine(const RegValue& v) {
  std::wstring line = v.name.empty() ? L"@=" : L"\"" + Escaped(v.name) + L"\"=";
  if (v.type == 1 && QuotedReadsBack(v.data)) return line + L"\"" + Escaped(FromUtf16Le(v.data.substr(0, v.data.size() - 2))) + L"\"";
  if (v.type == 4 && v.data.size() == 4) {
    std::wstring digits;
    // The data is little-endian and the text is most significant digit first, so the bytes are
    // taken from last to first: 01 00 00 00 gives 00000001.
    for (int i = 3; i >= 0; --i) digits += HexByte(static_cast<unsigned char>(v.data[i]));
    return line + L"dword:" + digits;
  }
  if (v.type == 3) {
    line += L"hex:";
  } else {
    wchar_t prefix[24];
    // The size is counted in wide characters, not bytes. The longest result, hex(ffffffff):, takes
    // 14 of the 24 with its null still to fit.
    std::swprintf(prefix, sizeof prefix / sizeof prefix[0], L"hex(%x):", static_cast<unsigned>(v.type));
    line += prefix;
  }
  // Each byte is "xx,"; a line that would pass the width ends with "\" and goes on indented.
  std::size_t width = line.size();
  for (std::size_t i = 0; i < v.data.size(); ++i) {
    const bool last = i + 1 == v.data.size();
    // Two columns are held back, which leaves room for the backslash. After an 8-wide start such
    // as "A"=hex: 23 bytes reach column 77, and the next one goes to a new line, where the
    // two-space indent leaves room for 25.
    if (width + (last ? 2 : 3) > kLineWidth - 2) {
      line += L"\\\r\n  ";
      width = 2;
    }
    line += HexByte(static_cast<unsigned char>(v.data[i]));
    if (!last) line += L',';
    width += last ? 2 : 3;
  }
  return line;
}

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }
// Needs a character that IsHexDigit has accepted. The comparisons rely on digits sorting before
// capitals and capitals before small letters.
unsigned HexValue(wchar_t c) {
  return c <= L'9' ? unsigned(c - L'0') : (c >= L'a' ? unsigned(c - L'a' + 10) : unsigned(c - L'A' + 10));
}

// A quoted text from `pos` (at its opening quote) with \\ and \" read back; false when unclosed.
bool ReadQuoted(const std::wstring& line, std::size_t& pos, std::wstring& out) {
  out.clear();
  for (++pos; pos < line.size(); ++pos) {
    if (line[pos] == L'\\' && pos + 1 < line.size()) {
      // Whatever follows the backslash is taken literally, so an escaped quote does not end the
      // text.
      out += line[++pos];
    } else if (line[pos] == L'"') {
      // Leaves pos just past the closing quote, where the callers look for the '=' or the end of
      // the data.
      ++pos;
      return true;
    } else {
      out += line[pos];
    }
  }
  return false;
}

// Takes pairs of hex digits split by commas, with blanks allowed around them. Empty text gives no
// bytes and succeeds, and so does a trailing comma; a single digit or a missing comma fails.
bool ReadHexBytes(const std::wstring& text, std::string& out) {
  out.clear();
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  };
  skip();
  while (i < text.size()) {
    if (i + 1 >= text.size() || !IsHexDigit(text[i]) || !IsHexDigit(text[i + 1])) return false;
    out += static_cast<char>(HexValue(text[i]) * 16 + HexValue(text[i + 1]));
    i += 2;
    skip();
    if (i < text.size()) {
      if (text[i] != L',') return false;
      ++i;
      skip();
    }
  }
  return true;
}

// Parses one whole value line, continuations already joined. On false, why holds the reason and v
// may be partly filled.
bool ReadValue(const std::wstring& line, RegValue& v, std::wstring& why) {
  std::size_t pos = 0;
  if (line[0] == L'@') {
    v.name.clear();
    pos = 1;
  } else if (!ReadQuoted(line, pos, v.name)) {
    why = L"unclosed value name";
    return false;
  }
  if (pos >= line.size() || line[pos] != L'=') {
    why = L"no '=' after the value name";
    return false;
  }
  const std::wstring data = line.substr(pos + 1);
  if (!data.empty() && data[0] == L'"') {
    std::size_t at = 0;
    std::wstring text;
    // The closing quote must be the last character, so even a trailing blank or comment is
    // refused.
    if (!ReadQuoted(data, at, text) || at != data.size()) {
      why = L"bad string data";
      return false;
    }
    v.type = 1;
    // The quoted form leaves out the terminating null, so it is put back here as one zero UTF-16
    // unit.
    v.data = text::ToUtf16Le(text) + std::string(2, '\0');
    return true;
  }
  if (data.compare(0, 6, L"dword:") == 0) {
    const std::wstring digits = data.substr(6);
    if (digits.size() != 8) {
      why = L"a dword needs eight hex digits";
      return false;
    }
    std::uint32_t n = 0;
    for (wchar_t c : digits) {
      if (!IsHexDigit(c)) {
        why = L"bad dword digits";
        return false;
      }
      n = n * 16 + HexValue(c);
    }
    v.type = 4;
    v.data.assign(4, '\0');
    for (int i = 0; i < 4; ++i) v.data[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return true;
  }
  std::size_t bytesAt = 0;
  if (data.compare(0, 4, L"hex:") == 0) {
    v.type = 3;
    bytesAt = 4;
  } else if (data.compare(0, 4, L"hex(") == 0) {
    const std::size_t close = data.find(L"):");
    // The digits start at index 4, so close at 4 means none, and a limit of 12 allows at most
    // eight, which fit 32 bits.
    if (close == std::wstring::npos || close == 4 || close > 12) {
      why = L"bad hex type";
      return false;
    }
    std::uint32_t type = 0;
    for (std::size_t i = 4; i < close; ++i) {
      if (!IsHexDigit(data[i])) {
        why = L"bad hex type";
        return false;
      }
      type = type * 16 + HexValue(data[i]);
    }
    v.type = type;
    bytesAt = close + 2;
  } else {
    why = L"data of a kind this reader does not take";
    return false;
  }
  if (!ReadHexBytes(data.substr(bytesAt), v.data)) {
    why = L"bad hex bytes";
    return false;
  }
  return true;
}

}  // namespace

// An odd last byte is dropped, and a surrogate without its partner is passed through as it is.
std::wstring FromUtf16Le(const std::string& bytes) {
  std::wstring out;
  out.reserve(bytes.size() / 2);
  auto at = [&bytes](std::size_t i) {
    return std::uint32_t(static_cast<unsigned char>(bytes[i])) | std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::uint32_t u = at(i);
    // Pairs are joined only where wchar_t has 32 bits; with 16 bits both halves stay separate
    // units. For example D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (sizeof(wchar_t) == 4 && u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const std::uint32_t low = at(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    out += static_cast<wchar_t>(u);
  }
  return out;
}

std::string WriteRegFile(const std::vector<RegSection>& sections) {
  std::wstring text = std::wstring(kHeader) + L"\r\n\r\n";
  int item = -1;
  for (const RegSection& s : sections) {
    // The item line is written only when the number changes: items 0, 0, 1 give two such lines,
    // and the reader carries each number on to the keys below it.
    if (s.item != item && s.item >= 0) text += L"; item " + std::to_wstring(s.item) + L"\r\n";
    item = s.item;
    text += L"[" + s.path + L"]\r\n";
    for (const RegValue& v : s.values) text += ValueLine(v) + L"\r\n";
    text += L"\r\n";
  }
  return std::string("\xFF\xFE", 2) + text::ToUtf16Le(text);
}

// On false, error says why and sections may already hold the keys read before the bad line.
bool ReadRegFile(const std::string& bytes, std::vector<RegSection>& sections, std::wstring& error) {
  sections.clear();
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') {
    error = L"no UTF-16LE byte-order mark";
    return false;
  }
  const std::wstring text = FromUtf16Le(bytes.substr(2));
  std::vector<std::wstring> lines;
  // The <= lets text without a final line break, or with no characters at all, still give its last
  // line; an extra empty line is skipped later.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  bool header = false;
  int item = -1;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::wstring line = lines[n];
    // Taken before continuation lines move n on, so an error names the line where the value
    // starts.
    const std::size_t number = n + 1;
    auto fail = [&](const std::wstring& why) {
      error = L"line " + std::to_wstring(number) + L": " + why;
      return false;
    };
    const std::size_t first = line.find_first_not_of(L" \t");
    if (first == std::wstring::npos) continue;
    line = line.substr(first);
    if (!header) {
      if (line != kHeader) return fail(L"not a Windows Registry Editor Version 5.00 file");
      header = true;
      continue;
    }
    if (line[0] == L';') {
      if (line.compare(0, 7, L"; item ") == 0) {
        const std::wstring digits = line.substr(7);
        // Nine digits at most keep the number within a 32-bit int, so stoi cannot overflow.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
          return fail(L"bad item number");
        item = std::stoi(digits);
      }
      continue;
    }
    if (line[0] == L'[') {
      // Searching from the right lets a key name contain ']' itself.
      const std::size_t close = line.rfind(L']');
      if (close == std::wstring::npos || close == 1) return fail(L"bad key line");
      if (line[1] == L'-') return fail(L"a key deletion, which this reader does not take");
      sections.push_back(RegSection{item, line.substr(1, close - 1), {}});
      continue;
    }
    if (sections.empty()) return fail(L"a value before any key");
    // A hex value goes on over the lines its trailing backslash continues (no other data ends
    // with one: a string ends with its quote).
    while (!line.empty() && line.back() == L'\\' && n + 1 < lines.size()) {
      line.pop_back();
      const std::wstring& next = lines[++n];
      const std::size_t at = next.find_first_not_of(L" \t");
      if (at != std::wstring::npos) line += next.substr(at);
    }
    RegValue v;
    std::wstring why;
    if (!ReadValue(line, v, why)) return fail(why);
    sections.back().values.push_back(v);
  }
  // Reached without a header only when every line was blank.
  if (!header) {
    error = L"empty file";
    return false;
  }
  return true;
}

}  // namespace undo
