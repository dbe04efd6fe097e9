#include "removal/ReparsePoints.h"

#include <vector>

#include "text/Text.h"
#include "platform/Owners.h"
#include "platform/Platform.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsLink(std::uint32_t attributes) {
  return attributes != platform::kInvalidFileAttributes && (attributes & platform::kFileAttributeReparsePoint) != 0;
}

// Where the names a path may pass through begin: after "X:\" or after "\\server\share\".
std::size_t FirstName(const std::wstring& path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    std::size_t pos = 2;
    for (int part = 0; part < 2 && pos < path.size(); ++part) {
      while (pos < path.size() && !IsSeparator(path[pos])) ++pos;
      while (pos < path.size() && IsSeparator(path[pos])) ++pos;
    }
    return pos;
  }
  std::size_t pos = path.size() >= 2 && path[1] == L':' ? 2 : 0;
  while (pos < path.size() && IsSeparator(path[pos])) ++pos;
  return pos;
}

std::wstring WayReason(const std::wstring& path) {
  auto& files = platform::FileSystemPort();
  for (std::size_t pos = FirstName(path); pos < path.size(); ++pos) {
    if (!IsSeparator(path[pos]) || IsSeparator(path[pos - 1])) continue;
    // Trailing separators end the path itself, which is looked at on its own.
    if (path.find_first_not_of(L"\\/", pos) == std::wstring::npos) break;
    const std::wstring folder = path.substr(0, pos);
    if (IsLink(files.GetFileAttributesW(folder)))
      return L"the folder " + folder + L" on its way is a junction or symbolic link (a reparse point)";
  }
  return {};
}

// How far the look inside a folder goes. A tree deeper or larger than this is not one the
// configuration's folders hold; its entry is refused rather than looked at without end (a
// listing that kept giving a folder back to itself would otherwise never finish).
constexpr std::size_t kMaxDepth = 128;
constexpr std::size_t kMaxEntries = 100000;

// Every folder below `root` is listed; the first reparse point (or folder that cannot be
// listed) found is the reason, and so is a tree past the bounds above.
std::wstring InsideReason(const std::wstring& root) {
  auto& files = platform::FileSystemPort();
  struct Pending {
    std::wstring folder;
    std::size_t depth;
  };
  std::vector<Pending> pending{{root, 0}};
  std::size_t seen = 0;
  while (!pending.empty()) {
    const Pending current = pending.back();
    pending.pop_back();
    const std::wstring& folder = current.folder;
    platform::FindData data;
    platform::FindHandle find(files.FindFirstFileW(folder + L"\\*", data));
    if (!find) {
      const std::uint32_t code = platform::SystemPort().GetLastError();
      if (code == platform::err::kFileNotFound || code == platform::err::kNoMoreFiles) continue;
      return L"the folder " + folder + L" inside it could not be looked into (error " + text::SignedDecimal(code) +
             L")";
    }
    do {
      // A listing names each thing in the folder once; these name the folder itself, its
      // parent, or nothing at all, and are never entered.
      if (data.fileName.empty() || data.fileName == L"." || data.fileName == L"..") continue;
      if (++seen > kMaxEntries)
        return L"it holds more than " + std::to_wstring(kMaxEntries) + L" files and folders, more than are looked at";
      const std::wstring inner = folder + L"\\" + data.fileName;
      if (IsLink(data.attributes)) return inner + L" inside it is a junction or symbolic link (a reparse point)";
      if (!(data.attributes & platform::kFileAttributeDirectory)) continue;
      if (current.depth + 1 > kMaxDepth)
        return L"the folder " + inner + L" inside it lies more than " + std::to_wstring(kMaxDepth) +
               L" folders deep, deeper than is looked into";
      pending.push_back({inner, current.depth + 1});
    } while (files.FindNextFileW(find.Get(), data));
  }
  return {};
}

}  // namespace

namespace ReparsePoints {

std::wstring Reason(const std::wstring& entryPath, bool folder) {
  try {
    // Windows reads the path up to its first null; so does this look.
    const std::wstring path = entryPath.substr(0, entryPath.find(L'\0'));
    std::wstring reason = WayReason(path);
    if (!reason.empty()) return reason;
    const std::uint32_t attributes = platform::FileSystemPort().GetFileAttributesW(path);
    if (attributes == platform::kInvalidFileAttributes) return {};
    if (IsLink(attributes)) return L"which is a junction or symbolic link (a reparse point)";
    if (folder && (attributes & platform::kFileAttributeDirectory)) return InsideReason(path);
  } catch (...) {
    return L"what it holds could not be looked at";
  }
  return {};
}

}  // namespace ReparsePoints
