/*
 * Lays an in-memory tree of changes over the file system below, so callers see their own writes
 * and deletions while the disk stays as it was, apart from paths the options list as real. Look
 * merges the two: a node that is gone or created decides, otherwise the layer below is asked. Path
 * calls that change something send real paths straight down, check Look's answer, then edit the
 * tree and add a line to the record. Open files, streams and searches are map entries holding
 * either a handle from below or a position in the overlay's data.
 */
#include "PreviewFileSystem.h"

#include <algorithm>

#include "Folding.h"

namespace preview {
namespace {

namespace err = platform::err;
using platform::Handle;

constexpr std::uint32_t kCreateNew = 1;
constexpr std::uint32_t kOpenAlways = 4;
constexpr std::uint32_t kTruncateExisting = 5;
constexpr int kErrnoNoEntry = 2;   // ENOENT
constexpr int kErrnoAccess = 13;   // EACCES
// The attributes SetFileAttributesW can change.
constexpr std::uint32_t kSettable = 0x1 | 0x2 | 0x4 | 0x20 | 0x80 | 0x100 | 0x1000 | 0x2000;

// Keeps one folded part for each given part, which Ensure relies on when it walks both lists by
// the same index.
std::vector<std::wstring> FoldAll(const std::vector<std::wstring>& parts) {
  std::vector<std::wstring> out;
  for (const std::wstring& part : parts) out.push_back(FoldName(part));
  return out;
}

// The invalid value has all bits set, the directory bit among them, so it must be ruled out first.
bool IsDir(std::uint32_t attributes) {
  return attributes != platform::kInvalidFileAttributes && (attributes & platform::kFileAttributeDirectory) != 0;
}

// Asks for a separator right after the prefix: C:\APP covers C:\APP\X but not C:\APPDATA, where
// the next character is D. The folder itself does not count, so callers compare for equality
// separately.
bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == L'\\';
}

// A path as a change line shows it: runs of separators as one (a share's leading pair kept).
std::wstring Shown(const std::wstring& path) {
  std::wstring out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const bool separator = path[i] == L'\\' || path[i] == L'/';
    // Positions 0 and 1 are exempt, which keeps the two leading backslashes of a share. In C:\\a
    // the second backslash, at position 3, is dropped.
    if (separator && i > 1 && !out.empty() && out.back() == L'\\') continue;
    out += separator ? L'\\' : path[i];
  }
  return out;
}

// Works on the text alone: C:\A\b.txt gives C:\A, C:\A gives C:, and a bare name gives an empty
// string.
std::wstring Parent(const std::wstring& path) {
  const auto cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

}  // namespace

PreviewFileSystem::PreviewFileSystem(platform::FileSystem& below, platform::System& system, Record& record,
                                     const Options& options)
    : below_(below), system_(system), record_(record), options_(options) {}

void PreviewFileSystem::FoldRealOnes() const {
  // Folded on first use: names are compared through the installed platform, which need not be
  // installed yet when the preview is made.
  if (realFolded_) return;
  for (const std::wstring& f : options_.realFiles) realFiles_.push_back(Folded(f));
  for (const std::wstring& f : options_.realFolders) realFolders_.push_back(Folded(f));
  realFolded_ = true;
}

PreviewFileSystem::~PreviewFileSystem() {
  // Whatever the caller left open below is closed; nothing is told.
  for (auto& [h, f] : files_)
    if (f.below != platform::kNullHandle) (void)below_.CloseHandle(f.below);
  for (auto& [h, f] : streams_)
    if (f.below != platform::kNullHandle) (void)below_.StreamClose(f.below);
  for (auto& [h, s] : finds_)
    if (s.below != platform::kNullHandle) (void)below_.FindClose(s.below);
}

// Makes one comparable spelling: c:/Temp//x becomes C:\TEMP\X. A share loses its leading
// backslashes, which is harmless because both sides of a comparison are folded this way.
std::wstring PreviewFileSystem::Folded(const std::wstring& path) { return JoinPath(FoldAll(SplitPath(path))); }

// True for a listed file, a listed folder and whatever lies beneath that folder. Calls on such
// paths reach the disk and are not recorded here.
bool PreviewFileSystem::IsReal(const std::wstring& path) const {
  FoldRealOnes();
  const std::wstring f = Folded(path);
  for (const std::wstring& file : realFiles_)
    if (f == file) return true;
  for (const std::wstring& folder : realFolders_)
    if (f == folder || StartsWithFolder(f, folder)) return true;
  return false;
}

// Also accepts the ancestors of a real path. If C:\A\B is real, then C:\A must truly be made, or
// the later real call for C:\A\B would find no parent.
bool PreviewFileSystem::IsRealFolderToMake(const std::wstring& path) const {
  FoldRealOnes();
  if (IsReal(path)) return true;
  const std::wstring f = Folded(path);
  for (const std::wstring& file : realFiles_)
    if (StartsWithFolder(file, f)) return true;
  for (const std::wstring& folder : realFolders_)
    if (StartsWithFolder(folder, f)) return true;
  return false;
}

// Returns false in all cases, so a caller can set the error and leave in one statement.
bool PreviewFileSystem::Fail(std::uint32_t code) {
  system_.SetLastError(code);
  return false;
}

// Returns null when the overlay has no node for the path, which says nothing about whether the
// file exists below.
PreviewFileSystem::Node* PreviewFileSystem::NodeAt(const std::vector<std::wstring>& folded) const {
  const Node* node = &root_;
  for (const std::wstring& part : folded) {
    auto it = node->children.find(part);
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
  }
  return const_cast<Node*>(node);
}

// Adds missing nodes along the path without setting their flags. Such a node is neither gone nor
// created, so Look still asks the layer below about it. Children are keyed by folded name, while
// the node keeps the spelling it was first given for listings.
PreviewFileSystem::Node& PreviewFileSystem::Ensure(const std::vector<std::wstring>& named,
                                                   const std::vector<std::wstring>& folded) {
  Node* node = &root_;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    auto& child = node->children[folded[i]];
    if (!child) {
      child = std::make_unique<Node>();
      child->name = named[i];
    }
    node = child.get();
  }
  return *node;
}

// Walks the tree as far as it has nodes and then decides who answers. It reports through the
// returned state and leaves the thread's last error as it found it.
PreviewFileSystem::State PreviewFileSystem::Look(const std::wstring& path) {
  State state;
  const std::vector<std::wstring> folded = FoldAll(SplitPath(path));
  Node* node = &root_;
  bool belowOk = true;
  std::size_t depth = 0;
  for (; depth < folded.size(); ++depth) {
    // A fresh folder has been deleted at some point, so what the disk still holds under it must
    // not show through, even after the folder is made again.
    if (node->fresh) belowOk = false;
    auto it = node->children.find(folded[depth]);
    if (it == node->children.end()) {
      node = nullptr;
      break;
    }
    node = it->second.get();
    if (node->gone && !node->created) {
      // A missing last component is a file not found; a missing folder further up is a path not
      // found. With C:\A gone, C:\A gives the first and C:\A\x the second.
      state.error = depth + 1 == folded.size() ? err::kFileNotFound : err::kPathNotFound;
      return state;
    }
  }
  if (node && node->created) {
    state.exists = true;
    state.attributes = node->attributes;
    state.node = node;
    return state;
  }
  if (!belowOk) {
    state.error = depth + 1 >= folded.size() ? err::kFileNotFound : err::kPathNotFound;
    return state;
  }
  // The query below can change the last error, so its code is copied into the state and the
  // earlier value put back.
  const std::uint32_t saved = system_.GetLastError();
  const std::uint32_t attributes = below_.GetFileAttributesW(path);
  const std::uint32_t why = system_.GetLastError();
  system_.SetLastError(saved);
  if (attributes == platform::kInvalidFileAttributes) {
    state.error = why;
    return state;
  }
  state.exists = true;
  state.node = node;
  // Attributes changed in the preview win over those on disk, while the content still comes from
  // below.
  state.attributes = node && node->hasAttributes ? node->attributes : attributes;
  // Tells the listing calls whether the disk's entries belong in this folder. It is false for
  // plain files.
  state.belowContent = IsDir(attributes) && !(node && node->fresh);
  return state;
}

// Turns the node into a tombstone. Clearing the children drops earlier edits beneath it, so one
// mark removes a whole tree, and the fresh flag keeps the disk's old content out for good. Node
// pointers into that subtree are dangling afterwards.
void PreviewFileSystem::MarkGone(const std::wstring& path) {
  const std::vector<std::wstring> named = SplitPath(path);
  Node& node = Ensure(named, FoldAll(named));
  node.gone = true;
  node.created = false;
  node.fresh = true;
  node.hasAttributes = false;
  node.bytes.clear();
  node.children.clear();
}

void PreviewFileSystem::Hide(const std::wstring& path) { MarkGone(path); }

// True just for a file whose bytes the overlay holds; a folder, or a file that exists only below,
// gives false and leaves the output alone.
bool PreviewFileSystem::WrittenHere(const std::wstring& path, std::string& bytes) const {
  const Node* node = NodeAt(FoldAll(SplitPath(path)));
  if (!node || !node->created || node->dir) return false;
  bytes = node->bytes;
  return true;
}

// Puts a file with these bytes into the tree. It does no checking: callers have already made sure
// that the parent exists and that the path is not a folder.
PreviewFileSystem::Node& PreviewFileSystem::Written(const std::wstring& path, std::string bytes) {
  const std::vector<std::wstring> named = SplitPath(path);
  Node& node = Ensure(named, FoldAll(named));
  // Has to be worked out before the flags below are overwritten. Attributes set during the preview
  // survive a rewrite; a deleted or new file starts with the archive attribute.
  const bool keepAttributes = node.hasAttributes && !node.gone;
  node.gone = false;
  node.created = true;
  node.dir = false;
  node.bytes = std::move(bytes);
  if (!keepAttributes) node.attributes = platform::kFileAttributeArchive;
  node.hasAttributes = true;
  return node;
}

// Takes the overlay's bytes if it has them and otherwise reads the file below. On failure the last
// error is the one left by the calls below.
bool PreviewFileSystem::BytesOf(const std::wstring& path, const State& state, std::string& bytes) {
  if (state.node && state.node->created) {
    bytes = state.node->bytes;
    return true;
  }
  const Handle h = below_.CreateFileW(path, platform::kGenericRead, platform::kFileShareRead | platform::kFileShareWrite,
                                      platform::kOpenExisting, 0);
  if (h == platform::kInvalidHandle) return false;
  const bool read = below_.ReadFile(h, bytes);
  (void)below_.CloseHandle(h);  // a read-only handle
  return read;
}

// Lists a folder as the preview sees it: the disk's entries without hidden or replaced ones,
// followed by the overlay's own.
std::vector<platform::FindData> PreviewFileSystem::Entries(const std::wstring& folder, const State& state,
                                                           const std::wstring& pattern) {
  std::vector<platform::FindData> out;
  const std::wstring folded = FoldName(pattern);
  Node* node = state.node;
  if (state.belowContent) {
    const std::uint32_t saved = system_.GetLastError();
    platform::FindData data;
    const Handle h = below_.FindFirstFileW(folder + L"\\" + pattern, data);
    if (h != platform::kInvalidHandle) {
      do {
        if (node && data.fileName != L"." && data.fileName != L"..") {
          auto it = node->children.find(FoldName(data.fileName));
          if (it != node->children.end()) {
            // Created entries are skipped here because the last loop adds them; otherwise a
            // rewritten file would be listed twice. In a do-while loop, continue still evaluates
            // the condition, so the search moves on.
            if (it->second->gone || it->second->created) continue;
            if (it->second->hasAttributes) data.attributes = it->second->attributes;
          }
        }
        out.push_back(data);
      } while (below_.FindNextFileW(h, data));
      (void)below_.FindClose(h);  // a search, nothing to tell
    }
    // The search below ends with a no-more-files error, which should not leak into the caller's
    // last error.
    system_.SetLastError(saved);
  } else if (MatchesPattern(folded, L".")) {
    // No disk folder supplies the dot entries here, so they are added by hand when the pattern
    // matches a dot: * does, *.INF does not.
    out.push_back({platform::kFileAttributeDirectory, L"."});
    out.push_back({platform::kFileAttributeDirectory, L".."});
  }
  if (node)
    for (const auto& [name, child] : node->children)
      if (child->created && MatchesPattern(folded, name)) out.push_back({child->attributes, child->name});
  return out;
}

std::uint32_t PreviewFileSystem::GetTempPathW(std::uint32_t bufferChars, std::wstring& out) {
  return below_.GetTempPathW(bufferChars, out);
}
std::uint32_t PreviewFileSystem::GetSystemDirectoryW(std::uint32_t bufferChars, std::wstring& out) {
  return below_.GetSystemDirectoryW(bufferChars, out);
}
std::uint32_t PreviewFileSystem::GetWindowsDirectoryW(std::uint32_t bufferChars, std::wstring& out) {
  return below_.GetWindowsDirectoryW(bufferChars, out);
}
std::int32_t PreviewFileSystem::SHGetFolderPathW(int csidl, std::uint32_t flags, std::wstring& out) {
  return below_.SHGetFolderPathW(csidl, flags, out);
}

bool PreviewFileSystem::PathFileExistsW(const std::wstring& path) { return Look(path).exists; }

std::uint32_t PreviewFileSystem::GetFileAttributesW(const std::wstring& path) {
  const State state = Look(path);
  if (!state.exists) {
    system_.SetLastError(state.error);
    return platform::kInvalidFileAttributes;
  }
  return state.attributes;
}

// Changes just the overlay's attribute bits; the file's content keeps coming from wherever it came
// before.
bool PreviewFileSystem::SetFileAttributesW(const std::wstring& path, std::uint32_t attributes) {
  if (IsReal(path)) return below_.SetFileAttributesW(path, attributes);
  const State state = Look(path);
  if (!state.exists) return Fail(state.error);
  // The caller cannot turn a file into a folder or back: the directory and reparse bits come from
  // the current state.
  std::uint32_t now = (attributes & kSettable) |
                      (state.attributes & (platform::kFileAttributeDirectory | platform::kFileAttributeReparsePoint));
  // The normal attribute is valid only by itself. A file given 0x81 ends up with 0x1, and one
  // given 0 ends up with 0x80.
  if (now != platform::kFileAttributeNormal) now &= ~platform::kFileAttributeNormal;
  if (now == 0) now = platform::kFileAttributeNormal;
  const std::vector<std::wstring> named = SplitPath(path);
  Node& node = Ensure(named, FoldAll(named));
  node.hasAttributes = true;
  node.attributes = now;
  wchar_t hex[16];
  swprintf(hex, 16, L"0x%X", static_cast<unsigned>(now));
  record_.Change(L"set attributes " + Shown(path) + L" " + hex);
  return true;
}

bool PreviewFileSystem::DeleteFileW(const std::wstring& path) {
  if (IsReal(path)) return below_.DeleteFileW(path);
  const State state = Look(path);
  if (!state.exists) return Fail(state.error);
  // Folders have their own call, and a read-only file must lose that attribute first, as on
  // Windows.
  if (IsDir(state.attributes) || (state.attributes & platform::kFileAttributeReadOnly)) return Fail(err::kAccessDenied);
  MarkGone(path);
  record_.Change(L"delete file " + Shown(path));
  return true;
}

bool PreviewFileSystem::RemoveDirectoryW(const std::wstring& path) {
  if (IsReal(path)) return below_.RemoveDirectoryW(path);
  const State state = Look(path);
  if (!state.exists) return Fail(state.error);
  if (!IsDir(state.attributes)) return Fail(err::kDirectory);
  if (state.attributes & platform::kFileAttributeReadOnly) return Fail(err::kAccessDenied);
  // Emptiness is judged on the merged listing, so a folder whose files were deleted during the
  // preview can be removed although the disk still has them.
  for (const platform::FindData& entry : Entries(path, state, L"*"))
    if (entry.fileName != L"." && entry.fileName != L"..") return Fail(err::kDirNotEmpty);
  MarkGone(path);
  record_.Change(L"delete folder " + Shown(path));
  return true;
}

bool PreviewFileSystem::CreateDirectoryW(const std::wstring& path) {
  // Tested more widely than in the other calls, so that parents of real paths are made on disk
  // too.
  if (IsRealFolderToMake(path)) return below_.CreateDirectoryW(path);
  if (Look(path).exists) return Fail(err::kAlreadyExists);
  const State parent = Look(Parent(path));
  if (!parent.exists || !IsDir(parent.attributes)) return Fail(err::kPathNotFound);
  const std::vector<std::wstring> named = SplitPath(path);
  Node& node = Ensure(named, FoldAll(named));
  // The fresh flag is deliberately not reset: a folder deleted and made again starts empty instead
  // of showing its old files.
  node.gone = false;
  node.created = true;
  node.dir = true;
  node.hasAttributes = true;
  node.attributes = platform::kFileAttributeDirectory;
  record_.Change(L"create folder " + Shown(path));
  return true;
}

// Makes the missing folders along the path. The error is the return value here, not the thread's
// last error.
int PreviewFileSystem::SHCreateDirectoryExW(const std::wstring& path) {
  if (IsRealFolderToMake(path)) return below_.SHCreateDirectoryExW(path);
  if (Look(path).exists) return static_cast<int>(err::kAlreadyExists);
  const std::vector<std::wstring> named = SplitPath(path);
  // Just paths that start with a drive such as C: are accepted; relative paths and shares are
  // answered as bad path names.
  if (named.empty() || named[0].size() != 2 || named[0][1] != L':') return static_cast<int>(err::kBadPathname);
  const std::vector<std::wstring> folded = FoldAll(named);
  std::wstring sofar = named[0];
  for (std::size_t i = 1; i < named.size(); ++i) {
    sofar += L"\\" + named[i];
    const State state = Look(sofar);
    if (state.exists) {
      // A file in the middle of the path blocks it. Folders that already exist are passed over.
      if (!IsDir(state.attributes)) return static_cast<int>(err::kPathNotFound);
      continue;
    }
    // The first i + 1 components name the folder of this step: for C:\A\B, step 1 makes C:\A and
    // step 2 makes C:\A\B.
    Node& node = Ensure(std::vector<std::wstring>(named.begin(), named.begin() + static_cast<std::ptrdiff_t>(i + 1)),
                        std::vector<std::wstring>(folded.begin(), folded.begin() + static_cast<std::ptrdiff_t>(i + 1)));
    node.gone = false;
    node.created = true;
    node.dir = true;
    node.hasAttributes = true;
    node.attributes = platform::kFileAttributeDirectory;
  }
  // One line names the full path, even when several parents were made along the way.
  record_.Change(L"create folder " + Shown(path));
  return 0;
}

Handle PreviewFileSystem::FindFirstFileW(const std::wstring& pattern, platform::FindData& data) {
  const auto cut = pattern.find_last_of(L"\\/");
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : pattern.substr(0, cut);
  const std::wstring mask = cut == std::wstring::npos ? pattern : pattern.substr(cut + 1);
  const State state = Look(folder);
  if (!state.exists || !IsDir(state.attributes)) {
    system_.SetLastError(state.exists ? err::kDirectory : err::kPathNotFound);
    return platform::kInvalidHandle;
  }
  const Node* node = state.node;
  Search search;
  // With no overlay entries in the folder there is nothing to merge, so the search runs directly
  // below. Otherwise the merged list is taken now, and later changes do not affect a search in
  // progress.
  if (state.belowContent && (!node || (!node->fresh && node->children.empty()))) {
    search.below = below_.FindFirstFileW(pattern, data);
    if (search.below == platform::kInvalidHandle) return platform::kInvalidHandle;
  } else {
    search.entries = Entries(folder, state, mask);
    if (search.entries.empty()) {
      system_.SetLastError(err::kFileNotFound);
      return platform::kInvalidHandle;
    }
    data = search.entries[0];
    // Entry 0 has just been handed out, so the next call continues at 1.
    search.next = 1;
  }
  const Handle h = NewHandle();
  finds_[h] = std::move(search);
  return h;
}

bool PreviewFileSystem::FindNextFileW(Handle find, platform::FindData& data) {
  auto it = finds_.find(find);
  if (it == finds_.end()) return Fail(err::kInvalidHandle);
  Search& search = it->second;
  // A handle from below marks a direct search; otherwise the stored list is stepped through.
  if (search.below != platform::kNullHandle) return below_.FindNextFileW(search.below, data);
  if (search.next >= search.entries.size()) return Fail(err::kNoMoreFiles);
  data = search.entries[search.next++];
  return true;
}

bool PreviewFileSystem::FindClose(Handle find) {
  auto it = finds_.find(find);
  if (it == finds_.end()) return Fail(err::kInvalidHandle);
  bool closed = true;
  if (it->second.below != platform::kNullHandle) closed = below_.FindClose(it->second.below);
  // The entry goes even if closing below failed, so closing the same handle twice reports an
  // invalid handle.
  finds_.erase(it);
  return closed;
}

int PreviewFileSystem::SHFileOperationW(std::uint32_t func, const std::wstring& fromList, std::uint16_t flags) {
  if (func != platform::kFoDelete) return static_cast<int>(err::kInvalidParameter);
  std::size_t start = 0;
  int rc = 0;
  // Walks names separated by nulls until an empty one. For C:\a, null, C:\b, null, null the names
  // start at 0 and 5, and position 10 ends the list. The first error stops the walk, and earlier
  // deletions stay done.
  while (rc == 0 && start < fromList.size() && fromList[start] != L'\0') {
    std::size_t end = fromList.find(L'\0', start);
    if (end == std::wstring::npos) end = fromList.size();
    const std::wstring path = fromList.substr(start, end - start);
    start = end + 1;
    if (IsReal(path)) {
      // The shell expects a list ended by two nulls, so both are added to the single name.
      rc = below_.SHFileOperationW(func, path + std::wstring(2, L'\0'), flags);
      continue;
    }
    const State state = Look(path);
    if (!state.exists) {
      rc = state.error == err::kFileNotFound ? static_cast<int>(err::kFileNotFound) : platform::shell::kDeInvalidFiles;
      break;
    }
    // Unlike DeleteFileW and RemoveDirectoryW, this checks neither the read-only attribute nor
    // emptiness; a folder goes with its contents.
    MarkGone(path);
    record_.Change((IsDir(state.attributes) ? L"delete folder tree " : L"delete file ") + Shown(path));
  }
  // The shell leaves the thread's last error at 0 whatever it answers.
  system_.SetLastError(0);
  return rc;
}

// Sorts an open into two kinds. Real paths and pure reads use the file where it lies, while an
// open that could change a file moves it into the overlay first.
Handle PreviewFileSystem::CreateFileW(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                                      std::uint32_t disposition, std::uint32_t attributes) {
  // Some dispositions create or empty a file even without write access, so they count as writing
  // too.
  const bool write = (access & platform::kGenericWrite) != 0 || disposition == platform::kCreateAlways ||
                     disposition == kCreateNew || disposition == kOpenAlways || disposition == kTruncateExisting;
  OpenFile file;
  file.read = (access & platform::kGenericRead) != 0;
  file.write = (access & platform::kGenericWrite) != 0;
  if (IsReal(path) || !write) {
    const State state = IsReal(path) ? State{} : Look(path);
    if (!IsReal(path) && state.node && state.node->created) {
      if (state.node->dir) {
        system_.SetLastError(err::kAccessDenied);
        return platform::kInvalidHandle;
      }
      // The handle remembers the path and not the node, because a deletion while it is open
      // destroys the node. Reads and writes look it up again.
      file.folded = FoldAll(SplitPath(path));
    } else if (!IsReal(path) && !state.exists) {
      system_.SetLastError(state.error);
      return platform::kInvalidHandle;
    } else {
      // An untouched file is read straight from below. A real path arrives here whatever its
      // access, so its writes reach the disk.
      file.below = below_.CreateFileW(path, access, share, disposition, attributes);
      if (file.below == platform::kInvalidHandle) return platform::kInvalidHandle;
    }
    const Handle h = NewHandle();
    files_[h] = std::move(file);
    return h;
  }
  const State state = Look(path);
  if (state.exists && IsDir(state.attributes)) {
    system_.SetLastError(err::kAccessDenied);
    return platform::kInvalidHandle;
  }
  if (state.exists && disposition == kCreateNew) {
    system_.SetLastError(err::kFileExists);
    return platform::kInvalidHandle;
  }
  if (!state.exists && (disposition == platform::kOpenExisting || disposition == kTruncateExisting)) {
    system_.SetLastError(state.error);
    return platform::kInvalidHandle;
  }
  if (state.exists && (state.attributes & platform::kFileAttributeReadOnly) && file.write) {
    system_.SetLastError(err::kAccessDenied);
    return platform::kInvalidHandle;
  }
  // A new file needs an existing folder; without this test the tree would accept files in folders
  // nobody made.
  if (!state.exists) {
    const State parent = Look(Parent(path));
    if (!parent.exists || !IsDir(parent.attributes)) {
      system_.SetLastError(err::kPathNotFound);
      return platform::kInvalidHandle;
    }
  }
  std::string bytes;
  const bool truncate = disposition == platform::kCreateAlways || disposition == kTruncateExisting;
  // Without truncation the old content has to be copied up first, since later writes may replace
  // just a part of it.
  if (state.exists && !truncate && !BytesOf(path, state, bytes)) return platform::kInvalidHandle;
  (void)Written(path, std::move(bytes));
  // Recorded on opening, so the line appears once per open however many writes follow.
  record_.Change(L"write file " + Shown(path));
  // An existing file opened to be made again answers 183, as CREATE_ALWAYS and OPEN_ALWAYS do.
  system_.SetLastError(state.exists && (disposition == platform::kCreateAlways || disposition == kOpenAlways)
                           ? err::kAlreadyExists
                           : 0);
  file.folded = FoldAll(SplitPath(path));
  file.path = path;
  const Handle h = NewHandle();
  files_[h] = std::move(file);
  return h;
}

bool PreviewFileSystem::WriteFile(Handle file, const std::string& bytes) {
  auto it = files_.find(file);
  if (it == files_.end()) return Fail(err::kInvalidHandle);
  OpenFile& open = it->second;
  if (open.below != platform::kNullHandle) return below_.WriteFile(open.below, bytes);
  Node* node = NodeAt(open.folded);
  // Also catches a file deleted since it was opened: its node is missing or no longer created.
  if (!open.write || node == nullptr || !node->created) return Fail(err::kAccessDenied);
  // Another handle may have shortened the file. Zero bytes fill the gap, because replace throws
  // when its position is past the end.
  if (node->bytes.size() < open.position) node->bytes.resize(open.position);
  // Overwrites in place and grows at the end: XY written at 2 into abcdef gives abXYef, and XYZ
  // written at 5 gives abcdeXYZ.
  node->bytes.replace(open.position, bytes.size(), bytes);
  open.position += bytes.size();
  return true;
}

bool PreviewFileSystem::ReadFile(Handle file, std::string& bytes) {
  auto it = files_.find(file);
  if (it == files_.end()) return Fail(err::kInvalidHandle);
  OpenFile& open = it->second;
  if (open.below != platform::kNullHandle) return below_.ReadFile(open.below, bytes);
  Node* node = NodeAt(open.folded);
  if (!open.read || node == nullptr || !node->created) return Fail(err::kAccessDenied);
  // Returns what remains from the position in one piece, so a second read gives an empty string
  // and still succeeds.
  bytes = open.position < node->bytes.size() ? node->bytes.substr(open.position) : std::string();
  open.position = node->bytes.size();
  return true;
}

bool PreviewFileSystem::CloseHandle(Handle file) {
  auto it = files_.find(file);
  if (it == files_.end()) return Fail(err::kInvalidHandle);
  bool closed = true;
  if (it->second.below != platform::kNullHandle) closed = below_.CloseHandle(it->second.below);
  files_.erase(it);
  return closed;
}

bool PreviewFileSystem::GetFileLastWriteLocalTime(Handle file, platform::LocalTime& out) {
  auto it = files_.find(file);
  if (it == files_.end()) return Fail(err::kInvalidHandle);
  if (it->second.below != platform::kNullHandle) return below_.GetFileLastWriteLocalTime(it->second.below, out);
  const Node* node = NodeAt(it->second.folded);
  out = node != nullptr && node->dated ? node->written : system_.CurrentLocalTime();  // else written just now
  return true;
}

bool PreviewFileSystem::SetFileLastWriteLocalTime(Handle file, const platform::LocalTime& time) {
  auto it = files_.find(file);
  if (it == files_.end()) return Fail(err::kInvalidHandle);
  OpenFile& open = it->second;
  if (open.below != platform::kNullHandle) return below_.SetFileLastWriteLocalTime(open.below, time);
  Node* node = NodeAt(open.folded);
  if (!open.write || node == nullptr || !node->created) return Fail(err::kAccessDenied);
  // Without this mark the stored time would be ignored and the current time reported.
  node->dated = true;
  node->written = time;
  record_.Change(L"set the time of file " + open.path);
  return true;
}

bool PreviewFileSystem::MoveFileW(const std::wstring& from, const std::wstring& to) {
  // Passed down only when both ends are real; otherwise the move is made in the overlay.
  if (IsReal(from) && IsReal(to)) return below_.MoveFileW(from, to);
  const State source = Look(from);
  if (!source.exists) return Fail(source.error);
  if (Look(to).exists) return Fail(err::kAlreadyExists);
  const State parent = Look(Parent(to));
  if (!parent.exists || !IsDir(parent.attributes)) return Fail(err::kPathNotFound);
  // A folder is not moved by the preview: what it holds below would have to be copied.
  if (IsDir(source.attributes)) return Fail(err::kAccessDenied);
  std::string bytes;
  // The bytes must be read before the source is marked gone, because that clears them.
  if (!BytesOf(from, source, bytes)) return false;
  const std::uint32_t attributes = source.attributes;
  MarkGone(from);
  Node& node = Written(to, std::move(bytes));
  // Written has just assigned default attributes to the target, so the source's are put back, as a
  // move keeps them.
  node.attributes = attributes;
  record_.Change(L"move file " + Shown(from) + L" to " + Shown(to));
  return true;
}

// Follows the C stream modes and answers with errno values, 0 for success. The handle stays null
// on every error return.
int PreviewFileSystem::StreamOpen(const std::wstring& path, const std::wstring& mode, Handle& stream) {
  stream = platform::kNullHandle;
  OpenFile file;
  if (IsReal(path)) {
    const int rc = below_.StreamOpen(path, mode, file.below);
    if (rc != 0) return rc;
  } else {
    const bool reads = mode.find(L'r') != std::wstring::npos;
    const bool plus = mode.find(L'+') != std::wstring::npos;
    const bool appends = mode.find(L'a') != std::wstring::npos;
    const State state = Look(path);
    if (state.exists && IsDir(state.attributes)) return kErrnoAccess;
    // Plain reading changes nothing, so the file can stay below. The other modes bring it into the
    // overlay.
    if (reads && !plus) {
      if (!state.exists) return kErrnoNoEntry;
      if (state.node && state.node->created) {
        file.folded = FoldAll(SplitPath(path));
        file.read = true;
      } else {
        const int rc = below_.StreamOpen(path, mode, file.below);
        if (rc != 0) return rc;
      }
    } else {
      if (!state.exists && reads) return kErrnoNoEntry;
      if (!state.exists) {
        const State parent = Look(Parent(path));
        if (!parent.exists || !IsDir(parent.attributes)) return kErrnoNoEntry;
      }
      if (state.exists && (state.attributes & platform::kFileAttributeReadOnly)) return kErrnoAccess;
      std::string bytes;
      // Modes a and r+ keep the old content, so it is loaded first; w starts from nothing.
      if (state.exists && (appends || reads) && !BytesOf(path, state, bytes)) return kErrnoAccess;
      // Taken before the bytes are moved away, after which their size can no longer be relied on.
      const std::size_t end = bytes.size();
      (void)Written(path, std::move(bytes));
      record_.Change(L"write file " + Shown(path));
      file.folded = FoldAll(SplitPath(path));
      file.read = reads || plus;
      file.write = true;
      // For a file of 10 bytes, a starts at 10 and r+ at 0.
      file.position = appends ? end : 0;
    }
  }
  stream = NewHandle();
  streams_[stream] = std::move(file);
  return 0;
}

// Answers 0 on success and -1 for an unknown handle, as fseek does with a non-zero result. If the
// file has been deleted meanwhile, the position becomes 0.
int PreviewFileSystem::StreamSeekEnd(Handle stream) {
  auto it = streams_.find(stream);
  if (it == streams_.end()) return -1;
  if (it->second.below != platform::kNullHandle) return below_.StreamSeekEnd(it->second.below);
  const Node* node = NodeAt(it->second.folded);
  it->second.position = node ? node->bytes.size() : 0;
  return 0;
}

// Returns the number of bytes written, so 0 stands for failure. It shares its overwrite-and-grow
// method with WriteFile but sets no last error.
std::size_t PreviewFileSystem::StreamWrite(Handle stream, const std::string& bytes) {
  auto it = streams_.find(stream);
  if (it == streams_.end()) return 0;
  OpenFile& open = it->second;
  if (open.below != platform::kNullHandle) return below_.StreamWrite(open.below, bytes);
  Node* node = NodeAt(open.folded);
  if (!open.write || node == nullptr || !node->created) return 0;
  if (node->bytes.size() < open.position) node->bytes.resize(open.position);
  node->bytes.replace(open.position, bytes.size(), bytes);
  open.position += bytes.size();
  return bytes.size();
}

// The entry is dropped whatever the layer below answers, so the handle is dead after this call.
int PreviewFileSystem::StreamClose(Handle stream) {
  auto it = streams_.find(stream);
  if (it == streams_.end()) return -1;
  int rc = 0;
  if (it->second.below != platform::kNullHandle) rc = below_.StreamClose(it->second.below);
  streams_.erase(it);
  return rc;
}

int PreviewFileSystem::StreamFlush(Handle stream) {
  auto it = streams_.find(stream);
  if (it == streams_.end()) return -1;
  // Overlay writes land in the node at once, so there is nothing to push out and the answer is 0.
  return it->second.below != platform::kNullHandle ? below_.StreamFlush(it->second.below) : 0;
}

}  // namespace preview
