// The handles DriverPackageUninstallW opens, each held by the one owner template
// (platform/Owned.h) with traits that release through the Win32 calls themselves.
#pragma once
#include <windows.h>

#include <setupapi.h>

#include <cstdint>

#include "platform/Owned.h"

namespace difx {

struct Win32LastError {
  static std::uint32_t LastError() { return ::GetLastError(); }
  static void SetLastError(std::uint32_t code) { ::SetLastError(code); }
};

struct FindTraits : Win32LastError {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Handle h) { return h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { (void)::FindClose(h); }
};
struct FileTraits : Win32LastError {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Handle h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(Handle h) { (void)::CloseHandle(h); }
};
struct DeviceSetTraits : Win32LastError {
  using Handle = HDEVINFO;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Handle h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(Handle h) { (void)::SetupDiDestroyDeviceInfoList(h); }
};
struct KeyTraits : Win32LastError {
  using Handle = HKEY;
  static Handle Empty() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  // The one root this module opens below, HKEY_LOCAL_MACHINE, is never held; closing a
  // predefined root would be harmless anyway (RegCloseKey answers success).
  static void Close(Handle h) { (void)::RegCloseKey(h); }
};

// A FindFirstFileW handle.
using FindHandle = platform::Owned<FindTraits>;
// A CreateFileW handle.
using FileHandle = platform::Owned<FileTraits>;
// A SetupDiGetClassDevsW set.
using DeviceSet = platform::Owned<DeviceSetTraits>;
// A registry key.
using Key = platform::Owned<KeyTraits>;

}  // namespace difx
