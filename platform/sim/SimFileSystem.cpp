/*
 * Keeps a whole file tree in one map from folded path to node; parents, children and subtrees are
 * found by comparing keys rather than through links between nodes. A path first becomes a key,
 * with Resolve holding the rules for links and Redirected those for 32-bit processes. Calls such
 * as DeleteFileW then consult the scripted faults, check existence, attributes and sharing, and
 * only after that change the map and record the change. Files and runtime streams share one table
 * of open handles, told apart by a flag, and refer to their node by key.
 */
#include "SimFileSystem.h"

#include <algorithm>

#include "text/Text.h"
#include "CaseTable.h"

using platform::Handle;
using platform::kInvalidHandle;
namespace err = platform::err;

namespace sim {
namespace {

// The C runtime error numbers StreamOpen returns; the matching Windows code goes into the last
// error.
constexpr int kEnoent = 2;
constexpr int kEacces = 13;

bool IsAbsolute(const std::wstring& key) { return key.size() >= 3 && key[1] == L':' && key[2] == L'\\'; }

bool HasWildcard(const std::wstring& s) { return s.find_first_of(L"*?") != std::wstring::npos; }

// Case-insensitive match of `name` against a pattern of '*' and '?'.
bool WildMatch(const std::wstring& pattern, const std::wstring& name) {
  const std::wstring p = UpperName(pattern), n = UpperName(name);
  // star is the position of the last '*' seen and mark the place in the name up to which it has
  // swallowed characters. On a mismatch the match returns to just after the star and lets it take
  // one more. For *B against ABB, the star takes A, B matches too early, then the star takes AB
  // and the last B fits.
  std::size_t pi = 0, ni = 0, star = std::wstring::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == L'?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == L'*') {
      star = pi++;
      mark = ni;
    } else if (star != std::wstring::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == L'*') ++pi;
  // "*.*" matches names without a dot too, as Windows does.
  if (pi < p.size() && p.substr(pi) == L".*") pi = p.size();
  return pi == p.size();
}

// The order NTFS (and Wine) list a folder in: names compared in upper case.
bool ListOrder(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return UpperChar(x) < UpperChar(y); });
}

std::wstring LastName(const std::wstring& path) {
  const auto pos = path.find_last_of(L"\\/");
  return pos == std::wstring::npos ? path : path.substr(pos + 1);
}

}  // namespace

SimFileSystem::SimFileSystem(Kernel& kernel) : kernel_(kernel) {
  // The root is there from the start, because creating anything directly below it requires the
  // parent's node to exist.
  nodes_[FoldPath(L"C:\\")] = Node{L"C:\\", true, platform::kFileAttributeDirectory, {}, kernel_.clock, {}};
}

std::wstring SimFileSystem::Parent(const std::wstring& key) {
  if (key.size() <= 3) return {};
  const auto pos = key.find_last_of(L'\\');
  if (pos == std::wstring::npos) return {};
  return pos == 2 ? key.substr(0, 3) : key.substr(0, pos);
}

// Expects a resolved key. A parent that is itself a link does not count as a folder, since nothing
// is stored below a link's own name.
bool SimFileSystem::ParentIsDir(const std::wstring& key) const {
  auto it = nodes_.find(Parent(key));
  return it != nodes_.end() && it->second.dir && it->second.linkTarget.empty();
}

// Replaces the first link found on the path and starts over, because the target may run through
// further links. With C:\L leading to C:\T, C:\L\F becomes C:\T\F. The limit of 63 rounds ends
// links that point at each other. With followLast false a link in the last place stays, which lets
// callers delete or inspect the link itself.
std::wstring SimFileSystem::Resolve(std::wstring key, bool followLast) const {
  for (int links = 0; links < 63; ++links) {
    bool redirected = false;
    // Each name on the way, shortest prefix first: "c:\a", then "c:\a\b".
    for (std::size_t pos = key.find(L'\\', 3);; pos = key.find(L'\\', pos + 1)) {
      const bool last = pos == std::wstring::npos;
      if (last && !followLast) break;
      auto it = nodes_.find(last ? key : key.substr(0, pos));
      if (it != nodes_.end() && !it->second.linkTarget.empty()) {
        const std::wstring& target = it->second.linkTarget;
        const std::wstring rest = last ? std::wstring() : key.substr(target.back() == L'\\' ? pos + 1 : pos);
        key = target + rest;
        redirected = true;
        break;
      }
      if (last) break;
    }
    if (!redirected) break;
  }
  return key;
}

std::wstring SimFileSystem::Redirected(const std::wstring& key) const {
  if (!kernel_.Wow64Process()) return key;
  const std::wstring windows = FoldPath(WindowsDirectory());
  // The folder itself or a path below it: the rest after the folder's name.
  const auto below = [&key](const std::wstring& folder, std::wstring& rest) {
    // The character after the folder's name must be a separator, so a name that only begins with
    // SYSTEM32 is left alone.
    if (key.compare(0, folder.size(), folder) != 0 || (key.size() > folder.size() && key[folder.size()] != L'\\'))
      return false;
    rest = key.substr(folder.size());
    return true;
  };
  std::wstring rest;
  // Sysnative is a 32-bit process's way to the real System32, so it is answered before the
  // redirection below can apply.
  if (below(windows + L"\\SYSNATIVE", rest)) return windows + L"\\SYSTEM32" + rest;
  if (!below(windows + L"\\SYSTEM32", rest)) return key;
  // The folders Windows 7 and later leave to every process alike.
  for (const wchar_t* shared : {L"\\CATROOT", L"\\CATROOT2", L"\\DRIVERSTORE", L"\\DRIVERS\\ETC", L"\\LOGFILES", L"\\SPOOL"}) {
    const std::wstring folder = shared;
    // The same boundary test as above: \SPOOL covers itself and what is below it but not \SPOOLER,
    // which is also why CATROOT2 needs its own entry.
    if (rest.compare(0, folder.size(), folder) == 0 && (rest.size() == folder.size() || rest[folder.size()] == L'\\'))
      return key;
  }
  // For example, C:\WINDOWS\SYSTEM32\DRIVERS\A.SYS goes to C:\WINDOWS\SYSWOW64\DRIVERS\A.SYS, as
  // only the ETC folder below DRIVERS is shared.
  return windows + L"\\SYSWOW64" + rest;
}

// Gives the spelling a new node is stored and listed under, while the key is used for lookup. It
// reads the parent's node, so the parent has to be in the map first for its spelling to be used.
std::wstring SimFileSystem::NameAt(const std::wstring& key, const std::wstring& path) const {
  auto parent = nodes_.find(Parent(key));
  if (key == FoldPath(path) && parent == nodes_.end()) {
    // A name is kept without the separators a caller put after it ("C:\\Tools\\"), as a
    // listing shows it: a node whose last name is empty would list as "".
    const std::size_t end = path.find_last_not_of(L"\\/");
    if (end == std::wstring::npos || end + 1 == path.size() || (end == 1 && path[1] == L':')) return path;
    return path.substr(0, end + 1);
  }
  // Below a folder that is there, the folder's own name and this node's last name, as Windows
  // keeps a name per folder: neither the caller's spelling of the folders on the way nor its
  // doubled separators become part of the new node's name.
  if (parent == nodes_.end()) return path;
  const std::wstring& folder = parent->second.name;
  std::wstring last = LastName(path.substr(0, path.find_last_not_of(L"\\/") + 1));
  // A link as the last name: the node is its target's (whose own spelling is not kept).
  if (FoldPath(last) != LastName(key)) last = LastName(key);
  // A root's name already ends in a separator, so none is added there.
  return folder + (folder.back() == L'\\' ? L"" : L"\\") + last;
}

void SimFileSystem::PlantDir(const std::wstring& path) {
  // A path that is not absolute is ignored without any sign to the caller.
  if (!IsAbsolute(FoldPath(path))) return;
  if (FoldPath(path).size() > 3) PlantDir(path.substr(0, path.find_last_of(L"\\/", path.find_last_not_of(L"\\/"))));
  const std::wstring key = StoredKey(path, true);
  // Whatever is already at the key stays as it is, with its attributes and time.
  if (nodes_.count(key) == 0)
    nodes_[key] = Node{NameAt(key, path), true, platform::kFileAttributeDirectory, {}, kernel_.clock, {}};
}

void SimFileSystem::PlantFile(const std::wstring& path, const std::string& content, std::uint32_t attributes) {
  PlantDir(path.substr(0, path.find_last_of(L"\\/")));
  const std::wstring key = StoredKey(path, true);
  // Replaces a node already there completely: content, attributes, time and spelling.
  nodes_[key] = Node{NameAt(key, path), false, attributes, content, kernel_.clock, {}};
}

void SimFileSystem::PlantJunction(const std::wstring& link, const std::wstring& target) {
  PlantDir(target);
  PlantDir(link.substr(0, link.find_last_of(L"\\/")));
  // The last name is not followed, so planting over an existing link changes that link and not the
  // folder it leads to.
  const std::wstring key = StoredKey(link, false);
  nodes_[key] = Node{NameAt(key, link), true, platform::kFileAttributeDirectory | platform::kFileAttributeReparsePoint,
                     {}, kernel_.clock, FoldPath(target)};
}

// Unlike PlantJunction, this does not create the target, so a link that leads nowhere can be set
// up.
void SimFileSystem::PlantFileLink(const std::wstring& link, const std::wstring& target) {
  PlantDir(link.substr(0, link.find_last_of(L"\\/")));
  const std::wstring key = StoredKey(link, false);
  nodes_[key] = Node{NameAt(key, link), false, platform::kFileAttributeArchive | platform::kFileAttributeReparsePoint,
                     {}, kernel_.clock, FoldPath(target)};
}

// Looks at the link itself, so a link counts as existing even when its target is gone.
bool SimFileSystem::Exists(const std::wstring& path) const { return nodes_.count(StoredKey(path, false)) != 0; }

bool SimFileSystem::IsDir(const std::wstring& path) const {
  auto it = nodes_.find(StoredKey(path, false));
  return it != nodes_.end() && it->second.dir;
}

// Follows a link to its target. A missing file and an empty one both give an empty string; Exists
// tells them apart.
std::string SimFileSystem::Content(const std::wstring& path) const {
  auto it = nodes_.find(StoredKey(path, true));
  return it == nodes_.end() ? std::string() : it->second.content;
}

Handle SimFileSystem::HoldOpen(const std::wstring& path) {
  // Sharing nothing makes later opens for reading or writing, and deletes and moves, fail with a
  // sharing violation until the handle is closed. A missing file gives the invalid handle, and
  // then nothing is marked as held.
  const Handle h = CreateFileW(path, platform::kGenericRead, 0, platform::kOpenExisting, 0);
  if (auto it = open_.find(h); it != open_.end()) it->second.held = true;
  return h;
}

// The path itself is in the result along with everything below it, so an empty folder gives one
// entry. The separator test keeps C:\AB out of the list for C:\A.
std::vector<std::wstring> SimFileSystem::List(const std::wstring& path) const {
  const std::wstring key = StoredKey(path, false);
  std::vector<std::wstring> out;
  for (const auto& [k, node] : nodes_) {
    if (k == key || (k.size() > key.size() && k.compare(0, key.size(), key) == 0 &&
                     (key.back() == L'\\' || k[key.size()] == L'\\')))
      out.push_back(node.name);
  }
  return out;
}

// Takes the path and its subtree out directly: no scripted fault, no record, and neither read-only
// attributes nor open handles stop it. A path that is not there changes nothing, and a link goes
// without its target.
void SimFileSystem::Remove(const std::wstring& path) {
  const std::wstring key = StoredKey(path, false);
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    const std::wstring& k = it->first;
    const bool below = k == key || (k.size() > key.size() && k.compare(0, key.size(), key) == 0 &&
                                    (key.back() == L'\\' || k[key.size()] == L'\\'));
    it = below ? nodes_.erase(it) : std::next(it);
  }
}

std::uint32_t SimFileSystem::GetTempPathW(std::uint32_t bufferChars, std::wstring& out) {
  if (auto code = kernel_.TakeFault("GetTempPathW", L"")) {
    kernel_.lastError = *code;
    return 0;
  }
  // The two lengths differ by the null: a path of 10 characters needs a buffer of 11 and answers
  // 11 when it does not fit, but 10 once copied. A result above bufferChars therefore means too
  // small, and out is then untouched. The two directory calls below follow the same rule.
  if (tempPath.size() + 1 > bufferChars) return static_cast<std::uint32_t>(tempPath.size() + 1);
  out = tempPath;
  return static_cast<std::uint32_t>(out.size());
}

std::uint32_t SimFileSystem::GetSystemDirectoryW(std::uint32_t bufferChars, std::wstring& out) {
  if (auto code = kernel_.TakeFault("GetSystemDirectoryW", L"")) {
    kernel_.lastError = *code;
    return 0;
  }
  if (systemDirectory.size() + 1 > bufferChars) return static_cast<std::uint32_t>(systemDirectory.size() + 1);
  out = systemDirectory;
  return static_cast<std::uint32_t>(out.size());
}

std::uint32_t SimFileSystem::GetWindowsDirectoryW(std::uint32_t bufferChars, std::wstring& out) {
  if (auto code = kernel_.TakeFault("GetWindowsDirectoryW", L"")) {
    kernel_.lastError = *code;
    return 0;
  }
  const std::wstring windows = WindowsDirectory();
  if (windows.size() + 1 > bufferChars) return static_cast<std::uint32_t>(windows.size() + 1);
  out = windows;
  return static_cast<std::uint32_t>(out.size());
}

// Tests the link itself and leaves the last error alone. A path with a wildcard never exists, even
// if files would match it.
bool SimFileSystem::PathFileExistsW(const std::wstring& path) {
  if (HasWildcard(path)) return false;
  return nodes_.count(Key(path, false)) != 0;
}

// The code is the return value, and the last error is not set. All checks come before PlantDir, so
// a refusal leaves no part of the path created.
int SimFileSystem::SHCreateDirectoryExW(const std::wstring& path) {
  const std::wstring key = Key(path, true);
  if (auto code = kernel_.TakeFault("SHCreateDirectoryExW", path)) return static_cast<int>(*code);
  if (!IsAbsolute(key)) return static_cast<int>(err::kBadPathname);
  auto it = nodes_.find(key);
  if (it != nodes_.end()) return static_cast<int>(it->second.dir ? err::kAlreadyExists : err::kFileExists);
  // Every existing ancestor must be a folder.
  for (std::wstring p = Parent(key); !p.empty(); p = Parent(p)) {
    // Ancestors that are missing are passed over, as they will be created; a file among them is
    // what stops the call.
    auto a = nodes_.find(p);
    if (a != nodes_.end() && !a->second.dir) return static_cast<int>(err::kPathNotFound);
  }
  PlantDir(path);
  kernel_.Record(L"SHCreateDirectoryExW " + path);
  return 0;
}

bool SimFileSystem::CreateDirectoryW(const std::wstring& path) {
  const std::wstring key = Key(path, false);
  if (auto code = kernel_.TakeFault("CreateDirectoryW", path)) return kernel_.FailWith(*code);
  if (!IsAbsolute(key)) return kernel_.FailWith(err::kPathNotFound);
  if (nodes_.count(key)) return kernel_.FailWith(err::kAlreadyExists);
  // Creates one level only: a missing parent is an error here, where SHCreateDirectoryExW would
  // create it.
  if (!ParentIsDir(key)) return kernel_.FailWith(err::kPathNotFound);
  nodes_[key] = Node{NameAt(key, path), true, platform::kFileAttributeDirectory, {}, kernel_.clock, {}};
  kernel_.Record(L"CreateDirectoryW " + nodes_[key].name);
  return true;
}

// List counts the folder itself, so 1 means empty and anything above it is refused. A missing path
// answers differently depending on whether its parent is there.
bool SimFileSystem::RemoveDirectoryW(const std::wstring& path) {
  const std::wstring key = Key(path, false);
  if (auto code = kernel_.TakeFault("RemoveDirectoryW", path)) return kernel_.FailWith(*code);
  auto it = nodes_.find(key);
  if (it == nodes_.end()) return kernel_.FailWith(ParentIsDir(key) ? err::kFileNotFound : err::kPathNotFound);
  if (!it->second.dir) return kernel_.FailWith(err::kDirectory);
  // A junction goes as a link, whatever its target holds: nothing is kept below its own name.
  if (List(path).size() > 1) return kernel_.FailWith(err::kDirNotEmpty);
  // Copied because the erase destroys the node it belongs to.
  const std::wstring name = it->second.name;
  nodes_.erase(it);
  kernel_.Record(L"RemoveDirectoryW " + name);
  return true;
}

std::uint32_t SimFileSystem::GetFileAttributesW(const std::wstring& path) {
  if (auto code = kernel_.TakeFault("GetFileAttributesW", path)) {
    kernel_.lastError = *code;
    return platform::kInvalidFileAttributes;
  }
  const std::wstring key = Key(path, false);
  if (HasWildcard(key)) {
    kernel_.lastError = err::kInvalidName;
    return platform::kInvalidFileAttributes;
  }
  auto it = nodes_.find(key);
  if (it == nodes_.end()) {
    kernel_.lastError = ParentIsDir(key) ? err::kFileNotFound : err::kPathNotFound;
    return platform::kInvalidFileAttributes;
  }
  // A link answers with its own attributes, the reparse one included, not with those of its
  // target.
  return it->second.attributes;
}

bool SimFileSystem::SetFileAttributesW(const std::wstring& path, std::uint32_t attributes) {
  auto it = nodes_.find(Key(path, false));
  if (it == nodes_.end()) return kernel_.FailWith(err::kFileNotFound);
  // Neither the folder nor the reparse attribute is set or cleared this way.
  const std::uint32_t kept = platform::kFileAttributeDirectory | platform::kFileAttributeReparsePoint;
  // The caller's bits are taken except the two kept ones, which come from the node. Setting
  // read-only on a folder thus leaves it a folder, and passing the folder bit for a file does not
  // turn it into one.
  it->second.attributes = (attributes & ~kept) | (it->second.attributes & kept);
  // A file left with no attribute reads back as normal, since 0 is not reported for a file.
  if (!it->second.dir && it->second.attributes == 0) it->second.attributes = platform::kFileAttributeNormal;
  return true;
}

// Sharing must hold both ways with each open handle on the key: the earlier one must share what is
// asked for now, and the new one must share the access already held. If a reader shares only
// reading, a new writer is refused even when it shares everything. Delete sharing is judged by
// OpenWithoutDeleteShare.
bool SimFileSystem::SharingAllows(const std::wstring& key, std::uint32_t access, std::uint32_t share) const {
  for (const auto& [h, f] : open_) {
    if (f.key != key) continue;
    const bool wantRead = access & platform::kGenericRead, wantWrite = access & platform::kGenericWrite;
    if ((wantRead && !(f.share & platform::kFileShareRead)) || (wantWrite && !(f.share & platform::kFileShareWrite)))
      return false;
    if (((f.access & platform::kGenericRead) && !(share & platform::kFileShareRead)) ||
        ((f.access & platform::kGenericWrite) && !(share & platform::kFileShareWrite)))
      return false;
  }
  return true;
}

// Also finds handles on files below the key, with the separator test keeping out names that merely
// begin alike. One such handle is enough to block a delete or move.
bool SimFileSystem::OpenWithoutDeleteShare(const std::wstring& key) const {
  for (const auto& [h, f] : open_) {
    if (f.key.size() >= key.size() && f.key.compare(0, key.size(), key) == 0 &&
        (f.key.size() == key.size() || f.key[key.size()] == L'\\') && !(f.share & platform::kFileShareDelete))
      return true;
  }
  return false;
}

bool SimFileSystem::DeleteFileW(const std::wstring& path) {
  const std::wstring key = Key(path, false);
  if (auto code = kernel_.TakeFault("DeleteFileW", path)) return kernel_.FailWith(*code);
  if (HasWildcard(key)) return kernel_.FailWith(err::kInvalidName);
  auto it = nodes_.find(key);
  if (it == nodes_.end()) return kernel_.FailWith(ParentIsDir(key) ? err::kFileNotFound : err::kPathNotFound);
  // Comes before the sharing check, so a read-only file that is also open answers access denied.
  // Junctions are folders and are refused here as well.
  if (it->second.dir || (it->second.attributes & platform::kFileAttributeReadOnly))
    return kernel_.FailWith(err::kAccessDenied);
  if (OpenWithoutDeleteShare(key)) return kernel_.FailWith(err::kSharingViolation);
  const std::wstring name = it->second.name;
  nodes_.erase(it);
  kernel_.Record(L"DeleteFileW " + name);
  return true;
}

Handle SimFileSystem::FindFirstFileW(const std::wstring& pattern, platform::FindData& data) {
  if (auto code = kernel_.TakeFault("FindFirstFileW", pattern)) {
    kernel_.lastError = *code;
    return kInvalidHandle;
  }
  const auto cut = pattern.find_last_of(L"\\/");
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : pattern.substr(0, cut + 1);
  const std::wstring namePattern = cut == std::wstring::npos ? pattern : pattern.substr(cut + 1);
  const std::wstring folderKey = Key(folder, true);
  auto dir = nodes_.find(folderKey);
  // The pattern needs a folder part; a bare name is refused, as there is no current directory to
  // search.
  if (folder.empty() || dir == nodes_.end() || !dir->second.dir || !dir->second.linkTarget.empty()) {
    kernel_.lastError = err::kPathNotFound;
    return kInvalidHandle;
  }
  Search search;
  // A drive root has no dot entries. Elsewhere they come first and must match the pattern like any
  // other name.
  if (folderKey.size() > 3) {
    for (const wchar_t* dot : {L".", L".."})
      if (WildMatch(namePattern, dot))
        search.entries.push_back(platform::FindData{platform::kFileAttributeDirectory, dot});
  }
  // The whole result is gathered now, so files created or deleted during the search do not alter
  // it, and a caller may delete what it is listing.
  for (const std::wstring& k : Children(folderKey)) {
    const Node& node = nodes_.at(k);
    const std::wstring name = LastName(node.name);
    if (name.empty()) continue;  // Windows lists no thing without a name
    if (WildMatch(namePattern, name)) search.entries.push_back(platform::FindData{node.attributes, name});
  }
  if (search.entries.empty()) {
    kernel_.lastError = err::kFileNotFound;
    return kInvalidHandle;
  }
  data = search.entries[0];
  // The first entry was handed out above, so FindNextFileW goes on with the second.
  search.next = 1;
  const Handle h = kernel_.NewHandle();
  searches_[h] = std::move(search);
  return h;
}

bool SimFileSystem::FindNextFileW(Handle find, platform::FindData& data) {
  auto it = searches_.find(find);
  if (it == searches_.end()) return kernel_.FailWith(err::kInvalidHandle);
  if (it->second.next >= it->second.entries.size()) return kernel_.FailWith(err::kNoMoreFiles);
  data = it->second.entries[it->second.next++];
  return true;
}

bool SimFileSystem::FindClose(Handle find) {
  if (searches_.erase(find) == 0) return kernel_.FailWith(err::kInvalidHandle);
  return true;
}

// Returns keys in display order. Sorting by the stored names' upper case gives callers the order a
// folder listing has, whatever order the map keeps.
std::vector<std::wstring> SimFileSystem::Children(const std::wstring& folderKey) const {
  std::vector<std::wstring> keys;
  for (const auto& [k, node] : nodes_)
    if (k.size() > folderKey.size() && Parent(k) == folderKey) keys.push_back(k);
  std::sort(keys.begin(), keys.end(), [this](const std::wstring& a, const std::wstring& b) {
    return ListOrder(LastName(nodes_.at(a).name), LastName(nodes_.at(b).name));
  });
  return keys;
}

// The key must be in the map, as at() throws otherwise. checkFault is false for the path the
// caller named, because ShellDelete has already asked for its fault; asking again could use up a
// second scripted one.
int SimFileSystem::DeleteTree(const std::wstring& key, bool checkFault) {
  // Depth first in listing order, each folder emptied before it goes; the first
  // failure ends the operation and leaves the rest, as the shell does.
  const Node node = nodes_.at(key);
  // A junction is removed as a link: the shell never enters it.
  if (node.dir && node.linkTarget.empty()) {
    // Children returns a copy of the keys, so erasing nodes inside the loop does not disturb it.
    for (const std::wstring& child : Children(key))
      if (const int rc = DeleteTree(child, true)) return rc;
  } else if (OpenWithoutDeleteShare(key)) {
    return static_cast<int>(err::kSharingViolation);
  }
  if (checkFault)
    if (auto code = kernel_.TakeFault("SHFileOperationW", node.name)) return static_cast<int>(*code);
  // Erased last, after the contents are gone. A failure further down returns before this point, so
  // the folder stays along with whatever was not yet reached.
  nodes_.erase(key);
  kernel_.Record(L"SHFileOperationW delete " + node.name);
  return 0;
}

int SimFileSystem::SHFileOperationW(std::uint32_t func, const std::wstring& fromList, std::uint16_t) {
  // The shell leaves the thread's last error at 0 whatever it answers (measured under Wine).
  const int rc = ShellDelete(func, fromList);
  kernel_.lastError = 0;
  return rc;
}

// The list holds paths divided by nulls, and an empty entry ends it: A, null, B, null, null names
// two paths. An empty list succeeds without doing anything. Paths are handled in order and the
// first failure stops the call, leaving earlier ones deleted.
int SimFileSystem::ShellDelete(std::uint32_t func, const std::wstring& fromList) {
  if (func != platform::kFoDelete) return static_cast<int>(err::kInvalidParameter);
  std::size_t start = 0;
  while (start < fromList.size() && fromList[start] != L'\0') {
    std::size_t end = fromList.find(L'\0', start);
    // A last path without its null is still accepted.
    if (end == std::wstring::npos) end = fromList.size();
    const std::wstring path = fromList.substr(start, end - start);
    start = end + 1;
    if (auto code = kernel_.TakeFault("SHFileOperationW", path)) return static_cast<int>(*code);
    const std::wstring key = Key(path, false);
    if (nodes_.count(key) == 0) return ParentIsDir(key) ? static_cast<int>(err::kFileNotFound) : platform::shell::kDeInvalidFiles;
    if (const int rc = DeleteTree(key, false)) return rc;
  }
  return 0;
}

std::int32_t SimFileSystem::SHGetFolderPathW(int csidl, std::uint32_t, std::wstring& out) {
  // The fault's code is returned as the result itself; the last error is not involved.
  if (auto code = kernel_.TakeFault("SHGetFolderPathW", L"")) return static_cast<std::int32_t>(*code);
  if (csidl == platform::kCsidlAppData) {
    out = appData;
  } else if (csidl == platform::kCsidlLocalAppData) {
    out = localAppData;
  } else {
    out.clear();
    return platform::hr::kInvalidArg;
  }
  return platform::hr::kOk;
}

Handle SimFileSystem::CreateFileW(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                                  std::uint32_t disposition, std::uint32_t attributes) {
  // Follows a link in the last place, so opening a file link opens its target.
  const std::wstring key = Key(path, true);
  if (auto code = kernel_.TakeFault("CreateFileW", path)) {
    kernel_.lastError = *code;
    return kInvalidHandle;
  }
  auto it = nodes_.find(key);
  const bool existed = it != nodes_.end();
  if (existed && it->second.dir) {
    kernel_.lastError = err::kAccessDenied;
    return kInvalidHandle;
  }
  if (!existed && disposition == platform::kOpenExisting) {
    kernel_.lastError = ParentIsDir(key) ? err::kFileNotFound : err::kPathNotFound;
    return kInvalidHandle;
  }
  if (!existed && !ParentIsDir(key)) {
    kernel_.lastError = err::kPathNotFound;
    return kInvalidHandle;
  }
  if (existed && (access & platform::kGenericWrite) && (it->second.attributes & platform::kFileAttributeReadOnly)) {
    kernel_.lastError = err::kAccessDenied;
    return kInvalidHandle;
  }
  // Checked before anything changes, so a refused open with create-always does not empty a file
  // that someone else holds.
  if (!SharingAllows(key, access, share)) {
    kernel_.lastError = err::kSharingViolation;
    return kInvalidHandle;
  }
  if (!existed) {
    nodes_[key] = Node{NameAt(key, path), false, attributes ? attributes : platform::kFileAttributeNormal, {},
                       kernel_.clock, {}};
    kernel_.Record(L"CreateFileW " + nodes_[key].name);
  } else if (disposition == platform::kCreateAlways) {
    // Only content and time are reset; the attributes given by the caller apply to new files
    // alone.
    it->second.content.clear();
    it->second.written = kernel_.clock;
  }
  // Success leaves a meaningful code too: create-always over an existing file gives already
  // exists, which tells the caller it replaced something. Other opens clear it.
  kernel_.lastError = existed && disposition == platform::kCreateAlways ? err::kAlreadyExists : 0;
  const Handle h = kernel_.NewHandle();
  // The closing false marks this as a file handle. The stream calls refuse it, just as the file
  // calls refuse handles from StreamOpen.
  open_[h] = OpenFile{key, access, share, false};
  return h;
}

bool SimFileSystem::WriteFile(Handle file, const std::string& bytes) {
  auto it = open_.find(file);
  if (it == open_.end() || it->second.stream) return kernel_.FailWith(err::kInvalidHandle);
  if (!(it->second.access & platform::kGenericWrite)) return kernel_.FailWith(err::kAccessDenied);
  Node& node = nodes_[it->second.key];
  // There is no file position: each write adds to the end, so consecutive writes build up the
  // content in order.
  node.content += bytes;
  node.written = kernel_.clock;
  return true;
}

// Hands over the whole content at once, and a second read gives the same bytes again, since no
// position is kept.
bool SimFileSystem::ReadFile(Handle file, std::string& bytes) {
  auto it = open_.find(file);
  if (it == open_.end() || it->second.stream) return kernel_.FailWith(err::kInvalidHandle);
  if (!(it->second.access & platform::kGenericRead)) return kernel_.FailWith(err::kAccessDenied);
  if (auto code = kernel_.TakeFault("ReadFile", nodes_[it->second.key].name)) return kernel_.FailWith(*code);
  bytes = nodes_[it->second.key].content;
  return true;
}

bool SimFileSystem::GetFileLastWriteLocalTime(Handle file, platform::LocalTime& out) {
  auto it = open_.find(file);
  if (it == open_.end() || it->second.stream) return kernel_.FailWith(err::kInvalidHandle);
  // The fault goes by the name GetFileTime and the file's stored name, not by this method's name.
  if (auto code = kernel_.TakeFault("GetFileTime", nodes_[it->second.key].name)) return kernel_.FailWith(*code);
  out = nodes_[it->second.key].written;
  return true;
}

bool SimFileSystem::SetFileLastWriteLocalTime(Handle file, const platform::LocalTime& time) {
  auto it = open_.find(file);
  if (it == open_.end() || it->second.stream) return kernel_.FailWith(err::kInvalidHandle);
  Node& node = nodes_[it->second.key];
  if (auto code = kernel_.TakeFault("SetFileTime", node.name)) return kernel_.FailWith(*code);
  // Reading the time needs no particular access, but changing it needs a handle opened for
  // writing.
  if ((it->second.access & platform::kGenericWrite) == 0) return kernel_.FailWith(err::kAccessDenied);
  node.written = time;
  kernel_.Record(L"SetFileTime " + node.name);
  return true;
}

bool SimFileSystem::MoveFileW(const std::wstring& from, const std::wstring& to) {
  // Neither end follows a link in the last place, so moving a link moves the link itself.
  const std::wstring key = Key(from, false), target = Key(to, false);
  if (auto code = kernel_.TakeFault("MoveFileW", from)) return kernel_.FailWith(*code);
  auto it = nodes_.find(key);
  if (it == nodes_.end()) return kernel_.FailWith(ParentIsDir(key) ? err::kFileNotFound : err::kPathNotFound);
  if (nodes_.count(target)) return kernel_.FailWith(err::kAlreadyExists);
  if (!IsAbsolute(target) || !ParentIsDir(target)) return kernel_.FailWith(err::kPathNotFound);
  if (OpenWithoutDeleteShare(key)) return kernel_.FailWith(err::kSharingViolation);
  // Only files are moved here; a folder would carry its subtree along.
  if (it->second.dir) return kernel_.FailWith(err::kAccessDenied);
  // Content, attributes and time travel with the copy; only the name is new. The copy is needed
  // because the old node is erased before the new key is filled.
  Node node = it->second;
  node.name = NameAt(target, to);
  nodes_.erase(it);
  nodes_[target] = std::move(node);
  kernel_.Record(L"MoveFileW " + from + L" -> " + to);
  return true;
}

bool SimFileSystem::CloseHandle(Handle file) {
  auto it = open_.find(file);
  if (it == open_.end() || it->second.stream) return kernel_.FailWith(err::kInvalidHandle);
  // A scripted failure leaves the handle open, so its sharing limits go on and it can be closed
  // again. The fault is matched against the folded key, not the path as the caller wrote it.
  if (auto code = kernel_.TakeFault("CloseHandle", it->second.key)) return kernel_.FailWith(*code);
  open_.erase(it);
  return true;
}

// Failures are reported twice, as a C runtime number in the result and as a Windows code in the
// last error. The stream is set to null first, so it is never left holding an old handle after a
// failure.
int SimFileSystem::StreamOpen(const std::wstring& path, const std::wstring& mode, Handle& stream) {
  stream = platform::kNullHandle;
  const std::wstring key = Key(path, true);
  const bool append = mode.find(L'a') != std::wstring::npos;
  if (auto code = kernel_.TakeFault("StreamOpen", path)) {
    kernel_.lastError = *code;
    // The result is the same whatever code was scripted; only the last error carries that code.
    return kEacces;
  }
  auto it = nodes_.find(key);
  const bool existed = it != nodes_.end();
  if (existed && (it->second.dir || (it->second.attributes & platform::kFileAttributeReadOnly))) {
    kernel_.lastError = err::kAccessDenied;
    return kEacces;
  }
  if (!existed && !ParentIsDir(key)) {
    kernel_.lastError = err::kPathNotFound;
    return kEnoent;
  }
  // The runtime opens without sharing for writing.
  if (!SharingAllows(key, platform::kGenericRead | platform::kGenericWrite, 0)) {
    kernel_.lastError = err::kSharingViolation;
    return kEacces;
  }
  if (!existed) {
    nodes_[key] = Node{NameAt(key, path), false, platform::kFileAttributeNormal, {}, kernel_.clock, {}};
  } else if (!append) {
    // A mode without an 'a' empties an existing file. The sharing check has already passed, so a
    // refused open loses no content.
    it->second.content.clear();
    it->second.written = kernel_.clock;
  }
  // OPEN_ALWAYS over an existing file leaves ERROR_ALREADY_EXISTS behind, as on Windows.
  kernel_.lastError = existed ? err::kAlreadyExists : 0;
  stream = kernel_.NewHandle();
  // Sharing nothing means the file cannot be opened again for reading or writing, nor deleted or
  // moved, until StreamClose.
  open_[stream] = OpenFile{key, platform::kGenericRead | platform::kGenericWrite, 0, true};
  return 0;
}

// Only checks that the handle is an open stream; there is nothing to move, as StreamWrite adds to
// the end anyway.
int SimFileSystem::StreamSeekEnd(Handle stream) {
  auto it = open_.find(stream);
  return it == open_.end() || !it->second.stream ? -1 : 0;
}

// A bad handle and a scripted failure both answer 0, but only the failure sets the last error.
// Success answers the full length, so there are no partial writes.
std::size_t SimFileSystem::StreamWrite(Handle stream, const std::string& bytes) {
  auto it = open_.find(stream);
  if (it == open_.end() || !it->second.stream) return 0;
  // A full disk or a failing device: nothing of the bytes is written.
  if (auto code = kernel_.TakeFault("StreamWrite", it->second.key)) {
    kernel_.lastError = *code;
    return 0;
  }
  Node& node = nodes_[it->second.key];
  node.content += bytes;
  node.written = kernel_.clock;
  return bytes.size();
}

int SimFileSystem::StreamFlush(Handle stream) {
  auto it = open_.find(stream);
  return it == open_.end() || !it->second.stream ? -1 : 0;
}

int SimFileSystem::StreamClose(Handle stream) {
  auto it = open_.find(stream);
  if (it == open_.end() || !it->second.stream) return -1;
  // Ends the stream's hold on the file; a second close of the same handle answers -1.
  open_.erase(it);
  return 0;
}

}  // namespace sim
