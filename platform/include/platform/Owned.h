// The one move-only owner of a handle: the handle is released when its owner goes out of
// scope, on every path. It stands apart from the ports (no Platform.h) so that every module,
// difx/ included, builds its owners from it; the traits say what the handle is and how it is
// released:
//   using Handle = ...;                          the handle's type
//   static Handle Empty();                       the value an owner holds when it owns nothing
//   static bool IsValid(Handle);                 false for every value that names no handle
//   static void Close(Handle);                   the release (its result is of no use here)
//   static std::uint32_t LastError();            the calling thread's last error, and
//   static void SetLastError(std::uint32_t);     its restore: a release keeps the caller's
//                                                last error, as a caller reads it after the
//                                                call that failed, not after the owner's close
#pragma once
#include <cstdint>
#include <utility>

namespace platform {

template <typename Traits>
class Owned {
 public:
  using Handle = typename Traits::Handle;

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
  [[nodiscard]] Handle Release() { return std::exchange(handle_, Traits::Empty()); }
  // Closes the owned handle (if any) and takes `h`, keeping the caller's last error. A close
  // that fails, even by an exception, leaves nothing to do: the handle is given up either way,
  // and an exception out of a destructor would end the process.
  void Reset(Handle h = Traits::Empty()) {
    if (Traits::IsValid(handle_)) {
      try {
        const std::uint32_t kept = Traits::LastError();
        Traits::Close(handle_);
        Traits::SetLastError(kept);
      } catch (...) {
      }
    }
    handle_ = h;
  }
  // Address for out-parameters of the opening calls; closes what was held.
  Handle& Receive() {
    Reset();
    return handle_;
  }

 private:
  Handle handle_ = Traits::Empty();
};

}  // namespace platform
