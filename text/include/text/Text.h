// Small text helpers shared by both deliverables and the simulated machine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace text {

// The UTF-8 bytes of one code point (at most U+10FFFF, no surrogate) appended to `out`.
inline void AppendUtf8(std::uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The names of a path between its separators (any character of `separators`), a run of
// separators counting as one, as Windows reads a registry or file path.
inline std::vector<std::wstring> SplitNames(const std::wstring& path, const wchar_t* separators = L"\\") {
  std::vector<std::wstring> names;
  std::wstring name;
  for (wchar_t c : path) {
    if (std::wstring(separators).find(c) == std::wstring::npos) {
      name += c;
    } else if (!name.empty()) {
      names.push_back(name);
      name.clear();
    }
  }
  if (!name.empty()) names.push_back(name);
  return names;
}

// UTF-16LE code units of a wide string, no byte-order mark (a code point beyond the BMP, as a
// wide character holds it on Linux, becomes its surrogate pair).
inline std::string ToUtf16Le(const std::wstring& text) {
  std::string out;
  out.reserve(text.size() * 2);
  auto unit = [&out](std::uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  for (wchar_t ch : text) {
    const auto c = static_cast<std::uint32_t>(ch);
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

// UTF-8 of a wide string (UTF-16 on Windows, UTF-32 elsewhere); lone surrogates and values
// beyond U+10FFFF, which have no UTF-8 form, become U+FFFD.
inline std::string ToUtf8(const std::wstring& in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(in[i]);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size()) {
      std::uint32_t d = static_cast<std::uint32_t>(in[i + 1]);
      if (d >= 0xDC00 && d <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        ++i;
      }
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    AppendUtf8(c, out);
  }
  return out;
}

// Wide string of UTF-8 text; malformed bytes become U+FFFD, and so does a whole sequence
// that is overlong or encodes a surrogate or a value beyond U+10FFFF.
inline std::wstring FromUtf8(const std::string& in) {
  std::wstring out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    std::uint32_t c = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      if (i + len <= in.size()) {
        c = b & (0xFF >> (len + 1));
        for (std::size_t k = 1; k < len; ++k) {
          unsigned char n = static_cast<unsigned char>(in[i + k]);
          if ((n & 0xC0) != 0x80) {
            c = 0xFFFD;
            len = k;
            break;
          }
          c = (c << 6) | (n & 0x3F);
        }
      } else {
        len = in.size() - i;
      }
      static const std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      if (c != 0xFFFD && (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) c = 0xFFFD;
    }
    i += len;
    if (sizeof(wchar_t) == 2 && c >= 0x10000 && c != 0xFFFD) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

// The bytes of a string value as Windows stores it: UTF-16LE with its terminating null.
inline std::string ToUtf16Bytes(const std::wstring& s) {
  std::string bytes;
  bytes.reserve(2 * s.size() + 2);
  auto unit = [&bytes](std::uint32_t u) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>((u >> 8) & 0xFF);
  };
  for (wchar_t ch : s) {
    const std::uint32_t c = static_cast<std::uint32_t>(ch);
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  unit(0);
  return bytes;
}

// The text of string-value bytes (UTF-16LE) up to the first null or the end; an odd last byte is dropped.
inline std::wstring FromUtf16Bytes(const std::string& bytes) {
  std::wstring out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::uint32_t u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (u == 0) break;
    if (sizeof(wchar_t) == 4 && u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const std::uint32_t d = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (d >= 0xDC00 && d <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (d - 0xDC00);
        i += 2;
      }
    }
    out += static_cast<wchar_t>(u);
  }
  return out;
}

// A Win32 code as the log shows it: a signed 32-bit decimal number (0xE0000302 is -536870142).
inline std::wstring SignedDecimal(std::uint32_t code) { return std::to_wstring(static_cast<std::int32_t>(code)); }

}  // namespace text
