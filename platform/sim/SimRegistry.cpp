/*
 * Holds a registry as a tree of shared keys and answers the registry calls on it. A handle
 * resolves to a record with a key, the granted rights and a path for faults and the log; the
 * record is either a predefined root or one made by opening or creating a key. Calls that take a
 * subkey consume a scripted fault, check the record, split the path, pick the 32-bit or 64-bit
 * view and walk the tree. Deletion unlinks a key and marks its subtree, while open handles keep
 * the objects alive so that later calls on them can answer that the key is deleted.
 */
#include "SimRegistry.h"

#include "CaseTable.h"
#include "text/Text.h"

using platform::Handle;
namespace err = platform::err;

namespace sim {
namespace {

constexpr std::uint32_t kWow64Flags = 0x0300;
constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericWrite = 0x40000000u;
constexpr std::uint32_t kGenericExecute = 0x20000000u;
constexpr std::uint32_t kGenericAll = 0x10000000u;
constexpr std::uint32_t kMaximumAllowed = 0x02000000u;

std::int32_t Status(std::uint32_t code) { return static_cast<std::int32_t>(code); }

// The specific rights a requested mask stands for; a read-only key grants at most KEY_READ.
// Answers false when the key refuses what was asked.
bool Grant(std::uint32_t sam, bool readOnly, std::uint32_t& granted) {
  // The view bits choose a subtree in InView and are not rights, so they must not reach the
  // comparison below.
  sam &= ~kWow64Flags;
  std::uint32_t rights = sam & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed);
  if (sam & (kGenericRead | kGenericExecute)) rights |= platform::kKeyRead;
  if (sam & kGenericWrite) rights |= platform::kKeyWrite;
  if (sam & kGenericAll) rights |= platform::kKeyAllAccess;
  if (sam & kMaximumAllowed) rights |= readOnly ? platform::kKeyRead : platform::kKeyAllAccess;
  // On a read-only key, read plus set-value is refused as a whole, and so is generic all. Maximum
  // allowed passes because the line above has already cut it down to read.
  if (readOnly && (rights & ~platform::kKeyRead) != 0) return false;
  granted = rights;
  return true;
}

}  // namespace

SimRegistry::SimRegistry(Kernel& kernel)
    : kernel_(kernel), machine_(std::make_shared<Key>()), users_(std::make_shared<Key>()) {
  machine_->name = L"HKEY_LOCAL_MACHINE";
  users_->name = L"HKEY_USERS";
  // The two trees are registered first because PlantKey and Make find their root through roots_.
  roots_[platform::kHkeyLocalMachine] = Open{machine_, platform::kKeyAllAccess, L"HKEY_LOCAL_MACHINE"};
  roots_[platform::kHkeyUsers] = Open{users_, platform::kKeyAllAccess, L"HKEY_USERS"};
  PlantKey(platform::kHkeyUsers, L".Default");
  PlantKey(platform::kHkeyUsers, std::wstring(kUserSid) + L"_Classes");
  PlantKey(platform::kHkeyLocalMachine, L"SOFTWARE\\Wow6432Node");
  PlantKey(platform::kHkeyLocalMachine, L"SYSTEM\\CurrentControlSet\\Services");
  // This root and the two after it point at keys inside the two trees, so a value written through
  // HKEY_CURRENT_USER is also found under HKEY_USERS and the user's own key. Each must be
  // registered before anything is planted through it.
  roots_[platform::kHkeyCurrentUser] =
      Open{Make(platform::kHkeyUsers, kUserSid), platform::kKeyAllAccess, L"HKEY_CURRENT_USER"};
  PlantKey(platform::kHkeyCurrentUser, L"Software");
  roots_[platform::kHkeyClassesRoot] =
      Open{Make(platform::kHkeyLocalMachine, L"SOFTWARE\\Classes"), platform::kKeyAllAccess, L"HKEY_CLASSES_ROOT"};
  roots_[platform::kHkeyCurrentConfig] =
      Open{Make(platform::kHkeyLocalMachine, L"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current"),
           platform::kKeyAllAccess, L"HKEY_CURRENT_CONFIG"};
}

// ---- helpers ---------------------------------------------------------------

std::wstring SimRegistry::Upper(const std::wstring& name) { return UpperName(name); }

bool SimRegistry::Split(const std::wstring& subKey, std::vector<std::wstring>& parts) {
  // A leading backslash is refused here. Port calls turn that into a bad pathname; planting and
  // inspection treat it as no key.
  if (!subKey.empty() && subKey.front() == L'\\') return false;
  parts = text::SplitNames(subKey);
  return true;
}

std::wstring SimRegistry::AsOpened(Handle root, const std::wstring& subKey) {
  // One leading backslash is dropped under HKEY_CLASSES_ROOT, so \.txt opens .txt, while a second
  // one still fails in Split. Create does not come through here and refuses even the first.
  if (root == platform::kHkeyClassesRoot && !subKey.empty() && subKey.front() == L'\\') return subKey.substr(1);
  return subKey;
}

std::wstring SimRegistry::Join(const std::wstring& base, const std::wstring& subKey) {
  if (subKey.empty()) return base;
  return base.empty() ? subKey : base + L"\\" + subKey;
}

std::shared_ptr<SimRegistry::Key> SimRegistry::Child(const Key& key, const std::wstring& name) {
  auto it = key.subkeys.find(Upper(name));
  return it == key.subkeys.end() ? nullptr : it->second;
}

SimRegistry::Value* SimRegistry::FindValue(Key& key, const std::wstring& name) {
  const std::wstring wanted = Upper(name);
  for (auto& v : key.values)
    if (Upper(v.name) == wanted) return &v;
  return nullptr;
}

void SimRegistry::MarkDeleted(Key& key) {
  // A handle can keep a key alive after it has left the tree, and this flag is how Check knows.
  // Descendants are marked as well, since handles may be open on them too.
  key.deleted = true;
  for (auto& [n, child] : key.subkeys) MarkDeleted(*child);
}

bool SimRegistry::IsPredefined(Handle h) const { return roots_.count(h) != 0; }

// The pointer leads into a handle map, so it must not be used after RegCloseKey on that handle.
const SimRegistry::Open* SimRegistry::Resolve(Handle h) const {
  if (auto it = roots_.find(h); it != roots_.end()) return &it->second;
  if (auto it = open_.find(h); it != open_.end()) return &it->second;
  return nullptr;
}

std::shared_ptr<SimRegistry::Key> SimRegistry::Walk(std::shared_ptr<Key> from,
                                                    const std::vector<std::wstring>& parts) const {
  // With no names the starting key itself is the result, which is how an empty subkey acts on the
  // handle's own key.
  for (const auto& part : parts) {
    if (!from) return nullptr;
    from = Child(*from, part);
  }
  return from;
}

std::shared_ptr<SimRegistry::Key> SimRegistry::Find(Handle root, const std::wstring& path) const {
  // Planting and inspection see the tree as it is, without view redirection: 32-bit data has to be
  // named with Wow6432Node in the path.
  const Open* base = Resolve(root);
  std::vector<std::wstring> parts;
  if (base == nullptr || !Split(path, parts)) return nullptr;
  return Walk(base->key, parts);
}

std::vector<std::wstring> SimRegistry::InView(const Open* base, std::vector<std::wstring> parts,
                                              std::uint32_t sam) const {
  const bool wow64Windows = kernel_.architecture == platform::kProcessorArchitectureAmd64;
  // A 32-bit process gets the 32-bit view unless it asks for the 64-bit one; a 64-bit process gets
  // it only on request. On any architecture but AMD64 there is a single view.
  const bool view32 = wow64Windows && (kernel_.process32 ? (sam & platform::kKeyWow6464Key) == 0
                                                         : (sam & platform::kKeyWow6432Key) != 0);
  // Only paths starting at the machine root are redirected. A handle below it had its view settled
  // when it was opened, so inserting the name again would lead to the wrong key.
  if (!view32 || base == nullptr || base->key != machine_ || parts.empty() || Upper(parts[0]) != L"SOFTWARE")
    return parts;
  if (parts.size() > 1 && (Upper(parts[1]) == L"WOW6432NODE" || Upper(parts[1]) == L"CLASSES")) return parts;
  // SOFTWARE\Vendor becomes SOFTWARE\Wow6432Node\Vendor, and SOFTWARE alone becomes
  // SOFTWARE\Wow6432Node.
  parts.insert(parts.begin() + 1, L"Wow6432Node");
  return parts;
}

std::shared_ptr<SimRegistry::Key> SimRegistry::Make(std::shared_ptr<Key> from, const std::vector<std::wstring>& parts) {
  for (const auto& part : parts) {
    // Keys are stored under their folded name but keep their first spelling: making software where
    // SOFTWARE exists returns the existing key unchanged.
    auto& slot = from->subkeys[Upper(part)];
    if (!slot) {
      slot = std::make_shared<Key>();
      slot->name = part;
      // A plain pointer, because the parent already owns the child; shared ownership both ways
      // would keep the two alive for good.
      slot->parent = from.get();
    }
    from = slot;
  }
  return from;
}

std::shared_ptr<SimRegistry::Key> SimRegistry::Make(Handle root, const std::wstring& path) {
  const Open* base = Resolve(root);
  std::vector<std::wstring> parts;
  if (base == nullptr || !Split(path, parts)) return nullptr;
  return Make(base->key, parts);
}

Handle SimRegistry::NewHandle(std::shared_ptr<Key> key, std::uint32_t access, std::wstring path) {
  const Handle h = kernel_.NewHandle();
  open_[h] = Open{std::move(key), access, std::move(path)};
  return h;
}

std::int32_t SimRegistry::Check(const Open* open, std::uint32_t right) const {
  // The first failing test names the error, so a deleted key answers as deleted whatever rights
  // the handle has. A right of 0 skips the last test, and a mask of several bits needs all of
  // them.
  if (open == nullptr) return Status(err::kInvalidHandle);
  if (open->key->deleted) return Status(err::kKeyDeleted);
  if (right != 0 && (open->access & right) != right) return Status(err::kAccessDenied);
  return 0;
}

std::int32_t SimRegistry::DeleteSubtree(Key& key) {
  // Each child is emptied before it is unlinked. A read-only key at any depth stops the work, and
  // whatever was removed before it stays removed. The key passed in is itself kept, for the caller
  // to deal with.
  while (!key.subkeys.empty()) {
    auto it = key.subkeys.begin();
    std::shared_ptr<Key> child = it->second;
    if (child->readOnly) return Status(err::kAccessDenied);
    if (const std::int32_t rc = DeleteSubtree(*child); rc != 0) return rc;
    MarkDeleted(*child);
    key.subkeys.erase(it);
  }
  return 0;
}

// ---- planting and inspection ----------------------------------------------

void SimRegistry::PlantKey(Handle root, const std::wstring& path) { Make(root, path); }

void SimRegistry::PlantValue(Handle root, const std::wstring& path, const std::wstring& name, std::uint32_t type,
                             const std::string& data) {
  // Planting creates missing keys on the way, ignores read-only marks and leaves no record. There
  // is no key only for an unknown root or a path with a leading backslash.
  auto key = Make(root, path);
  if (!key) return;
  if (Value* v = FindValue(*key, name)) {
    v->type = type;
    v->data = data;
  } else {
    key->values.push_back(Value{name, type, data});
  }
}

bool SimRegistry::KeyExists(Handle root, const std::wstring& path) const { return Find(root, path) != nullptr; }

bool SimRegistry::DeleteKeyAs(Handle root, const std::wstring& path, const std::wstring& by) {
  auto key = Find(root, path);
  if (!key || !key->parent) return false;
  // The local shared pointer keeps the key alive past this erase, so that its subtree can still be
  // marked. Read-only marks do not hold this deletion back.
  key->parent->subkeys.erase(Upper(key->name));
  MarkDeleted(*key);
  kernel_.Record(by + L" deleted key " + path);
  return true;
}

bool SimRegistry::ValueExists(Handle root, const std::wstring& path, const std::wstring& name) const {
  auto key = Find(root, path);
  return key && FindValue(*key, name) != nullptr;
}

void SimRegistry::Protect(Handle root, const std::wstring& path) {
  // The key is created if missing. The mark covers this key alone: an existing subkey can still be
  // opened for writing.
  if (auto key = Make(root, path)) key->readOnly = true;
}

std::vector<std::wstring> SimRegistry::SubKeyNames(Handle root, const std::wstring& path) const {
  std::vector<std::wstring> names;
  if (auto key = Find(root, path))
    for (const auto& [n, child] : key->subkeys) names.push_back(child->name);
  return names;
}

// ---- the port ---------------------------------------------------------------

std::int32_t SimRegistry::RegOpenKeyExW(Handle root, const std::wstring& subKey, std::uint32_t, std::uint32_t sam,
                                        Handle& out) {
  out = platform::kNullHandle;
  const Open* base = Resolve(root);
  // Built from the names as passed, before redirection, so faults and records do not show an
  // inserted Wow6432Node. For an unknown handle it is the subkey alone.
  const std::wstring path = Join(base ? base->path : std::wstring(), subKey);
  if (auto code = kernel_.TakeFault("RegOpenKeyExW", path)) return Status(*code);
  if (const std::int32_t rc = Check(base, 0); rc != 0) return rc;
  std::vector<std::wstring> parts;
  if (!Split(AsOpened(root, subKey), parts)) return Status(err::kBadPathname);
  if (parts.empty() && IsPredefined(root)) {
    out = root;  // Windows refreshes the predefined key and hands it back
    return 0;
  }
  // An ordinary handle with an empty subkey also comes this way and gets a second handle on the
  // same key, with rights from the new mask and not from the old handle.
  parts = InView(base, parts, sam);
  auto key = Walk(base->key, parts);
  if (!key) return Status(err::kFileNotFound);
  std::uint32_t granted = 0;
  if (!Grant(sam, key->readOnly, granted)) return Status(err::kAccessDenied);
  out = NewHandle(key, granted, path);
  return 0;
}

std::int32_t SimRegistry::RegCreateVolatileKeyW(Handle root, const std::wstring& subKey, std::uint32_t sam,
                                               Handle& out) {
  // Volatile creation shares its faults and records with ordinary creation, under the name
  // RegCreateKeyExW.
  return Create(root, subKey, sam, out, true);
}

std::int32_t SimRegistry::Create(Handle root, const std::wstring& subKey, std::uint32_t sam, Handle& out,
                                 bool isVolatile) {
  out = platform::kNullHandle;
  const Open* base = Resolve(root);
  const std::wstring path = Join(base ? base->path : std::wstring(), subKey);
  if (auto code = kernel_.TakeFault("RegCreateKeyExW", path)) return Status(*code);
  if (const std::int32_t rc = Check(base, 0); rc != 0) return rc;
  std::vector<std::wstring> parts;
  if (!Split(subKey, parts)) return Status(err::kBadPathname);
  parts = InView(base, parts, sam);
  // The deepest existing key must let a subkey be created under it.
  std::shared_ptr<Key> key = base->key;
  // Counts the names that already exist: for A\B\C with only A present it ends at 1, leaving B and
  // C to be made. When it reaches parts.size() the key exists and is merely opened.
  std::size_t depth = 0;
  for (; depth < parts.size(); ++depth) {
    auto next = Child(*key, parts[depth]);
    if (!next) break;
    key = next;
  }
  if (depth < parts.size() && key->readOnly) return Status(err::kAccessDenied);
  // Volatile keys do not survive a restart, so a lasting key cannot be made under one. Opening an
  // existing key is not affected.
  if (depth < parts.size() && key->isVolatile && !isVolatile) return Status(err::kChildMustBeVolatile);
  std::uint32_t granted = 0;
  // The last refusal comes before anything is made, so a refused call leaves the tree unchanged.
  // The read-only mark matters here only for a key that already exists.
  if (!Grant(sam, depth == parts.size() && key->readOnly, granted)) return Status(err::kAccessDenied);
  if (depth < parts.size()) {
    key = Make(key, std::vector<std::wstring>(parts.begin() + static_cast<std::ptrdiff_t>(depth), parts.end()));
    Key* made = key.get();
    // Climbs from the deepest new key through exactly the keys made now: with 3 names and depth 1
    // it marks 2 and leaves the existing parent alone.
    for (std::size_t n = parts.size() - depth; isVolatile && n > 0; --n, made = made->parent) made->isVolatile = true;
    kernel_.Record(L"RegCreateKeyExW " + path);
  }
  out = NewHandle(key, granted, path);
  return 0;
}

std::int32_t SimRegistry::RegQueryInfoKeyW(Handle key, std::uint32_t& subKeys, std::uint32_t& values) {
  const Open* open = Resolve(key);
  if (auto code = kernel_.TakeFault("RegQueryInfoKeyW", open ? open->path : std::wstring())) return Status(*code);
  if (const std::int32_t rc = Check(open, 0); rc != 0) return rc;
  subKeys = static_cast<std::uint32_t>(open->key->subkeys.size());
  values = static_cast<std::uint32_t>(open->key->values.size());
  return 0;
}

std::int32_t SimRegistry::RegEnumKeyExW(Handle key, std::uint32_t index, std::uint32_t maxChars, std::wstring& name) {
  const Open* open = Resolve(key);
  if (auto code = kernel_.TakeFault("RegEnumKeyExW", open ? open->path : std::wstring())) return Status(*code);
  if (const std::int32_t rc = Check(open, platform::kKeyEnumerateSubKeys); rc != 0) return rc;
  // The index counts the subkeys present now, so deleting one while counting upward makes the
  // caller skip another.
  if (index >= open->key->subkeys.size()) return Status(err::kNoMoreItems);
  auto it = open->key->subkeys.begin();
  std::advance(it, index);
  // The buffer must also hold the terminator: a name of 5 characters needs maxChars 6. When it
  // does not fit, the name is left untouched and the same index can be tried again.
  if (it->second->name.size() + 1 > maxChars) return Status(err::kMoreData);
  name = it->second->name;
  return 0;
}

std::int32_t SimRegistry::RegEnumValueW(Handle key, std::uint32_t index, std::uint32_t maxChars, std::wstring& name) {
  const Open* open = Resolve(key);
  if (auto code = kernel_.TakeFault("RegEnumValueW", open ? open->path : std::wstring())) return Status(*code);
  if (const std::int32_t rc = Check(open, platform::kKeyQueryValue); rc != 0) return rc;
  if (index >= open->key->values.size()) return Status(err::kNoMoreItems);
  // Values come in the order they were first set, because setting an existing one overwrites it in
  // place.
  const Value& v = open->key->values[index];
  if (v.name.size() + 1 > maxChars) return Status(err::kMoreData);
  name = v.name;
  return 0;
}

std::int32_t SimRegistry::RegQueryValueExW(Handle key, const std::wstring& name, std::uint32_t& type,
                                           std::string& data) {
  const Open* open = Resolve(key);
  // The fault object is the key path, a backslash and the value name, so for the unnamed default
  // value it ends in a backslash.
  if (auto code = kernel_.TakeFault("RegQueryValueExW", (open ? open->path : std::wstring()) + L"\\" + name))
    return Status(*code);
  if (const std::int32_t rc = Check(open, platform::kKeyQueryValue); rc != 0) return rc;
  const Value* v = FindValue(*open->key, name);
  if (v == nullptr) return Status(err::kFileNotFound);
  type = v->type;
  data = v->data;
  return 0;
}

std::int32_t SimRegistry::RegSetValueExW(Handle key, const std::wstring& name, std::uint32_t type,
                                         const std::string& data) {
  const Open* open = Resolve(key);
  const std::wstring object = (open ? open->path : std::wstring()) + L"\\" + name;
  if (auto code = kernel_.TakeFault("RegSetValueExW", object)) return Status(*code);
  if (const std::int32_t rc = Check(open, platform::kKeySetValue); rc != 0) return rc;
  // A name differing only in case overwrites the existing value, which keeps its stored spelling.
  if (Value* v = FindValue(*open->key, name)) {
    v->type = type;
    v->data = data;
  } else {
    open->key->values.push_back(Value{name, type, data});
  }
  kernel_.Record(L"RegSetValueExW " + object);
  return 0;
}

std::int32_t SimRegistry::RegDeleteValueW(Handle key, const std::wstring& name) {
  const Open* open = Resolve(key);
  const std::wstring object = (open ? open->path : std::wstring()) + L"\\" + name;
  if (auto code = kernel_.TakeFault("RegDeleteValueW", object)) return Status(*code);
  if (const std::int32_t rc = Check(open, platform::kKeySetValue); rc != 0) return rc;
  auto& values = open->key->values;
  const std::wstring wanted = Upper(name);
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (Upper(it->name) != wanted) continue;
    // The loop must be left after this, since the iterator is no longer valid. Setting and
    // planting keep names unique apart from case, so there is no second match to look for.
    values.erase(it);
    kernel_.Record(L"RegDeleteValueW " + object);
    return 0;
  }
  return Status(err::kFileNotFound);
}

std::int32_t SimRegistry::SHDeleteKeyW(Handle root, const std::wstring& subKey) {
  const Open* base = Resolve(root);
  const std::wstring path = Join(base ? base->path : std::wstring(), subKey);
  if (auto code = kernel_.TakeFault("SHDeleteKeyW", path)) return Status(*code);
  if (const std::int32_t rc = Check(base, 0); rc != 0) return rc;
  std::vector<std::wstring> parts;
  if (!Split(AsOpened(root, subKey), parts)) return Status(err::kBadPathname);
  // This call has no access mask, so the process's default view applies: a 32-bit process on
  // 64-bit Windows deletes under Wow6432Node.
  parts = InView(base, parts, 0);
  auto key = Walk(base->key, parts);
  if (!key) return Status(err::kFileNotFound);
  if (key->readOnly) return Status(err::kAccessDenied);
  // Taken before the subtree goes, so that emptying an already empty key leaves no record.
  const bool hadContent = !key->subkeys.empty() || !key->values.empty();
  const std::int32_t rc = DeleteSubtree(*key);
  if (rc != 0) {
    kernel_.Record(L"SHDeleteKeyW " + path + L" (partly)");
    return rc;
  }
  if (parts.empty()) {
    // Naming no subkey empties the key itself and keeps it, as the shell does.
    key->values.clear();
    if (hadContent) kernel_.Record(L"SHDeleteKeyW " + path);
    return 0;
  }
  // At least one name was walked, so the key has a parent to unlink it from; the local pointer
  // keeps it alive for marking.
  key->parent->subkeys.erase(Upper(key->name));
  MarkDeleted(*key);
  kernel_.Record(L"SHDeleteKeyW " + path);
  return 0;
}

std::int32_t SimRegistry::RegCloseKey(Handle key) {
  const Open* open = Resolve(key);
  if (auto code = kernel_.TakeFault("RegCloseKey", open ? open->path : std::wstring())) return Status(*code);
  // Closing a predefined key does nothing and leaves it usable. Other handles can be closed even
  // when their key is deleted, and closing one twice answers invalid handle.
  if (IsPredefined(key)) return 0;
  return open_.erase(key) ? 0 : Status(err::kInvalidHandle);
}

}  // namespace sim
