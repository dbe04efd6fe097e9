// tarvo-watchdog.exe PROGRAM COUNT: a watchdog that starts PROGRAM (with the
// argument 600) and starts it again the moment it ends, up to 50 times, writing
// how many times it has started it into COUNT. It ends when PROGRAM cannot be
// started (its file is gone).
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  for (int started = 0; started < 50; ++started) {
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\" 600";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      return 1;
    ::CloseHandle(process.hThread);
    if (FILE* count = ::_wfopen(argv[2], L"wb")) {
      std::fprintf(count, "%d\n", started + 1);
      std::fclose(count);
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hProcess);
  }
  return 0;
}
