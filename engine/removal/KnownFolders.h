// The known folders the entries name (%APPDATA%, %LOCALAPPDATA%), asked of the
// platform. Inside a KnownFolders::RunScope (the engine's cleanup run) each
// folder is asked once and its first answer kept: the user's folders do not
// move during a run, and under Wine every SHGetFolderPathW costs about a
// millisecond, asked for every file and folder list and every entry.
#pragma once
#include <cstdint>
#include <string>

namespace KnownFolders {

// SHGetFolderPathW(no window, csidl, no token, SHGFP_TYPE_CURRENT): its HRESULT and folder.
std::int32_t Path(int csidl, std::wstring& out);

// Keeps each folder's first answer from construction to destruction; scopes nest.
class RunScope {
 public:
  RunScope();
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};

}  // namespace KnownFolders
