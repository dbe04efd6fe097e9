// Removes the registry keys and values a component of the configuration lists.
//
// A key entry is hive name, separator, key path; a value entry adds a separator and
// the value name. The configuration writes its separators as doubled backslashes and
// the key paths keep them: Windows reads a run of backslashes inside a path as one.
// Three rules spare keys: a vendor-named key stays while it has subkeys, "***" in a
// key path stands for a signed-in user's hive under HKEY_USERS, and on Windows 8
// the driver components keep one key (they ask CheckforWin8exceptionKeys first).
// Before anything is deleted the resolved key is checked against ProtectedLocations:
// a hive's root or a Windows-owned key is refused with one "Error" line and the entry
// is not removed (0).
#pragma once
#include <string>
#include <vector>

#include "common/ItemResults.h"
#include "platform/Types.h"

class CDeleteRegistry {
 public:
  // [hive name, key path]; empty for an entry that begins with a backslash, the hive name
  // alone for an entry without one.
  std::vector<std::wstring> SeperateHKEYandKey(std::wstring entry);
  // [hive name, key path ending in its separator, value name]; fewer parts for an entry
  // without a separator, with only the one after the hive name, or one that begins with a
  // backslash.
  std::vector<std::wstring> SeperateHKEYKeyandVal(std::wstring entry);
  // 1 when the key is gone or counts as gone (absent, spared, refused with an accepted
  // code), 0 when its deletion failed.
  int DeleteRegKey(std::vector<std::wstring> parts);
  // 1 when the value is gone or counts as gone, 0 when its deletion failed.
  int DeleteRegKeyValue(std::vector<std::wstring> parts);
  // True when the key is the one Windows 8 (version 6.2) must keep.
  bool CheckforWin8exceptionKeys(std::vector<std::wstring> parts);
  // The predefined root a hive name (exact, case-sensitive) selects; 0 for any other text.
  platform::Handle GetHKEY(std::wstring name);
  // False for a vendor-named key that still has subkeys.
  bool IsVendorKeyDeletable(std::vector<std::wstring> parts);
  // True when the key path holds the user-key placeholder "***".
  bool HasUserKeyWildcard(std::vector<std::wstring> parts);
  // The key path with its first "***" and the text before it replaced by the hive root's
  // last matching subkey; with no match the rest alone, which begins with a separator.
  // A key path without the placeholder comes back unchanged.
  std::wstring ResolveUserKeyWildcard(std::vector<std::wstring> parts);
  // Why a key entry's placeholder may not be resolved (not under HKEY_USERS, or nothing after
  // it); empty when it may, when the entry has none, or when its hive name selects no hive.
  std::wstring UserKeyWildcardProblem(const std::vector<std::wstring>& parts);
  // The last subkey of `key` whose name holds `prefix` and is a user's security identifier
  // (never a "_Classes" key); empty when none.
  // Lists the subkeys and values on standard output as it goes.
  std::wstring FindMatchingSubKey(platform::Handle key, std::wstring prefix);

  // What the last DeleteRegKey or DeleteRegKeyValue decided: target (hive and key path as
  // resolved, separators single), outcome, reason, code. The caller adds the entry and records it.
  results::Item decided;
  // Hive, one separator, the key path with each run of separators read as one (as Windows reads it).
  static std::wstring Target(const std::wstring& hive, const std::wstring& keyPath);
};
