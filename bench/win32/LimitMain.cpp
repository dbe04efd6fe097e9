// tarvo-limit: the least a silent run can cost on a machine. It replays the call list
// tarvo-call-list writes (bench/CallList.cpp) with direct Win32 calls, in the list's order:
// the same uninstallers started and waited for one after another, each key, value, file and
// folder deletion, the service and process calls, the driver-package calls, the log lines
// written to one open file, the report written. No document is read, nothing matched or
// checked: a call that fails is counted and the replay goes on.
//
//   tarvo-limit.exe CALLS.TXT
//
// Prints, per kind of call, how many were made, how many failed and the time spent in them.
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "difxapi.h"

namespace {

std::wstring Wide(const std::string& utf8) {
  // MultiByteToWideChar rejects a length of zero, so empty text returns before the two calls: the
  // first only measures, the second fills a string of that size. The length is passed explicitly,
  // so no terminator is counted or stored.
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// The list's escapes undone: \\, \r, \n, \xHH.
std::string Unescaped(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    // The index moves onto the character after the backslash, so an escaped backslash is consumed
    // here and cannot start a second escape. A lone backslash at the very end was already copied
    // as it is. An unlisted letter falls to the last branch and loses only its backslash.
    const char c = s[++i];
    if (c == 'n')
      out += '\n';
    else if (c == 'r')
      out += '\r';
    else if (c == 'x' && i + 2 < s.size()) {
      // Exactly two hex digits are taken: \x41 gives the byte 0x41, "A", and any digit after them
      // is plain text. The result is a byte, not a character, so UTF-8 sequences can be spelled
      // out byte by byte.
      out += static_cast<char>(std::strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else
      out += c;
  }
  return out;
}

void ReplaceAll(std::wstring& s, const std::wstring& from, const std::wstring& to) {
  // The search resumes after the inserted text, so a replacement that itself contains the searched
  // text is not expanded again. The searched text must not be empty, or the loop would not end.
  for (std::size_t at = 0; (at = s.find(from, at)) != std::wstring::npos; at += to.size()) s.replace(at, from.size(), to);
}

std::wstring FolderPath(int csidl) {
  wchar_t buffer[MAX_PATH + 1] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, 0, buffer);
  return buffer;
}

std::wstring UserSid() {
  HANDLE token = nullptr;
  std::wstring sid;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
  DWORD size = 0;
  // This first call is expected to fail: it only reports how many bytes the token's user record
  // needs.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  LPWSTR text = nullptr;
  // The SID pointer in TOKEN_USER points into the same buffer, so the text form has to be made
  // while the vector is alive. That text is allocated by the system and freed with LocalFree once
  // copied. On failure the result stays empty.
  if (GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
    sid = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return sid;
}

// "HKEY_LOCAL_MACHINE\SUB\KEY" as its root and the rest.
bool SplitKey(const std::wstring& path, HKEY& root, std::wstring& sub) {
  static const struct {
    const wchar_t* name;
    HKEY root;
  } roots[] = {{L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
               {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {L"HKEY_USERS", HKEY_USERS},
               {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}};
  // "HKEY_CURRENT_USER\Software\App" gives HKEY_CURRENT_USER and "Software\App"; a bare root name
  // gives an empty rest. Root names match without regard to case, but only in their long form. On
  // false, both output arguments are left as they were.
  const std::size_t slash = path.find(L'\\');
  const std::wstring head = path.substr(0, slash);
  for (const auto& r : roots)
    if (_wcsicmp(head.c_str(), r.name) == 0) {
      root = r.root;
      sub = slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
      return true;
    }
  return false;
}

bool Run(const std::wstring& commandLine) {
  // CreateProcessW may write into its command line, so it gets a private, terminated copy instead
  // of the constant string.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  CloseHandle(info.hThread);
  // The wait has no time limit, which keeps the runs strictly one after another and puts the
  // child's whole lifetime into the measured time. Only a failed start counts as a failure; the
  // exit code does not change the result.
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return true;
}

bool Kill(const std::wstring& image) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof entry;
  bool killed = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, image.c_str()) != 0) continue;
    // SYNCHRONIZE is asked for besides the right to terminate, because the wait below needs it.
    // TerminateProcess only starts the ending, and the wait makes sure the process is gone before
    // the next call in the list.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    if (TerminateProcess(process, 1)) {
      WaitForSingleObject(process, INFINITE);
      killed = true;
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  // True when at least one process of that image name was ended; no match, or none that could be
  // opened, counts as a failed call.
  return killed;
}

bool Service(const std::wstring& name, bool stop) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return false;
  // The handle is opened with just the one right its operation needs. Stopping only sends the
  // request and does not wait for the service to reach the stopped state.
  SC_HANDLE service = OpenServiceW(manager, name.c_str(), stop ? SERVICE_STOP : DELETE);
  bool ok = false;
  if (service != nullptr) {
    SERVICE_STATUS status{};
    ok = stop ? ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE : DeleteService(service) != FALSE;
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return ok;
}

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  // CREATE_ALWAYS empties an existing file, so the new bytes replace its content rather than join
  // it.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE;
  CloseHandle(file);
  return ok;
}

// Totals for one call name. Time is kept in raw counter ticks and turned into milliseconds only
// when printed, so no rounding builds up over many short calls.
struct Kind {
  unsigned calls = 0, failed = 0;
  LONGLONG ticks = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fwprintf(stderr, L"usage: tarvo-limit.exe CALLS.TXT\n");
    return 2;
  }
  std::FILE* list = _wfopen(argv[1], L"rb");
  if (list == nullptr) {
    std::fwprintf(stderr, L"tarvo-limit: cannot read %ls\n", argv[1]);
    return 2;
  }
  std::vector<std::string> lines;
  {
    std::string line;
    // The character is held in an int so that the byte 0xFF stays distinct from EOF. Carriage
    // returns are dropped, which lets CR LF and LF lists read alike, and a last line without a
    // line feed is kept below. The list is loaded whole before the clock starts.
    for (int c; (c = std::fgetc(list)) != EOF;) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else if (c != '\r') {
        line += static_cast<char>(c);
      }
    }
    if (!line.empty()) lines.push_back(line);
    std::fclose(list);
  }
  LARGE_INTEGER frequency, begin;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&begin);

  // The places the list names by placeholder, asked once.
  wchar_t tempBuffer[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, tempBuffer);
  // GetTempPathW ends its path in a backslash. It is stripped because the joins below, and the
  // text after %TEMP%, bring their own.
  std::wstring temp = tempBuffer;
  while (!temp.empty() && temp.back() == L'\\') temp.pop_back();
  const std::wstring localAppData = FolderPath(CSIDL_LOCAL_APPDATA), appData = FolderPath(CSIDL_APPDATA),
                     sid = UserSid();
  auto placed = [&](std::wstring s) {
    ReplaceAll(s, L"%TEMP%", temp);
    ReplaceAll(s, L"%LOCALAPPDATA%", localAppData);
    ReplaceAll(s, L"%APPDATA%", appData);
    ReplaceAll(s, L"%SID%", sid);
    return s;
  };

  std::map<std::string, Kind> kinds;
  HANDLE log = INVALID_HANDLE_VALUE;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first space separates: "write a.txt some text" becomes the call "write" and the
    // rest "a.txt some text". The split is done before the call's clock starts.
    const std::size_t space = line.find(' ');
    const std::string call = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    bool ok = true;
    if (call == "log") {
      // The first log line opens the file and carries that cost; later ones reuse the handle.
      // Append access puts each write at the end of what is there. If the open failed, each later
      // line tries again and counts as failed.
      if (log == INVALID_HANDLE_VALUE)
        log = CreateFileW((temp + L"\\TarvoCleanupUtility.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      const std::string bytes = Unescaped(rest);
      DWORD written = 0;
      ok = log != INVALID_HANDLE_VALUE &&
           WriteFile(log, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE;
    } else if (call == "write") {
      // The file name ends at the first space, so it cannot hold one. Without a space the file is
      // written empty.
      const std::size_t gap = rest.find(' ');
      ok = WriteWhole(temp + L"\\" + Wide(rest.substr(0, gap)),
                      gap == std::string::npos ? std::string() : Unescaped(rest.substr(gap + 1)));
    } else {
      const std::wstring object = placed(Wide(rest));
      HKEY root = nullptr;
      std::wstring sub;
      if (call == "run") {
        ok = Run(object);
      } else if (call == "kill") {
        ok = Kill(object);
      } else if (call == "stop" || call == "delete-service") {
        ok = Service(object, call == "stop");
      } else if (call == "key") {
        // SplitKey has to come first, since it fills the root and subkey used next. SHDeleteKeyW
        // removes the key together with its subkeys.
        ok = SplitKey(object, root, sub) && SHDeleteKeyW(root, sub.c_str()) == ERROR_SUCCESS;
      } else if (call == "value") {
        HKEY key = nullptr;
        // The last backslash parts key from value name: "HKEY_CURRENT_USER\Software\App\Run" opens
        // "Software\App" and deletes "Run".
        const std::size_t last = object.find_last_of(L'\\');
        ok = last != std::wstring::npos && SplitKey(object.substr(0, last), root, sub) &&
             RegOpenKeyExW(root, sub.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS;
        if (ok) {
          ok = RegDeleteValueW(key, object.substr(last + 1).c_str()) == ERROR_SUCCESS;
          RegCloseKey(key);
        }
      } else if (call == "file") {
        ok = DeleteFileW(object.c_str()) != FALSE;
      } else if (call == "rmdir") {
        ok = RemoveDirectoryW(object.c_str()) != FALSE;
      } else if (call == "tree") {
        std::vector<wchar_t> from(object.begin(), object.end());
        from.push_back(L'\0');
        // SHFileOperationW reads a list of paths closed by an empty one, so a single path needs
        // two terminators.
        from.push_back(L'\0');
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = from.data();
        op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
        ok = SHFileOperationW(&op) == 0;
      } else if (call == "driver") {
        // The installed drivers' packages go with their files, forced; a store folder's
        // package as it is (the program's two uses).
        const bool installed = _wcsnicmp(object.c_str(), L"C:\\Windows\\inf\\", 15) == 0;
        BOOL reboot = FALSE;
        ok = DriverPackageUninstallW(object.c_str(),
                                     installed ? DRIVER_PACKAGE_DELETE_FILES | DRIVER_PACKAGE_FORCE : 0, nullptr,
                                     &reboot) == ERROR_SUCCESS;
      } else {
        // An unknown name ends the replay without a table, but only when its line is reached, so
        // the calls before it have already been carried out.
        std::fprintf(stderr, "tarvo-limit: an unknown call: %s\n", call.c_str());
        return 2;
      }
    }
    QueryPerformanceCounter(&end);
    // The map creates a zeroed entry at a name's first use and prints in alphabetical order, not
    // in the list's order.
    Kind& kind = kinds[call];
    ++kind.calls;
    if (!ok) ++kind.failed;
    kind.ticks += end.QuadPart - start.QuadPart;
  }
  if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
  LARGE_INTEGER finish;
  QueryPerformanceCounter(&finish);
  // With a frequency of 10,000,000 ticks a second, 25,000 ticks print as 2.5 ms. The final total
  // also covers the placeholder lookups and the loop's own work, so it exceeds the sum of the
  // rows.
  auto ms = [&](LONGLONG ticks) { return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart); };
  for (const auto& [name, kind] : kinds)
    std::printf("%-16s %6u calls %4u failed %10.3f ms\n", name.c_str(), kind.calls, kind.failed, ms(kind.ticks));
  std::printf("all %.3f ms\n", ms(finish.QuadPart - begin.QuadPart));
  return 0;
}
