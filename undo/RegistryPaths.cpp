/*
 * Maps the five predefined registry roots between handle and name through one table, and builds
 * the full path of a key opened below another. SplitRoot takes a full path apart again, the step a
 * restore needs before it can open the key.
 */
#include "RegistryPaths.h"

#include <vector>

#include "platform/Registry.h"
#include "text/Text.h"

namespace undo {
namespace {

struct Root {
  const wchar_t* name;
  platform::Handle handle;
};
const Root kRoots[] = {
    {L"HKEY_CLASSES_ROOT", platform::kHkeyClassesRoot}, {L"HKEY_CURRENT_USER", platform::kHkeyCurrentUser},
    {L"HKEY_LOCAL_MACHINE", platform::kHkeyLocalMachine}, {L"HKEY_USERS", platform::kHkeyUsers},
    {L"HKEY_CURRENT_CONFIG", platform::kHkeyCurrentConfig},
};

std::wstring AsciiUpper(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'a' && c <= L'z') c = wchar_t(c - 32);
  return s;
}


}  // namespace

const wchar_t* RootName(platform::Handle root) {
  for (const Root& r : kRoots)
    if (r.handle == root) return r.name;
  return nullptr;
}

bool SplitRoot(const std::wstring& path, platform::Handle& root, std::wstring& subKey) {
  const std::size_t cut = path.find(L'\\');
  // Only the input is folded, since the table's names are already upper case. A bare root has no
  // backslash: substr then takes the whole path, and subKey comes out empty.
  const std::wstring first = AsciiUpper(path.substr(0, cut));
  for (const Root& r : kRoots)
    if (first == r.name) {
      root = r.handle;
      subKey = cut == std::wstring::npos ? std::wstring() : path.substr(cut + 1);
      return true;
    }
  return false;
}

KeyName Below(const KeyName& at, const std::wstring& subKey, std::uint32_t sam, const Views& views) {
  std::vector<std::wstring> names = text::SplitNames(subKey);
  const bool view32 = views.wow64Windows && (views.process32 ? (sam & platform::kKeyWow6464Key) == 0
                                                             : (sam & platform::kKeyWow6432Key) != 0);
  // A 32-bit process opening SOFTWARE\Vendor without the 64-bit flag gets
  // HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Vendor. Names already under Wow6432Node, or under
  // Classes, stay as given.
  if (view32 && at.path == L"HKEY_LOCAL_MACHINE" && !names.empty() && AsciiUpper(names[0]) == L"SOFTWARE" &&
      (names.size() == 1 || (AsciiUpper(names[1]) != L"WOW6432NODE" && AsciiUpper(names[1]) != L"CLASSES")))
    names.insert(names.begin() + 1, L"Wow6432Node");
  KeyName out{at.path};
  for (const std::wstring& n : names) out.path += L"\\" + n;
  return out;
}

}  // namespace undo
