// The protected-location check: no spelling of a protected location lets a removal
// take it. Each input picks a protected folder or key and rewrites it in ways that
// Windows reads as the same location (letter case, forward slashes, doubled and
// trailing separators, "." and "name\.." segments, trailing dots and blanks, short
// 8.3 names) or as a folder that holds it (a trailing ".."). The check must refuse
// every one, and the removal, given the rewritten entry, must refuse it too and
// leave the location on the simulated machine.
#include <fuzzer/FuzzedDataProvider.h>

#include "common/Names.h"
#include "FuzzSupport.h"
#include "removal/CDeleteFiles.h"
#include "removal/CDeleteRegistry.h"
#include "removal/ProtectedLocations.h"

namespace {

const wchar_t* const kFolders[] = {
    L"C:\\",
    L"C:\\Windows",
    L"C:\\Windows\\System32",
    L"C:\\Windows\\SysWOW64",
    L"C:\\Windows\\INF",
    L"C:\\Windows\\System32\\DriverStore",
    L"C:\\Windows\\System32\\DriverStore\\FileRepository",
    L"C:\\Program Files",
    L"C:\\Program Files (x86)",
    L"C:\\ProgramData",
    L"C:\\Users",
    L"C:\\Users\\someone",
    L"C:\\Users\\Public",
    L"C:\\Users\\someone\\AppData\\Roaming",
    L"C:\\Users\\someone\\AppData\\Local",
};

struct ProtectedKey {
  const wchar_t* hive;
  const wchar_t* path;
};
const ProtectedKey kKeys[] = {
    {L"HKEY_LOCAL_MACHINE", L"SOFTWARE"},
    {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Microsoft"},
    {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion"},
    {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Wow6432Node"},
    {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {L"HKEY_LOCAL_MACHINE", L"SYSTEM"},
    {L"HKEY_LOCAL_MACHINE", L"SYSTEM\\CurrentControlSet"},
    {L"HKEY_LOCAL_MACHINE", L"SYSTEM\\CurrentControlSet\\Services"},
    {L"HKEY_CURRENT_USER", L"Software"},
    {L"HKEY_CURRENT_USER", L"Software\\Microsoft\\Windows\\CurrentVersion"},
    {L"HKEY_USERS", L"S-1-5-21-1111-2222-3333-1000"},
    {L"HKEY_USERS", L"S-1-5-21-1111-2222-3333-1000\\Software"},
    {L"HKEY_USERS", L".DEFAULT"},
    {L"HKEY_CLASSES_ROOT", L"CLSID"},
    {L"HKEY_CLASSES_ROOT", L"Interface"},
    {L"HKEY_CLASSES_ROOT", L"TypeLib"},
    {L"HKEY_CLASSES_ROOT", L"AppID"},
    {L"HKEY_CLASSES_ROOT", L"*"},
    {L"HKEY_CLASSES_ROOT", L"Directory"},
    {L"HKEY_CLASSES_ROOT", L"Folder"},
    {L"HKEY_CLASSES_ROOT", L"Drive"},
    {L"HKEY_CLASSES_ROOT", L"AllFilesystemObjects"},
    {L"HKEY_CURRENT_CONFIG", L"System"},
    {L"HKEY_CURRENT_CONFIG", L"Software"},
    // The same keys under their other spellings, and Windows keys below the first level.
    {L"HKEY_LOCAL_MACHINE", L"SYSTEM\\ControlSet001\\Services"},
    {L"HKEY_LOCAL_MACHINE", L"SYSTEM\\ControlSet002\\Control"},
    {L"HKEY_LOCAL_MACHINE", L"SYSTEM\\CurrentControlSet\\Enum"},
    {L"HKEY_LOCAL_MACHINE", L"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\Software"},
    {L"HKEY_LOCAL_MACHINE", L"SYSTEM\\ControlSet001\\Hardware Profiles\\0001\\System"},
    {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"},
    {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Classes\\exefile"},
    {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Wow6432Node\\Classes\\CLSID"},
    {L"HKEY_CURRENT_USER", L"Software\\Classes\\.exe"},
    {L"HKEY_USERS", L"S-1-5-21-1111-2222-3333-1000_Classes\\CLSID"},
    {L"HKEY_USERS", L"S-1-5-21-1111-2222-3333-1000\\Software\\Classes\\Msi.Package"},
    {L"HKEY_CLASSES_ROOT", L"Wow6432Node\\Interface"},
    {L"HKEY_CLASSES_ROOT", L"PROTOCOLS\\Handler"},
    {L"HKEY_CURRENT_CONFIG", L"System\\CurrentControlSet\\Control"},
};

std::vector<std::wstring> Names(const std::wstring& path) {
  std::vector<std::wstring> names;
  std::wstring name;
  for (wchar_t c : path) {
    if (c == L'\\') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.push_back(name);
  return names;
}

// A path kept as its names and the separator text after each, so that a rewrite keeps its place.
struct Spelling {
  std::vector<std::wstring> names;
  std::vector<std::wstring> separators;  // separators[i] follows names[i]; the last one ends the path

  std::wstring Text() const {
    std::wstring out;
    for (std::size_t i = 0; i < names.size(); ++i) out += names[i] + separators[i];
    return out;
  }
};

std::wstring Flip(std::wstring s, std::size_t at) {
  if (s.empty()) return s;
  wchar_t& c = s[at % s.size()];
  if (c >= L'a' && c <= L'z')
    c = static_cast<wchar_t>(c - L'a' + L'A');
  else if (c >= L'A' && c <= L'Z')
    c = static_cast<wchar_t>(c - L'A' + L'a');
  return s;
}

// The short 8.3 name Windows gives a long name: six letters of it, "~" and a number.
bool ShortName(const std::wstring& name, int number, std::wstring& alias) {
  // A name already rewritten (an alias, or trailing dots and blanks that Windows drops) keeps its form.
  if (name.find(L'~') != std::wstring::npos || name.back() == L'.' || name.back() == L' ') return false;
  std::wstring stem;
  for (wchar_t c : name)
    if (c != L' ' && c != L'.') stem += (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  if (name.size() <= 8 && stem.size() == name.size()) return false;  // already a short name
  alias = stem.substr(0, 6) + L"~" + std::to_wstring(number);
  return true;
}

std::wstring Junk(FuzzedDataProvider& in) {
  std::wstring name;
  const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(1, 8);
  for (std::size_t i = 0; i < length; ++i) name += static_cast<wchar_t>(L'a' + in.ConsumeIntegralInRange<int>(0, 25));
  return name;
}

// Rewrites a folder path into a spelling Windows reads as the same folder, or as one that holds it.
std::wstring RewriteFolder(FuzzedDataProvider& in, const std::wstring& folder) {
  Spelling s;
  for (const std::wstring& name : Names(folder)) {
    s.names.push_back(name);
    s.separators.push_back(L"\\");
  }
  if (s.names.size() > 1) s.separators.back().clear();  // "C:\" keeps the root's separator
  const int steps = in.ConsumeIntegralInRange<int>(0, 8);
  for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
    const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, s.names.size() - 1);
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        s.names[k] = Flip(s.names[k], in.ConsumeIntegral<std::size_t>());
        break;
      case 1:  // a forward slash for a backslash
        for (auto& c : s.separators[k])
          if (c == L'\\') c = L'/';
        break;
      case 2:  // a run of separators
        if (!s.separators[k].empty()) s.separators[k] += in.ConsumeBool() ? L"\\" : L"/";
        break;
      case 3:  // "." after a name
        if (!s.separators[k].empty()) s.separators[k] += L".\\";
        break;
      case 4:  // a name and ".." after it
        if (!s.separators[k].empty()) s.separators[k] += Junk(in) + L"\\..\\";
        break;
      case 5: {  // the short name of a long name (never the drive)
        std::wstring alias;
        if (k > 0 && ShortName(s.names[k], in.ConsumeIntegralInRange<int>(1, 4), alias)) s.names[k] = alias;
        break;
      }
      case 6:  // trailing dots or blanks of the last name
        if (s.names.size() > 1 && s.separators.back().empty()) s.names.back() += in.ConsumeBool() ? L"." : L" ";
        break;
      case 7:  // trailing separators
        s.separators.back() += L"\\";
        break;
    }
  }
  std::wstring path = s.Text();
  // A last ".." names the folder that holds the location.
  if (in.ConsumeBool()) path += (path.back() == L'\\' || path.back() == L'/') ? L".." : L"\\..";
  return path;
}

std::wstring RewriteKey(FuzzedDataProvider& in, const std::wstring& keyPath) {
  Spelling s;
  for (const std::wstring& name : Names(keyPath)) {
    s.names.push_back(name);
    s.separators.push_back(L"\\\\");
  }
  s.separators.back().clear();
  const int steps = in.ConsumeIntegralInRange<int>(0, 6);
  for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
    const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, s.names.size() - 1);
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
      case 0:
        s.names[k] = Flip(s.names[k], in.ConsumeIntegral<std::size_t>());
        break;
      case 1:  // single, doubled or longer runs of backslashes: one separator to the registry
        s.separators[k] = std::wstring(in.ConsumeIntegralInRange<std::size_t>(1, 3), L'\\');
        break;
      case 2:  // trailing separators
        s.separators.back() += L"\\";
        break;
    }
  }
  return s.Text();
}

void Folders(FuzzedDataProvider& in) {
  const std::wstring folder = kFolders[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kFolders) - 1)];
  const std::wstring path = RewriteFolder(in, folder);
  fuzz::Sandbox sandbox;
  sim::Machine& machine = sandbox.machine;
  const ProtectedLocations table = ProtectedLocations::OfThisMachine();
  FUZZ_CHECK(!table.FolderReason(path).empty(), path);

  // The same spelling as entries of both forms, given to the removal.
  std::vector<std::wstring> entries{path.substr(3)};
  const std::wstring& appData = machine.files.appData;
  const std::wstring& local = machine.files.localAppData;
  if (names::Same(path.substr(0, appData.size()), appData))
    entries.push_back(L"%APPDATA%" + path.substr(appData.size()));
  if (names::Same(path.substr(0, local.size()), local))
    entries.push_back(L"%LOCALAPPDATA%" + path.substr(local.size()));
  for (const wchar_t* f : kFolders) machine.files.PlantFile(std::wstring(f) + L"\\kept.txt", "x");
  for (const std::wstring& entry : entries) {
    FUZZ_CHECK(CDeleteFiles().DeleteDirs({entry}) == -1, entry);
    FUZZ_CHECK(CDeleteFiles().DeleteFiles({entry}) == -1, entry);
  }
  for (const wchar_t* f : kFolders)
    FUZZ_CHECK(machine.files.Exists(std::wstring(f) + L"\\kept.txt"), path + L" took " + f);
}

void Keys(FuzzedDataProvider& in) {
  // The names are upper-cased by the platform's case table.
  fuzz::Sandbox sandbox;
  const ProtectedKey& key = kKeys[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKeys) - 1)];
  std::wstring keyPath = RewriteKey(in, key.path);
  // Below HKEY_CLASSES_ROOT the platform skips one leading separator: the same key.
  if (std::wstring(key.hive) == L"HKEY_CLASSES_ROOT" && in.ConsumeBool()) keyPath = L"\\" + keyPath;
  // A user's key written with the placeholder: the same key once the placeholder is read.
  if (std::wstring(key.hive) == L"HKEY_USERS" && keyPath.compare(0, 9, L"S-1-5-21-") == 0 && in.ConsumeBool())
    keyPath = L"S-1-5-21-***" + keyPath.substr(keyPath.find_first_of(L'\\') == std::wstring::npos
                                                   ? keyPath.size()
                                                   : keyPath.find_first_of(L'\\'));
  else
    FUZZ_CHECK(!ProtectedLocations::KeyReason(key.hive, keyPath).empty(), std::wstring(key.hive) + L"\\\\" + keyPath);

  sim::SimRegistry& reg = sandbox.machine.registry;
  CDeleteRegistry registry;
  const platform::Handle root = registry.GetHKEY(key.hive);
  reg.PlantValue(root, std::wstring(key.path) + L"\\Tarvo", L"Kept");
  reg.PlantValue(root, key.path, L"Kept");
  const std::wstring entry = std::wstring(key.hive) + L"\\\\" + keyPath;
  FUZZ_CHECK(
      registry.DeleteRegKey(registry.SeperateHKEYandKey(entry)) == 0 || keyPath.find(L"***") != std::wstring::npos,
      entry);
  FUZZ_CHECK(reg.KeyExists(root, key.path), entry);
  FUZZ_CHECK(reg.ValueExists(root, std::wstring(key.path) + L"\\Tarvo", L"Kept"), entry);
  if (keyPath.find(L"***") == std::wstring::npos) {
    registry.DeleteRegKeyValue(registry.SeperateHKEYKeyandVal(entry + L"\\\\Kept"));
    FUZZ_CHECK(reg.ValueExists(root, key.path, L"Kept"), entry + L"\\\\Kept");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    Folders(in);
  } else {
    Keys(in);
  }
  return 0;
}
