// Names and paths folded as Windows compares them (common/Names.h), so that the overlay finds
// a key, a file or a service whatever letters the caller named it with.
#pragma once
#include <string>
#include <vector>

namespace preview {

// The name upper-cased by the system's case table; the name itself when that cannot be done.
std::wstring FoldName(const std::wstring& name);
// The components of a path: '/' and '\' separate, runs of separators and a trailing one count
// once, an empty component is dropped.
std::vector<std::wstring> SplitPath(const std::wstring& path);
// Components joined with one backslash.
std::wstring JoinPath(const std::vector<std::wstring>& parts);
// A file name against a FindFirstFileW pattern (`*` and `?`), both folded; "*.*" is "*".
bool MatchesPattern(const std::wstring& foldedPattern, const std::wstring& foldedName);

}  // namespace preview
