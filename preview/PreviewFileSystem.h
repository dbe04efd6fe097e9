// Files and folders through a preview: deleting, creating, writing, moving and changing
// attributes are kept in the overlay; attribute queries, existence, searches and reads see the
// machine below with those changes (a file the preview wrote reads back from memory). What is
// named real (the program's log, anything in the results folder) is written below all the same.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Record.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "preview/Preview.h"

namespace preview {

class PreviewFileSystem final : public platform::FileSystem {
 public:
  PreviewFileSystem(platform::FileSystem& below, platform::System& system, Record& record, const Options& options);
  ~PreviewFileSystem() override;
  PreviewFileSystem(const PreviewFileSystem&) = delete;
  PreviewFileSystem& operator=(const PreviewFileSystem&) = delete;

  // For the other decorators: a file the preview itself wrote, with its bytes; and an object
  // hidden as Windows removes it (no change line: the caller keeps its own).
  bool WrittenHere(const std::wstring& path, std::string& bytes) const;
  void Hide(const std::wstring& path);
  // Whether a path is one of the real files or inside (or is) a real folder.
  bool IsReal(const std::wstring& path) const;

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
  bool ReadFile(platform::Handle file, std::string& bytes) override;
  bool CloseHandle(platform::Handle file) override;
  bool GetFileLastWriteLocalTime(platform::Handle file, platform::LocalTime& out) override;
  // A file of the overlay keeps the time; a real file (the log, the results) is set below.
  bool SetFileLastWriteLocalTime(platform::Handle file, const platform::LocalTime& time) override;
  bool MoveFileW(const std::wstring& from, const std::wstring& to) override;
  int StreamOpen(const std::wstring& path, const std::wstring& mode, platform::Handle& stream) override;
  int StreamSeekEnd(platform::Handle stream) override;
  std::size_t StreamWrite(platform::Handle stream, const std::string& bytes) override;
  int StreamClose(platform::Handle stream) override;
  int StreamFlush(platform::Handle stream) override;

  // Handles, searches and streams given out and not yet closed.
  std::size_t OpenCount() const { return files_.size() + finds_.size() + streams_.size(); }

 private:
  // One file or folder the preview changed, or a folder on the way to one.
  struct Node {
    std::wstring name;
    bool gone = false;     // deleted by the preview (and not made again)
    bool created = false;  // made or written by the preview: its bytes are here
    bool dated = false;    // its last-write time set by the preview
    platform::LocalTime written;
    bool fresh = false;    // what the machine below holds in this folder is hidden
    bool dir = false;
    bool hasAttributes = false;
    std::uint32_t attributes = 0;
    std::string bytes;
    std::map<std::wstring, std::unique_ptr<Node>> children;  // by folded name
  };
  struct State {
    bool exists = false;
    std::uint32_t attributes = platform::kInvalidFileAttributes;
    std::uint32_t error = 0;  // why it is missing: 2, or 3 when its folder is missing
    bool belowContent = false;  // a folder whose entries below count
    Node* node = nullptr;       // the overlay's record of it, if any
  };
  // A file handle or stream: the machine below's own, or a file of the overlay.
  struct OpenFile {
    platform::Handle below = platform::kNullHandle;
    std::vector<std::wstring> folded;  // an overlay file
    std::wstring path;                 // as the caller named it
    bool read = false, write = false;
    std::size_t position = 0;
  };
  struct Search {
    platform::Handle below = platform::kNullHandle;  // a search of an unchanged folder
    std::vector<platform::FindData> entries;
    std::size_t next = 0;
  };

  State Look(const std::wstring& path);
  Node* NodeAt(const std::vector<std::wstring>& folded) const;
  Node& Ensure(const std::vector<std::wstring>& named, const std::vector<std::wstring>& folded);
  // The entries of a folder as the preview sees them, those matching the folded pattern.
  std::vector<platform::FindData> Entries(const std::wstring& folder, const State& state, const std::wstring& pattern);
  bool Fail(std::uint32_t code);
  void MarkGone(const std::wstring& path);
  // The bytes of an existing file: the overlay's, or read from the machine below.
  bool BytesOf(const std::wstring& path, const State& state, std::string& bytes);
  // A file the overlay now holds, with its bytes.
  Node& Written(const std::wstring& path, std::string bytes);
  bool IsRealFolderToMake(const std::wstring& path) const;
  static std::wstring Folded(const std::wstring& path);
  platform::Handle NewHandle() { return next_ += 4; }

  platform::FileSystem& below_;
  platform::System& system_;
  Record& record_;
  void FoldRealOnes() const;
  const Options& options_;
  mutable std::vector<std::wstring> realFiles_, realFolders_;  // folded
  mutable bool realFolded_ = false;
  Node root_;
  std::map<platform::Handle, OpenFile> files_;
  std::map<platform::Handle, OpenFile> streams_;
  std::map<platform::Handle, Search> finds_;
  platform::Handle next_ = 0x30000;
};

}  // namespace preview
