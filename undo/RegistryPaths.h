// Registry keys by their full path, as a .reg file names them: the root's name, then the key's
// path as Windows reached it. A 32-bit view of HKEY_LOCAL_MACHINE\SOFTWARE is named where it is
// stored (SOFTWARE\Wow6432Node\...), so both views a run reached stay apart and restore writes
// each back where it was.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace undo {

struct KeyName {
  std::wstring path;  // empty when the key is not one this system can name
};

// "HKEY_LOCAL_MACHINE" and the other predefined roots' names; nullptr for any other handle.
const wchar_t* RootName(platform::Handle root);
// The root a full path begins with, and the rest; false for a path that names no root.
bool SplitRoot(const std::wstring& path, platform::Handle& root, std::wstring& subKey);
// Which registry view a call meets: 64-bit Windows has two, and a 32-bit process there meets the
// 32-bit one unless it asks for the other.
struct Views {
  bool wow64Windows = false;
  bool process32 = false;
};
// The key `subKey` names below `at` when opened with `sam`.
KeyName Below(const KeyName& at, const std::wstring& subKey, std::uint32_t sam, const Views& views);

}  // namespace undo
