// The owners of every handle the ports open: the owner template (platform/Owned.h) with
// traits that release through the ports.
#pragma once
#include <cstdint>

#include "platform/Owned.h"
#include "platform/Platform.h"

namespace platform {

// The last error kept across a release, read and restored through the System port.
struct PortLastError {
  static std::uint32_t LastError() { return SystemPort().GetLastError(); }
  static void SetLastError(std::uint32_t code) { SystemPort().SetLastError(code); }
};

struct RegKeyTraits : PortLastError {
  using Handle = platform::Handle;
  static Handle Empty() { return kNullHandle; }
  static bool IsValid(Handle h) { return h != kNullHandle; }
  // A predefined root (an open of an empty subkey answers the root itself) is used, never closed.
  static void Close(Handle h) {
    if (!IsPredefinedRoot(h)) (void)RegistryPort().RegCloseKey(h);
  }
};
struct ServiceHandleTraits : PortLastError {
  using Handle = platform::Handle;
  static Handle Empty() { return kNullHandle; }
  static bool IsValid(Handle h) { return h != kNullHandle; }
  static void Close(Handle h) { (void)ServicesPort().CloseServiceHandle(h); }
};
struct ProcessHandleTraits : PortLastError {
  using Handle = platform::Handle;
  static Handle Empty() { return kNullHandle; }
  static bool IsValid(Handle h) { return h != kNullHandle; }
  static void Close(Handle h) { (void)ProcessesPort().CloseHandle(h); }
};
struct FindHandleTraits : PortLastError {
  using Handle = platform::Handle;
  static Handle Empty() { return kInvalidHandle; }
  static bool IsValid(Handle h) { return h != kInvalidHandle; }
  static void Close(Handle h) { (void)FileSystemPort().FindClose(h); }
};
struct FileHandleTraits : PortLastError {
  using Handle = platform::Handle;
  static Handle Empty() { return kInvalidHandle; }
  static bool IsValid(Handle h) { return h != kInvalidHandle && h != kNullHandle; }
  static void Close(Handle h) { (void)FileSystemPort().CloseHandle(h); }
};
struct StreamTraits : PortLastError {
  using Handle = platform::Handle;
  static Handle Empty() { return kNullHandle; }
  static bool IsValid(Handle h) { return h != kNullHandle; }
  static void Close(Handle h) { (void)FileSystemPort().StreamClose(h); }
};

struct LocalMemoryTraits : PortLastError {
  using Handle = platform::Handle;
  static Handle Empty() { return kNullHandle; }
  static bool IsValid(Handle h) { return h != kNullHandle; }
  static void Close(Handle h) { (void)SecurityPort().LocalFree(h); }
};
struct DeviceInfoSetTraits : PortLastError {
  using Handle = platform::Handle;
  static Handle Empty() { return kInvalidHandle; }
  static bool IsValid(Handle h) { return h != kInvalidHandle && h != kNullHandle; }
  static void Close(Handle h) { (void)DevicesPort().SetupDiDestroyDeviceInfoList(h); }
};
struct TokenTraits : PortLastError {
  using Handle = platform::Handle;
  static Handle Empty() { return kNullHandle; }
  static bool IsValid(Handle h) { return h != kNullHandle; }
  static void Close(Handle h) { (void)ShutdownPort().CloseToken(h); }
};

// A registry key; a predefined root it holds is used, never closed.
using RegKey = Owned<RegKeyTraits>;
// A service or Service Control Manager handle.
using ServiceHandle = Owned<ServiceHandleTraits>;
// A process handle.
using ProcessHandle = Owned<ProcessHandleTraits>;
// A FindFirstFileW handle.
using FindHandle = Owned<FindHandleTraits>;
// A CreateFileW handle.
using FileHandle = Owned<FileHandleTraits>;
// A C runtime stream.
using Stream = Owned<StreamTraits>;
// A block of the local heap (a security descriptor from its text).
using LocalMemory = Owned<LocalMemoryTraits>;
// A SetupAPI device information set.
using DeviceInfoSet = Owned<DeviceInfoSetTraits>;
// A process's access token.
using Token = Owned<TokenTraits>;

}  // namespace platform
