// The result of a removal list: 1 when every entry was done (also for an
// empty list), -1 when none was, 0 when some were.
#pragma once
#include <cstddef>

inline int ListResult(std::size_t done, std::size_t total) {
  if (done == total) return 1;
  return done == 0 ? -1 : 0;
}
