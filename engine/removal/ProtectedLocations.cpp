#include "removal/ProtectedLocations.h"

#include <iterator>

#include "text/Text.h"
#include "platform/Owners.h"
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

// A listed name that stands for any one name (a profile in a folder of profiles).
const wchar_t kAnyProfile[] = L"*";

// True when the first names of `listed` are `names`, a short name matching the long
// names it may stand for.
bool Matches(const Names& names, const Names& listed) {
  if (names.size() > listed.size()) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == listed[i] || (i > 0 && listed[i] == kAnyProfile)) continue;
    if (!(i > 0 && IsShortName(names[i]) && MayStandFor(names[i], listed[i]))) return false;
  }
  return true;
}

// The folders of a profile that hold its programs' and its own data, below the profile.
const wchar_t* const kProfileFolders[] = {L"APPDATA", L"APPDATA\\LOCAL", L"APPDATA\\LOCALLOW", L"APPDATA\\ROAMING"};

// The files a run of this program keeps in the temporary folder while it runs: the
// configuration document, the driver-package library, the log, the report with its
// stylesheet and page, and the restart's folder note.
const wchar_t* const kRunFiles[] = {L"ONDIXCONFIG.XML", L"DIFXAPI.DLL",     L"TARVOCLEANUPUTILITY.LOG", L"REPORT.XML",
                                    L"REPORT.XML.XSL",  L"REPORT.HTML",     L"DIR.TXT"};

const wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// A string value of an open key, environment variables expanded as Windows expands them;
// empty when it cannot be read or is no text.
std::wstring ExpandedValue(platform::Handle key, const std::wstring& name) {
  std::uint32_t type = 0;
  std::string data;
  if (platform::RegistryPort().RegQueryValueExW(key, name, type, data) != 0) return {};
  if (type != platform::kRegSz && type != platform::kRegExpandSz) return {};
  const std::wstring raw = text::FromUtf16Bytes(data);
  if (type == platform::kRegSz) return raw;
  std::wstring expanded;
  const std::uint32_t needed = platform::SystemPort().ExpandEnvironmentStringsW(raw, 32767, expanded);
  return needed == 0 || needed > 32767 ? std::wstring() : expanded;
}

// The profile folders the machine lists (HKLM\...\ProfileList: every account's
// ProfileImagePath, and the Default and Public profiles) and the folders that hold profiles
// (ProfilesDirectory), as the platform gives them; what cannot be read is left out.
void ReadProfileList(std::vector<std::wstring>& profiles, std::vector<std::wstring>& profileFolders) {
  auto& reg = platform::RegistryPort();
  platform::Handle list = platform::kNullHandle;
  if (reg.RegOpenKeyExW(platform::kHkeyLocalMachine, kProfileList, 0, platform::kKeyRead, list) != 0) return;
  const platform::RegKey owner(list);
  profileFolders.push_back(ExpandedValue(list, L"ProfilesDirectory"));
  profiles.push_back(ExpandedValue(list, L"Default"));
  profiles.push_back(ExpandedValue(list, L"Public"));
  for (std::uint32_t index = 0;; ++index) {
    std::wstring sid;
    const std::int32_t rc = reg.RegEnumKeyExW(list, index, 256, sid);
    // A name too long for a security identifier is skipped; any other failure ends the list.
    if (rc == static_cast<std::int32_t>(platform::err::kMoreData)) continue;
    if (rc != 0) break;
    platform::Handle account = platform::kNullHandle;
    if (reg.RegOpenKeyExW(list, sid, 0, platform::kKeyRead, account) != 0) continue;
    const platform::RegKey accountOwner(account);
    profiles.push_back(ExpandedValue(account, L"ProfileImagePath"));
  }
}

Names Rest(const Names& names, std::size_t from) {
  return from >= names.size() ? Names() : Names(names.begin() + static_cast<std::ptrdiff_t>(from), names.end());
}

// ---- keys ---------------------------------------------------------------------------
//
// Windows reaches one key under several spellings: HKEY_CURRENT_USER is a user's hive under
// HKEY_USERS, HKEY_CLASSES_ROOT merges SOFTWARE\Classes of the machine and of each user
// (also a user's "_Classes" hive), CurrentControlSet is a link to one ControlSet00N,
// HKEY_CURRENT_CONFIG is a hardware profile below the control set, and Wow6432Node is the
// 32-bit view of SOFTWARE and of the classes. A key path is first read to where it lies
// (one store and the names inside it), then judged against one table.

enum class Store { Machine, User, Classes, Profile };

// Where a key lies once every alias and link is read. `shown` names the store for the log.
struct KeyPlace {
  Store store;
  Names names;
  std::wstring shown;
};

const wchar_t kAnyName[] = L"<ANY>";  // in the table: any one name at that depth

// The keys Windows owns, by store and names (upper case, the current control set's and the
// 64-bit view's spelling). A listed key, and every key that holds it, is refused; the keys
// below it belong to the products. `values`: its own values are the products' too.
struct OwnedKey {
  Store store;
  const wchar_t* path;
  bool values = false;
};
const OwnedKey kWindowsKeys[] = {
    // HKEY_LOCAL_MACHINE: SOFTWARE in both views, SYSTEM in every control set.
    {Store::Machine, L"SOFTWARE\\WOW6432NODE"},
    {Store::Machine, L"SOFTWARE\\POLICIES"},
    {Store::Machine, L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL"},
    {Store::Machine, L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP PATHS"},
    {Store::Machine, L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER"},
    {Store::Machine, L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\POLICIES"},
    {Store::Machine, L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN", true},
    {Store::Machine, L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUNONCE", true},
    {Store::Machine, L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\SHELL EXTENSIONS\\APPROVED", true},
    {Store::Machine, L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION"},
    {Store::Machine, L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTS"},
    {Store::Machine, L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\IMAGE FILE EXECUTION OPTIONS"},
    {Store::Machine, L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PROFILELIST"},
    {Store::Machine, L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\WINLOGON"},
    {Store::Machine, L"SYSTEM\\<ANY>"},  // the control sets, Select, Setup, MountedDevices ...
    {Store::Machine, L"SYSTEM\\CURRENTCONTROLSET\\CONTROL"},
    {Store::Machine, L"SYSTEM\\CURRENTCONTROLSET\\CONTROL\\CLASS\\<ANY>"},
    {Store::Machine, L"SYSTEM\\CURRENTCONTROLSET\\CONTROL\\SESSION MANAGER"},
    {Store::Machine, L"SYSTEM\\CURRENTCONTROLSET\\CONTROL\\VIDEO"},
    {Store::Machine, L"SYSTEM\\CURRENTCONTROLSET\\ENUM"},
    {Store::Machine, L"SYSTEM\\CURRENTCONTROLSET\\ENUM\\<ANY>"},
    {Store::Machine, L"SYSTEM\\CURRENTCONTROLSET\\HARDWARE PROFILES"},
    {Store::Machine, L"SYSTEM\\CURRENTCONTROLSET\\SERVICES"},
    {Store::Machine, L"SYSTEM\\CURRENTCONTROLSET\\SERVICES\\EVENTLOG\\APPLICATION"},
    {Store::Machine, L"SYSTEM\\CURRENTCONTROLSET\\SERVICES\\EVENTLOG\\SECURITY"},
    {Store::Machine, L"SYSTEM\\CURRENTCONTROLSET\\SERVICES\\EVENTLOG\\SYSTEM"},
    // HKEY_CURRENT_USER and every user's hive.
    {Store::User, L"SOFTWARE\\WOW6432NODE"},
    {Store::User, L"SOFTWARE\\POLICIES"},
    {Store::User, L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL"},
    {Store::User, L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER"},
    {Store::User, L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\POLICIES"},
    {Store::User, L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN", true},
    {Store::User, L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUNONCE", true},
    {Store::User, L"SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\WINDOWS"},
    // HKEY_CURRENT_CONFIG: the current and every numbered hardware profile.
    {Store::Profile, L"SOFTWARE\\FONTS"},
    {Store::Profile, L"SYSTEM\\CURRENTCONTROLSET\\CONTROL\\VIDEO"},
    {Store::Profile, L"SYSTEM\\CURRENTCONTROLSET\\SERVICES"},
    // HKEY_CLASSES_ROOT: the machine's and every user's classes, in both views.
    {Store::Classes, L"WOW6432NODE"},
    {Store::Classes, L"*"},
    {Store::Classes, L"*\\SHELLEX\\CONTEXTMENUHANDLERS"},
    {Store::Classes, L"ALLFILESYSTEMOBJECTS"},
    {Store::Classes, L"APPID"},
    {Store::Classes, L"APPLICATIONS"},
    {Store::Classes, L"CLSID"},
    {Store::Classes, L"DIRECTORY"},
    {Store::Classes, L"DIRECTORY\\BACKGROUND\\SHELLEX\\CONTEXTMENUHANDLERS"},
    {Store::Classes, L"DIRECTORY\\SHELLEX\\CONTEXTMENUHANDLERS"},
    {Store::Classes, L"DRIVE"},
    {Store::Classes, L"FOLDER"},
    {Store::Classes, L"FOLDER\\SHELLEX\\CONTEXTMENUHANDLERS"},
    {Store::Classes, L"INSTALLER"},
    {Store::Classes, L"INTERFACE"},
    {Store::Classes, L"LOCAL SETTINGS"},
    {Store::Classes, L"MIME"},
    {Store::Classes, L"MIME\\DATABASE\\CONTENT TYPE"},
    {Store::Classes, L"PROTOCOLS"},
    {Store::Classes, L"PROTOCOLS\\FILTER"},
    {Store::Classes, L"PROTOCOLS\\HANDLER"},
    {Store::Classes, L"SYSTEMFILEASSOCIATIONS"},
    {Store::Classes, L"TYPELIB"},
    {Store::Classes, L"UNKNOWN"},
    // File types and program ids of Windows' own files and protocols.
    {Store::Classes, L".BAT"},
    {Store::Classes, L".CMD"},
    {Store::Classes, L".COM"},
    {Store::Classes, L".DLL"},
    {Store::Classes, L".EXE"},
    {Store::Classes, L".HTM"},
    {Store::Classes, L".HTML"},
    {Store::Classes, L".INF"},
    {Store::Classes, L".INI"},
    {Store::Classes, L".LNK"},
    {Store::Classes, L".MSI"},
    {Store::Classes, L".REG"},
    {Store::Classes, L".SYS"},
    {Store::Classes, L".TXT"},
    {Store::Classes, L".URL"},
    {Store::Classes, L".XML"},
    {Store::Classes, L".ZIP"},
    {Store::Classes, L"BATFILE"},
    {Store::Classes, L"CMDFILE"},
    {Store::Classes, L"COMFILE"},
    {Store::Classes, L"COMPRESSEDFOLDER"},
    {Store::Classes, L"DLLFILE"},
    {Store::Classes, L"EXEFILE"},
    {Store::Classes, L"FILE"},
    {Store::Classes, L"FTP"},
    {Store::Classes, L"HTMLFILE"},
    {Store::Classes, L"HTTP"},
    {Store::Classes, L"HTTPS"},
    {Store::Classes, L"INFFILE"},
    {Store::Classes, L"INIFILE"},
    {Store::Classes, L"INTERNETSHORTCUT"},
    {Store::Classes, L"LNKFILE"},
    {Store::Classes, L"MAILTO"},
    {Store::Classes, L"MSI.PACKAGE"},
    {Store::Classes, L"REGFILE"},
    {Store::Classes, L"SYSFILE"},
    {Store::Classes, L"TXTFILE"},
    {Store::Classes, L"XMLFILE"},
};

// True when `names` is `listed` or one of its ancestors (deleting it takes `listed` too); a
// listed kAnyName stands for any one name.
bool Holds(const Names& names, const Names& listed) {
  if (names.size() > listed.size()) return false;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (listed[i] != kAnyName && names[i] != listed[i]) return false;
  return true;
}

bool IsDigits(const std::wstring& text) {
  return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

// "CONTROLSET" and three digits: a control set CurrentControlSet may link to.
bool IsControlSet(const std::wstring& name) {
  return name.size() == 13 && name.compare(0, 10, L"CONTROLSET") == 0 && IsDigits(name.substr(10));
}

// "CURRENT" (a link to the profile in use) or a numbered hardware profile such as "0001".
bool IsHardwareProfile(const std::wstring& name) { return name == L"CURRENT" || (name.size() == 4 && IsDigits(name)); }

KeyPlace InClasses(Names names) {
  // The 32-bit view of the classes holds the same keys.
  if (names.size() >= 2 && names[0] == L"WOW6432NODE") names.erase(names.begin());
  return {Store::Classes, std::move(names), L"HKEY_CLASSES_ROOT"};
}

// A hive with SOFTWARE at its first level: the machine's or a user's.
KeyPlace InHive(Store store, Names names, const std::wstring& shown) {
  // The 32-bit view of SOFTWARE holds the same keys; SOFTWARE\Wow6432Node itself is listed.
  if (names.size() >= 3 && names[0] == L"SOFTWARE" && names[1] == L"WOW6432NODE") names.erase(names.begin() + 1);
  if (names.size() >= 2 && names[0] == L"SOFTWARE" && names[1] == L"CLASSES") return InClasses(Rest(names, 2));
  if (store == Store::Machine && names.size() >= 2 && names[0] == L"SYSTEM" && IsControlSet(names[1]))
    names[1] = L"CURRENTCONTROLSET";
  if (store == Store::Machine && names.size() >= 4 && names[0] == L"SYSTEM" && names[1] == L"CURRENTCONTROLSET" &&
      names[2] == L"HARDWARE PROFILES" && IsHardwareProfile(names[3]))
    return {Store::Profile, Rest(names, 4), L"HKEY_CURRENT_CONFIG"};
  return {store, std::move(names), shown};
}

// The table's keys split into names, once.
const std::vector<Names>& OwnedNames() {
  static const std::vector<Names> names = [] {
    std::vector<Names> all;
    for (const OwnedKey& owned : kWindowsKeys) all.push_back(Split(owned.path));
    return all;
  }();
  return names;
}

// Why a removal may not take the key at `place`; `ofValue`: a value of it.
std::wstring PlaceReason(const KeyPlace& place, bool ofValue) {
  if (place.names.empty()) return L"the root of " + place.shown;
  if (place.names.size() == 1 && place.store != Store::Classes) return L"a first-level key of " + place.shown;
  for (std::size_t i = 0; i < std::size(kWindowsKeys); ++i) {
    const OwnedKey& owned = kWindowsKeys[i];
    const Names& listed = OwnedNames()[i];
    if (owned.store != place.store || !Holds(place.names, listed)) continue;
    if (ofValue && owned.values && place.names.size() == listed.size()) continue;
    return L"a Windows-owned key of " + place.shown;
  }
  return {};
}

// A name the platform could not upper-case cannot be told apart from a protected one.
const wchar_t kNotComparable[] = L"its name could not be compared with the protected locations";

// Where the key path of the hive named `hive` lies; false when it names no key (an unknown
// hive, a path the platform refuses). `early` gets the reason of a key no store holds
// (HKEY_USERS itself, a user's whole hive).
bool Place(const std::wstring& hive, const std::wstring& keyPath, KeyPlace& place, std::wstring& early) {
  std::wstring path = keyPath;
  // Below HKEY_CLASSES_ROOT the platform skips one leading separator ("\CLSID" opens
  // CLSID); below the other roots, and past that one, a leading separator is refused.
  if (hive == L"HKEY_CLASSES_ROOT" && !path.empty() && path[0] == L'\\') path.erase(0, 1);
  if (!path.empty() && path[0] == L'\\') return false;
  bool folded = false;
  const Names names = Split(ProtectedLocations::Normalise(path, false, folded));
  if (!folded) {
    early = kNotComparable;
    return true;
  }
  if (hive == L"HKEY_LOCAL_MACHINE") {
    place = InHive(Store::Machine, names, hive);
  } else if (hive == L"HKEY_CURRENT_USER") {
    place = InHive(Store::User, names, hive);
  } else if (hive == L"HKEY_CLASSES_ROOT") {
    place = InClasses(names);
  } else if (hive == L"HKEY_CURRENT_CONFIG") {
    place = {Store::Profile, names, hive};
  } else if (hive == L"HKEY_USERS") {
    if (names.empty()) {
      early = L"the root of " + hive;
    } else if (names.size() == 1) {
      early = L"a user's whole hive";
    } else {
      const std::wstring& user = names[0];
      const std::wstring classes = L"_CLASSES";
      const bool classesHive =
          user.size() > classes.size() && user.compare(user.size() - classes.size(), classes.size(), classes) == 0;
      place = classesHive ? InClasses(Rest(names, 1)) : InHive(Store::User, Rest(names, 1), L"a user's hive");
    }
  } else {
    return false;
  }
  return true;
}

std::wstring Reason(const std::wstring& hive, const std::wstring& keyPath, bool ofValue) {
  KeyPlace place;
  std::wstring early;
  if (!Place(hive, keyPath, place, early)) return {};
  return early.empty() ? PlaceReason(place, ofValue) : early;
}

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

std::vector<ProtectedLocations::FolderRow> ProtectedLocations::FixedFolders(const std::wstring& system) {
  const std::wstring sys = Normalise(system, true);
  const std::size_t cut = sys.find_last_of(L'\\');
  if (cut == std::wstring::npos) return {};
  const std::wstring windows = sys.substr(0, cut);
  const std::wstring drive = sys.substr(0, sys.find(L'\\'));
  // The system folder stands second: OfThisMachine reads it from there.
  return {
      {windows, L"the Windows folder"},
      {sys, L"a system folder"},
      {windows + L"\\SYSWOW64", L"a system folder"},
      {windows + L"\\SYSTEM", L"a system folder"},
      {windows + L"\\INF", L"the INF folder"},
      {sys + L"\\DRIVERSTORE", L"the driver store"},
      {sys + L"\\DRIVERSTORE\\FILEREPOSITORY", L"the driver store's FileRepository folder"},
      {drive + L"\\PROGRAM FILES", L"Program Files"},
      {drive + L"\\PROGRAM FILES (X86)", L"Program Files (x86)"},
      {drive + L"\\PROGRAMDATA", L"ProgramData"},
      {drive + L"\\USERS", L"the Users folder", true},
  };
}

std::vector<std::wstring> ProtectedLocations::ProfileDataFolders() {
  return std::vector<std::wstring>(std::begin(kProfileFolders), std::end(kProfileFolders));
}

std::vector<ProtectedLocations::OwnedKeyRow> ProtectedLocations::WindowsOwnedKeys() {
  std::vector<OwnedKeyRow> rows;
  for (const OwnedKey& owned : kWindowsKeys) {
    const wchar_t* store = owned.store == Store::Machine ? L"machine"
                           : owned.store == Store::User  ? L"user"
                           : owned.store == Store::Classes ? L"classes"
                                                           : L"profile";
    rows.push_back({store, owned.path, owned.values});
  }
  return rows;
}

namespace {
std::vector<std::wstring>& RunFolders() {
  static std::vector<std::wstring> folders;
  return folders;
}
}  // namespace

void ProtectedLocations::AddRunFolder(const std::wstring& path) { RunFolders().push_back(path); }

void ProtectedLocations::ForgetRunFolders() { RunFolders().clear(); }

ProtectedLocations ProtectedLocations::OfThisMachine() {
  ProtectedLocations table;
  auto& files = platform::FileSystemPort();
  std::wstring system;
  if (files.GetSystemDirectoryW(260, system) == 0 || !IsAbsolute(system)) return table;
  table.folders_.clear();
  // Every profile of the machine, wherever it lies, and every folder in a folder of profiles,
  // with the data folders inside each.
  std::vector<std::wstring> profiles, profileFolders;
  for (const FolderRow& row : FixedFolders(system)) {
    table.folders_.push_back({row.path, row.what});
    if (row.holdsProfiles) profileFolders.push_back(row.path);
  }
  if (table.folders_.empty()) return table;
  const std::wstring sys = table.folders_[1].path;
  table.systemFolderKnown_ = true;
  table.repository_ = sys + L"\\DRIVERSTORE\\FILEREPOSITORY";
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
  // The temporary folder holds this run's own files: the document it reads, the library it
  // calls, the log and report it writes.
  std::wstring temp;
  const std::uint32_t tempChars = files.GetTempPathW(260, temp);
  temp = temp.substr(0, temp.find(L'\0'));
  if (tempChars != 0 && tempChars <= 260 && IsAbsolute(temp)) {
    const std::wstring folder = Normalise(temp, true);
    table.folders_.push_back({folder, L"the temporary folder"});
    for (const wchar_t* name : kRunFiles) table.folders_.push_back({folder + L"\\" + name, L"a file of this run"});
  }
  for (const std::wstring& given : RunFolders()) {
    if (!IsAbsolute(given)) continue;
    const std::wstring folder = Normalise(given, true);
    if (folder.empty()) continue;
    table.folders_.push_back({folder, L"the results folder of this run"});
    table.folders_.push_back({folder + L"\\" + kAnyProfile, L"a file of this run's results"});
  }
  ReadProfileList(profiles, profileFolders);
  for (const std::wstring& folder : profileFolders)
    if (IsAbsolute(folder)) profiles.push_back(Normalise(folder, true) + L"\\" + kAnyProfile);
  for (const std::wstring& given : profiles) {
    if (!IsAbsolute(given) && given.find(kAnyProfile) == std::wstring::npos) continue;
    const std::wstring profile = given.find(kAnyProfile) == std::wstring::npos ? Normalise(given, true) : given;
    table.folders_.push_back({profile, L"a user's profile folder"});
    for (const wchar_t* inside : kProfileFolders)
      table.folders_.push_back({profile + L"\\" + inside, L"a user's application-data folder"});
  }
  for (Folder& folder : table.folders_) folder.names = Split(folder.path);
  return table;
}

std::wstring ProtectedLocations::FolderReason(const std::wstring& given) const {
  if (!systemFolderKnown_) return L"the system folder could not be read";
  // "\\?\" and "\\.\" name the same path without Windows' parsing of it; "\\?\UNC\" is a share.
  std::wstring path = given;
  auto isSeparator = [](wchar_t ch) { return ch == L'\\' || ch == L'/'; };
  if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
      isSeparator(path[3])) {
    const std::wstring rest = path.substr(4);
    if (rest.size() >= 4 && names::Same(rest.substr(0, 3), L"UNC") && isSeparator(rest[3]))
      path = L"\\\\" + rest.substr(4);
    else
      path = rest;
  }
  bool folded = false;
  const Names names = Split(Normalise(path, true, folded));
  if (!folded) return kNotComparable;
  const bool unc = path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
  if (unc ? names.size() <= 2 : names.size() <= 1) return L"a drive root";
  // A short name (PROGRA~1) may stand for any long name of its folder.
  bool shortName = false;
  for (std::size_t i = 1; i < names.size(); ++i) shortName = shortName || IsShortName(names[i]);
  const std::wstring through = shortName ? L" (a short name may stand for it)" : L"";
  for (const Folder& folder : folders_)
    if (names.size() == folder.names.size() && Matches(names, folder.names)) return folder.what + through;
  for (const Folder& folder : folders_)
    if (names.size() < folder.names.size() && Matches(names, folder.names))
      return L"a folder that holds " + folder.what + through;
  return {};
}

std::wstring ProtectedLocations::KeyReason(const std::wstring& hive, const std::wstring& keyPath) {
  return Reason(hive, keyPath, false);
}

std::wstring ProtectedLocations::ValueReason(const std::wstring& hive, const std::wstring& keyPath) {
  return Reason(hive, keyPath, true);
}

bool ProtectedLocations::IsDriverStoreRepository(const std::wstring& path) const {
  return !repository_.empty() && Normalise(path, true) == repository_;
}
