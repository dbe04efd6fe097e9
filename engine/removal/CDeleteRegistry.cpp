#include "removal/CDeleteRegistry.h"


#include "common/LogFile.h"
#include "common/Names.h"
#include "text/Text.h"
#include "platform/Owners.h"
#include "removal/CommonHelperUtilities.h"
#include "removal/MakerNames.h"
#include "removal/ProtectedLocations.h"

using platform::Handle;

namespace {

const wchar_t kWildcard[] = L"***";

struct Hive {
  const wchar_t* name;
  Handle root;
};
const Hive kHives[] = {
    {L"HKEY_CLASSES_ROOT", platform::kHkeyClassesRoot},     {L"HKEY_CURRENT_USER", platform::kHkeyCurrentUser},
    {L"HKEY_LOCAL_MACHINE", platform::kHkeyLocalMachine},   {L"HKEY_USERS", platform::kHkeyUsers},
    {L"HKEY_CURRENT_CONFIG", platform::kHkeyCurrentConfig},
};

// Opens `subKey` below `root` into `key`; an empty subkey answers the root itself, which the
// owner uses and never closes.
std::int32_t OpenKey(Handle root, const std::wstring& subKey, std::uint32_t sam, platform::RegKey& key) {
  return platform::RegistryPort().RegOpenKeyExW(root, subKey, 0, sam, key.Receive());
}

// The name of a user's hive under HKEY_USERS: a security identifier, "S-1-" and then digits
// and dashes only (never ".DEFAULT" nor a "_Classes" key).
bool IsUserSid(const std::wstring& name) {
  if (name.size() <= 4 || name.compare(0, 4, L"S-1-") != 0) return false;
  return name.find_first_not_of(L"0123456789-", 4) == std::wstring::npos;
}

// The refusal of an entry that would take a protected location: one "Error" line, not removed.
int Refuse(const wchar_t* context, const std::wstring& hive, const std::wstring& keyPath, const std::wstring& reason,
           results::Item& item) {
  WriteLog(L"Error", context, L"Not deleted: " + hive + L"\\\\" + keyPath + L", " + reason);
  item.outcome = results::Outcome::kRefused;
  item.reason = reason;
  return 0;
}

}  // namespace

std::wstring CDeleteRegistry::Target(const std::wstring& hive, const std::wstring& keyPath) {
  std::wstring target = hive;
  if (keyPath.empty()) return target;
  target += L'\\';
  for (const wchar_t c : keyPath)
    if (c != L'\\' || target.back() != L'\\') target += c;
  while (target.size() > hive.size() + 1 && target.back() == L'\\') target.pop_back();
  return target;
}

namespace {

void Decide(results::Item& item, results::Outcome outcome, const std::wstring& reason = {}, std::int64_t code = 0) {
  item.outcome = outcome;
  item.reason = reason;
  item.code = code;
}

// A key or value the open did not find is absent; any other failure says nothing of it.
void OpenFailed(results::Item& item, Handle root, std::int32_t status) {
  if (root == platform::kNullHandle)
    Decide(item, results::Outcome::kAbsent, L"its hive name selects no hive");
  else if (status == static_cast<std::int32_t>(platform::err::kFileNotFound))
    Decide(item, results::Outcome::kAbsent);
  else
    Decide(item, results::Outcome::kFailed, L"the key could not be opened", status);
}

}  // namespace

std::vector<std::wstring> CDeleteRegistry::SeperateHKEYandKey(std::wstring entry) {
  std::vector<std::wstring> parts;
  try {
    // A trailing separator would hide the key's last name from the vendor rule.
    while (!entry.empty() && entry.back() == L'\\') entry.pop_back();
    const std::size_t pos = entry.find(L'\\');
    if (pos == 0) return parts;
    parts.push_back(entry.substr(0, pos));
    // The key path begins after the doubled separator.
    if (pos != std::wstring::npos) parts.push_back(entry.substr(pos + 2));
  } catch (...) {
    WriteCatchLogWithLastError(L"CDeleteRegistry::SeperateHKEYandKey");
  }
  return parts;
}

std::vector<std::wstring> CDeleteRegistry::SeperateHKEYKeyandVal(std::wstring entry) {
  std::vector<std::wstring> parts;
  try {
    // A trailing separator would leave an empty value name: the default value of the key.
    while (!entry.empty() && (entry.back() == L'\\' || entry.back() == L'/')) entry.pop_back();
    const std::size_t pos = entry.find(L'\\');
    if (pos == std::wstring::npos) {
      parts.push_back(entry);
      return parts;
    }
    if (pos != 0) parts.push_back(entry.substr(0, pos));
    const std::size_t last = entry.find_last_of(L"\\/");
    // The key path keeps the separator before the value name, both of its backslashes.
    std::wstring keyPath = entry.substr(pos + 2, last - pos - 1);
    // The hive's separator is the only one: no separator stands before a value name, and
    // the key path read past it would be the value name's own text.
    if (last == pos) return parts;
    parts.push_back(std::move(keyPath));
    parts.push_back(entry.substr(last + 1));
  } catch (...) {
    WriteCatchLogWithLastError(L"CDeleteRegistry::SeperateHKEYKeyandVal");
  }
  return parts;
}

Handle CDeleteRegistry::GetHKEY(std::wstring name) {
  for (const Hive& hive : kHives)
    if (name == hive.name) return hive.root;
  return platform::kNullHandle;
}

int CDeleteRegistry::DeleteRegKey(std::vector<std::wstring> parts) {
  int result = 1;
  decided = results::Item{};
  decided.kind = results::Kind::kRegistryKey;
  try {
    if (parts.empty()) {
      Decide(decided, results::Outcome::kAbsent, L"it names no hive");
      return result;
    }
    const Handle root = GetHKEY(parts[0]);
    decided.target = Target(parts[0], parts.size() < 2 ? std::wstring() : parts[1]);
    // An entry without a key path names no key of an unknown hive; of a known one, its root.
    if (parts.size() < 2) {
      if (root != platform::kNullHandle)
        result = Refuse(L"CDeleteRegistry::DeleteRegKey", parts[0], L"", L"the root of " + parts[0], decided);
      else
        Decide(decided, results::Outcome::kAbsent, L"its hive name selects no hive");
      return result;
    }
    const std::wstring entryPath = parts[1];
    if (HasUserKeyWildcard(parts)) {
      const std::wstring problem = UserKeyWildcardProblem(parts);
      if (!problem.empty()) return Refuse(L"CDeleteRegistry::DeleteRegKey", parts[0], entryPath, problem, decided);
      parts[1] = ResolveUserKeyWildcard(parts);
      decided.target = Target(parts[0], parts[1]);
    }
    const std::wstring& keyPath = parts[1];
    const std::wstring reason = ProtectedLocations::KeyReason(parts[0], keyPath);
    if (!reason.empty()) {
      return Refuse(L"CDeleteRegistry::DeleteRegKey", parts[0], entryPath,
                    (keyPath == entryPath ? std::wstring()
                                          : L"it resolves to " + (keyPath.empty() ? L"no key path" : keyPath) + L", ") +
                        reason,
                    decided);
    }
    if (!IsVendorKeyDeletable(parts)) {
      Decide(decided, results::Outcome::kKept, L"the vendor-key rule: a key named for the maker stays while it has subkeys");
      return result;
    }
    platform::RegKey key;
    if (const std::int32_t opened = OpenKey(root, keyPath, platform::kKeyEnumerateSubKeys, key); opened != 0) {
      OpenFailed(decided, root, opened);
      return result;
    }
    const std::int32_t status = platform::RegistryPort().SHDeleteKeyW(root, keyPath);
    if (status == 0) {
      WriteLog(L"Success", L"CDeleteRegistry::DeleteRegKey", L"Deleted the Reg Key:" + keyPath);
      Decide(decided, results::Outcome::kRemoved);
      result = 1;
    } else if (CommonHelperUtilities().IsAccepted(static_cast<std::uint32_t>(status))) {
      Decide(decided, results::Outcome::kFailed, L"the key could not be deleted", status);
      result = 1;
    } else {
      WriteLog(L"Error", L"CDeleteRegistry::DeleteRegKey",
               L"CDeleteRegistry::DeleteRegKey" + std::wstring(L"Reg Key not Deleted :") + keyPath + L"Error Code is:" +
                   std::to_wstring(status));
      if (status == static_cast<std::int32_t>(platform::err::kFileNotFound))
        Decide(decided, results::Outcome::kAbsent, {}, status);
      else
        Decide(decided, results::Outcome::kFailed, L"the key could not be deleted", status);
      result = 0;
    }
  } catch (...) {
    WriteCatchLogWithLastError(L"CDeleteRegistry::DeleteRegKey");
    result = 0;  // the key may still be there
    Decide(decided, results::Outcome::kFailed, L"an exception ended its removal");
  }
  return result;
}

std::wstring CDeleteRegistry::UserKeyWildcardProblem(const std::vector<std::wstring>& parts) {
  // Under a text that selects no hive every open fails: the entry deletes nothing anyway.
  if (parts.size() < 2 || GetHKEY(parts[0]) == platform::kNullHandle) return {};
  if (parts[0] != L"HKEY_USERS") return L"the user-key placeholder stands only for a user's key under HKEY_USERS";
  const std::wstring& keyPath = parts[1];
  const std::size_t pos = keyPath.find(kWildcard);
  if (pos == std::wstring::npos) return {};
  // The placeholder is a user's whole hive: only a key path after it names a key in one.
  if (keyPath.find_first_not_of(L'\\', pos + 3) == std::wstring::npos)
    return L"the user-key placeholder is not followed by a key path";
  return {};
}

bool CDeleteRegistry::IsVendorKeyDeletable(std::vector<std::wstring> parts) {
  try {
    if (parts.size() < 2) return true;
    const std::wstring& keyPath = parts[1];
    if (!MakerNames::MayBeMakersKey(keyPath)) return true;
    platform::RegKey key;
    if (OpenKey(GetHKEY(parts[0]), keyPath, platform::kKeyRead, key) != 0) return true;
    std::uint32_t subKeys = 0, values = 0;
    // A count that cannot be read could hide another product's keys: keep the key.
    if (platform::RegistryPort().RegQueryInfoKeyW(key.Get(), subKeys, values) != 0) return false;
    return subKeys == 0;
  } catch (...) {
    return true;
  }
}

bool CDeleteRegistry::HasUserKeyWildcard(std::vector<std::wstring> parts) {
  try {
    return parts.size() >= 2 && parts[1].find(kWildcard) != std::wstring::npos;
  } catch (...) {
    return false;
  }
}

std::wstring CDeleteRegistry::ResolveUserKeyWildcard(std::vector<std::wstring> parts) {
  std::wstring resolved;
  try {
    if (parts.size() < 2) return resolved;
    const std::wstring& keyPath = parts[1];
    const std::size_t pos = keyPath.find(kWildcard);
    if (pos == std::wstring::npos) return keyPath;
    const std::wstring prefix = keyPath.substr(0, pos);
    std::wstring name;
    {
      platform::RegKey root;
      // A root that cannot be opened matches no subkey: the rest alone names no key.
      if (OpenKey(GetHKEY(parts[0]), L"", platform::kKeyRead, root) == 0) name = FindMatchingSubKey(root.Get(), prefix);
    }
    resolved = name + keyPath.substr(pos + 3);
  } catch (...) {
  }
  return resolved;
}

namespace {
// One line of the listing: "(n) name", numbered from 1, the name in UTF-8.
std::string Numbered(std::uint32_t index, const std::wstring& name) {
  return "(" + std::to_string(static_cast<int>(index + 1)) + ") " + text::ToUtf8(name) + "\n";
}
}  // namespace

std::wstring CDeleteRegistry::FindMatchingSubKey(Handle key, std::wstring prefix) {
  std::wstring found;
  try {
    auto& reg = platform::RegistryPort();
    auto& out = platform::SystemPort();
    std::uint32_t subKeys = 0, values = 0;
    // A failure leaves both counts at 0: nothing to list.
    (void)reg.RegQueryInfoKeyW(key, subKeys, values);
    if (subKeys != 0) {
      out.PrintToStandardOutput("\nNumber of subkeys: " + std::to_string(static_cast<int>(subKeys)) + "\n");
      for (std::uint32_t i = 0; i < subKeys; ++i) {
        std::wstring name;
        if (reg.RegEnumKeyExW(key, i, 255, name) != 0) continue;
        out.PrintToStandardOutput(Numbered(i, name));
        if (name.find(prefix) != std::wstring::npos && name.find(L"_Classes") == std::wstring::npos &&
            IsUserSid(name))
          found = name;
      }
    }
    if (values != 0) {
      out.PrintToStandardOutput("\nNumber of values: " + std::to_string(static_cast<int>(values)) + "\n");
      for (std::uint32_t i = 0; i < values; ++i) {
        std::wstring name;
        if (reg.RegEnumValueW(key, i, 16383, name) == 0) out.PrintToStandardOutput(Numbered(i, name));
      }
    }
  } catch (...) {
  }
  return found;
}

int CDeleteRegistry::DeleteRegKeyValue(std::vector<std::wstring> parts) {
  int result = 1;
  decided = results::Item{};
  decided.kind = results::Kind::kRegistryValue;
  try {
    // An entry without a value name names nothing to delete.
    if (parts.size() < 3) {
      Decide(decided, results::Outcome::kAbsent, L"it names no value");
      return result;
    }
    decided.target = Target(parts[0], parts[1] + parts[2]);
    // A value of a Windows-owned key (or of a hive's root) belongs to Windows.
    const std::wstring reason = ProtectedLocations::ValueReason(parts[0], parts[1]);
    if (!reason.empty())
      return Refuse(L"CDeleteRegistry::DeleteRegKeyValue", parts[0], parts[1] + parts[2], reason, decided);
    platform::RegKey key;
    const Handle root = GetHKEY(parts[0]);
    if (const std::int32_t opened = OpenKey(root, parts[1], platform::kKeyAllAccess, key); opened != 0) {
      OpenFailed(decided, root, opened);
      return result;
    }
    const std::int32_t status = platform::RegistryPort().RegDeleteValueW(key.Get(), parts[2]);
    if (status == 0) {
      WriteLog(L"Success", L"CDeleteRegistry::DeleteRegKeyValue", L"Deleted the Reg Key Value:" + parts[1] + parts[2]);
      Decide(decided, results::Outcome::kRemoved);
      result = 1;
    } else if (CommonHelperUtilities().IsAccepted(static_cast<std::uint32_t>(status))) {
      Decide(decided, results::Outcome::kFailed, L"the value could not be deleted", status);
      result = 1;
    } else {
      WriteLog(L"Error", L"CDeleteRegistry::DeleteRegKeyValue",
               L"CDeleteRegistry::DeleteRegKeyValue" + std::wstring(L"Reg Key Value not Deleted :") + parts[1] +
                   parts[2] + L"Error Code is:" + std::to_wstring(status));
      if (status == static_cast<std::int32_t>(platform::err::kFileNotFound))
        Decide(decided, results::Outcome::kAbsent, {}, status);
      else
        Decide(decided, results::Outcome::kFailed, L"the value could not be deleted", status);
      result = 0;
    }
  } catch (...) {
    WriteCatchLogWithLastError(L"CDeleteRegistry::DeleteRegKeyValue");
    result = 0;  // the key may still be there
    Decide(decided, results::Outcome::kFailed, L"an exception ended its removal");
  }
  return result;
}

bool CDeleteRegistry::CheckforWin8exceptionKeys(std::vector<std::wstring> parts) {
  try {
    platform::OsVersion version;
    // A failure leaves the version at 0.0: no Windows 8 exception.
    (void)platform::SystemPort().GetVersionExW(version);
    if (version.major == 6 && version.minor == 2 && parts.size() >= 2 && parts[0] == L"HKEY_LOCAL_MACHINE" &&
        names::Same(parts[1], L"SOFTWARE\\\\Tarvo\\\\Plosk")) {
      WriteLog(L"Info", L"CDeleteRegistry::CheckforWin8exceptionKeys", L"Found SOFTWARE\\Tarvo\\Plosk for win 8");
      return true;
    }
  } catch (...) {
    WriteLog(L"Exception", L"CDeleteRegistry::CheckforWin8exceptionKeys", L"Inside Exception");
  }
  return false;
}
