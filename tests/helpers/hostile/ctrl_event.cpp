// tarvo-ctrl-event.exe EVENT WATCH TEXT RESULT PROGRAM [ARGS...]: a person pressing
// Ctrl+C or Ctrl+Break in the console a program runs in. It starts PROGRAM with ARGS on
// a console of its own, with its standard handles passed on, and once the file WATCH
// gains TEXT after the program's start (looked at every 20 ms) it sends EVENT ("c" or "break") to
// the program: Ctrl+C to every process of the console (this one lets it pass), Ctrl+Break
// to the program's own process group. RESULT receives "sent" or "not sent" (the program
// ended first, or the call failed with its code) and "exit N", the program's exit code.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

BOOL WINAPI LetPass(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

std::string ReadAll(const wchar_t* path) {
  std::string bytes;
  HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[65536];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  ::CloseHandle(file);
  return bytes;
}

std::wstring Quoted(const wchar_t* argument) {
  if (*argument != L'\0' && std::wcspbrk(argument, L" \t\"") == nullptr) return argument;
  std::wstring quoted = L"\"";
  for (const wchar_t* c = argument; *c != L'\0'; ++c) {
    if (*c == L'"') quoted += L'\\';
    quoted += *c;
  }
  return quoted + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 6) return 2;
  const bool ctrlC = std::wcscmp(argv[1], L"c") == 0;
  if (!ctrlC && std::wcscmp(argv[1], L"break") != 0) return 2;
  char text[1024] = {};
  ::WideCharToMultiByte(CP_UTF8, 0, argv[3], -1, text, sizeof text, nullptr, nullptr);

  // The handles the test gave, kept across a console made here.
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  // A console of its own: the one Wine gives a program started without a terminal takes no
  // control event (GenerateConsoleCtrlEvent answers 12, measured under Wine 8).
  ::FreeConsole();
  if (!::AllocConsole()) return 4;
  ::SetConsoleCtrlHandler(LetPass, TRUE);
  for (HANDLE h : {in, out, err})
    if (h != nullptr && h != INVALID_HANDLE_VALUE) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  std::wstring command;
  for (int i = 5; i < argc; ++i) command += (i > 5 ? L" " : L"") + Quoted(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::size_t earlier = ReadAll(argv[2]).size();
  const DWORD flags = ctrlC ? 0 : CREATE_NEW_PROCESS_GROUP;
  if (!::CreateProcessW(argv[5], command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process))
    return 3;
  ::CloseHandle(process.hThread);

  std::string said = "not sent (the program ended first)";
  while (::WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    const std::string now = ReadAll(argv[2]);
    if (now.size() <= earlier || now.find(text, earlier) == std::string::npos) continue;
    if (::GenerateConsoleCtrlEvent(ctrlC ? CTRL_C_EVENT : CTRL_BREAK_EVENT, ctrlC ? 0 : process.dwProcessId)) {
      said = "sent";
    } else {
      said = "not sent (" + std::to_string(::GetLastError()) + ")";
    }
    break;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  if (FILE* result = ::_wfopen(argv[4], L"wb")) {
    std::fprintf(result, "%s\nexit %lu\n", said.c_str(), static_cast<unsigned long>(code));
    std::fclose(result);
  }
  return 0;
}
