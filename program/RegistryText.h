// String values read as the program reads them: into a buffer of a fixed
// number of wide characters, so that a longer value fails as the real
// RegQueryValueExW with that buffer does.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace program {

// The value's text up to its null: 0; ERROR_MORE_DATA (234) when its bytes do not fit `bufferChars`
// wide characters; otherwise the query's own code (2 for a missing value). `out` is set only on 0.
std::int32_t QueryStringValue(platform::Handle key, const std::wstring& name, std::size_t bufferChars,
                              std::wstring& out);

}  // namespace program
