// tarvo-call-list: the changes a silent run makes to a machine, as a plain list for the
// limit program (bench/LimitMain.cpp) to replay with direct Win32 calls.
//
//   tarvo-call-list DESCRIPTION [CONFIG.XML] > calls.txt
//
// The whole program runs silent over the simulated machine loaded from the description; its
// journal (every change, in order) becomes one line per call, and the run's log, its report and
// the report's page follow as the bytes the run wrote. Paths below the simulated machine's own
// places are written with a placeholder the replay expands on the real machine:
// %LOCALAPPDATA%, %APPDATA%, %TEMP%, %SID% (the user's SID).
//   run CMDLINE           CreateProcessW, then waits for its end (an uninstaller)
//   kill NAME             TerminateProcess of the running process of that image name
//   stop NAME / delete-service NAME
//   key ROOT\SUBKEY       SHDeleteKeyW (ROOT one of HKLM, HKCU, HKCR, HKU, HKCC)
//   value ROOT\SUBKEY\NAME  RegDeleteValueW
//   file PATH / tree PATH / rmdir PATH
//   driver INF            DriverPackageUninstallW
//   log LINE              one line written to the log, kept open for the run
//   write NAME BYTES      a file of the temporary folder written whole (report, page)
// Journal lines of other kinds (the payloads the run lays out, the service manager's own
// bookkeeping) are written as "# LINE", for the reader only.
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Machine.h"
#include "MachineDescription.h"
#include "Program.h"
#include "ProgramResources.h"
#include "ProgramState.h"
#include "SimLoad.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "platform/Owners.h"

namespace {

bool ReadHostFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool StartsWith(const std::wstring& s, const std::wstring& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

void ReplaceAll(std::wstring& s, const std::wstring& from, const std::wstring& to) {
  if (from.empty()) return;
  for (std::size_t at = 0; (at = s.find(from, at)) != std::wstring::npos; at += to.size()) s.replace(at, from.size(), to);
}

// For comparing paths of this list (ASCII names).
std::wstring Fold(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return s;
}

// "C-escaped" bytes on one line: backslash, CR, LF and non-printing bytes as \\, \r, \n, \xHH.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tarvo-call-list DESCRIPTION [CONFIG.XML]\n");
    return 2;
  }
  std::string descriptionText, document;
  const std::string config = argc > 2 ? argv[2] : TARVO_DATA_DIR "/ONDIXCONFIG.XML";
  if (!ReadHostFile(argv[1], descriptionText) || !ReadHostFile(config, document)) {
    std::fprintf(stderr, "tarvo-call-list: cannot read %s or %s\n", argv[1], config.c_str());
    return 2;
  }
  const machine::ParseResult parsed = machine::Parse(descriptionText);
  for (const auto& e : parsed.errors) std::fprintf(stderr, "%s: %s\n", argv[1], e.c_str());
  if (!parsed.ok()) return 2;
  sim::Machine m;
  const machine::SimLoadResult loaded = machine::LoadIntoSim(parsed.description, m);
  for (const auto& e : loaded.errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!loaded.ok()) return 2;
  sim::PlantProgramResources(m, document);
  std::string stylesheet;
  if (ReadHostFile(TARVO_DATA_DIR "/report.xsl", stylesheet))
    m.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110),
                      stylesheet);
  const std::size_t planted = m.kernel.journal.size();
  platform::ScopedPlatform guard(m.Ports());
  ResetProgramState();
  {
    // The program prints to its console; the list goes to standard output alone.
    std::FILE* saved = stdout;
    stdout = std::fopen("/dev/null", "w");
    RunTarvoCleanupUtil("silent");
    std::fclose(stdout);
    stdout = saved;
  }

  const machine::Places places = machine::SimPlaces(m);
  std::wstring temp = m.files.tempPath;
  while (!temp.empty() && temp.back() == L'\\') temp.pop_back();
  auto placed = [&](std::wstring s) {
    ReplaceAll(s, temp, L"%TEMP%");
    ReplaceAll(s, places.localAppData, L"%LOCALAPPDATA%");
    ReplaceAll(s, places.appData, L"%APPDATA%");
    ReplaceAll(s, places.userSid, L"%SID%");
    return text::ToUtf8(s);
  };
  const struct {
    const wchar_t* change;
    const char* call;
  } kinds[] = {{L"CreateProcessW ", "run"},       {L"TerminateProcess ", "kill"},
               {L"ControlService stop ", "stop"}, {L"DeleteService ", "delete-service"},
               {L"SHDeleteKeyW ", "key"},         {L"RegDeleteValueW ", "value"},
               {L"DeleteFileW ", "file"},         {L"SHFileOperationW delete ", "tree"},
               {L"RemoveDirectoryW ", "rmdir"},   {L"DriverPackageUninstallW ", "driver"}};
  // The shell's deletion of a folder records each node, the folder last: one call, for each
  // folder the log says was deleted (a folder's own entry may lie inside another's).
  const std::string log = m.files.Content(LogFilePath());
  std::set<std::wstring> folders;
  {
    const std::string said = "Deleted the Directory:";
    for (std::size_t at = 0; (at = log.find(said, at)) != std::string::npos;) {
      at += said.size();
      std::wstring path = text::FromUtf8(log.substr(at, log.find_first_of("\r\n", at) - at));
      ReplaceAll(path, L"\\\\", L"\\");
      folders.insert(Fold(path));
    }
  }
  std::vector<bool> inTree(m.kernel.journal.size(), false);
  for (std::size_t i = planted; i < m.kernel.journal.size(); ++i) {
    const std::wstring tree = L"SHFileOperationW delete ";
    if (StartsWith(m.kernel.journal[i], tree))
      inTree[i] = folders.count(Fold(m.kernel.journal[i].substr(tree.size()))) == 0;
  }
  std::wstring lastDriver, child;
  for (std::size_t i = planted; i < m.kernel.journal.size(); ++i) {
    if (inTree[i]) continue;
    std::wstring change = m.kernel.journal[i];
    // What a started program does until it exits is its own work, not a call of the run.
    if (!child.empty()) {
      if (StartsWith(change, L"ExitProcess " + child + L" ")) child.clear();
      std::printf("# %s\n", placed(change).c_str());
      continue;
    }
    const char* call = nullptr;
    for (const auto& kind : kinds)
      if (StartsWith(change, kind.change)) {
        call = kind.call;
        change = change.substr(std::wcslen(kind.change));
        break;
      }
    if (call == nullptr) {
      std::printf("# %s\n", placed(m.kernel.journal[i]).c_str());
      continue;
    }
    const std::string c = call;
    if (c == "run" || c == "kill") {
      // "CMDLINE (pid N)", "NAME (pid N) CODE": the pid is the simulated machine's own.
      const std::size_t pid = change.rfind(L" (pid ");
      if (pid != std::wstring::npos) change.resize(pid);
      if (c == "run") {
        // The started image's name, as its exit is recorded.
        std::wstring image = change;
        if (!image.empty() && image[0] == L'"')
          image = image.substr(1, image.find(L'"', 1) - 1);
        else
          image = image.substr(0, image.find(L' '));
        child = image.substr(image.find_last_of(L'\\') + 1);
      }
    }
    if (c == "driver") {
      // "INF unpublished oemN.inf" and "INF removed PACKAGE": one call per INF.
      change.resize(change.find(L' ') == std::wstring::npos ? change.size() : change.find(L' '));
      if (change == lastDriver) continue;
      lastDriver = change;
    }
    if (c == "key" && change.size() > 9 && change.compare(change.size() - 9, 9, L" (partly)") == 0)
      change.resize(change.size() - 9);
    std::printf("%s %s\n", call, placed(change).c_str());
  }
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find('\n', at);
    end = end == std::string::npos ? log.size() : end + 1;
    std::printf("log %s\n", Escaped(log.substr(at, end - at)).c_str());
    at = end;
  }
  for (const wchar_t* name : {L"report.xml", L"report.xml.xsl", L"report.html"}) {
    const std::wstring path = m.files.tempPath + name;
    if (m.files.Exists(path))
      std::printf("write %s %s\n", text::ToUtf8(name).c_str(), Escaped(m.files.Content(path)).c_str());
  }
  return 0;
}
