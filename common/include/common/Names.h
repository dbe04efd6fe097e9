// Names compared as Windows compares them: without regard to case, by the system's own case
// table (CompareStringOrdinal and LCMapStringEx with LCMAP_UPPERCASE, through the platform), so
// that a registry key, a file, a service or a class is the same name here as it is to Windows,
// whatever letters outside ASCII it holds.
#pragma once
#include <string>

#include "platform/Platform.h"

namespace names {

// CompareStringOrdinal(a, b, ignore case): kCstrLessThan, kCstrEqual, kCstrGreaterThan, or 0 when
// the comparison failed (a caller that must not take more than a name says decides what a
// failure means itself).
inline int Compare(const std::wstring& a, const std::wstring& b) {
  return platform::SystemPort().CompareStringOrdinal(a, b, true);
}

// True when Windows takes `a` and `b` for one name; false when they differ or cannot be compared.
inline bool Same(const std::wstring& a, const std::wstring& b) { return Compare(a, b) == platform::kCstrEqual; }

// True when `text` begins with `prefix` as Windows compares names.
inline bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && Same(text.substr(0, prefix.size()), prefix);
}

// `in` upper-cased by the system's case table, one character for one; false when the platform
// could not. An empty name is itself.
inline bool Upper(const std::wstring& in, std::wstring& out) {
  if (in.empty()) {
    out.clear();
    return true;
  }
  return platform::SystemPort().LCMapStringExUppercase(in, out) > 0 && out.size() == in.size();
}

// True when `text` holds `part` as Windows compares names; false when it does not or cannot be told.
inline bool Contains(const std::wstring& text, const std::wstring& part) {
  std::wstring t, p;
  return Upper(text, t) && Upper(part, p) && t.find(p) != std::wstring::npos;
}

}  // namespace names
