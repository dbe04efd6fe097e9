// tarvo-test-service: an own-process service that reports start pending, then
// running, and stays running until the manager sends SERVICE_CONTROL_STOP.
#include <windows.h>

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;
// The handler thread and the service thread both report; one at a time.
CRITICAL_SECTION g_lock;
DWORD g_checkPoint = 0;

void Report(DWORD state, DWORD exitCode = NO_ERROR) {
  EnterCriticalSection(&g_lock);
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  status.dwWin32ExitCode = exitCode;
  const bool settled = state == SERVICE_RUNNING || state == SERVICE_STOPPED;
  status.dwCheckPoint = settled ? 0 : ++g_checkPoint;
  status.dwWaitHint = settled ? 0 : 3000;
  SetServiceStatus(g_status, &status);
  LeaveCriticalSection(&g_lock);
}

DWORD WINAPI Handler(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      Report(SERVICE_STOP_PENDING);
      SetEvent(g_stop);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD argc, LPWSTR* argv) {
  g_status = RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"", Handler, nullptr);
  if (g_status == nullptr) return;
  Report(SERVICE_START_PENDING);
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_stop == nullptr) {
    Report(SERVICE_STOPPED, GetLastError());
    return;
  }
  Report(SERVICE_RUNNING);
  WaitForSingleObject(g_stop, INFINITE);
  CloseHandle(g_stop);
  Report(SERVICE_STOPPED);
}

}  // namespace

int wmain() {
  InitializeCriticalSection(&g_lock);
  // An own-process service: the manager ignores the table's name.
  wchar_t name[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  // Started by hand rather than by the manager, this fails with 1063; that is the exit code.
  const int rc = StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
  DeleteCriticalSection(&g_lock);
  return rc;
}
