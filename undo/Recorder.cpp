#include "undo/Recorder.h"

#include <algorithm>
#include <map>
#include <memory>

#include "FileBytes.h"
#include "RegistryPaths.h"
#include "text/Text.h"
#include "undo/RegFile.h"
#include "undo/Sha256.h"

using platform::Handle;

namespace undo {
namespace {

bool IsDots(const std::wstring& name) { return name == L"." || name == L".."; }

// A path as Windows reads it: runs of separators are one (a share's leading two stay), and a
// trailing one goes. An entry may name "C:\\Program Files\\Tarvo"; restore makes what the
// manifest names, so it names what Windows took.
std::wstring Normal(const std::wstring& path) {
  std::wstring out;
  const bool share = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
  if (share) out = L"\\\\";
  for (std::size_t i = share ? 2 : 0; i < path.size(); ++i) {
    if (path[i] == L'\\' && !out.empty() && out.back() == L'\\') continue;
    out += path[i];
  }
  if (out.size() > 3 && out.back() == L'\\') out.pop_back();
  return out;
}

}  // namespace

struct RecorderPorts;

// Everything the decorators share: the ports below, the manifest, the registry sections and
// the handles the run opened, by what they name.
class Book {
 public:
  Book(const platform::Platform& below, Options options) : below_(below), options_(std::move(options)) {
    options_.ownPaths.push_back(options_.bundleFolder);
    views_.wow64Windows = below_.system->GetNativeProcessorArchitecture() == platform::kProcessorArchitectureAmd64;
    views_.process32 = below_.system->IsWow64Process();
  }
  ~Book();
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  std::unique_ptr<RecorderPorts> ports;
  bool finished = false;

  platform::Platform below_;
  Options options_;
  Views views_;
  Manifest manifest_;
  std::vector<RegSection> sections_;
  std::uint64_t copied_ = 0;
  int nextBlob_ = 0;
  std::map<Handle, KeyName> keys_;
  struct ServiceName {
    Handle manager;
    std::wstring name;
  };
  std::map<Handle, ServiceName> services_;
  std::map<Handle, std::wstring> processes_;  // process handle -> its module's name, or "process N"

  platform::FileSystem& Files() { return *below_.fileSystem; }
  platform::System& System() { return *below_.system; }

  Item& NewItem(Kind kind, const std::wstring& target) {
    Item item;
    item.id = static_cast<int>(manifest_.items.size()) + 1;
    item.kind = kind;
    item.target = target;
    manifest_.items.push_back(item);
    return manifest_.items.back();
  }
  // Marks the item (by id: the vector may have grown) as forwarded with the call's answer.
  void Forwarded(int id, std::uint32_t code) {
    Item& item = manifest_.items[static_cast<std::size_t>(id - 1)];
    item.forwarded = true;
    item.code = code;
  }
  void NotSaved(int id, const std::wstring& why) {
    Item& item = manifest_.items[static_cast<std::size_t>(id - 1)];
    item.state = State::NotSaved;
    item.note = why;
  }

  bool IsOwn(const std::wstring& path) {
    for (const std::wstring& own : options_.ownPaths) {
      const std::wstring folder = Normal(own);
      if (folder.empty() || path.size() < folder.size()) continue;
      if (System().CompareStringOrdinal(path.substr(0, folder.size()), folder, true) != 2) continue;
      if (path.size() == folder.size() || path[folder.size()] == L'\\' || folder.back() == L'\\') return true;
    }
    return false;
  }

  // --- registry ---------------------------------------------------------------------------
  KeyName NameOf(Handle h) {
    const wchar_t* root = RootName(h);
    if (root != nullptr) return KeyName{root};
    auto it = keys_.find(h);
    return it == keys_.end() ? KeyName{} : it->second;
  }

  // The key's values and subkeys into sections, depth first; false when the key cannot be read.
  std::int32_t Dump(Handle parent, const std::wstring& subKey, std::uint32_t view, const std::wstring& path, int item) {
    platform::Registry& reg = *below_.registry;
    Handle key = platform::kNullHandle;
    const std::int32_t rc = reg.RegOpenKeyExW(parent, subKey, 0, platform::kKeyRead | view, key);
    if (rc != 0) return rc;
    RegSection section{item, path, {}};
    std::wstring name;
    for (std::uint32_t i = 0; reg.RegEnumValueW(key, i, 16384, name) == 0; ++i) {
      RegValue v;
      v.name = name;
      if (reg.RegQueryValueExW(key, name, v.type, v.data) == 0) section.values.push_back(v);
    }
    sections_.push_back(section);
    std::vector<std::wstring> children;
    for (std::uint32_t i = 0; reg.RegEnumKeyExW(key, i, 256, name) == 0; ++i) children.push_back(name);
    std::int32_t result = 0;
    for (const std::wstring& child : children) {
      const std::int32_t c = Dump(key, child, view, path + L"\\" + child, item);
      if (c != 0 && result == 0) result = c;
    }
    (void)reg.RegCloseKey(key);  // a read handle of our own; its close answers nothing we act on
    return result;
  }

  // --- files ------------------------------------------------------------------------------
  std::wstring BlobPath(const std::wstring& blob) { return options_.bundleFolder + L"\\" + blob; }

  // Paths whose attributes the run changed, folded, with the attributes they had first.
  std::map<std::wstring, std::uint32_t> originalAttributes_;
  std::wstring Folded(const std::wstring& path) {
    std::wstring upper;
    (void)System().LCMapStringExUppercase(path, upper);  // an empty answer only loses the memory of one change
    return upper;
  }
  void OriginalAttributes(const std::wstring& path, std::uint32_t attributes) {
    originalAttributes_.emplace(Folded(path), attributes);
  }
  std::uint32_t AttributesBeforeRun(const std::wstring& path, std::uint32_t now) {
    auto it = originalAttributes_.find(Folded(path));
    return it == originalAttributes_.end() ? now : it->second;
  }

  // Saves one file into files\; false with the reason.
  bool SaveFile(int item, const std::wstring& path, std::uint32_t attributes, std::wstring& why) {
    SavedFile f;
    f.item = item;
    f.path = path;
    f.attributes = AttributesBeforeRun(path, attributes);
    std::string bytes;
    if (const std::uint32_t code = ReadWholeFile(Files(), System(), path, bytes, &f.written)) {
      why = L"could not be read (" + std::to_wstring(code) + L")";
      return false;
    }
    if (copied_ + bytes.size() > options_.maxBytes) {
      why = L"past the bundle's size bound of " + std::to_wstring(options_.maxBytes) + L" bytes";
      return false;
    }
    f.blob = L"files\\" + std::to_wstring(++nextBlob_);
    f.size = bytes.size();
    f.sha256 = Sha256::Hex(bytes);
    if (const std::uint32_t code = WriteWholeFile(Files(), System(), BlobPath(f.blob), bytes)) {
      why = L"could not be written into the bundle (" + std::to_wstring(code) + L")";
      return false;
    }
    copied_ += bytes.size();
    manifest_.files.push_back(f);
    return true;
  }

  // A folder with its whole tree (links are not followed: their own entry is kept).
  bool SaveTree(int item, const std::wstring& path, std::uint32_t attributes, std::wstring& why) {
    manifest_.folders.push_back(SavedFolder{item, path, AttributesBeforeRun(path, attributes)});
    if (attributes & platform::kFileAttributeReparsePoint) return true;
    std::vector<platform::FindData> entries;
    platform::FindData data;
    const Handle find = Files().FindFirstFileW(path + L"\\*", data);
    if (find != platform::kInvalidHandle) {
      do {
        if (!IsDots(data.fileName)) entries.push_back(data);
      } while (Files().FindNextFileW(find, data));
      (void)Files().FindClose(find);  // our own search; nothing to act on
    }
    for (const platform::FindData& e : entries) {
      const std::wstring child = path + L"\\" + e.fileName;
      const bool ok = (e.attributes & platform::kFileAttributeDirectory) ? SaveTree(item, child, e.attributes, why)
                                                                         : SaveFile(item, child, e.attributes, why);
      if (!ok) return false;
    }
    return true;
  }

  // A file or folder about to go; nothing when it is missing or the run's own.
  void SavePath(const std::wstring& named, bool folderOnly) {
    const std::wstring path = Normal(named);
    if (IsOwn(path)) return;
    const std::uint32_t attributes = Files().GetFileAttributesW(path);
    if (attributes == platform::kInvalidFileAttributes) return;
    const bool dir = (attributes & platform::kFileAttributeDirectory) != 0;
    if (folderOnly && !dir) return;
    Item& item = NewItem(dir ? Kind::Folder : Kind::File, path);
    pending_.push_back(item.id);
    SaveItemTree(item.id, path, attributes, dir);
  }

  // Saves an item's tree; on failure takes back whatever of the item went into files\.
  void SaveItemTree(int id, const std::wstring& path, std::uint32_t attributes, bool dir) {
    const std::size_t files = manifest_.files.size(), folders = manifest_.folders.size();
    const std::uint64_t copied = copied_;
    std::wstring why;
    const bool ok = dir ? SaveTree(id, path, attributes, why) : SaveFile(id, path, attributes, why);
    if (ok) return;
    for (std::size_t i = files; i < manifest_.files.size(); ++i)
      (void)Files().DeleteFileW(BlobPath(manifest_.files[i].blob));  // a partial copy; best effort
    manifest_.files.resize(files);
    manifest_.folders.resize(folders);
    copied_ = copied;
    NotSaved(id, why);
  }

  // Items the call about to be forwarded is for.
  std::vector<int> pending_;
  void Done(std::uint32_t code) {
    for (int id : pending_) Forwarded(id, code);
    pending_.clear();
  }

  std::uint32_t Finish() {
    std::uint32_t result = 0;
    if (!sections_.empty()) {
      const std::string reg = WriteRegFile(sections_);
      manifest_.registrySize = reg.size();
      manifest_.registrySha256 = Sha256::Hex(reg);
      result = WriteWholeFile(Files(), System(), options_.bundleFolder + L"\\undo.reg", reg);
    }
    const std::uint32_t code =
        WriteWholeFile(Files(), System(), options_.bundleFolder + L"\\manifest.txt", WriteManifest(manifest_));
    return result != 0 ? result : code;
  }
};

namespace {

// The last error a caller meets is that of the call it made: what saving did in between is undone.
class KeepLastError {
 public:
  explicit KeepLastError(platform::System& system) : system_(system), code_(system.GetLastError()) {}
  ~KeepLastError() { system_.SetLastError(code_); }
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;

 private:
  platform::System& system_;
  std::uint32_t code_;
};

class RecordingRegistry : public platform::Registry {
 public:
  explicit RecordingRegistry(Book& book) : book_(book), below_(*book.below_.registry) {}

  std::int32_t RegOpenKeyExW(Handle root, const std::wstring& subKey, std::uint32_t options, std::uint32_t sam,
                             Handle& out) override {
    const std::int32_t rc = below_.RegOpenKeyExW(root, subKey, options, sam, out);
    Track(rc, root, subKey, sam, out);
    return rc;
  }
  std::int32_t RegCreateKeyExW(Handle root, const std::wstring& subKey, std::uint32_t sam, Handle& out) override {
    const std::int32_t rc = below_.RegCreateKeyExW(root, subKey, sam, out);
    Track(rc, root, subKey, sam, out);
    return rc;
  }
  std::int32_t RegCreateVolatileKeyW(Handle root, const std::wstring& subKey, std::uint32_t sam, Handle& out) override {
    const std::int32_t rc = below_.RegCreateVolatileKeyW(root, subKey, sam, out);
    Track(rc, root, subKey, sam, out);
    return rc;
  }
  std::int32_t RegQueryInfoKeyW(Handle key, std::uint32_t& subKeys, std::uint32_t& values) override {
    return below_.RegQueryInfoKeyW(key, subKeys, values);
  }
  std::int32_t RegEnumKeyExW(Handle key, std::uint32_t index, std::uint32_t maxChars, std::wstring& name) override {
    return below_.RegEnumKeyExW(key, index, maxChars, name);
  }
  std::int32_t RegEnumValueW(Handle key, std::uint32_t index, std::uint32_t maxChars, std::wstring& name) override {
    return below_.RegEnumValueW(key, index, maxChars, name);
  }
  std::int32_t RegQueryValueExW(Handle key, const std::wstring& name, std::uint32_t& type, std::string& data) override {
    return below_.RegQueryValueExW(key, name, type, data);
  }
  std::int32_t RegSetValueExW(Handle key, const std::wstring& name, std::uint32_t type, const std::string& data) override {
    return below_.RegSetValueExW(key, name, type, data);
  }
  std::int32_t RegDeleteValueW(Handle key, const std::wstring& name) override {
    const KeyName at = book_.NameOf(key);
    int id = 0;
    if (!at.path.empty()) {
      Handle read = platform::kNullHandle;
      RegValue v;
      v.name = name;
      if (below_.RegOpenKeyExW(key, L"", 0, platform::kKeyQueryValue, read) == 0) {
        if (below_.RegQueryValueExW(read, name, v.type, v.data) == 0) {
          id = book_.NewItem(Kind::RegistryValue, at.path + L"\\" + name).id;
          book_.sections_.push_back(RegSection{id, at.path, {v}});
        }
        if (!platform::IsPredefinedRoot(read)) (void)below_.RegCloseKey(read);  // our own read handle
      }
    }
    const std::int32_t rc = below_.RegDeleteValueW(key, name);
    if (id != 0) book_.Forwarded(id, static_cast<std::uint32_t>(rc));
    return rc;
  }
  std::int32_t SHDeleteKeyW(Handle root, const std::wstring& subKey) override {
    const KeyName at = book_.NameOf(root);
    int id = 0;
    if (!at.path.empty()) {
      const KeyName target = Below(at, subKey, 0, book_.views_);
      const std::size_t before = book_.sections_.size();
      id = book_.NewItem(Kind::RegistryKey, target.path).id;
      const std::int32_t read = book_.Dump(root, subKey, 0, target.path, id);
      if (book_.sections_.size() == before) {
        // Nothing there to take: the delete answers for itself.
        book_.manifest_.items.pop_back();
        id = 0;
      } else if (read != 0) {
        book_.NotSaved(id, L"part of the tree could not be read (" + std::to_wstring(read) + L")");
      }
    }
    const std::int32_t rc = below_.SHDeleteKeyW(root, subKey);
    if (id != 0) book_.Forwarded(id, static_cast<std::uint32_t>(rc));
    return rc;
  }
  std::int32_t RegCloseKey(Handle key) override {
    const std::int32_t rc = below_.RegCloseKey(key);
    if (rc == 0) book_.keys_.erase(key);
    return rc;
  }

 private:
  void Track(std::int32_t rc, Handle root, const std::wstring& subKey, std::uint32_t sam, Handle out) {
    if (rc != 0 || platform::IsPredefinedRoot(out)) return;
    const KeyName at = book_.NameOf(root);
    if (!at.path.empty()) book_.keys_[out] = Below(at, subKey, sam, book_.views_);
  }

  Book& book_;
  platform::Registry& below_;
};

class RecordingFileSystem : public platform::FileSystem {
 public:
  explicit RecordingFileSystem(Book& book) : book_(book), below_(*book.below_.fileSystem) {}

  std::uint32_t GetTempPathW(std::uint32_t bufferChars, std::wstring& out) override {
    return below_.GetTempPathW(bufferChars, out);
  }
  std::uint32_t GetSystemDirectoryW(std::uint32_t bufferChars, std::wstring& out) override {
    return below_.GetSystemDirectoryW(bufferChars, out);
  }
  std::uint32_t GetWindowsDirectoryW(std::uint32_t bufferChars, std::wstring& out) override {
    return below_.GetWindowsDirectoryW(bufferChars, out);
  }
  bool PathFileExistsW(const std::wstring& path) override { return below_.PathFileExistsW(path); }
  int SHCreateDirectoryExW(const std::wstring& path) override { return below_.SHCreateDirectoryExW(path); }
  bool CreateDirectoryW(const std::wstring& path) override { return below_.CreateDirectoryW(path); }
  bool RemoveDirectoryW(const std::wstring& path) override {
    {
      KeepLastError keep(book_.System());
      book_.SavePath(path, true);
    }
    const bool ok = below_.RemoveDirectoryW(path);
    book_.Done(ok ? 0 : book_.System().GetLastError());
    return ok;
  }
  std::uint32_t GetFileAttributesW(const std::wstring& path) override { return below_.GetFileAttributesW(path); }
  // A run clears a read-only attribute before it deletes: the attributes saved are those the
  // file had before the run first changed them.
  bool SetFileAttributesW(const std::wstring& path, std::uint32_t attributes) override {
    const std::uint32_t before = below_.GetFileAttributesW(path);
    const bool ok = below_.SetFileAttributesW(path, attributes);
    if (ok && before != platform::kInvalidFileAttributes) book_.OriginalAttributes(path, before);
    return ok;
  }
  bool DeleteFileW(const std::wstring& path) override {
    {
      KeepLastError keep(book_.System());
      const std::uint32_t attributes = below_.GetFileAttributesW(path);
      if (attributes != platform::kInvalidFileAttributes && (attributes & platform::kFileAttributeDirectory) == 0)
        book_.SavePath(path, false);
    }
    const bool ok = below_.DeleteFileW(path);
    book_.Done(ok ? 0 : book_.System().GetLastError());
    return ok;
  }
  Handle FindFirstFileW(const std::wstring& pattern, platform::FindData& data) override {
    return below_.FindFirstFileW(pattern, data);
  }
  bool FindNextFileW(Handle find, platform::FindData& data) override { return below_.FindNextFileW(find, data); }
  bool FindClose(Handle find) override { return below_.FindClose(find); }
  int SHFileOperationW(std::uint32_t func, const std::wstring& fromList, std::uint16_t flags) override {
    if (func == platform::kFoDelete) {
      KeepLastError keep(book_.System());
      for (std::size_t start = 0; start < fromList.size();) {
        const std::size_t end = std::min(fromList.find(L'\0', start), fromList.size());
        if (end == start) break;
        book_.SavePath(fromList.substr(start, end - start), false);
        start = end + 1;
      }
    }
    const int rc = below_.SHFileOperationW(func, fromList, flags);
    book_.Done(static_cast<std::uint32_t>(rc));
    return rc;
  }
  std::int32_t SHGetFolderPathW(int csidl, std::uint32_t flags, std::wstring& out) override {
    return below_.SHGetFolderPathW(csidl, flags, out);
  }
  Handle CreateFileW(const std::wstring& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                     std::uint32_t attributes) override {
    return below_.CreateFileW(path, access, share, disposition, attributes);
  }
  bool WriteFile(Handle file, const std::string& bytes) override { return below_.WriteFile(file, bytes); }
  bool ReadFile(Handle file, std::string& bytes) override { return below_.ReadFile(file, bytes); }
  bool CloseHandle(Handle file) override { return below_.CloseHandle(file); }
  bool GetFileLastWriteLocalTime(Handle file, platform::LocalTime& out) override {
    return below_.GetFileLastWriteLocalTime(file, out);
  }
  bool SetFileLastWriteLocalTime(Handle file, const platform::LocalTime& time) override {
    return below_.SetFileLastWriteLocalTime(file, time);
  }
  bool MoveFileW(const std::wstring& from, const std::wstring& to) override { return below_.MoveFileW(from, to); }
  int StreamOpen(const std::wstring& path, const std::wstring& mode, Handle& stream) override {
    return below_.StreamOpen(path, mode, stream);
  }
  int StreamSeekEnd(Handle stream) override { return below_.StreamSeekEnd(stream); }
  std::size_t StreamWrite(Handle stream, const std::string& bytes) override { return below_.StreamWrite(stream, bytes); }
  int StreamClose(Handle stream) override { return below_.StreamClose(stream); }
  int StreamFlush(Handle stream) override { return below_.StreamFlush(stream); }

 private:
  Book& book_;
  platform::FileSystem& below_;
};

class RecordingServices : public platform::Services {
 public:
  explicit RecordingServices(Book& book) : book_(book), below_(*book.below_.services) {}

  Handle OpenSCManagerW(std::uint32_t access) override { return below_.OpenSCManagerW(access); }
  Handle OpenServiceW(Handle manager, const std::wstring& name, std::uint32_t access) override {
    const Handle h = below_.OpenServiceW(manager, name, access);
    if (h != platform::kNullHandle) book_.services_[h] = Book::ServiceName{manager, name};
    return h;
  }
  Handle CreateServiceW(Handle manager, const std::wstring& name, const std::wstring& display, std::uint32_t access,
                        std::uint32_t type, std::uint32_t start, const std::wstring& binaryPath) override {
    const Handle h = below_.CreateServiceW(manager, name, display, access, type, start, binaryPath);
    if (h != platform::kNullHandle) book_.services_[h] = Book::ServiceName{manager, name};
    return h;
  }
  Handle CreateServiceWithConfigW(Handle manager, const std::wstring& name, const platform::ServiceConfig& config,
                                  std::uint32_t access) override {
    const Handle h = below_.CreateServiceWithConfigW(manager, name, config, access);
    if (h != platform::kNullHandle) book_.services_[h] = Book::ServiceName{manager, name};
    return h;
  }
  bool QueryServiceConfigW(Handle service, platform::ServiceConfig& config) override {
    return below_.QueryServiceConfigW(service, config);
  }
  bool DeleteService(Handle service) override {
    int id = 0;
    auto it = book_.services_.find(service);
    if (it != book_.services_.end()) {
      KeepLastError keep(book_.System());
      id = book_.NewItem(Kind::Service, it->second.name).id;
      SavedService saved{id, it->second.name, {}};
      const Handle query = below_.OpenServiceW(it->second.manager, it->second.name, platform::kServiceQueryConfig);
      if (query == platform::kNullHandle || !below_.QueryServiceConfigW(query, saved.config))
        book_.NotSaved(id, L"its configuration could not be read (" + std::to_wstring(book_.System().GetLastError()) + L")");
      else
        book_.manifest_.services.push_back(saved);
      if (query != platform::kNullHandle) (void)below_.CloseServiceHandle(query);  // our own query handle
    }
    const bool ok = below_.DeleteService(service);
    if (id != 0) book_.Forwarded(id, ok ? 0 : book_.System().GetLastError());
    return ok;
  }
  bool ControlService(Handle service, std::uint32_t control, platform::ServiceStatus& status) override {
    return below_.ControlService(service, control, status);
  }
  bool StartServiceW(Handle service) override { return below_.StartServiceW(service); }
  bool QueryServiceStatus(Handle service, platform::ServiceStatus& status) override {
    return below_.QueryServiceStatus(service, status);
  }
  bool CloseServiceHandle(Handle handle) override {
    const bool ok = below_.CloseServiceHandle(handle);
    if (ok) book_.services_.erase(handle);
    return ok;
  }

 private:
  Book& book_;
  platform::Services& below_;
};

class RecordingProcesses : public platform::Processes {
 public:
  explicit RecordingProcesses(Book& book) : book_(book), below_(*book.below_.processes) {}

  bool EnumProcesses(std::vector<std::uint32_t>& ids, std::uint32_t bytes, std::uint32_t& bytesReturned) override {
    return below_.EnumProcesses(ids, bytes, bytesReturned);
  }
  Handle OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) override {
    const Handle h = below_.OpenProcess(access, inherit, pid);
    if (h != platform::kNullHandle) book_.processes_[h] = L"process " + std::to_wstring(pid);
    return h;
  }
  bool EnumProcessModulesFirst(Handle process, Handle& first) override {
    return below_.EnumProcessModulesFirst(process, first);
  }
  std::uint32_t GetModuleBaseNameW(Handle process, Handle module, std::uint32_t maxChars, std::wstring& name) override {
    const std::uint32_t n = below_.GetModuleBaseNameW(process, module, maxChars, name);
    auto it = book_.processes_.find(process);
    if (n != 0 && it != book_.processes_.end()) it->second = name;
    return n;
  }
  bool GetExitCodeProcess(Handle process, std::uint32_t& code) override {
    return below_.GetExitCodeProcess(process, code);
  }
  bool TerminateProcess(Handle process, std::uint32_t exitCode) override {
    auto it = book_.processes_.find(process);
    const int id = Unrestorable(Kind::Process, it == book_.processes_.end() ? L"process" : it->second,
                                L"an ended process does not come back");
    const bool ok = below_.TerminateProcess(process, exitCode);
    book_.Forwarded(id, ok ? 0 : book_.System().GetLastError());
    return ok;
  }
  bool CreateProcessW(const std::wstring& commandLine, Handle& process, std::uint32_t& pid) override {
    const int id = Started(commandLine);
    const bool ok = below_.CreateProcessW(commandLine, process, pid);
    book_.Forwarded(id, ok ? 0 : book_.System().GetLastError());
    return ok;
  }
  bool CreateProcessWithAttributesW(const std::wstring& commandLine, const platform::SecurityAttributes* attributes,
                                    bool inheritHandles, std::uint32_t creationFlags,
                                    platform::ProcessInformation& info) override {
    const int id = Started(commandLine);
    const bool ok = below_.CreateProcessWithAttributesW(commandLine, attributes, inheritHandles, creationFlags, info);
    book_.Forwarded(id, ok ? 0 : book_.System().GetLastError());
    return ok;
  }
  std::uint32_t WaitForSingleObject(Handle process, std::uint32_t milliseconds) override {
    return below_.WaitForSingleObject(process, milliseconds);
  }
  std::uint32_t GetCurrentProcessId() override { return below_.GetCurrentProcessId(); }
  bool CloseHandle(Handle process) override {
    const bool ok = below_.CloseHandle(process);
    if (ok) book_.processes_.erase(process);
    return ok;
  }

 private:
  int Unrestorable(Kind kind, const std::wstring& target, const std::wstring& note) {
    Item& item = book_.NewItem(kind, target);
    item.state = State::CannotRestore;
    item.note = note;
    return item.id;
  }
  // A program the run starts is an uninstall: msiexec's takes a product, any other is the
  // program's own (the install manager's uninstaller).
  int Started(const std::wstring& commandLine) {
    std::wstring upper;
    for (wchar_t c : commandLine) upper += (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
    if (upper.find(L"MSIEXEC") != std::wstring::npos)
      return Unrestorable(Kind::Product, commandLine, L"a product removed by msiexec does not come back");
    return Unrestorable(Kind::Program, commandLine, L"what a program's own uninstall removes does not come back");
  }

  Book& book_;
  platform::Processes& below_;
};

class RecordingDriverPackages : public platform::DriverPackages {
 public:
  explicit RecordingDriverPackages(Book& book) : book_(book), below_(*book.below_.driverPackages) {}

  std::uint32_t DriverPackageUninstallW(const std::wstring& infPath, std::uint32_t flags, bool& needReboot) override {
    int id = 0;
    {
      KeepLastError keep(book_.System());
      id = Save(infPath);
    }
    const std::uint32_t rc = below_.DriverPackageUninstallW(infPath, flags, needReboot);
    if (id != 0) book_.Forwarded(id, rc);
    return rc;
  }
  bool SetupCopyOEMInfW(const std::wstring& sourceInf, std::wstring& publishedPath) override {
    return below_.SetupCopyOEMInfW(sourceInf, publishedPath);
  }

 private:
  // The INF files directly in `folder` matching `pattern` whose bytes are `content`.
  std::wstring Matching(const std::wstring& folder, const std::wstring& pattern, const std::string& content, bool dirs) {
    platform::FileSystem& files = book_.Files();
    std::vector<std::wstring> names;
    platform::FindData data;
    const Handle find = files.FindFirstFileW(folder + L"\\" + pattern, data);
    if (find == platform::kInvalidHandle) return {};
    do {
      if (!IsDots(data.fileName) && ((data.attributes & platform::kFileAttributeDirectory) != 0) == dirs)
        names.push_back(data.fileName);
    } while (files.FindNextFileW(find, data));
    (void)files.FindClose(find);  // our own search
    for (const std::wstring& name : names) {
      const std::wstring path = folder + L"\\" + name;
      if (dirs) {
        const std::wstring inf = Matching(path, L"*.inf", content, false);
        if (!inf.empty()) return inf;
        continue;
      }
      std::string bytes;
      if (ReadWholeFile(files, book_.System(), path, bytes) == 0 && bytes == content) return path;
    }
    return {};
  }

  int Save(const std::wstring& named) {
    const std::wstring infPath = Normal(named);
    std::string content;
    if (ReadWholeFile(book_.Files(), book_.System(), infPath, content) != 0) return 0;
    const int id = book_.NewItem(Kind::DriverPackage, infPath).id;
    std::wstring windows, system;
    (void)book_.Files().GetWindowsDirectoryW(260, windows);  // an empty answer finds nothing below
    (void)book_.Files().GetSystemDirectoryW(260, system);
    SavedPackage package{id, infPath, Matching(windows + L"\\INF", L"oem*.inf", content, false),
                         Matching(system + L"\\DriverStore\\FileRepository", L"*", content, true)};
    if (package.storeInf.empty()) {
      book_.NotSaved(id, L"its folder in the driver store was not found");
      return id;
    }
    const std::wstring folder = package.storeInf.substr(0, package.storeInf.find_last_of(L'\\'));
    book_.SaveItemTree(id, folder, book_.Files().GetFileAttributesW(folder), true);
    if (book_.manifest_.items[static_cast<std::size_t>(id - 1)].state == State::Saved)
      book_.manifest_.packages.push_back(package);
    return id;
  }

  Book& book_;
  platform::DriverPackages& below_;
};

}  // namespace

struct RecorderPorts {
  explicit RecorderPorts(Book& book)
      : registry(book), files(book), services(book), processes(book), driverPackages(book) {}
  RecordingRegistry registry;
  RecordingFileSystem files;
  RecordingServices services;
  RecordingProcesses processes;
  RecordingDriverPackages driverPackages;
  platform::Platform ports;
};

Book::~Book() = default;

Recorder::Recorder(const platform::Platform& below, Options options)
    : book_(std::make_unique<Book>(below, std::move(options))) {
  book_->ports = std::make_unique<RecorderPorts>(*book_);
  platform::Platform& p = book_->ports->ports;
  p = below;
  p.registry = &book_->ports->registry;
  p.fileSystem = &book_->ports->files;
  p.services = &book_->ports->services;
  p.processes = &book_->ports->processes;
  p.driverPackages = &book_->ports->driverPackages;
}

Recorder::~Recorder() {
  if (!book_->finished) (void)Finish();  // a run that ended early keeps what it recorded
}

std::uint32_t Recorder::Begin() {
  platform::FileSystem& files = book_->Files();
  for (const std::wstring& folder : {book_->options_.bundleFolder, book_->options_.bundleFolder + L"\\files"}) {
    const int rc = files.SHCreateDirectoryExW(folder);
    if (rc != 0 && rc != static_cast<int>(platform::err::kAlreadyExists)) return static_cast<std::uint32_t>(rc);
  }
  return 0;
}

const platform::Platform& Recorder::Ports() const { return book_->ports->ports; }

std::uint32_t Recorder::Finish() {
  book_->finished = true;
  return book_->Finish();
}

const Manifest& Recorder::Recorded() const { return book_->manifest_; }

std::uint64_t Recorder::CopiedBytes() const { return book_->copied_; }

}  // namespace undo
