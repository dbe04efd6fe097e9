// Named kernel mutexes (kernel32 CreateMutexW).
#pragma once
#include <string>

#include "platform/Types.h"

namespace platform {

class Mutexes {
 public:
  virtual ~Mutexes() = default;
  // CreateMutexW(no security attributes, initialOwner, name): the handle, with the last error
  // 183 when the name existed (the handle then names the existing mutex) and 0 otherwise;
  // kNullHandle with the last error set on failure.
  [[nodiscard]] virtual Handle CreateMutexW(bool initialOwner, const std::wstring& name) = 0;
};

}  // namespace platform
