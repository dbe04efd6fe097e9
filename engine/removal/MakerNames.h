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

}  // namespace MakerNames
