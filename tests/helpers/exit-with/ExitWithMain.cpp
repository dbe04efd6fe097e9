// tarvo-exit-with.exe: a stand-in for an uninstaller. It appends its command
// line to "<its own path>.args" and ends with the exit code written in
// "<its own path>.code" (0 when there is none), so a test that plants a copy
// under any name chooses what that copy answers.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain() {
  wchar_t self[MAX_PATH + 1] = {};
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  const std::wstring base(self);
  if (FILE* args = ::_wfopen((base + L".args").c_str(), L"ab")) {
    const std::wstring line = std::wstring(::GetCommandLineW()) + L"\n";
    std::fwrite(line.data(), sizeof(wchar_t), line.size(), args);
    std::fclose(args);
  }
  long code = 0;
  if (FILE* file = ::_wfopen((base + L".code").c_str(), L"rb")) {
    char text[32] = {};
    std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    code = std::strtol(text, nullptr, 10);
  }
  return static_cast<int>(code);
}
