/*
 * Compares and takes apart Windows names: paths are split into parts and joined again, and
 * patterns are matched recursively against names already folded.
 */
#include "Folding.h"

#include "common/Names.h"
#include "text/Text.h"

namespace preview {

std::wstring FoldName(const std::wstring& name) {
  std::wstring out;
  return names::Upper(name, out) ? out : name;
}

std::vector<std::wstring> SplitPath(const std::wstring& path) { return text::SplitNames(path, L"\\/"); }

std::wstring JoinPath(const std::vector<std::wstring>& parts) {
  std::wstring out;
  for (const std::wstring& part : parts) out += (out.empty() ? L"" : L"\\") + part;
  return out;
}

namespace {
// After a star, the rest of the pattern is tried at successive positions: OEM*.INF against
// OEM12.INF fails at 1 and 2 and matches at the dot.
bool Match(const wchar_t* p, const wchar_t* n) {
  for (; *p; ++p, ++n) {
    if (*p == L'*') {
      while (*p == L'*') ++p;
      if (!*p) return true;
      for (; *n; ++n)
        if (Match(p, n)) return true;
      return false;
    }
    if (!*n || (*p != L'?' && *p != *n)) return false;
  }
  return !*n;
}
}  // namespace

bool MatchesPattern(const std::wstring& foldedPattern, const std::wstring& foldedName) {
  // Matched literally, this pattern would miss names without a dot.
  if (foldedPattern == L"*.*") return true;
  return Match(foldedPattern.c_str(), foldedName.c_str());
}

}  // namespace preview
