// Simulated file system: one tree of drives, folders and files with
// attributes, open handles with sharing modes, known folders, and C streams.
// Junctions and symbolic links follow Windows: a path through one reaches its
// target (creating, opening, listing); the name itself is the link for the
// attribute query, DeleteFileW, RemoveDirectoryW, MoveFileW and the shell's
// deletion, which removes a link without entering it.
// A 32-bit process on 64-bit Windows (the kernel's `process32`) meets the file system's
// redirection: its calls that name System32 reach SysWOW64 (catroot, catroot2, DriverStore,
// drivers\etc, LogFiles and spool excepted) and `Windows\Sysnative` reaches System32; for a
// 64-bit process Sysnative is no folder. Planting and inspection name the files as stored.
#pragma once
#include <map>
#include <string>

#include "Kernel.h"
#include "platform/FileSystem.h"

namespace sim {

class SimFileSystem : public platform::FileSystem {
 public:
  explicit SimFileSystem(Kernel& kernel);

  // Machine description.
  std::wstring tempPath = L"C:\\Users\\someone\\AppData\\Local\\Temp\\";
  std::wstring systemDirectory = L"C:\\Windows\\system32";
  // The Windows folder: the system folder's parent.
  std::wstring WindowsDirectory() const { return systemDirectory.substr(0, systemDirectory.find_last_of(L'\\')); }
  std::wstring appData = L"C:\\Users\\someone\\AppData\\Roaming";
  std::wstring localAppData = L"C:\\Users\\someone\\AppData\\Local";

  // Planting and inspection for tests and the front end.
  void PlantDir(const std::wstring& path);
  void PlantFile(const std::wstring& path, const std::string& content = {},
                 std::uint32_t attributes = platform::kFileAttributeNormal);
  // A junction (a directory reparse point) at `link` to the folder `target`, and a file's symbolic
  // link: the link's parent folders are planted, and a junction's target folder (a file link's
  // target may be missing).
  void PlantJunction(const std::wstring& link, const std::wstring& target);
  void PlantFileLink(const std::wstring& link, const std::wstring& target);
  // True for a file, a folder or a link at the path (a link's own name is not followed).
  bool Exists(const std::wstring& path) const;
  bool IsDir(const std::wstring& path) const;
  // The file's bytes; empty when missing.
  std::string Content(const std::wstring& path) const;
  // Opens the file without any sharing, as a program holding it would; returns the handle.
  platform::Handle HoldOpen(const std::wstring& path);
  // Paths of every node below (and including) `path`, in folded order.
  std::vector<std::wstring> List(const std::wstring& path) const;
  // Searches begun with FindFirstFileW and not yet ended with FindClose: fixtures check that
  // none is left open, as each one holds a handle on Windows.
  std::size_t OpenSearchCount() const { return searches_.size(); }
  // What outlives the process that made the changes (platform/sim/LastingState.cpp): this
  // port's lasting state made that of `other`, and described one line per item.
  // Nodes and folders are copied, and the files other programs hold open (HoldOpen); the
  // streams, handles and searches of the process that ended are gone with it.
  void CopyStateOf(const SimFileSystem& other);
  void Describe(std::vector<std::wstring>& lines) const;
  // Files opened through the port and not yet closed (not those HoldOpen holds).
  std::size_t OpenFileCount() const {
    std::size_t n = 0;
    for (const auto& entry : open_) n += entry.second.held ? 0 : 1;
    return n;
  }
  // Takes a file or a folder with everything below it away, without a journal line: for the
  // simulated ports whose own call made the change and recorded it.
  void Remove(const std::wstring& path);

  // Scripted fault: "GetTempPathW" (any object); answers 0 with the code as the last error.
  std::uint32_t GetTempPathW(std::uint32_t bufferChars, std::wstring& out) override;
  std::uint32_t GetSystemDirectoryW(std::uint32_t bufferChars, std::wstring& out) override;
  std::uint32_t GetWindowsDirectoryW(std::uint32_t bufferChars, std::wstring& out) override;
  bool PathFileExistsW(const std::wstring& path) override;
  int SHCreateDirectoryExW(const std::wstring& path) override;
  bool CreateDirectoryW(const std::wstring& path) override;
  bool RemoveDirectoryW(const std::wstring& path) override;
  std::uint32_t GetFileAttributesW(const std::wstring& path) override;
  bool SetFileAttributesW(const std::wstring& path, std::uint32_t attributes) override;
  bool DeleteFileW(const std::wstring& path) override;
  platform::Handle FindFirstFileW(const std::wstring& pattern, platform::FindData& data) override;
  bool FindNextFileW(platform::Handle find, platform::FindData& data) override;
  bool FindClose(platform::Handle find) override;
  int SHFileOperationW(std::uint32_t func, const std::wstring& fromList, std::uint16_t flags) override;
  std::int32_t SHGetFolderPathW(int csidl, std::uint32_t flags, std::wstring& out) override;
  platform::Handle CreateFileW(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                               std::uint32_t disposition, std::uint32_t attributes) override;
  bool WriteFile(platform::Handle file, const std::string& bytes) override;
  // Scripted faults: "ReadFile" and "CloseHandle" on the file's path; nothing is read, the
  // handle is not closed.
  bool ReadFile(platform::Handle file, std::string& bytes) override;
  bool CloseHandle(platform::Handle file) override;
  bool GetFileLastWriteLocalTime(platform::Handle file, platform::LocalTime& out) override;
  // Scripted fault: "SetFileTime" on the file's path.
  bool SetFileLastWriteLocalTime(platform::Handle file, const platform::LocalTime& time) override;
  bool MoveFileW(const std::wstring& from, const std::wstring& to) override;
  int StreamOpen(const std::wstring& path, const std::wstring& mode, platform::Handle& stream) override;
  int StreamSeekEnd(platform::Handle stream) override;
  // Scripted fault: "StreamWrite" on the stream's path; nothing is written.
  std::size_t StreamWrite(platform::Handle stream, const std::string& bytes) override;
  int StreamClose(platform::Handle stream) override;
  // Writes go straight to the file's content: a flush only checks the stream.
  int StreamFlush(platform::Handle stream) override;

 private:
  struct Node {
    std::wstring name;  // the path as it was created
    bool dir = false;
    std::uint32_t attributes = platform::kFileAttributeNormal;
    std::string content;
    platform::LocalTime written;  // last write, in local time (the machine's clock)
    std::wstring linkTarget;      // a junction's or symbolic link's target, folded; empty otherwise
  };
  struct OpenFile {
    std::wstring key;
    std::uint32_t access = 0;
    std::uint32_t share = 0;
    bool stream = false;
    bool held = false;  // by another program (HoldOpen), not by the code under test
  };
  struct Search {
    std::vector<platform::FindData> entries;
    std::size_t next = 0;
  };

  static std::wstring Parent(const std::wstring& key);
  // The key a folded path reaches once every link on its way is followed (its last name too
  // when `followLast`), at most 63 links deep as on Windows.
  std::wstring Resolve(std::wstring key, bool followLast) const;
  // A folded path as a 32-bit process on 64-bit Windows meets it: System32 and what is below it
  // (but for the folders shared by both views) is SysWOW64, and Sysnative is System32. Any
  // other process, and planting and inspection, meet the path as it is.
  std::wstring Redirected(const std::wstring& key) const;
  // The key a port call's path reaches (redirection, then links).
  std::wstring Key(const std::wstring& path, bool followLast) const {
    return Resolve(Redirected(FoldPath(path)), followLast);
  }
  // The key planting and inspection name: the path as stored, links followed.
  std::wstring StoredKey(const std::wstring& path, bool followLast) const { return Resolve(FoldPath(path), followLast); }
  // The name a node created at `key` for `path` carries: the path itself, or when a link
  // redirected it, the path in the folder the link reached.
  std::wstring NameAt(const std::wstring& key, const std::wstring& path) const;
  bool ParentIsDir(const std::wstring& key) const;
  // The sharing check of an open or delete: false with 32 when an open handle forbids it.
  bool SharingAllows(const std::wstring& key, std::uint32_t access, std::uint32_t share) const;
  bool OpenWithoutDeleteShare(const std::wstring& key) const;
  // Child keys of a folder in the order a listing gives them.
  std::vector<std::wstring> Children(const std::wstring& folderKey) const;
  int DeleteTree(const std::wstring& key, bool checkFault);
  int ShellDelete(std::uint32_t func, const std::wstring& fromList);

  Kernel& kernel_;
  std::map<std::wstring, Node> nodes_;
  std::map<platform::Handle, OpenFile> open_;
  std::map<platform::Handle, Search> searches_;
};

}  // namespace sim
