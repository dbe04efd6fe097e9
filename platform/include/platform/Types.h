// Plain types shared by every port. Values mirror the Win32 ones so that the
// logic can compare and log them exactly as Windows reports them.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Errors.h"

namespace platform {

// Opaque handle: HKEY, SC_HANDLE, HANDLE, find handle, FILE*, HMODULE.
using Handle = std::uintptr_t;
constexpr Handle kNullHandle = 0;
constexpr Handle kInvalidHandle = ~Handle(0);  // INVALID_HANDLE_VALUE

// Predefined registry roots, sign-extended as Windows defines them.
constexpr Handle RootKey(std::int32_t value) { return Handle(std::intptr_t(value)); }
const Handle kHkeyClassesRoot = RootKey(std::int32_t(0x80000000u));
const Handle kHkeyCurrentUser = RootKey(std::int32_t(0x80000001u));
const Handle kHkeyLocalMachine = RootKey(std::int32_t(0x80000002u));
const Handle kHkeyUsers = RootKey(std::int32_t(0x80000003u));
const Handle kHkeyCurrentConfig = RootKey(std::int32_t(0x80000005u));
// Every predefined root: HKEY_CLASSES_ROOT (0x80000000) to HKEY_DYN_DATA (0x80000006), the
// performance roots (0x80000050, 0x80000060) included.
inline bool IsPredefinedRoot(Handle h) {
  return (h >= RootKey(std::int32_t(0x80000000u)) && h <= RootKey(std::int32_t(0x80000006u))) ||
         h == RootKey(std::int32_t(0x80000050u)) || h == RootKey(std::int32_t(0x80000060u));
}

// A GUID as Windows lays it out; compared field by field.
struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
  friend bool operator==(const Guid& a, const Guid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.data4[i] != b.data4[i]) return false;
    return true;
  }
  friend bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }
};

}  // namespace platform
