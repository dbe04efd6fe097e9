// tarvo-box-answerer.exe OUT: a person at the screen who presses OK on every
// message box of the session, as soon as it shows, and writes down each box's
// caption and text, one "caption|text" line each (UTF-8), into OUT. It ends when
// OUT.stop exists.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

constexpr int kMessageBoxText = 0xFFFF;  // the static control holding a message box's text

struct Seen {
  std::set<HWND> answered;
  FILE* out = nullptr;
};

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

BOOL CALLBACK Answer(HWND window, LPARAM param) {
  Seen& seen = *reinterpret_cast<Seen*>(param);
  wchar_t cls[16] = {};
  if (!::IsWindowVisible(window) || ::GetClassNameW(window, cls, 16) == 0 || std::wstring(cls) != L"#32770") return TRUE;
  if (seen.answered.count(window)) return TRUE;
  wchar_t caption[256] = {}, text[1024] = {};
  ::GetWindowTextW(window, caption, 256);
  ::GetDlgItemTextW(window, kMessageBoxText, text, 1024);
  seen.answered.insert(window);
  std::fprintf(seen.out, "%s|%s\n", Utf8(caption).c_str(), Utf8(text).c_str());
  std::fflush(seen.out);
  ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  Seen seen;
  seen.out = ::_wfopen(argv[1], L"wb");
  if (seen.out == nullptr) return 1;
  const std::wstring stop = std::wstring(argv[1]) + L".stop";
  while (::GetFileAttributesW(stop.c_str()) == INVALID_FILE_ATTRIBUTES) {
    ::EnumWindows(Answer, reinterpret_cast<LPARAM>(&seen));
    ::Sleep(2);
  }
  std::fclose(seen.out);
  return 0;
}
