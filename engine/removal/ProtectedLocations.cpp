#include "removal/ProtectedLocations.h"

#include "platform/Platform.h"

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

}  // namespace

std::wstring ProtectedLocations::Normalise(const std::wstring& path, bool filePath) {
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
      name += (ch >= L'a' && ch <= L'z') ? static_cast<wchar_t>(ch - L'a' + L'A') : ch;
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
  table.usersFolder_ = drive + L"\\USERS";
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
      {table.usersFolder_, L"the Users folder"},
  };
  const struct {
    int csidl;
    const wchar_t* what;
  } known[] = {{platform::kCsidlAppData, L"the roaming application-data folder"},
               {platform::kCsidlLocalAppData, L"the local application-data folder"}};
  for (const auto& k : known) {
    std::wstring folder;
    if (platform::hr::Failed(files.SHGetFolderPathW(k.csidl, 0, folder))) continue;
    folder = folder.substr(0, folder.find(L'\0'));
    if (IsAbsolute(folder)) table.folders_.push_back({Normalise(folder, true), k.what});
  }
  return table;
}

std::wstring ProtectedLocations::FolderReason(const std::wstring& path) const {
  if (!systemFolderKnown_) return L"the system folder could not be read";
  const std::wstring n = Normalise(path, true);
  const bool unc = n.compare(0, 2, L"\\\\") == 0;
  const Names names = Split(n);
  if (unc ? names.size() <= 2 : names.size() <= 1) return L"a drive root";
  for (const Folder& folder : folders_)
    if (n == folder.path) return folder.what;
  if (n.substr(0, n.find_last_of(L'\\')) == usersFolder_) return L"a user's profile folder";
  for (const Folder& folder : folders_)
    if (folder.path.compare(0, n.size() + 1, n + L"\\") == 0) return L"a folder that holds " + folder.what;
  return {};
}

std::wstring ProtectedLocations::KeyReason(const std::wstring& hive, const std::wstring& keyPath) {
  if (!keyPath.empty() && keyPath[0] == L'\\') return {};
  const Names names = Split(Normalise(keyPath, false));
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
