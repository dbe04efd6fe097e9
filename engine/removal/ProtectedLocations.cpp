#include "removal/ProtectedLocations.h"

#include "common/Names.h"
#include "platform/Platform.h"
#include "removal/KnownFolders.h"

namespace {

using Names = std::vector<std::wstring>;

Names Split(const std::wstring& normalised) {
  Names names;
  std::wstring name;
  for (wchar_t ch : normalised) {
    if (ch == L'\\') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += ch;
    }
  }
  if (!name.empty()) names.push_back(name);
  return names;
}

// "X:\..." or "\\server\...": a path the platform gave, not one relative to the current folder.
bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         path.compare(0, 2, L"\\\\") == 0;
}

// An 8.3 alias as Windows makes them: at most eight characters, a '~' and digits, then at
// most a dot and three characters.
bool IsShortName(const std::wstring& name) {
  const std::size_t dot = name.find(L'.');
  const std::wstring base = name.substr(0, dot);
  if (base.size() > 8 || (dot != std::wstring::npos && name.size() - dot - 1 > 3)) return false;
  const std::size_t tilde = base.find(L'~');
  return tilde != std::wstring::npos && tilde + 1 < base.size() &&
         base.find_first_not_of(L"0123456789", tilde + 1) == std::wstring::npos;
}

// True when the short name may be the alias Windows made for `longName`: the alias begins
// with the long name's first characters (blanks and dots left out), or, in the form Windows
// takes once a folder holds many alike names, with its first two and a hash.
bool MayStandFor(const std::wstring& shortName, const std::wstring& longName) {
  std::wstring compact;
  for (wchar_t ch : longName)
    if (ch != L' ' && ch != L'.') compact += ch;
  const std::wstring lead = shortName.substr(0, shortName.find(L'~'));
  if (compact.compare(0, lead.size(), lead) == 0) return true;
  return lead.size() >= 2 && compact.compare(0, 2, lead, 0, 2) == 0;
}

// True when the first names of `listed` are `names`, a short name matching the long
// names it may stand for.
bool Matches(const Names& names, const Names& listed) {
  if (names.size() > listed.size()) return false;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] != listed[i] && !(i > 0 && IsShortName(names[i]) && MayStandFor(names[i], listed[i]))) return false;
  return true;
}

// True when `names` is `listed` or one of its ancestors: deleting it takes `listed` too.
bool Holds(const Names& names, const Names& listed) {
  if (names.size() > listed.size()) return false;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] != listed[i]) return false;
  return true;
}

Names Rest(const Names& names, std::size_t from) {
  return from >= names.size() ? Names() : Names(names.begin() + static_cast<std::ptrdiff_t>(from), names.end());
}

// First-level keys of HKEY_CLASSES_ROOT that Windows owns; the rest of that level holds
// the ProgIDs and file extensions of the products, the maker's own among them.
const wchar_t* const kWindowsClasses[] = {
    L"CLSID",      L"INTERFACE", L"TYPELIB", L"APPID", L"*", L"DIRECTORY", L"FOLDER", L"DRIVE", L"ALLFILESYSTEMOBJECTS",
    L"WOW6432NODE"};

// The Windows-owned keys above the maker's, below the hive (the first-level keys are
// protected on their own).
const wchar_t* const kWindowsKeys[] = {
    L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL",
    L"SOFTWARE\\WOW6432NODE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL",
    L"SYSTEM\\CURRENTCONTROLSET\\SERVICES",
    L"SYSTEM\\CURRENTCONTROLSET\\HARDWARE PROFILES\\CURRENT",
};

std::wstring ClassesReason(const Names& names) {
  if (names.empty()) return L"the root of HKEY_CLASSES_ROOT";
  if (names.size() == 1) {
    for (const wchar_t* owned : kWindowsClasses)
      if (names[0] == owned) return L"a Windows-owned key of HKEY_CLASSES_ROOT";
    return {};
  }
  // The 32-bit view of the classes has the same Windows-owned keys.
  if (names[0] == L"WOW6432NODE") return ClassesReason(Rest(names, 1));
  return {};
}

// Keys of a hive that has SOFTWARE (and maybe SYSTEM) at its first level; `hive` names it.
std::wstring HiveReason(const Names& names, const std::wstring& hive) {
  if (names.empty()) return L"the root of " + hive;
  if (names.size() == 1) return L"a first-level key of " + hive;
  for (const wchar_t* listed : kWindowsKeys)
    if (Holds(names, Split(listed))) return L"a Windows-owned key of " + hive;
  if (names[0] == L"SOFTWARE" && names[1] == L"CLASSES") return ClassesReason(Rest(names, 2));
  if (names.size() >= 3 && names[0] == L"SOFTWARE" && names[1] == L"WOW6432NODE" && names[2] == L"CLASSES")
    return ClassesReason(Rest(names, 3));
  return {};
}

// A name the platform could not upper-case cannot be told apart from a protected one.
const wchar_t kNotComparable[] = L"its name could not be compared with the protected locations";

}  // namespace

std::wstring ProtectedLocations::Normalise(const std::wstring& given, bool filePath) {
  bool folded = false;
  const std::wstring out = Normalise(given, filePath, folded);
  return folded ? out : std::wstring();
}

std::wstring ProtectedLocations::Normalise(const std::wstring& given, bool filePath, bool& folded) {
  // Windows reads a path up to its first null character, and compares its names upper-cased
  // by its own case table ("Øyvind" is "øyvind"), not by ASCII alone.
  std::wstring path;
  folded = names::Upper(given.substr(0, given.find(L'\0')), path);
  if (!folded) return {};
  const bool unc =
      filePath && path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
  Names names;
  std::wstring name;
  auto flush = [&]() {
    if (name == L".") {
      name.clear();
      return;
    }
    if (name == L"..") {
      if (names.size() > 1) names.pop_back();
      name.clear();
      return;
    }
    if (filePath)
      while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    if (!name.empty()) names.push_back(name);
    name.clear();
  };
  for (wchar_t ch : path) {
    if (ch == L'\\' || (filePath && ch == L'/')) {
      flush();
    } else {
      name += ch;
    }
  }
  flush();
  std::wstring out = unc ? L"\\\\" : L"";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? L"\\" : L"") + names[i];
  return out;
}

ProtectedLocations ProtectedLocations::OfThisMachine() {
  ProtectedLocations table;
  auto& files = platform::Files();
  std::wstring system;
  if (files.GetSystemDirectoryW(260, system) == 0 || !IsAbsolute(system)) return table;
  const std::wstring sys = Normalise(system, true);
  const std::size_t cut = sys.find_last_of(L'\\');
  if (cut == std::wstring::npos) return table;
  const std::wstring windows = sys.substr(0, cut);
  const std::wstring drive = sys.substr(0, sys.find(L'\\'));
  table.systemFolderKnown_ = true;
  table.repository_ = sys + L"\\DRIVERSTORE\\FILEREPOSITORY";
  table.usersFolder_ = Split(drive + L"\\USERS");
  table.folders_ = {
      {windows, L"the Windows folder"},
      {sys, L"a system folder"},
      {windows + L"\\SYSWOW64", L"a system folder"},
      {windows + L"\\SYSTEM", L"a system folder"},
      {windows + L"\\INF", L"the INF folder"},
      {sys + L"\\DRIVERSTORE", L"the driver store"},
      {table.repository_, L"the driver store's FileRepository folder"},
      {drive + L"\\PROGRAM FILES", L"Program Files"},
      {drive + L"\\PROGRAM FILES (X86)", L"Program Files (x86)"},
      {drive + L"\\PROGRAMDATA", L"ProgramData"},
      {drive + L"\\USERS", L"the Users folder"},
  };
  const struct {
    int csidl;
    const wchar_t* what;
  } known[] = {{platform::kCsidlAppData, L"the roaming application-data folder"},
               {platform::kCsidlLocalAppData, L"the local application-data folder"}};
  for (const auto& k : known) {
    std::wstring folder;
    if (platform::hr::Failed(KnownFolders::Path(k.csidl, folder))) continue;
    folder = folder.substr(0, folder.find(L'\0'));
    if (IsAbsolute(folder)) table.folders_.push_back({Normalise(folder, true), k.what});
  }
  for (Folder& folder : table.folders_) folder.names = Split(folder.path);
  return table;
}

std::wstring ProtectedLocations::FolderReason(const std::wstring& path) const {
  if (!systemFolderKnown_) return L"the system folder could not be read";
  bool folded = false;
  const Names names = Split(Normalise(path, true, folded));
  if (!folded) return kNotComparable;
  const bool unc = path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
  if (unc ? names.size() <= 2 : names.size() <= 1) return L"a drive root";
  // A short name (PROGRA~1) may stand for any long name of its folder.
  bool shortName = false;
  for (std::size_t i = 1; i < names.size(); ++i) shortName = shortName || IsShortName(names[i]);
  const std::wstring through = shortName ? L" (a short name may stand for it)" : L"";
  for (const Folder& folder : folders_)
    if (names.size() == folder.names.size() && Matches(names, folder.names)) return folder.what + through;
  if (names.size() == usersFolder_.size() + 1 && Matches(Names(names.begin(), names.end() - 1), usersFolder_))
    return L"a user's profile folder" + through;
  for (const Folder& folder : folders_)
    if (names.size() < folder.names.size() && Matches(names, folder.names))
      return L"a folder that holds " + folder.what + through;
  return {};
}

std::wstring ProtectedLocations::KeyReason(const std::wstring& hive, const std::wstring& keyPath) {
  if (!keyPath.empty() && keyPath[0] == L'\\') return {};
  bool folded = false;
  const Names names = Split(Normalise(keyPath, false, folded));
  if (!folded) return kNotComparable;
  if (hive == L"HKEY_LOCAL_MACHINE") return HiveReason(names, hive);
  if (hive == L"HKEY_CURRENT_USER") return HiveReason(names, hive);
  if (hive == L"HKEY_CLASSES_ROOT") return ClassesReason(names);
  if (hive == L"HKEY_CURRENT_CONFIG") {
    if (names.empty()) return L"the root of " + hive;
    if (names.size() == 1) return L"a first-level key of " + hive;
    return {};
  }
  if (hive == L"HKEY_USERS") {
    if (names.empty()) return L"the root of " + hive;
    if (names.size() == 1) return L"a user's whole hive";
    const std::wstring& user = names[0];
    const std::wstring classes = L"_CLASSES";
    if (user.size() > classes.size() && user.compare(user.size() - classes.size(), classes.size(), classes) == 0)
      return ClassesReason(Rest(names, 1));
    return HiveReason(Rest(names, 1), L"a user's hive");
  }
  return {};
}

bool ProtectedLocations::IsDriverStoreRepository(const std::wstring& path) const {
  return !repository_.empty() && Normalise(path, true) == repository_;
}
