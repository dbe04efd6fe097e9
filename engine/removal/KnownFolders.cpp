#include "removal/KnownFolders.h"

#include <map>
#include <utility>

#include "platform/Platform.h"

namespace KnownFolders {
namespace {

struct Kept {
  int depth = 0;
  const platform::FileSystem* files = nullptr;  // the answers belong to this file system
  std::map<int, std::pair<std::int32_t, std::wstring>> answers;
};

Kept& Memo() {
  static Kept kept;
  return kept;
}

}  // namespace

std::int32_t Path(int csidl, std::wstring& out) {
  Kept& kept = Memo();
  auto& files = platform::FileSystemPort();
  if (kept.depth == 0) return files.SHGetFolderPathW(csidl, 0, out);
  if (kept.files != &files) {
    kept.answers.clear();
    kept.files = &files;
  }
  auto it = kept.answers.find(csidl);
  if (it == kept.answers.end()) {
    std::wstring folder;
    const std::int32_t hr = files.SHGetFolderPathW(csidl, 0, folder);
    it = kept.answers.emplace(csidl, std::make_pair(hr, folder)).first;
  }
  out = it->second.second;
  return it->second.first;
}

RunScope::RunScope() { ++Memo().depth; }

RunScope::~RunScope() {
  Kept& kept = Memo();
  if (--kept.depth == 0) {
    kept.answers.clear();
    kept.files = nullptr;
  }
}

}  // namespace KnownFolders
