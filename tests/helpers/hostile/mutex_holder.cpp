// tarvo-mutex-holder.exe NAME READY [SECONDS]: another run of the cleanup in progress, as far
// as a new one can tell: the named mutex created and owned for SECONDS (300 when missing) or
// until it is ended. READY receives "held" once the mutex is owned, or "failed N" with the
// error code (183 when another process made it first).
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
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, argv[1]);
  const DWORD error = ::GetLastError();
  if (mutex == nullptr || error == ERROR_ALREADY_EXISTS) {
    char text[32];
    std::snprintf(text, sizeof text, "failed %lu", static_cast<unsigned long>(mutex ? error : ::GetLastError()));
    Say(argv[2], text);
    if (mutex) ::CloseHandle(mutex);
    return 1;
  }
  Say(argv[2], "held");
  const long seconds = argc > 3 ? ::wcstol(argv[3], nullptr, 10) : 300;
  ::Sleep(static_cast<DWORD>(seconds) * 1000);
  ::CloseHandle(mutex);
  return 0;
}
