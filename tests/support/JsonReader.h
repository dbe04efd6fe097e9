// A small strict JSON reader for the tests of items.json: RFC 8259 only (no trailing commas,
// no comments, no control characters or invalid UTF-8 in strings, nothing after the value).
// Strings are read into code points, a \u escape of a surrogate without its partner kept as
// that code point, so a test sees exactly what the writer meant.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/Text.h"

namespace jsontest {

// The type tells which field holds the value; the others keep their defaults.
struct Value {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::u32string string;
  std::vector<Value> array;
  std::vector<std::pair<std::u32string, Value>> members;  // in document order

  // Gives the first member of that name when there are duplicates, and throws for a missing one or
  // a value that is not an object. The name is widened byte by byte, so it must be ASCII.
  const Value& operator[](const char* name) const {
    for (const auto& [key, value] : members)
      if (key == std::u32string(name, name + std::char_traits<char>::length(name))) return value;
    throw std::runtime_error(std::string("no member ") + name);
  }
  // True also for a member whose value is null, which tells it apart from a missing one.
  bool Has(const char* name) const {
    for (const auto& member : members)
      if (member.first == std::u32string(name, name + std::char_traits<char>::length(name))) return true;
    return false;
  }
  // The string as UTF-8 (a lone surrogate as U+FFFD): for comparisons with plain text.
  std::string Utf8() const {
    std::string out;
    for (char32_t c : string) {
      // Surrogates have no UTF-8 form. Different lone ones become equal here, so a test that must
      // tell them apart reads the code points.
      if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
      text::AppendUtf8(static_cast<std::uint32_t>(c), out);
    }
    return out;
  }
};

// A recursive descent reader with one cursor, at_: each step starts there and leaves it just
// behind what it read. It works for one call of Document, after which the cursor is at the end.
class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}
  // The document's one value; throws std::runtime_error naming the offset of the first fault.
  Value Document() {
    Space();
    Value v = Read();
    Space();
    if (at_ != s_.size()) Fail("text after the value");
    return v;
  }

 private:
  // The offset is the cursor's, which after a bad escape letter or hex digit is already one past
  // it.
  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string(what) + " at offset " + std::to_string(at_));
  }
  void Space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }
  // Moves the cursor only on a full match, so callers can try one word after another. What follows
  // is left to the caller: in truex the x is refused there.
  bool Take(const char* word) {
    const std::string w(word);
    if (s_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  Value Read() {
    if (at_ >= s_.size()) Fail("end of text");
    Value v;
    const char c = s_[at_];
    if (c == '{') {
      v.type = Value::Type::kObject;
      ++at_;
      Space();
      // The empty object is handled before the loop, so inside it a name must follow each comma
      // and {"a":1,} fails.
      if (at_ < s_.size() && s_[at_] == '}') {
        ++at_;
        return v;
      }
      for (;;) {
        Space();
        if (at_ >= s_.size() || s_[at_] != '"') Fail("member name expected");
        std::u32string key = String();
        Space();
        if (!Take(":")) Fail("colon expected");
        Space();
        // Recursion happens here, one level for each level of nesting. Duplicate names are kept as
        // separate members.
        v.members.emplace_back(std::move(key), Read());
        Space();
        if (Take(",")) continue;
        if (Take("}")) return v;
        Fail("comma or brace expected");
      }
    }
    if (c == '[') {
      v.type = Value::Type::kArray;
      ++at_;
      Space();
      // As with objects, only an empty array may close here: in [1,] the bracket after the comma
      // reaches Number and fails as a missing value.
      if (Take("]")) return v;
      for (;;) {
        Space();
        v.array.push_back(Read());
        Space();
        if (Take(",")) continue;
        if (Take("]")) return v;
        Fail("comma or bracket expected");
      }
    }
    if (c == '"') {
      v.type = Value::Type::kString;
      v.string = String();
      return v;
    }
    if (Take("true")) {
      v.type = Value::Type::kBool;
      v.boolean = true;
      return v;
    }
    if (Take("false")) {
      v.type = Value::Type::kBool;
      return v;
    }
    if (Take("null")) return v;
    // Whatever matched nothing above ends here, so a stray letter is reported as value expected.
    return Number();
  }
  Value Number() {
    const std::size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    if (at_ >= s_.size() || !Digit(s_[at_])) Fail("value expected");
    // A leading zero is the whole integer part: 012 reads as 0, and the caller refuses the 12 left
    // over.
    if (s_[at_] == '0') {
      ++at_;
    } else {
      while (at_ < s_.size() && Digit(s_[at_])) ++at_;
    }
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (at_ >= s_.size() || !Digit(s_[at_])) Fail("digit expected");
      while (at_ < s_.size() && Digit(s_[at_])) ++at_;
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (at_ >= s_.size() || !Digit(s_[at_])) Fail("digit expected");
      while (at_ < s_.size() && Digit(s_[at_])) ++at_;
    }
    Value v;
    v.type = Value::Type::kNumber;
    // The checks above leave stod only plain JSON numbers. One beyond the range of double, such as
    // 1e999, makes it throw std::out_of_range.
    v.number = std::stod(s_.substr(start, at_ - start));
    return v;
  }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  std::uint32_t Hex4() {
    // Checked once for all four digits, so the loop can index freely.
    if (at_ + 4 > s_.size()) Fail("short escape");
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[at_++];
      u <<= 4;
      if (h >= '0' && h <= '9') u |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') u |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') u |= static_cast<std::uint32_t>(h - 'A' + 10);
      else Fail("bad hex digit");
    }
    return u;
  }
  std::u32string String() {
    // The quote is skipped unchecked, so callers must have seen it.
    ++at_;  // the opening quote
    std::u32string out;
    for (;;) {
      if (at_ >= s_.size()) Fail("unterminated string");
      // Unsigned, because with a signed char the bytes from 0x80 up would be negative and pass for
      // control characters.
      const unsigned char c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return out;
      }
      if (c < 0x20) Fail("control character in a string");
      if (c == '\\') {
        ++at_;
        if (at_ >= s_.size()) Fail("unterminated escape");
        const char e = s_[at_++];
        switch (e) {
          case '"': out += U'"'; break;
          case '\\': out += U'\\'; break;
          case '/': out += U'/'; break;
          case 'b': out += U'\b'; break;
          case 'f': out += U'\f'; break;
          case 'n': out += U'\n'; break;
          case 'r': out += U'\r'; break;
          case 't': out += U'\t'; break;
          case 'u': {
            std::uint32_t u = Hex4();
            if (u >= 0xD800 && u <= 0xDBFF && s_.compare(at_, 2, "\\u") == 0) {
              const std::size_t back = at_;
              at_ += 2;
              const std::uint32_t low = Hex4();
              if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
              } else {
                at_ = back;
              }
            }
            out += static_cast<char32_t>(u);
            break;
          }
          default: Fail("unknown escape");
        }
        continue;
      }
      // UTF-8: the shortest form only, no surrogates, nothing beyond U+10FFFF.
      int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
      if (extra < 0) Fail("invalid UTF-8 lead byte");
      std::uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
      ++at_;
      for (int i = 0; i < extra; ++i) {
        if (at_ >= s_.size() || (static_cast<unsigned char>(s_[at_]) & 0xC0) != 0x80) Fail("invalid UTF-8");
        // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (static_cast<unsigned char>(s_[at_++]) & 0x3F);
      }
      // The smallest code point for each number of further bytes: C0 80 decodes to 0, below 0x80,
      // and is refused.
      const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
      if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) Fail("invalid UTF-8 form");
      out += static_cast<char32_t>(cp);
    }
  }

  // Only a reference, so the text must outlive the reader.
  const std::string& s_;
  std::size_t at_ = 0;
};

// The result owns its strings, so it may outlive the text.
inline Value Parse(const std::string& text) { return Reader(text).Document(); }

}  // namespace jsontest
