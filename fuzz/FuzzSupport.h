// What the fuzz harnesses share: turning an input into text, checking an
// invariant (a broken one aborts, so libFuzzer keeps the input), and a fresh
// simulated machine per input.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Machine.h"
#include "text/Text.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* invariant, const std::wstring& detail, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n  with: %s\n", file, line, invariant,
               text::ToUtf8(detail).c_str());
  std::abort();
}

#define FUZZ_CHECK(condition, detail)                                         \
  do {                                                                        \
    if (!(condition)) ::fuzz::Fail(#condition, (detail), __FILE__, __LINE__); \
  } while (0)

inline std::string Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The input read as UTF-8, as the configuration document's texts are.
inline std::wstring Text(const std::uint8_t* data, std::size_t size) { return text::FromUtf8(Bytes(data, size)); }

// The input cut at the unit separator (0x1F) into `count` fields; the last takes the rest.
inline std::vector<std::wstring> Fields(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::vector<std::wstring> fields;
  std::string rest = Bytes(data, size);
  while (fields.size() + 1 < count) {
    const std::size_t cut = rest.find('\x1f');
    fields.push_back(text::FromUtf8(rest.substr(0, cut)));
    rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  }
  fields.push_back(text::FromUtf8(rest));
  return fields;
}

// A fresh simulated machine, installed as the platform for one input.
struct Sandbox {
  sim::Machine machine;
  std::unique_ptr<platform::ScopedPlatform> guard = machine.Install();
};

// Strict UTF-8: false at the first malformed, overlong, surrogate or out-of-range sequence.
inline bool DecodeStrict(const std::string& bytes, std::u32string& out) {
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > bytes.size()) return false;
    char32_t c = len == 1 ? b : b & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char n = static_cast<unsigned char>(bytes[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      c = (c << 6) | (n & 0x3F);
    }
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out += c;
    i += len;
  }
  return true;
}

// The fuzzer reports on standard error, so standard output goes nowhere (the registry
// removal's listing of subkeys goes through the platform, which the simulated machine keeps).
inline void SilenceStandardOutput() {
  if (!std::freopen("/dev/null", "w", stdout)) std::fprintf(stderr, "standard output stays as it was\n");
}

// True when `part` sits in `whole` at `at`.
inline bool At(const std::wstring& whole, std::size_t at, const std::wstring& part) {
  return at <= whole.size() && whole.compare(at, part.size(), part) == 0 && at + part.size() <= whole.size();
}

}  // namespace fuzz
