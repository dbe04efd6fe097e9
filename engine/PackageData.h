// The report record of one processed component.
#pragma once
#include <cstdint>
#include <string>

struct PackageData {
  std::int32_t size = 0;     // the entry's size attribute (0 when it is no number)
  std::wstring description;  // the component key
  std::wstring version;      // the entry's productver attribute
  std::wstring name;         // the component key; the report sets results by it
};
