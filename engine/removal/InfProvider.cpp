#include "removal/InfProvider.h"

#include <vector>

#include "common/Names.h"
#include "text/Text.h"
#include "platform/Owners.h"
#include "platform/Platform.h"

namespace InfProvider {
namespace {

// Section names, keys and tokens of an INF compare case-blind as Windows compares names: each is
// kept upper-cased by the system's case table (as written when the platform cannot).
std::wstring Fold(const std::wstring& name) {
  std::wstring upper;
  return names::Upper(name, upper) ? upper : name;
}

// The text of the file's bytes, by its byte-order mark; without one UTF-8 when the bytes
// are valid UTF-8, else ANSI (each byte its own character, as the Latin code pages place
// the letters of names).
std::wstring Decode(const std::string& bytes) {
  auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) return text::FromUtf16Bytes(bytes.substr(2));
  if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    std::string swapped = bytes.substr(2);
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    return text::FromUtf16Bytes(swapped);
  }
  if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return text::FromUtf8(bytes.substr(3));
  const std::wstring utf8 = text::FromUtf8(bytes);
  const bool malformed = utf8.find(L'\xFFFD') != std::wstring::npos && bytes.find("\xEF\xBF\xBD") == std::string::npos;
  if (!malformed) return utf8;
  std::wstring ansi;
  for (char ch : bytes) ansi += static_cast<wchar_t>(static_cast<unsigned char>(ch));
  return ansi;
}

std::wstring Trim(const std::wstring& s) {
  const std::size_t first = s.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  return s.substr(first, s.find_last_not_of(L" \t") - first + 1);
}

// A line without its comment (a ';' outside quotes).
std::wstring WithoutComment(const std::wstring& line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == L'"') quoted = !quoted;
    if (line[i] == L';' && !quoted) return line.substr(0, i);
  }
  return line;
}

// A value without its enclosing quotes; "" inside a quoted value is one quote.
std::wstring Unquote(const std::wstring& value) {
  std::wstring out;
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == L'"') {
      if (quoted && i + 1 < value.size() && value[i + 1] == L'"') {
        out += L'"';
        ++i;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    out += value[i];
  }
  return out;
}

struct Entry {
  std::wstring section;  // folded
  std::wstring key;      // folded
  std::wstring value;    // as written, quotes kept
};

// The key=value lines of every section; a line ending in a backslash goes on in the next.
std::vector<Entry> Entries(const std::wstring& text) {
  std::vector<Entry> entries;
  std::wstring section, pending;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    line = Trim(WithoutComment(line));
    if (!line.empty() && line.back() == L'\\') {
      pending += line.substr(0, line.size() - 1);
      continue;
    }
    line = Trim(pending + line);
    pending.clear();
    if (line.empty()) continue;
    if (line[0] == L'[') {
      const std::size_t close = line.find(L']');
      section = Fold(Trim(line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1)));
      continue;
    }
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring::npos) continue;
    entries.push_back({section, Fold(Trim(Unquote(line.substr(0, equals)))), Trim(line.substr(equals + 1))});
  }
  return entries;
}

// The value of a %token%: [Strings] first, then a localised [Strings.xxxx].
const std::wstring* Token(const std::vector<Entry>& entries, const std::wstring& token) {
  const std::wstring key = Fold(token);
  for (const Entry& e : entries)
    if (e.section == L"STRINGS" && e.key == key) return &e.value;
  for (const Entry& e : entries)
    if (e.section.compare(0, 8, L"STRINGS.") == 0 && e.key == key) return &e.value;
  return nullptr;
}

// The value with every %token% replaced by its string ("%%" is one percent sign); a token
// without a string stays as written.
std::wstring Resolve(const std::vector<Entry>& entries, const std::wstring& value) {
  std::wstring out;
  std::size_t i = 0;
  while (i < value.size()) {
    const std::size_t open = value.find(L'%', i);
    const std::size_t close = open == std::wstring::npos ? open : value.find(L'%', open + 1);
    if (close == std::wstring::npos) {
      out += Unquote(value.substr(i));
      break;
    }
    out += Unquote(value.substr(i, open - i));
    const std::wstring token = value.substr(open + 1, close - open - 1);
    const std::wstring* text = token.empty() ? nullptr : Token(entries, token);
    if (token.empty())
      out += L'%';
    else if (text != nullptr)
      out += Unquote(*text);
    else
      out += value.substr(open, close - open + 1);
    i = close + 1;
  }
  return Trim(out);
}

}  // namespace

std::wstring FromText(const std::string& bytes) {
  const std::vector<Entry> entries = Entries(Decode(bytes));
  for (const Entry& e : entries)
    if (e.section == L"VERSION" && e.key == L"PROVIDER") return Resolve(entries, e.value);
  return {};
}

bool FromFile(const std::wstring& path, std::wstring& provider, std::uint32_t& code) {
  auto& files = platform::FileSystemPort();
  provider.clear();
  code = 0;
  platform::FileHandle file(files.CreateFileW(path, platform::kGenericRead,
                                              platform::kFileShareRead | platform::kFileShareWrite,
                                              platform::kOpenExisting, platform::kFileAttributeNormal));
  std::string bytes;
  if (!file || !files.ReadFile(file.Get(), bytes)) {
    code = platform::SystemPort().GetLastError();
    return false;
  }
  provider = FromText(bytes);
  return true;
}

}  // namespace InfProvider
