// File and folder entries: whatever the entry, the path the removal hands to the
// platform is the entry composed onto the system drive's root or onto the folder
// of its %VARIABLE%, and nothing else; the shell is given that one path and no
// other; and nothing outside that path goes from the simulated machine.
#include <set>

#include "FuzzSupport.h"
#include "removal/CDeleteFiles.h"

namespace {

// Windows reads a path up to its first null character.
std::wstring AsWindowsReadsIt(const std::wstring& path) { return path.substr(0, path.find(L'\0')); }

// A simulated file system that writes down every path the removal hands it; each path
// call reads its path as Windows does (up to a null), the shell its list whole.
class RecordingFiles : public sim::SimFileSystem {
 public:
  using sim::SimFileSystem::SimFileSystem;
  struct Call {
    std::string name;
    std::wstring path;
  };
  std::vector<Call> calls;

  bool CreateDirectoryW(const std::wstring& p) override {
    return Note("CreateDirectoryW", p), SimFileSystem::CreateDirectoryW(W(p));
  }
  bool RemoveDirectoryW(const std::wstring& p) override {
    return Note("RemoveDirectoryW", p), SimFileSystem::RemoveDirectoryW(W(p));
  }
  std::uint32_t GetFileAttributesW(const std::wstring& p) override {
    return Note("GetFileAttributesW", p), SimFileSystem::GetFileAttributesW(W(p));
  }
  bool SetFileAttributesW(const std::wstring& p, std::uint32_t a) override {
    return Note("SetFileAttributesW", p), SimFileSystem::SetFileAttributesW(W(p), a);
  }
  bool DeleteFileW(const std::wstring& p) override { return Note("DeleteFileW", p), SimFileSystem::DeleteFileW(W(p)); }
  platform::Handle FindFirstFileW(const std::wstring& p, platform::FindData& d) override {
    return Note("FindFirstFileW", p), SimFileSystem::FindFirstFileW(W(p), d);
  }
  int SHFileOperationW(std::uint32_t func, const std::wstring& from, std::uint16_t flags) override {
    return Note("SHFileOperationW", from), SimFileSystem::SHFileOperationW(func, from, flags);
  }
  platform::Handle CreateFileW(const std::wstring& p, std::uint32_t a, std::uint32_t s, std::uint32_t d,
                               std::uint32_t t) override {
    return Note("CreateFileW", p), SimFileSystem::CreateFileW(W(p), a, s, d, t);
  }

 private:
  void Note(const char* name, const std::wstring& path) { calls.push_back(Call{name, path}); }
  static std::wstring W(const std::wstring& path) { return AsWindowsReadsIt(path); }
};

const wchar_t* const kPlanted[] = {
    L"C:\\Windows\\System32\\drivers\\tvdisp.sys",
    L"C:\\Windows\\System32\\Tarvo\\DisplayCache\\cache.bin",
    L"C:\\Windows\\System32\\DriverStore\\FileRepository\\tvdisp.inf_amd64_1\\tvdisp.inf",
    L"C:\\Windows\\INF\\oem3.inf",
    L"C:\\Program Files\\Tarvo\\Panel\\panel.exe",
    L"C:\\Program Files\\Tarvo\\Donn\u00E9es\\\u00E9t\u00E9.txt",
    L"C:\\ProgramData\\Tarvo\\cache.bin",
    L"C:\\Users\\someone\\AppData\\Local\\Tarvo\\ControlCentre\\settings.xml",
    L"C:\\Users\\someone\\AppData\\Roaming\\Tarvo\\profile.dat",
    L"C:\\Users\\someone\\Documents\\letter.txt",
};

// The path the entry names, as its two forms compose it; false when it names none.
bool Composed(const std::wstring& entry, const sim::SimFileSystem& files, std::wstring& path) {
  if (!entry.empty() && entry[0] == L'%') {
    const std::size_t last = entry.rfind(L'%');
    if (last == 0) return false;
    const std::wstring name = entry.substr(1, last - 1);
    if (name != L"APPDATA" && name != L"LOCALAPPDATA") return false;
    path = (name == L"APPDATA" ? files.appData : files.localAppData) + entry.substr(last + 1);
    return true;
  }
  path = L"C:\\\\" + entry;
  return true;
}

bool IsUnder(const std::wstring& node, const std::wstring& base) {
  const std::wstring n = sim::FoldPath(node), b = sim::FoldPath(base);
  if (n.compare(0, b.size(), b) != 0) return false;
  return n.size() == b.size() || b.back() == L'\\' || n[b.size()] == L'\\';
}

// A folder the path passes through: the path's own text up to one of its separators.
bool IsOnTheWay(const std::wstring& folder, const std::wstring& path) {
  return folder.size() < path.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path[folder.size()] == L'\\' || path[folder.size()] == L'/');
}

std::set<std::wstring> Tree(const sim::SimFileSystem& files) {
  const std::vector<std::wstring> all = files.List(L"C:\\");
  return std::set<std::wstring>(all.begin(), all.end());
}

void Check(const std::wstring& entry, bool folders) {
  fuzz::Sandbox sandbox;
  // The recording file system stands in for the machine's own, planted alike.
  RecordingFiles files(sandbox.machine.kernel);
  for (const wchar_t* p : kPlanted) files.PlantFile(p, "x");
  files.PlantFile(L"C:\\Program Files\\Tarvo\\Panel\\readonly.cfg", "x", platform::kFileAttributeReadOnly);
  // A junction into the system folder: an entry through it names, as text, a folder of the
  // maker's, and as Windows reads it a folder of Windows.
  files.PlantJunction(L"C:\\Program Files\\Tarvo\\Shared", L"C:\\Windows\\System32");
  platform::Platform ports = platform::Current();
  ports.fileSystem = &files;
  platform::ScopedPlatform guard(ports);
  RecordingFiles& recording = files;

  const std::set<std::wstring> before = Tree(files);
  const int result = folders ? CDeleteFiles().DeleteDirs({entry}) : CDeleteFiles().DeleteFiles({entry});
  FUZZ_CHECK(result == 1 || result == -1, entry);

  std::wstring path;
  const bool named = Composed(entry, files, path);
  const bool wildcard = folders && (entry.empty() || entry[0] != L'%') && entry.find(L'*') != std::wstring::npos;
  const std::wstring target = AsWindowsReadsIt(path);
  // The folder a wildcard entry's pattern searches: the driver-package step looks only inside it.
  const std::wstring searched = path.substr(0, path.find_last_of(L"\\/"));
  for (const auto& call : recording.calls) {
    FUZZ_CHECK(named, entry + L" -> " + call.path);
    if (call.name == "GetFileAttributesW") {
      // A wildcard entry's attribute query is made on the entry itself, which names nothing.
      // The look for links asks about the path as Windows reads it and the folders on its
      // way, each a piece of it.
      FUZZ_CHECK(call.path == path || call.path == target || IsOnTheWay(call.path, target) ||
                     (wildcard && (call.path == entry || IsUnder(call.path, searched))),
                 entry + L" -> " + call.path);
    } else if (call.name == "FindFirstFileW") {
      // The package search, or the look for links inside the folder about to go.
      const std::wstring folder = call.path.substr(0, call.path.find_last_of(L"\\/"));
      FUZZ_CHECK((wildcard && IsUnder(folder, searched)) || (folders && IsUnder(folder, target)),
                 entry + L" -> " + call.path);
    } else if (call.name == "DeleteFileW") {
      FUZZ_CHECK(!folders && call.path == path, entry + L" -> " + call.path);
    } else if (call.name == "SHFileOperationW") {
      // One path in the shell's list, the one the attribute query looked at.
      FUZZ_CHECK(folders && call.path == target + std::wstring(2, L'\0'), entry + L" -> " + call.path);
    } else {
      FUZZ_CHECK(false, entry + L" -> " + std::wstring(call.name.begin(), call.name.end()) + L" " + call.path);
    }
  }
  const std::set<std::wstring> after = Tree(files);
  for (const std::wstring& node : before) {
    if (after.count(node) != 0) continue;
    FUZZ_CHECK(named && IsUnder(node, target), entry + L" took " + node);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring entry = fuzz::Text(data, size);
  Check(entry, false);
  Check(entry, true);
  return 0;
}
