// Plain types shared by every port. Values mirror the Win32 ones so that the
// logic can compare and log them exactly as Windows reports them.
#pragma once
#include <cstdint>
#include <string>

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

// Win32 error codes the system meets.
namespace err {
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kInvalidHandle = 6;
constexpr std::uint32_t kNotEnoughMemory = 8;
constexpr std::uint32_t kInvalidData = 13;
constexpr std::uint32_t kNoMoreFiles = 18;
constexpr std::uint32_t kSharingViolation = 32;
constexpr std::uint32_t kFileExists = 80;
constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::uint32_t kInsufficientBuffer = 122;
constexpr std::uint32_t kDirNotEmpty = 145;
constexpr std::uint32_t kAlreadyExists = 183;
constexpr std::uint32_t kMoreData = 234;
constexpr std::uint32_t kNoMoreItems = 259;
constexpr std::uint32_t kServiceRequestTimeout = 1053;
constexpr std::uint32_t kServiceAlreadyRunning = 1056;
constexpr std::uint32_t kServiceDisabled = 1058;
constexpr std::uint32_t kServiceDoesNotExist = 1060;
constexpr std::uint32_t kServiceCannotAcceptCtrl = 1061;
constexpr std::uint32_t kServiceNotActive = 1062;
constexpr std::uint32_t kServiceMarkedForDelete = 1072;
constexpr std::uint32_t kServiceExists = 1073;
constexpr std::uint32_t kInvalidServiceControl = 1052;
constexpr std::uint32_t kUnknownProduct = 1605;
constexpr std::uint32_t kProcNotFound = 127;
constexpr std::uint32_t kUnknownRevision = 1305;
constexpr std::uint32_t kInstallFailure = 1603;
constexpr std::uint32_t kBadConfiguration = 1610;
}  // namespace err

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

// HRESULTs of the COM side.
namespace hr {
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kFalse = 1;
constexpr std::int32_t kPointer = std::int32_t(0x80004003u);
constexpr std::int32_t kOutOfMemory = std::int32_t(0x8007000Eu);
constexpr std::int32_t kFail = std::int32_t(0x80004005u);
constexpr std::int32_t kClassNotRegistered = std::int32_t(0x80040154u);
constexpr std::int32_t kInvalidArg = std::int32_t(0x80070057u);
inline bool Failed(std::int32_t h) { return h < 0; }
}  // namespace hr

}  // namespace platform
