// What a removal may never take, in one place.
//
// A configuration entry is turned into a path or key path by plain text rules, so
// an odd entry (empty, only separators, "..", a placeholder that matched too much)
// can name Windows itself. Every removal asks this table after it has composed its
// target and before anything reaches the platform. Targets are compared in one
// normalised form (upper case by Windows' own case table, through the platform; runs of separators as one, no trailing
// separator, "." dropped, ".." taking the name before it, nothing after a null), and a
// target that holds a protected location (one of its ancestors) is refused as the
// location itself is. A file target's 8.3 short name (PROGRA~1) may stand for any long
// name in its place.
#pragma once
#include <string>
#include <vector>

class ProtectedLocations {
 public:
  // The comparison form of a path. For files '/' is a separator and a name's trailing
  // dots and blanks go, as Windows opens the path; in the registry '/' is an ordinary
  // character of a name. ".." never climbs above the first name (a drive or a hive's key).
  // Empty when the platform cannot upper-case the path.
  static std::wstring Normalise(const std::wstring& path, bool filePath);
  // The same, saying whether the platform upper-cased it (false: the form is empty).
  static std::wstring Normalise(const std::wstring& path, bool filePath, bool& folded);

  // The protected folders of this machine: the drive roots, the Windows folder and its
  // system, INF and driver-store folders, Program Files (both), ProgramData, Users, every
  // profile (each folder in Users or in the ProfilesDirectory, and every ProfileImagePath,
  // Default and Public of the profile list, variables expanded) with its AppData, Local,
  // LocalLow and Roaming folders, the two known folders the entries use, and the temporary
  // folder with this run's own files in it. Read from the platform once; a system folder
  // that cannot be read is itself a reason to refuse.
  static ProtectedLocations OfThisMachine();
  // A folder this run writes into (the console program's results folder): it and everything
  // directly in it are protected as the run's own files are, for every table made after this
  // call. Process-wide; ForgetRunFolders ends it.
  static void AddRunFolder(const std::wstring& path);
  static void ForgetRunFolders();

  // Why a removal may not take the file or folder at `path`; empty when it may.
  std::wstring FolderReason(const std::wstring& path) const;
  // Why a removal may not take the key `keyPath` of the hive named `hive`; empty when it may.
  // Every spelling of a key (HKEY_CURRENT_USER or a user's hive, the classes of the machine,
  // of a user or of the 32-bit view, ControlSet00N for CurrentControlSet, a hardware profile
  // for HKEY_CURRENT_CONFIG) is judged as the one key it is. The path is read as the platform
  // opens it: one leading separator is skipped below HKEY_CLASSES_ROOT; a path that still
  // begins with one names no key (the platform refuses it).
  static std::wstring KeyReason(const std::wstring& hive, const std::wstring& keyPath);
  // Why a removal may not take a value of that key: the values of a key KeyReason refuses are
  // Windows', except those of a few Windows keys that hold the products' values (Run).
  static std::wstring ValueReason(const std::wstring& hive, const std::wstring& keyPath);
  // True when `path`, normalised, is the driver store's FileRepository folder itself.
  bool IsDriverStoreRepository(const std::wstring& path) const;

  // The tables above as data, for the tools that must judge entries as the engine does
  // (tarvo-rule-tables prints them for tools/gen_batch.py).
  struct OwnedKeyRow {
    std::wstring store;  // "machine", "user", "classes" or "profile"
    std::wstring path;   // upper case; "<ANY>" stands for any one name
    bool values;         // its own values are the products'
  };
  static std::vector<OwnedKeyRow> WindowsOwnedKeys();
  // The fixed protected folders of a machine whose system folder is `systemFolder`
  // (normalised, what each is); the profiles, known and temporary folders come on top.
  struct FolderRow {
    std::wstring path;
    std::wstring what;
    bool holdsProfiles = false;  // every folder in it is a user's profile
  };
  static std::vector<FolderRow> FixedFolders(const std::wstring& systemFolder);
  // The folders of a profile that hold its programs' and its own data, below the profile.
  static std::vector<std::wstring> ProfileDataFolders();

 private:
  struct Folder {
    std::wstring path;  // normalised; a name "*" stands for any one name
    std::wstring what;  // for the log
    std::vector<std::wstring> names{};
  };
  std::vector<Folder> folders_;
  std::wstring repository_;   // normalised FileRepository folder; empty when unknown
  bool systemFolderKnown_ = false;
};
