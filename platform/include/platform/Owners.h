// Move-only owners for every handle the system opens: the handle is released
// when its owner goes out of scope, on every path.
#pragma once
#include <utility>

#include "platform/Platform.h"

namespace platform {

template <typename Traits>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Handle h) : handle_(h) {}
  ~Owned() { Reset(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : handle_(other.Release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Handle Get() const { return handle_; }
  bool Valid() const { return Traits::IsValid(handle_); }
  explicit operator bool() const { return Valid(); }
  // Gives up ownership without closing.
  Handle Release() { return std::exchange(handle_, Traits::Empty()); }
  // Closes the owned handle (if any) and takes `h`. A close that fails, even by an
  // exception, leaves nothing to do: the handle is given up either way, and an exception
  // out of a destructor would end the process.
  void Reset(Handle h = Traits::Empty()) {
    if (Traits::IsValid(handle_)) {
      try {
        Traits::Close(handle_);
      } catch (...) {
      }
    }
    handle_ = h;
  }
  // Address for out-parameters of port calls; closes what was held.
  Handle& Receive() {
    Reset();
    return handle_;
  }

 private:
  Handle handle_ = Traits::Empty();
};

struct RegKeyTraits {
  static Handle Empty() { return kNullHandle; }
  static bool IsValid(Handle h) { return h != kNullHandle; }
  static void Close(Handle h) { RegistryPort().RegCloseKey(h); }
};
struct ServiceHandleTraits {
  static Handle Empty() { return kNullHandle; }
  static bool IsValid(Handle h) { return h != kNullHandle; }
  static void Close(Handle h) { ServicesPort().CloseServiceHandle(h); }
};
struct ProcessHandleTraits {
  static Handle Empty() { return kNullHandle; }
  static bool IsValid(Handle h) { return h != kNullHandle; }
  static void Close(Handle h) { ProcessesPort().CloseHandle(h); }
};
struct FindHandleTraits {
  static Handle Empty() { return kInvalidHandle; }
  static bool IsValid(Handle h) { return h != kInvalidHandle; }
  static void Close(Handle h) { FileSystemPort().FindClose(h); }
};
struct FileHandleTraits {
  static Handle Empty() { return kInvalidHandle; }
  static bool IsValid(Handle h) { return h != kInvalidHandle && h != kNullHandle; }
  static void Close(Handle h) { FileSystemPort().CloseHandle(h); }
};
struct StreamTraits {
  static Handle Empty() { return kNullHandle; }
  static bool IsValid(Handle h) { return h != kNullHandle; }
  static void Close(Handle h) { FileSystemPort().StreamClose(h); }
};

struct LocalMemoryTraits {
  static Handle Empty() { return kNullHandle; }
  static bool IsValid(Handle h) { return h != kNullHandle; }
  static void Close(Handle h) { SecurityPort().LocalFree(h); }
};
struct DeviceInfoSetTraits {
  static Handle Empty() { return kInvalidHandle; }
  static bool IsValid(Handle h) { return h != kInvalidHandle && h != kNullHandle; }
  static void Close(Handle h) { DevicesPort().SetupDiDestroyDeviceInfoList(h); }
};

// A registry key (never closes the predefined roots it was not given by an open).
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

}  // namespace platform
