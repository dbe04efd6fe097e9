// Files and folders: kernel32 file calls, the shell's folder helpers and the
// C runtime stream the log appends through.
#pragma once
#include <cstdint>
#include <string>

#include "platform/System.h"
#include "platform/Types.h"

namespace platform {

constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
constexpr std::uint32_t kFileAttributeHidden = 0x02;
constexpr std::uint32_t kFileAttributeDirectory = 0x10;
constexpr std::uint32_t kFileAttributeArchive = 0x20;
constexpr std::uint32_t kFileAttributeNormal = 0x80;
// A junction or a symbolic link: what it names is somewhere else.
constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;

constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericWrite = 0x40000000u;
constexpr std::uint32_t kFileShareRead = 0x1;
constexpr std::uint32_t kFileShareWrite = 0x2;
constexpr std::uint32_t kFileShareDelete = 0x4;
constexpr std::uint32_t kCreateAlways = 2;
constexpr std::uint32_t kOpenExisting = 3;

constexpr int kCsidlAppData = 0x1A;
constexpr int kCsidlLocalAppData = 0x1C;

constexpr std::uint32_t kFoDelete = 3;
constexpr std::uint16_t kFofSilent = 0x0004;
constexpr std::uint16_t kFofNoConfirmation = 0x0010;
constexpr std::uint16_t kFofNoErrorUi = 0x0400;

// The shell's own SHFileOperationW codes. They are not Win32 error codes although they
// share the numbers (DE_ERROR_MAX, 0xB7, reads as ERROR_ALREADY_EXISTS, 183).
namespace shell {
constexpr int kDeSameFile = 0x71;
constexpr int kDeAccessDeniedSrc = 0x78;
constexpr int kDePathTooDeep = 0x79;
constexpr int kDeInvalidFiles = 0x7C;
constexpr int kDeFileNameTooLong = 0x81;
constexpr int kDeErrorMax = 0xB7;  // MAX_PATH was exceeded during the operation
constexpr int kDeUnknownError = 0x402;
constexpr int kErrorOnDest = 0x10000;
inline bool IsShellOwnCode(int code) {
  if (code & kErrorOnDest) return true;
  switch (code) {
    case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x78: case 0x79: case 0x7A:
    case 0x7C: case 0x7D: case 0x7E: case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: case 0x85:
    case 0x86: case 0x87: case 0x88: case kDeErrorMax: case kDeUnknownError:
      return true;
    default:
      return false;
  }
}
}  // namespace shell

struct FindData {
  std::uint32_t attributes = 0;
  std::wstring fileName;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // GetTempPathW into a buffer of `bufferChars`; returns the length, 0 on failure.
  [[nodiscard]] virtual std::uint32_t GetTempPathW(std::uint32_t bufferChars, std::wstring& out) = 0;
  // GetSystemDirectoryW into a buffer of `bufferChars`; returns the length, 0 on failure.
  [[nodiscard]] virtual std::uint32_t GetSystemDirectoryW(std::uint32_t bufferChars, std::wstring& out) = 0;
  // GetWindowsDirectoryW into a buffer of `bufferChars`: the length; the length needed (its
  // terminating null included) when it does not fit, `out` then untouched; 0 on failure.
  [[nodiscard]] virtual std::uint32_t GetWindowsDirectoryW(std::uint32_t bufferChars, std::wstring& out) = 0;
  // PathFileExistsW: true for an existing file or folder.
  [[nodiscard]] virtual bool PathFileExistsW(const std::wstring& path) = 0;
  // SHCreateDirectoryExW with no window and no security: the Win32 code (183 when it exists).
  [[nodiscard]] virtual int SHCreateDirectoryExW(const std::wstring& path) = 0;
  // CreateDirectoryW: false with the last error set on failure.
  [[nodiscard]] virtual bool CreateDirectoryW(const std::wstring& path) = 0;
  // RemoveDirectoryW of an empty folder: false with the last error set on failure.
  [[nodiscard]] virtual bool RemoveDirectoryW(const std::wstring& path) = 0;
  // GetFileAttributesW: kInvalidFileAttributes with the last error set on failure.
  [[nodiscard]] virtual std::uint32_t GetFileAttributesW(const std::wstring& path) = 0;
  // SetFileAttributesW: false with the last error set on failure.
  [[nodiscard]] virtual bool SetFileAttributesW(const std::wstring& path, std::uint32_t attributes) = 0;
  // DeleteFileW: false with the last error set on failure.
  [[nodiscard]] virtual bool DeleteFileW(const std::wstring& path) = 0;
  // FindFirstFileW: kInvalidHandle with the last error set when nothing matches.
  [[nodiscard]] virtual Handle FindFirstFileW(const std::wstring& pattern, FindData& data) = 0;
  // FindNextFileW: false with the last error (18 at the end) when no entry is left.
  [[nodiscard]] virtual bool FindNextFileW(Handle find, FindData& data) = 0;
  // FindClose: false when the handle is not a find handle.
  [[nodiscard]] virtual bool FindClose(Handle find) = 0;
  // SHFileOperationW with wFunc, a double-null-terminated pFrom list and fFlags; the shell's code.
  [[nodiscard]] virtual int SHFileOperationW(std::uint32_t func, const std::wstring& fromList, std::uint16_t flags) = 0;
  // SHGetFolderPathW(no window, csidl, no token, flags): the HRESULT; out holds the folder.
  [[nodiscard]] virtual std::int32_t SHGetFolderPathW(int csidl, std::uint32_t flags, std::wstring& out) = 0;

  // CreateFileW: kInvalidHandle with the last error set on failure.
  [[nodiscard]] virtual Handle CreateFileW(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                                           std::uint32_t disposition, std::uint32_t attributes) = 0;
  // WriteFile of all bytes: false with the last error set on failure.
  [[nodiscard]] virtual bool WriteFile(Handle file, const std::string& bytes) = 0;
  // ReadFile until the end: false with the last error set on failure.
  [[nodiscard]] virtual bool ReadFile(Handle file, std::string& bytes) = 0;
  // CloseHandle of a file handle.
  [[nodiscard]] virtual bool CloseHandle(Handle file) = 0;
  // GetFileTime's last-write time through FileTimeToLocalFileTime and FileTimeToSystemTime:
  // false with the last error set when any of the three fails.
  [[nodiscard]] virtual bool GetFileLastWriteLocalTime(Handle file, LocalTime& out) = 0;
  // SetFileTime's last-write time from a local time through SystemTimeToFileTime and
  // LocalFileTimeToFileTime (the handle needs GENERIC_WRITE): false with the last error set
  // when any of the three fails. The other two times stay.
  [[nodiscard]] virtual bool SetFileLastWriteLocalTime(Handle file, const LocalTime& time) = 0;
  // MoveFileW: false with the last error set (183 when the new name is taken, 2 when the
  // file is missing, 32 when it is open without delete sharing).
  [[nodiscard]] virtual bool MoveFileW(const std::wstring& from, const std::wstring& to) = 0;

  // _wfopen_s: the errno value (0 on success); stream holds the C stream.
  [[nodiscard]] virtual int StreamOpen(const std::wstring& path, const std::wstring& mode, Handle& stream) = 0;
  // fseek to the end: 0 on success.
  [[nodiscard]] virtual int StreamSeekEnd(Handle stream) = 0;
  // fwrite of the bytes as they are: the count written.
  [[nodiscard]] virtual std::size_t StreamWrite(Handle stream, const std::string& bytes) = 0;
  // fclose: 0 on success.
  [[nodiscard]] virtual int StreamClose(Handle stream) = 0;
  // fflush: 0 on success, EOF (-1) when the stream's buffer could not be written. A port
  // whose streams write through (nothing buffered) may keep this answer of 0.
  [[nodiscard]] virtual int StreamFlush(Handle stream) {
    (void)stream;
    return 0;
  }
};

}  // namespace platform
