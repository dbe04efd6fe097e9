// tarvo-file-holder.exe PATH READY [SECONDS]: another program holding PATH open
// for reading and writing without any sharing (the file is created when missing),
// for SECONDS (300 when missing) or until it is ended. READY receives "held" once
// the file is held, or "failed N" with the error code.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

void Say(const wchar_t* ready, const char* text) {
  if (FILE* f = ::_wfopen(ready, L"wb")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  HANDLE held = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    char text[32];
    std::snprintf(text, sizeof text, "failed %lu", static_cast<unsigned long>(::GetLastError()));
    Say(argv[2], text);
    return 1;
  }
  Say(argv[2], "held");
  const long seconds = argc > 3 ? ::wcstol(argv[3], nullptr, 10) : 300;
  ::Sleep(static_cast<DWORD>(seconds) * 1000);
  ::CloseHandle(held);
  return 0;
}
