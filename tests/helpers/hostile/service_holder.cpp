// tarvo-service-holder.exe NAME READY [SECONDS]: another program holding a handle to the
// service NAME open (as a service manager console does), for SECONDS (300 when missing) or
// until it is ended. A service deleted while a handle to it is open is only marked for
// deletion; it goes when the last handle closes. READY receives "held", or "failed N".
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

void Failed(const wchar_t* ready) {
  char text[32];
  std::snprintf(text, sizeof text, "failed %lu", static_cast<unsigned long>(::GetLastError()));
  Say(ready, text);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) {
    Failed(argv[2]);
    return 1;
  }
  SC_HANDLE service = ::OpenServiceW(manager, argv[1], SERVICE_QUERY_STATUS);
  if (service == nullptr) {
    Failed(argv[2]);
    ::CloseServiceHandle(manager);
    return 1;
  }
  Say(argv[2], "held");
  const long seconds = argc > 3 ? ::wcstol(argv[3], nullptr, 10) : 300;
  ::Sleep(static_cast<DWORD>(seconds) * 1000);
  ::CloseServiceHandle(service);
  ::CloseServiceHandle(manager);
  return 0;
}
