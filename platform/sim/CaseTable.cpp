#include "CaseTable.h"

#include <cstdint>

namespace sim {

namespace {

// The small letter of an alternating run (capital at even, small at odd, or the other way):
// true when `c` is the small one of its pair.
bool SmallOfPair(std::uint32_t c, std::uint32_t first, std::uint32_t last, bool smallOdd) {
  return c >= first && c <= last && ((c & 1) != 0) == smallOdd;
}

}  // namespace

wchar_t UpperChar(wchar_t ch) {
  const std::uint32_t c = static_cast<std::uint32_t>(ch);
  auto to = [](std::uint32_t v) { return static_cast<wchar_t>(v); };
  if (c < 0x80) return c >= 'a' && c <= 'z' ? to(c - 0x20) : ch;
  // Latin-1: à..þ but the division sign; ÿ's capital lives in Latin Extended-A.
  if (c < 0x100) {
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return to(c - 0x20);
    return c == 0xFF ? to(0x178) : ch;
  }
  // Latin Extended-A: pairs, with ı, ĸ, ŉ and ſ left alone.
  if (c < 0x180) {
    if (SmallOfPair(c, 0x101, 0x12F, true) || SmallOfPair(c, 0x133, 0x137, true) ||
        SmallOfPair(c, 0x13A, 0x148, false) || SmallOfPair(c, 0x14B, 0x177, true) ||
        SmallOfPair(c, 0x17A, 0x17E, false))
      return to(c - 1);
    return ch;
  }
  // Greek and Coptic.
  if (c >= 0x370 && c < 0x400) {
    if (c == 0x371 || c == 0x373 || c == 0x377) return to(c - 1);
    if (c >= 0x37B && c <= 0x37D) return to(c + 0x82);
    if (c == 0x3AC) return to(0x386);
    if (c >= 0x3AD && c <= 0x3AF) return to(c - 37);
    if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return to(c - 0x20);
    if (c == 0x3CC) return to(0x38C);
    if (c == 0x3CD || c == 0x3CE) return to(c - 63);
    if (c == 0x3D7) return to(0x3CF);
    if (SmallOfPair(c, 0x3D9, 0x3EF, true)) return to(c - 1);
    if (c == 0x3F2) return to(0x3F9);
    if (c == 0x3F8 || c == 0x3FB) return to(c - 1);
    return ch;
  }
  // Cyrillic.
  if (c >= 0x400 && c < 0x500) {
    if (c >= 0x430 && c <= 0x44F) return to(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return to(c - 0x50);
    if (c == 0x4CF) return to(0x4C0);
    if (SmallOfPair(c, 0x4C1, 0x4CE, false)) return to(c - 1);
    if (SmallOfPair(c, 0x461, 0x481, true) || SmallOfPair(c, 0x48B, 0x4BF, true) || SmallOfPair(c, 0x4D1, 0x4FF, true))
      return to(c - 1);
    return ch;
  }
  return ch;
}

std::wstring UpperName(std::wstring s) {
  for (auto& ch : s) ch = UpperChar(ch);
  return s;
}

}  // namespace sim
