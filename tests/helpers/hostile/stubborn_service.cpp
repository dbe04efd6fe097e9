// tarvo-stubborn-service: an own-process service that runs and never stops. It
// accepts SERVICE_CONTROL_STOP and answers it with stop pending, then stays
// there for good, as a service hung in its shutdown does.
#include <windows.h>

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
CRITICAL_SECTION g_lock;
DWORD g_checkPoint = 0;

void Report(DWORD state) {
  EnterCriticalSection(&g_lock);
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  status.dwCheckPoint = state == SERVICE_RUNNING ? 0 : ++g_checkPoint;
  status.dwWaitHint = state == SERVICE_RUNNING ? 0 : 3000;
  SetServiceStatus(g_status, &status);
  LeaveCriticalSection(&g_lock);
}

DWORD WINAPI Handler(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == SERVICE_CONTROL_STOP) {
    Report(SERVICE_STOP_PENDING);
    return NO_ERROR;
  }
  return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD argc, LPWSTR* argv) {
  g_status = RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"", Handler, nullptr);
  if (g_status == nullptr) return;
  Report(SERVICE_RUNNING);
  // Never reports stopped: the process ends only when it is killed.
  for (;;) Sleep(INFINITE);
}

}  // namespace

int wmain() {
  InitializeCriticalSection(&g_lock);
  wchar_t name[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
