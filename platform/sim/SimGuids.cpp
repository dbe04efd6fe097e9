/*
 * Converts GUIDs between platform::Guid and their 38-character braced text, and answers the two
 * port calls from that pair of conversions. Parsing takes hex digits of either case while
 * formatting writes upper case, so a round trip can change the text's case.
 */
#include "SimGuids.h"

namespace sim {
namespace {

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// `digits` hex digits of `text` from `at`; false when any is not a digit.
bool Hex(const std::wstring& text, std::size_t at, int digits, std::uint32_t& out) {
  out = 0;
  for (int i = 0; i < digits; ++i) {
    // Nothing checks bounds here; the caller must have verified the length first, as GuidFromText
    // does.
    const int v = HexValue(text[at + i]);
    if (v < 0) return false;
    // Each digit shifts the earlier ones up four bits: "1F" gives 1, then 31. Eight digits exactly
    // fill the 32 bits.
    out = (out << 4) | static_cast<std::uint32_t>(v);
  }
  return true;
}

}  // namespace

std::optional<platform::Guid> GuidFromText(const std::wstring& text) {
  if (text.size() != 38 || text[0] != L'{' || text[37] != L'}' || text[9] != L'-' || text[14] != L'-' ||
      text[19] != L'-' || text[24] != L'-')
    return std::nullopt;
  platform::Guid g;
  std::uint32_t v = 0;
  if (!Hex(text, 1, 8, v)) return std::nullopt;
  g.data1 = v;
  if (!Hex(text, 10, 4, v)) return std::nullopt;
  g.data2 = static_cast<std::uint16_t>(v);
  if (!Hex(text, 15, 4, v)) return std::nullopt;
  g.data3 = static_cast<std::uint16_t>(v);
  // Offsets of the byte pairs; the jump from 22 to 25 steps over the dash at 24.
  const std::size_t at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!Hex(text, at[i], 2, v)) return std::nullopt;
    g.data4[i] = static_cast<std::uint8_t>(v);
  }
  return g;
}

std::wstring GuidToText(const platform::Guid& g) {
  // 38 characters plus the terminating null.
  wchar_t buffer[39];
  std::swprintf(buffer, 39, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buffer;
}

std::int32_t SimGuidText::CLSIDFromString(const std::wstring& text, platform::Guid& guid) {
  // A scripted fault returns before `guid` is touched, whereas unparsable text resets it to a
  // default Guid.
  if (auto code = kernel_.TakeFault("CLSIDFromString", text)) return static_cast<std::int32_t>(*code);
  const auto parsed = GuidFromText(text);
  guid = parsed.value_or(platform::Guid{});
  return parsed ? platform::hr::kOk : platform::hr::kClassString;
}

std::int32_t SimGuidText::StringFromCLSID(const platform::Guid& guid, std::wstring& text) {
  text = GuidToText(guid);
  return platform::hr::kOk;
}

}  // namespace sim
