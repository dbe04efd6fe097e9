/*
 * Answers registry calls by laying a tree of changed keys over a second registry, which is only
 * opened, read and closed. A call turns its handle into an Open, passes Check, splits and
 * redirects the subkey, and then Find, NodeOf or List weighs the tree against the registry below.
 * Opens hold paths and not tree pointers, so nodes can be dropped while handles stay out. A change
 * must raise generation_, which makes cached listings rebuild, and a deletion must also be
 * appended to deletions_, which makes older handles to the lost keys fail.
 */
#include "PreviewRegistry.h"

#include <algorithm>

#include "Folding.h"
#include "text/Text.h"

namespace preview {
namespace {

namespace err = platform::err;
using platform::Handle;

// These bits choose a view and are no access rights, so they are passed on when opening below but
// masked out of the access an Open remembers.
constexpr std::uint32_t kViewBits = platform::kKeyWow6464Key | platform::kKeyWow6432Key;
// The longest key name and value name Windows stores, with their terminating nulls.
constexpr std::uint32_t kKeyNameChars = 256;
constexpr std::uint32_t kValueNameChars = 16384;

// The error constants are unsigned while the registry calls return signed codes; this keeps
// comparisons and returns in one type.
std::int32_t Code(std::uint32_t code) { return static_cast<std::int32_t>(code); }

// The name serves as the key into roots_ and is compared literally in Canonical and InView, so
// these spellings must match there. Another root gets its low 32 bits in decimal: 0x80000004 gives
// HKEY_2147483652, whether or not the handle was sign-extended.
std::wstring RootName(Handle root) {
  if (root == platform::kHkeyClassesRoot) return L"HKEY_CLASSES_ROOT";
  if (root == platform::kHkeyCurrentUser) return L"HKEY_CURRENT_USER";
  if (root == platform::kHkeyLocalMachine) return L"HKEY_LOCAL_MACHINE";
  if (root == platform::kHkeyUsers) return L"HKEY_USERS";
  if (root == platform::kHkeyCurrentConfig) return L"HKEY_CURRENT_CONFIG";
  return L"HKEY_" + std::to_wstring(static_cast<unsigned long long>(root & 0xFFFFFFFFu));
}

// The components of a subkey path as the registry reads them; false (161) when it begins with a
// backslash. Below HKEY_CLASSES_ROOT an open and the shell's deletion skip one leading backslash.
bool SplitKey(Handle root, bool skipsOne, const std::wstring& subKey, std::vector<std::wstring>& parts) {
  std::wstring path = subKey;
  // Only one backslash goes: under HKEY_CLASSES_ROOT \Foo becomes Foo, while \\Foo still starts
  // with a backslash and fails on the next line.
  if (skipsOne && root == platform::kHkeyClassesRoot && !path.empty() && path.front() == L'\\') path.erase(0, 1);
  if (!path.empty() && path.front() == L'\\') return false;
  parts = text::SplitNames(path);
  return true;
}

// Gives one folded name per component in the same order, so that index i of a path and of its
// folded form mean the same key.
std::vector<std::wstring> Folded(const std::vector<std::wstring>& parts) {
  std::vector<std::wstring> out;
  out.reserve(parts.size());
  for (const std::wstring& part : parts) out.push_back(FoldName(part));
  return out;
}

// True only for a key strictly below the prefix. The test for the separator keeps SOFTWARE\AB from
// counting as below SOFTWARE\A, and an equal key is not below itself.
bool StartsWithKey(const std::wstring& key, const std::wstring& prefix) {
  return key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 && key[prefix.size()] == L'\\';
}

}  // namespace

// Reading the user's SID may change the thread's last error, so it is saved and put back: building
// the preview leaves no trace a caller could see. If the read fails, userSid_ stays empty and
// Canonical changes nothing.
PreviewRegistry::PreviewRegistry(platform::Registry& below, platform::System& system, platform::Security& security,
                                 Record& record)
    : below_(below), system_(system), record_(record) {
  const std::uint32_t saved = system_.GetLastError();
  std::wstring sid;
  if (security.GetTokenUserSidString(sid)) userSid_ = sid;
  system_.SetLastError(saved);
}

// With the user's SID in front, HKEY_USERS\<sid>\Software becomes HKEY_CURRENT_USER\Software.
// HKEY_USERS itself and other users' keys stay as they are. It must run before a path is used to
// reach the tree or to compare with deletions_, or one key would get two nodes.
void PreviewRegistry::Canonical(std::wstring& root, std::vector<std::wstring>& folded,
                                std::vector<std::wstring>* path) const {
  if (userSid_.empty() || root != L"HKEY_USERS" || folded.empty()) return;
  if (foldedSid_.empty()) foldedSid_ = FoldName(userSid_);
  if (folded.front() != foldedSid_) return;
  root = L"HKEY_CURRENT_USER";
  // The SID leaves both lists together, since Ensure pairs them index by index.
  folded.erase(folded.begin());
  if (path && !path->empty()) path->erase(path->begin());
}

// Closes the handles below that callers left open. The entries of rootOpens_ hold predefined
// roots, which were not opened here and are left alone.
PreviewRegistry::~PreviewRegistry() {
  for (auto& [h, open] : open_)
    if (open.below != platform::kNullHandle) (void)below_.RegCloseKey(open.below);  // nothing to tell
}

// Predefined roots get an Open at first use, with the root itself as the handle below and full
// access, so callers need no special case. Other handles must be in open_. The pointer stays good
// while new handles are added, as std::map does not move its entries, but ends when that handle is
// closed.
const PreviewRegistry::Open* PreviewRegistry::Resolve(Handle h) {
  if (platform::IsPredefinedRoot(h)) {
    auto it = rootOpens_.find(h);
    if (it == rootOpens_.end()) {
      Open open;
      open.root = RootName(h);
      open.below = h;
      open.access = platform::kKeyAllAccess;
      it = rootOpens_.emplace(h, std::move(open)).first;
    }
    return &it->second;
  }
  auto it = open_.find(h);
  return it == open_.end() ? nullptr : &it->second;
}

// Looks only at deletions made after the handle was given out. With two deletions on the list, a
// new handle gets since 2, so the third, at index 2, is the first that can hit it. A key deleted
// and made again therefore works through a new handle while the old one stays dead.
bool PreviewRegistry::Stale(const Open& open) const {
  // A root cannot be deleted, only emptied, and that leaves handles to it valid.
  if (open.path.empty()) return false;
  const std::wstring key = FoldedKey(open);
  for (std::size_t i = open.since; i < deletions_.size(); ++i) {
    const Deletion& d = deletions_[i];
    if ((d.self && key == d.folded) || StartsWithKey(key, d.folded)) return true;
  }
  return false;
}

// The order decides the code: an unknown handle first, then a deleted key, then missing rights. A
// right of 0 skips the access test, and the test for null must come first because the others read
// the Open.
std::int32_t PreviewRegistry::Check(const Open* open, std::uint32_t right) const {
  if (open == nullptr) return Code(err::kInvalidHandle);
  if (Stale(*open)) return Code(err::kKeyDeleted);
  if (right != 0 && (open->access & right) != right) return Code(err::kAccessDenied);
  return 0;
}

// Redirects only paths that start directly at HKEY_LOCAL_MACHINE on an x64 system. In the 32-bit
// view SOFTWARE\Foo becomes SOFTWARE\Wow6432Node\Foo, so each view has its own nodes in the tree.
// A base further down was already redirected when it was opened.
std::vector<std::wstring> PreviewRegistry::InView(const Open& base, std::vector<std::wstring> parts,
                                                  std::uint32_t sam) const {
  if (!base.path.empty() || base.root != L"HKEY_LOCAL_MACHINE" || parts.empty()) return parts;
  if (system_.GetNativeProcessorArchitecture() != platform::kProcessorArchitectureAmd64) return parts;
  // A 32-bit process gets the 32-bit view unless it asks for the 64-bit one; a 64-bit process gets
  // it only on request.
  const bool view32 = system_.IsWow64Process() ? (sam & platform::kKeyWow6464Key) == 0
                                               : (sam & platform::kKeyWow6432Key) != 0;
  if (!view32 || FoldName(parts[0]) != L"SOFTWARE") return parts;
  // A path that already names Wow6432Node must not get it twice, and Classes is left where it is.
  if (parts.size() > 1 && (FoldName(parts[1]) == L"WOW6432NODE" || FoldName(parts[1]) == L"CLASSES")) return parts;
  parts.insert(parts.begin() + 1, L"Wow6432Node");
  return parts;
}

// Walks the tree from the root first. A deleted key on the way ends the search, a key made here is
// found without asking below, and otherwise the registry below decides. The node is null when the
// tree knows nothing of the key. The caller owns the handle put in keepBelow; it stays untouched
// when the key has no visible content below.
PreviewRegistry::Look PreviewRegistry::Find(const Open& base, const std::vector<std::wstring>& folded,
                                            const std::wstring& belowSubKey, std::uint32_t sam,
                                            Handle* keepBelow, std::int32_t* belowCode) {
  Look look;
  std::wstring root = base.root;
  std::vector<std::wstring> all = base.folded;
  all.insert(all.end(), folded.begin(), folded.end());
  Canonical(root, all, nullptr);
  auto rootIt = roots_.find(root);
  Node* node = rootIt == roots_.end() ? nullptr : rootIt->second.get();
  bool belowOk = true;
  for (const std::wstring& part : all) {
    if (node == nullptr) break;
    // Tested before stepping down, so a hidden ancestor rules out the registry below, while a
    // hidden last key can still be found there: an emptied key exists, but its subkeys do not.
    if (node->fresh) belowOk = false;
    auto it = node->children.find(part);
    node = it == node->children.end() ? nullptr : it->second.get();
    if (node && node->gone && !node->created) return look;  // deleted by the preview
  }
  if (node && node->created) {
    look.exists = true;
    look.node = node;
    return look;
  }
  // Without this, a subkey of an emptied or recreated key would come back from the registry below.
  if (!belowOk || base.below == platform::kNullHandle) return look;
  Handle h = platform::kNullHandle;
  // Opened for reading whatever rights the caller named. The caller's own rights are kept in the
  // Open and tested by Check; a handle asked for with set rights only must still let
  // RegDeleteValueW look for a value below.
  const std::int32_t rc = below_.RegOpenKeyExW(base.below, belowSubKey, 0, platform::kKeyRead | (sam & kViewBits), h);
  if (rc != 0) {
    if (belowCode) *belowCode = rc;
    return look;
  }
  look.exists = true;
  look.node = node;
  look.belowContent = !(node && node->fresh);
  // The handle is handed over only if its content counts. Otherwise it is closed here, except when
  // the open returned the base's own handle, as it can for a predefined root and an empty subkey;
  // closing that would take it from the base.
  if (keepBelow && look.belowContent) {
    *keepBelow = h;
  } else if (h != base.below) {
    (void)below_.RegCloseKey(h);  // a read-only look, nothing to tell
  }
  return look;
}

// Returns the node for a path and makes the missing ones with no flag set. Such a node says
// nothing about its key: it only leads to deeper changes, so the caller must set created, gone or
// fresh. The path and its folded form must be of equal length.
PreviewRegistry::Node& PreviewRegistry::Ensure(const std::wstring& namedRoot,
                                               const std::vector<std::wstring>& namedPath,
                                               const std::vector<std::wstring>& namedFolded) {
  std::wstring root = namedRoot;
  std::vector<std::wstring> path = namedPath, folded = namedFolded;
  Canonical(root, folded, &path);
  auto& slot = roots_[root];
  if (!slot) {
    slot = std::make_unique<Node>();
    slot->name = root;
  }
  Node* node = slot.get();
  for (std::size_t i = 0; i < folded.size(); ++i) {
    auto& child = node->children[folded[i]];
    if (!child) {
      child = std::make_unique<Node>();
      // The name is stored only for a new node, so the spelling first used is the one kept.
      child->name = path[i];
    }
    node = child.get();
  }
  return *node;
}

// Walks the tree anew at each call and makes nothing; null means no change at or below this key.
// It does not call Canonical, so the Open's path must already have gone through it.
PreviewRegistry::Node* PreviewRegistry::NodeOf(const Open& open) const {
  auto it = roots_.find(open.root);
  Node* node = it == roots_.end() ? nullptr : it->second.get();
  for (const std::wstring& part : open.folded) {
    if (node == nullptr) return nullptr;
    auto child = node->children.find(part);
    node = child == node->children.end() ? nullptr : child->second.get();
  }
  return node;
}

// False means the registry below can answer listings and counts directly, with its own codes.
// Children count even if they are only nodes on the way, because one of them may be deleted or
// new.
bool PreviewRegistry::Touched(const Open& open) const {
  if (open.below == platform::kNullHandle) return true;
  const Node* node = NodeOf(open);
  return node && (node->fresh || !node->children.empty() || !node->values.empty());
}

// Keeps the spelling as named, for the change lines.
std::wstring PreviewRegistry::Display(const Open& open) {
  return open.path.empty() ? open.root : open.root + L"\\" + JoinPath(open.path);
}

// The form to compare by: deletions_ holds these strings, and Stale matches them through
// StartsWithKey.
std::wstring PreviewRegistry::FoldedKey(const Open& open) {
  return open.folded.empty() ? open.root : open.root + L"\\" + JoinPath(open.folded);
}

// Builds the merged names once per generation and keeps them in the Open, so enumerating by index
// does not read everything again for each item. A change anywhere in the overlay makes the next
// call rebuild. A new Open has listedAt at the largest value, which forces the first build.
void PreviewRegistry::List(Open& open) {
  if (open.listedAt == generation_) return;
  open.subkeys.clear();
  open.valueNames.clear();
  const Node* node = NodeOf(open);
  const bool belowContent = open.below != platform::kNullHandle && !(node && node->fresh);
  if (belowContent) {
    for (std::uint32_t i = 0;; ++i) {
      std::wstring name;
      const std::int32_t rc = below_.RegEnumKeyExW(open.below, i, kKeyNameChars, name);
      // A name too long for the buffer is passed over, and the loop goes on; another nonzero code
      // ends it.
      if (rc == Code(err::kMoreData)) continue;
      if (rc != 0) break;
      if (node) {
        auto it = node->children.find(FoldName(name));
        // A key deleted and then made again is not skipped here, which is why the insertion
        // further down has to check for names already listed.
        if (it != node->children.end() && it->second->gone && !it->second->created) continue;
      }
      open.subkeys.push_back(name);
    }
    for (std::uint32_t i = 0;; ++i) {
      std::wstring name;
      const std::int32_t rc = below_.RegEnumValueW(open.below, i, kValueNameChars, name);
      if (rc == Code(err::kMoreData)) continue;
      if (rc != 0) break;
      bool deleted = false;
      if (node) {
        const std::wstring folded = FoldName(name);
        for (const ValueChange& v : node->values)
          if (FoldName(v.name) == folded) deleted = v.deleted;
      }
      if (!deleted) open.valueNames.push_back(name);
    }
  }
  if (node) {
    // Keys the preview made go where the hive's index (upper-cased names) puts them.
    for (const auto& [folded, child] : node->children) {
      // Nodes that only lead to a change, or hold changed values, are no new keys: if they exist
      // below, the first loop has already listed them.
      if (!child->created) continue;
      bool listed = false;
      auto at = open.subkeys.end();
      for (auto it = open.subkeys.begin(); it != open.subkeys.end(); ++it) {
        const std::wstring f = FoldName(*it);
        if (f == folded) listed = true;
        // Remembers the first name that sorts after the new one. With Alpha and Delta listed, a
        // new beta folds to BETA, stops at DELTA and goes in before it; if no name is greater, it
        // goes to the end.
        if (at == open.subkeys.end() && f > folded) at = it;
      }
      if (!listed) open.subkeys.insert(at, child->name);
    }
    // A value that was overwritten keeps its place from below; only names not yet listed are
    // added, at the end and in the order of their first change.
    for (const ValueChange& v : node->values) {
      if (v.deleted) continue;
      const std::wstring folded = FoldName(v.name);
      if (std::none_of(open.valueNames.begin(), open.valueNames.end(),
                       [&](const std::wstring& n) { return FoldName(n) == folded; }))
        open.valueNames.push_back(v.name);
    }
  }
  open.listedAt = generation_;
}

// Raises the counter before using it, so the first handle is 0x20004. Setting since to the present
// count of deletions leaves earlier ones without effect on the new handle.
Handle PreviewRegistry::NewHandle(Open open) {
  const Handle h = next_ += 4;
  open.since = deletions_.size();
  open_[h] = std::move(open);
  return h;
}

std::int32_t PreviewRegistry::RegOpenKeyExW(Handle root, const std::wstring& subKey, std::uint32_t,
                                            std::uint32_t sam, Handle& out) {
  out = platform::kNullHandle;
  const Open* base = Resolve(root);
  if (const std::int32_t rc = Check(base, 0); rc != 0) return rc;
  std::vector<std::wstring> parts;
  if (!SplitKey(root, true, subKey, parts)) return Code(err::kBadPathname);
  // A root opened with no subkey is its own handle, so nothing is added to open_ and closing it
  // does nothing.
  if (parts.empty() && platform::IsPredefinedRoot(root)) {
    out = root;
    return 0;
  }
  const std::vector<std::wstring> inView = InView(*base, parts, sam);
  const bool redirected = inView.size() != parts.size();
  const std::vector<std::wstring> folded = Folded(inView);
  Handle belowHandle = platform::kNullHandle;
  // This code stands when the overlay itself says the key is not there; if the registry below was
  // asked and refused, its code replaces it.
  std::int32_t belowCode = Code(err::kFileNotFound);
  // A redirected path already names Wow6432Node, so it is opened in the 64-bit view; otherwise it
  // could be redirected a second time below. A path that was not redirected goes down as the
  // caller wrote it.
  const Look look = Find(*base, folded, redirected ? JoinPath(inView) : subKey,
                         redirected ? platform::kKeyWow6464Key : sam, &belowHandle, &belowCode);
  if (!look.exists) return belowCode;
  Open open;
  open.root = base->root;
  open.path = base->path;
  open.path.insert(open.path.end(), inView.begin(), inView.end());
  open.folded = base->folded;
  open.folded.insert(open.folded.end(), folded.begin(), folded.end());
  Canonical(open.root, open.folded, &open.path);
  open.below = belowHandle;
  open.access = sam & ~kViewBits;
  out = NewHandle(std::move(open));
  return 0;
}

// An existing key is simply opened and no change is recorded. Otherwise the missing keys are
// marked as made, and the new handle has none below, so its content comes from the overlay alone.
std::int32_t PreviewRegistry::RegCreateKeyExW(Handle root, const std::wstring& subKey, std::uint32_t sam, Handle& out) {
  out = platform::kNullHandle;
  const Open* base = Resolve(root);
  if (const std::int32_t rc = Check(base, 0); rc != 0) return rc;
  std::vector<std::wstring> parts;
  if (!SplitKey(root, false, subKey, parts)) return Code(err::kBadPathname);
  const std::vector<std::wstring> inView = InView(*base, parts, sam);
  const bool redirected = inView.size() != parts.size();
  const std::uint32_t belowSam = redirected ? platform::kKeyWow6464Key : sam;
  const std::vector<std::wstring> folded = Folded(inView);
  Open open;
  open.root = base->root;
  open.path = base->path;
  open.path.insert(open.path.end(), inView.begin(), inView.end());
  open.folded = base->folded;
  open.folded.insert(open.folded.end(), folded.begin(), folded.end());
  Canonical(open.root, open.folded, &open.path);
  open.access = sam & ~kViewBits;
  Handle belowHandle = platform::kNullHandle;
  const Look look = Find(*base, folded, JoinPath(inView), belowSam, &belowHandle, nullptr);
  if (look.exists) {
    open.below = belowHandle;
    out = NewHandle(std::move(open));
    return 0;
  }
  // The deepest key that is there; every one after it is made.
  std::size_t depth = 0;
  // For Software\A\B\C with only Software\A there, depth stops at 2, and the next loop makes
  // Software\A\B and Software\A\B\C.
  while (depth < inView.size()) {
    const std::vector<std::wstring> prefix(folded.begin(), folded.begin() + static_cast<std::ptrdiff_t>(depth + 1));
    const std::vector<std::wstring> named(inView.begin(), inView.begin() + static_cast<std::ptrdiff_t>(depth + 1));
    if (!Find(*base, prefix, JoinPath(named), belowSam, nullptr, nullptr).exists) break;
    ++depth;
  }
  for (std::size_t d = depth; d < inView.size(); ++d) {
    std::vector<std::wstring> p = base->path, f = base->folded;
    p.insert(p.end(), inView.begin(), inView.begin() + static_cast<std::ptrdiff_t>(d + 1));
    f.insert(f.end(), folded.begin(), folded.begin() + static_cast<std::ptrdiff_t>(d + 1));
    Node& node = Ensure(base->root, p, f);
    // Leaves fresh as it is: a key deleted earlier has it set, and it must stay so, or the old
    // content below would show up again under the new key.
    node.created = true;
    node.gone = false;
  }
  ++generation_;
  // One line names the deepest key, even when several were made on the way.
  record_.Change(L"create key " + Display(open));
  out = NewHandle(std::move(open));
  return 0;
}

// Passes the question down while the overlay has nothing for the key; otherwise the counts are the
// sizes of the same lists the enumerations index.
std::int32_t PreviewRegistry::RegQueryInfoKeyW(Handle key, std::uint32_t& subKeys, std::uint32_t& values) {
  const Open* found = Resolve(key);
  if (const std::int32_t rc = Check(found, 0); rc != 0) return rc;
  // List stores its result in the Open. The entry lives in a map that is not const; only Resolve
  // hands it out as const.
  Open& open = const_cast<Open&>(*found);
  if (!Touched(open)) return below_.RegQueryInfoKeyW(open.below, subKeys, values);
  List(open);
  subKeys = static_cast<std::uint32_t>(open.subkeys.size());
  values = static_cast<std::uint32_t>(open.valueNames.size());
  return 0;
}

// The index counts in the merged list, so deleting or making a key between two calls can shift the
// items after it, and a caller that deletes while it enumerates must allow for that.
std::int32_t PreviewRegistry::RegEnumKeyExW(Handle key, std::uint32_t index, std::uint32_t maxChars,
                                            std::wstring& name) {
  const Open* found = Resolve(key);
  if (const std::int32_t rc = Check(found, platform::kKeyEnumerateSubKeys); rc != 0) return rc;
  Open& open = const_cast<Open&>(*found);
  if (!Touched(open)) return below_.RegEnumKeyExW(open.below, index, maxChars, name);
  List(open);
  if (index >= open.subkeys.size()) return Code(err::kNoMoreItems);
  // maxChars includes the terminating null: a name of 255 characters needs 256.
  if (open.subkeys[index].size() + 1 > maxChars) return Code(err::kMoreData);
  name = open.subkeys[index];
  return 0;
}

std::int32_t PreviewRegistry::RegEnumValueW(Handle key, std::uint32_t index, std::uint32_t maxChars,
                                            std::wstring& name) {
  const Open* found = Resolve(key);
  if (const std::int32_t rc = Check(found, platform::kKeyQueryValue); rc != 0) return rc;
  Open& open = const_cast<Open&>(*found);
  if (!Touched(open)) return below_.RegEnumValueW(open.below, index, maxChars, name);
  List(open);
  if (index >= open.valueNames.size()) return Code(err::kNoMoreItems);
  if (open.valueNames[index].size() + 1 > maxChars) return Code(err::kMoreData);
  name = open.valueNames[index];
  return 0;
}

// A change kept in the overlay wins over the registry below, and a deleted value answers not found
// even if it is still there below. The registry below is asked only when the overlay has no entry
// and the key's content is not hidden.
std::int32_t PreviewRegistry::RegQueryValueExW(Handle key, const std::wstring& name, std::uint32_t& type,
                                               std::string& data) {
  const Open* open = Resolve(key);
  if (const std::int32_t rc = Check(open, platform::kKeyQueryValue); rc != 0) return rc;
  const Node* node = NodeOf(*open);
  if (node) {
    const std::wstring folded = FoldName(name);
    for (const ValueChange& v : node->values) {
      if (FoldName(v.name) != folded) continue;
      if (v.deleted) return Code(err::kFileNotFound);
      type = v.type;
      data = v.data;
      return 0;
    }
  }
  if (open->below == platform::kNullHandle || (node && node->fresh)) return Code(err::kFileNotFound);
  return below_.RegQueryValueExW(open->below, name, type, data);
}

// Stores the value in the overlay, making the node if needed. A node made this way is not marked
// created, since the key already exists.
std::int32_t PreviewRegistry::RegSetValueExW(Handle key, const std::wstring& name, std::uint32_t type,
                                             const std::string& data) {
  const Open* open = Resolve(key);
  if (const std::int32_t rc = Check(open, platform::kKeySetValue); rc != 0) return rc;
  Node& node = Ensure(open->root, open->path, open->folded);
  const std::wstring folded = FoldName(name);
  auto it = std::find_if(node.values.begin(), node.values.end(),
                         [&](const ValueChange& v) { return FoldName(v.name) == folded; });
  // One entry per folded name: setting Path and then PATH changes the first entry, which keeps its
  // name and place and loses its deleted mark.
  if (it == node.values.end()) it = node.values.insert(node.values.end(), ValueChange{name, false, type, data});
  *it = ValueChange{it->name, false, type, data};
  ++generation_;
  record_.Change(L"set value " + Display(*open) + L"\\" + name);
  return 0;
}

std::int32_t PreviewRegistry::RegDeleteValueW(Handle key, const std::wstring& name) {
  const Open* open = Resolve(key);
  if (const std::int32_t rc = Check(open, platform::kKeySetValue); rc != 0) return rc;
  // The value is there when the preview set it, or the machine below holds it and the preview
  // neither deleted it nor hid the key's content.
  const Node* known = NodeOf(*open);
  // Looks without making nodes, so that a failed deletion leaves the overlay unchanged; Ensure
  // comes only once the value is known to be present.
  const std::wstring wanted = FoldName(name);
  bool decided = false, present = false;
  if (known)
    for (const ValueChange& v : known->values)
      if (FoldName(v.name) == wanted) decided = true, present = !v.deleted;
  if (!decided && open->below != platform::kNullHandle && !(known && known->fresh)) {
    std::uint32_t type = 0;
    std::string data;
    present = below_.RegQueryValueExW(open->below, name, type, data) == 0;
  }
  if (!present) return Code(err::kFileNotFound);
  Node& node = Ensure(open->root, open->path, open->folded);
  const std::wstring folded = FoldName(name);
  auto it = std::find_if(node.values.begin(), node.values.end(),
                         [&](const ValueChange& v) { return FoldName(v.name) == folded; });
  // The entry stays as a mark even for a value that existed only in the overlay. For one that
  // exists below, this mark is what hides it.
  if (it == node.values.end()) it = node.values.insert(node.values.end(), ValueChange{name, true, 0, {}});
  it->deleted = true;
  it->data.clear();
  ++generation_;
  record_.Change(L"delete value " + Display(*open) + L"\\" + name);
  return 0;
}

// Passes no view, so the path is read in the process's own.
std::int32_t PreviewRegistry::SHDeleteKeyW(Handle root, const std::wstring& subKey) {
  return DeleteKey(root, subKey, L"delete key ");
}

// Works through the preview's own open and query, so content the preview already deleted does not
// count. If a key holds one value and that was deleted before, it passes as empty.
bool PreviewRegistry::TakeAway(const std::wstring& machineSubKey, bool onlyIfEmpty, const std::wstring& program,
                               std::uint32_t view) {
  if (onlyIfEmpty) {
    Handle key = platform::kNullHandle;
    // The view must be the same here and in the deletion, or one key would be tested and another
    // taken away.
    if (RegOpenKeyExW(platform::kHkeyLocalMachine, machineSubKey, 0, platform::kKeyRead | (view & kViewBits), key) != 0)
      return false;
    std::uint32_t subKeys = 1, values = 1;
    const bool empty = RegQueryInfoKeyW(key, subKeys, values) == 0 && subKeys == 0 && values == 0;
    (void)RegCloseKey(key);  // one of the preview's own handles
    if (!empty) return false;
  }
  return DeleteKey(platform::kHkeyLocalMachine, machineSubKey, program + L" takes away key ", view & kViewBits) == 0;
}

// With a subkey, marks that key as gone, drops its nodes and notes the deletion for older handles.
// A key that is not there returns the code and changes nothing. The line argument goes before the
// key's name in the change record.
std::int32_t PreviewRegistry::DeleteKey(Handle root, const std::wstring& subKey, const std::wstring& line,
                                        std::uint32_t view) {
  const Open* base = Resolve(root);
  if (const std::int32_t rc = Check(base, 0); rc != 0) return rc;
  std::vector<std::wstring> parts;
  if (!SplitKey(root, true, subKey, parts)) return Code(err::kBadPathname);
  if (parts.empty()) {
    // Naming no subkey empties the key and keeps it, as the shell does.
    Open copy = *base;
    // Forces a new listing on the copy and leaves the base's cached one alone. It must happen
    // before the node is cleared, or there would be nothing left to count.
    copy.listedAt = ~std::uint64_t(0);
    List(copy);
    const bool hadContent = !copy.subkeys.empty() || !copy.valueNames.empty();
    Node& node = Ensure(base->root, base->path, base->folded);
    // Hides the content below without marking the key as gone, so the key itself still opens.
    node.fresh = true;
    node.children.clear();
    node.values.clear();
    // With self false, handles to subkeys fail from now on, while the handle that was emptied goes
    // on working.
    deletions_.push_back({FoldedKey(*base), false});
    ++generation_;
    if (hadContent) record_.Change(L"empty key " + Display(*base));
    return 0;
  }
  const std::vector<std::wstring> inView = InView(*base, parts, view);
  const bool redirected = inView.size() != parts.size();
  const std::vector<std::wstring> folded = Folded(inView);
  std::int32_t belowCode = Code(err::kFileNotFound);
  if (!Find(*base, folded, redirected ? JoinPath(inView) : subKey, redirected ? platform::kKeyWow6464Key : view, nullptr,
            &belowCode)
           .exists)
    return belowCode;
  Open target;
  target.root = base->root;
  target.path = base->path;
  target.path.insert(target.path.end(), inView.begin(), inView.end());
  target.folded = base->folded;
  target.folded.insert(target.folded.end(), folded.begin(), folded.end());
  Canonical(target.root, target.folded, &target.path);
  Node& node = Ensure(target.root, target.path, target.folded);
  node.gone = true;
  node.created = false;
  // Kept for a later RegCreateKeyExW, which clears gone but not this: the key then starts out
  // empty.
  node.fresh = true;
  // Changes made under the key must go too, or they would reappear if it were made again.
  node.children.clear();
  node.values.clear();
  deletions_.push_back({FoldedKey(target), true});
  ++generation_;
  record_.Change(line + Display(target));
  return 0;
}

// Does not go through Check, so a handle whose key was deleted can still be closed. Closing a
// handle twice answers invalid handle, as the first close removed its entry.
std::int32_t PreviewRegistry::RegCloseKey(Handle key) {
  if (platform::IsPredefinedRoot(key)) return 0;
  auto it = open_.find(key);
  if (it == open_.end()) return Code(err::kInvalidHandle);
  if (it->second.below != platform::kNullHandle) (void)below_.RegCloseKey(it->second.below);  // read-only handle
  open_.erase(it);
  return 0;
}

}  // namespace preview
