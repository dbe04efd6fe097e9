// The names the maker goes by: its own and the vendor names its products were sold
// under. A driver package is the maker's when its INF names one of them as provider;
// a registry key of one of these names is the maker's own key.
#pragma once
#include <string>

#include "common/Names.h"

namespace MakerNames {

inline constexpr const wchar_t* kNames[] = {L"Tarvo", L"Kelby", L"Kelby Technologies"};

// True when `name` is one of them, whole, compared case-blind as Windows compares names.
inline bool IsMakers(const std::wstring& name) {
  for (const wchar_t* listed : kNames)
    if (names::Same(name, listed)) return true;
  return false;
}

// The vendor-key rule: a key whose last name may be one of the maker's names goes only while
// nothing is below it, since deleting it would take every other product's subkeys with it.
// Any spelling Windows opens as the maker's key is the maker's key ("tarvo", "TARVO"); a name
// that cannot be compared may be one. Trailing separators are left out.
inline bool MayBeMakersKey(const std::wstring& keyPath) {
  const std::size_t end = keyPath.find_last_not_of(L'\\');
  if (end == std::wstring::npos) return false;
  const std::wstring path = keyPath.substr(0, end + 1);
  const std::wstring lastName = path.substr(path.find_last_of(L'\\') + 1);
  for (const wchar_t* listed : kNames) {
    const int order = names::Compare(lastName, listed);
    if (order == platform::kCstrEqual || order == 0) return true;
  }
  return false;
}

}  // namespace MakerNames
