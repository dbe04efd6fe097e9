// tarvo-report-viewer.exe: stands in for a browser. It appends its command
// line to viewer-args.txt beside itself and ends, so a test can see what the
// program asked the shell to open.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  path = path.substr(0, path.find_last_of(L'\\') + 1) + L"viewer-args.txt";
  FILE* out = _wfopen(path.c_str(), L"a, ccs=UTF-8");
  if (out == nullptr) return 1;
  std::fwprintf(out, L"%ls\n", ::GetCommandLineW());
  std::fclose(out);
  return 0;
}
