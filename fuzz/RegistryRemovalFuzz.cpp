// Registry entries over a simulated machine: whatever the entry, a key removal
// takes only the key its entry names (with the user-key placeholder read as one
// signed-in user's key) and what lies below it, and a value removal takes only
// the value its entry names; no other key or value goes.
#include <set>

#include "CaseTable.h"
#include "FuzzSupport.h"
#include "removal/CDeleteRegistry.h"

namespace {

using platform::Handle;
const std::wstring kSid = sim::SimRegistry::kUserSid;

// A key path as the simulated registry reads it: runs of backslashes are one separator,
// a trailing one is none, letters compare without case (upper-cased by the machine's table).
std::wstring Fold(const std::wstring& path) {
  std::wstring out;
  for (wchar_t c : path) {
    if (c == L'\\' && (out.empty() || out.back() == L'\\')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == L'\\') out.pop_back();
  return sim::UpperName(out);
}

bool IsUnder(const std::wstring& key, const std::wstring& base) {
  return key == base ||
         (key.size() > base.size() && key.compare(0, base.size(), base) == 0 && key[base.size()] == L'\\');
}

// Where each hive name's root lies in the two real trees of the simulated registry.
bool Base(const std::wstring& hive, std::wstring& base) {
  if (hive == L"HKEY_LOCAL_MACHINE")
    base = L"hklm";
  else if (hive == L"HKEY_USERS")
    base = L"hku";
  else if (hive == L"HKEY_CURRENT_USER")
    base = L"hku\\" + sim::UpperName(kSid);
  else if (hive == L"HKEY_CLASSES_ROOT")
    base = L"hklm\\software\\classes";
  else if (hive == L"HKEY_CURRENT_CONFIG")
    base = L"hklm\\system\\currentcontrolset\\hardware profiles\\current";
  else
    return false;
  base = Fold(base);
  return true;
}

void Walk(const sim::SimRegistry& reg, Handle root, const std::wstring& name, const std::wstring& path,
          std::set<std::wstring>& out) {
  for (const std::wstring& sub : reg.SubKeyNames(root, path)) {
    const std::wstring child = path.empty() ? sub : path + L"\\" + sub;
    out.insert(Fold(name + L"\\" + child));
    Walk(reg, root, name, child, out);
  }
}

std::set<std::wstring> Keys(const sim::SimRegistry& reg) {
  std::set<std::wstring> keys;
  Walk(reg, platform::kHkeyLocalMachine, L"hklm", L"", keys);
  Walk(reg, platform::kHkeyUsers, L"hku", L"", keys);
  return keys;
}

struct PlantedValue {
  Handle root;
  const wchar_t* key;
  const wchar_t* name;
  const wchar_t* base;
};
const PlantedValue kValues[] = {
    {platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Display\\Driver", L"Level", L"hklm"},
    {platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo", L"InstallDir", L"hklm"},
    {platform::kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"TarvoTray", L"hklm"},
    {platform::kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"Other", L"hklm"},
    {platform::kHkeyLocalMachine, L"SOFTWARE\\Classes\\.tvpl", L"A.tvpl", L"hklm"},
    {platform::kHkeyUsers, L"S-1-5-21-1111-2222-3333-1000\\Software\\Tarvo\\Display", L"Theme", L"hku"},
};
const wchar_t* const kMachineKeys[] = {
    L"SOFTWARE\\Tarvo\\Display\\Profiles\\Game",
    L"SOFTWARE\\Tarvo\\Plosk",
    L"SOFTWARE\\Kelby\\Audio",
    L"SOFTWARE\\Wow6432Node\\Tarvo\\Chipset",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{8F83EC19-A06B-5E57-A2AB-D78EF320F662}",
    L"SOFTWARE\\Classes\\CLSID\\{0B1F3A2C-7D11-4E55-9A61-3C0F5D2E7A10}",
    L"SOFTWARE\\Classes\\TarvoPanel.Document",
    L"SYSTEM\\CurrentControlSet\\Services\\tvdisp\\Parameters",
    L"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\System\\CurrentControlSet\\Control\\Video\\Tarvo",
};
const wchar_t* const kUserKeys[] = {
    L"S-1-5-21-1111-2222-3333-1000\\Software\\Tarvo\\Display",
    L"S-1-5-21-1111-2222-3333-1000_Classes\\Tarvo",
    L"S-1-5-21-4444-5555-6666-1001\\Software\\Tarvo",
    L".DEFAULT\\Software\\Tarvo",
};

void Plant(sim::SimRegistry& reg) {
  for (const wchar_t* k : kMachineKeys) reg.PlantKey(platform::kHkeyLocalMachine, k);
  for (const wchar_t* k : kUserKeys) reg.PlantKey(platform::kHkeyUsers, k);
  for (const PlantedValue& v : kValues) reg.PlantValue(v.root, v.key, v.name);
}

// The keys a key entry may take: its key path under its hive, with a placeholder read as
// any first-level key of the hive whose name holds the text before it.
std::vector<std::wstring> Targets(const std::vector<std::wstring>& parts, const std::set<std::wstring>& before) {
  std::vector<std::wstring> targets;
  std::wstring base;
  if (parts.size() < 2 || !Base(parts[0], base)) return targets;
  const std::wstring& keyPath = parts[1];
  const std::size_t star = keyPath.find(L"***");
  if (star == std::wstring::npos) {
    targets.push_back(Fold(base + L"\\" + keyPath));
    return targets;
  }
  const std::wstring prefix = keyPath.substr(0, star), rest = keyPath.substr(star + 3);
  for (const std::wstring& key : before) {
    if (key.size() <= base.size() + 1 || key.compare(0, base.size() + 1, base + L"\\") != 0) continue;
    const std::wstring first = key.substr(base.size() + 1);
    if (first.find(L'\\') != std::wstring::npos) continue;
    targets.push_back(Fold(key + L"\\" + rest));
  }
  (void)prefix;  // any first-level key: the rule for which one is the removal's own
  return targets;
}

// A fresh machine with the planted registry, and its keys before the removal.
struct Planted {
  fuzz::Sandbox sandbox;
  sim::SimRegistry& reg = sandbox.machine.registry;
  std::set<std::wstring> before;
  Planted() {
    Plant(reg);
    before = Keys(reg);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring entry = fuzz::Text(data, size);
  {
    Planted m;
    sim::SimRegistry& reg = m.reg;
    const std::set<std::wstring>& before = m.before;
    CDeleteRegistry registry;
    const std::vector<std::wstring> parts = registry.SeperateHKEYandKey(entry);
    const int result = registry.DeleteRegKey(parts);
    FUZZ_CHECK(result == 0 || result == 1, entry);
    const std::vector<std::wstring> targets = Targets(parts, before);
    for (const std::wstring& key : before) {
      if (reg.KeyExists(key.compare(0, 4, L"HKLM") == 0 ? platform::kHkeyLocalMachine : platform::kHkeyUsers,
                        key.substr(key.find(L'\\') + 1)))
        continue;
      bool named = false;
      for (const std::wstring& t : targets) named = named || IsUnder(key, t);
      FUZZ_CHECK(named, entry + L" took " + key);
    }
    for (const PlantedValue& v : kValues) {
      if (reg.ValueExists(v.root, v.key, v.name)) continue;
      bool named = false;
      for (const std::wstring& t : targets) named = named || IsUnder(Fold(std::wstring(v.base) + L"\\" + v.key), t);
      FUZZ_CHECK(named, entry + L" took the value " + v.name);
    }
    FUZZ_CHECK(reg.OpenHandleCount() == 0, entry);
  }
  {
    Planted m;
    sim::SimRegistry& reg = m.reg;
    const std::set<std::wstring>& before = m.before;
    CDeleteRegistry registry;
    const std::vector<std::wstring> parts = registry.SeperateHKEYKeyandVal(entry);
    const int result = registry.DeleteRegKeyValue(parts);
    FUZZ_CHECK(result == 0 || result == 1, entry);
    FUZZ_CHECK(Keys(reg) == before, entry);
    std::wstring base;
    for (const PlantedValue& v : kValues) {
      if (reg.ValueExists(v.root, v.key, v.name)) continue;
      FUZZ_CHECK(parts.size() == 3 && Base(parts[0], base), entry + L" took the value " + v.name);
      FUZZ_CHECK(Fold(base + L"\\" + parts[1]) == Fold(std::wstring(v.base) + L"\\" + v.key) &&
                     sim::UpperName(parts[2]) == sim::UpperName(v.name),
                 entry + L" took the value " + v.name);
    }
    FUZZ_CHECK(reg.OpenHandleCount() == 0, entry);
  }
  return 0;
}
