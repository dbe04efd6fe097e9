#include "removal/ReparsePoints.h"

#include <vector>

#include "common/Text.h"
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

// Every folder below `root` is listed; the first reparse point (or folder that cannot be
// listed) found is the reason.
std::wstring InsideReason(const std::wstring& root) {
  auto& files = platform::FileSystemPort();
  std::vector<std::wstring> pending{root};
  while (!pending.empty()) {
    const std::wstring folder = pending.back();
    pending.pop_back();
    platform::FindData data;
    platform::FindHandle find(files.FindFirstFileW(folder + L"\\*", data));
    if (!find) {
      const std::uint32_t code = platform::SystemPort().GetLastError();
      if (code == platform::err::kFileNotFound || code == platform::err::kNoMoreFiles) continue;
      return L"the folder " + folder + L" inside it could not be looked into (error " + text::SignedDecimal(code) +
             L")";
    }
    do {
      if (data.fileName == L"." || data.fileName == L"..") continue;
      const std::wstring inner = folder + L"\\" + data.fileName;
      if (IsLink(data.attributes)) return inner + L" inside it is a junction or symbolic link (a reparse point)";
      if (data.attributes & platform::kFileAttributeDirectory) pending.push_back(inner);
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
