// The Win32 adapters: every port forwarded to the real calls.
#pragma once
#include "platform/Platform.h"

namespace platform::win32 {

class Win32FileSystem : public FileSystem {
 public:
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
  Handle FindFirstFileW(const std::wstring& pattern, FindData& data) override;
  bool FindNextFileW(Handle find, FindData& data) override;
  bool FindClose(Handle find) override;
  int SHFileOperationW(std::uint32_t func, const std::wstring& fromList, std::uint16_t flags) override;
  std::int32_t SHGetFolderPathW(int csidl, std::uint32_t flags, std::wstring& out) override;
  Handle CreateFileW(const std::wstring& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                     std::uint32_t attributes) override;
  bool WriteFile(Handle file, const std::string& bytes) override;
  bool ReadFile(Handle file, std::string& bytes) override;
  bool CloseHandle(Handle file) override;
  bool GetFileLastWriteLocalTime(Handle file, LocalTime& out) override;
  bool SetFileLastWriteLocalTime(Handle file, const LocalTime& time) override;
  bool MoveFileW(const std::wstring& from, const std::wstring& to) override;
  int StreamOpen(const std::wstring& path, const std::wstring& mode, Handle& stream) override;
  int StreamSeekEnd(Handle stream) override;
  std::size_t StreamWrite(Handle stream, const std::string& bytes) override;
  int StreamClose(Handle stream) override;
  int StreamFlush(Handle stream) override;
};

class Win32Ui : public Ui {
 public:
  int MessageBoxW(Handle owner, const std::wstring& text, const std::wstring& caption, std::uint32_t type) override;
};

class Win32System : public System {
 public:
  std::uint32_t GetLastError() override;
  void SetLastError(std::uint32_t code) override;
  bool GetVersionExW(OsVersion& out) override;
  std::uint16_t GetNativeProcessorArchitecture() override;
  bool IsWow64Process() override;
  LocalTime CurrentLocalTime() override;
  std::int32_t LocalTimeOffsetMinutes() override;
  std::uint32_t ExpandEnvironmentStringsW(const std::wstring& source, std::uint32_t bufferChars,
                                          std::wstring& out) override;
  int CompareStringOrdinal(const std::wstring& a, const std::wstring& b, bool ignoreCase) override;
  int LCMapStringExUppercase(const std::wstring& in, std::wstring& out) override;
  void PrintToStandardOutput(const std::string& text) override;
  void PrintToStandardError(const std::string& text) override;
  bool GetStandardOutputConsoleMode(std::uint32_t& mode) override;
  bool SetConsoleCtrlHandler(ConsoleCtrlHandler handler, bool add) override;
};

class Win32Resources : public Resources {
 public:
  Handle GetModuleHandleW(const std::wstring& moduleName) override;
  std::uint32_t GetModuleFileNameW(Handle module, std::wstring& out) override;
  Handle FindResourceW(Handle module, const ResourceId& name, const ResourceId& type) override;
  std::uint32_t SizeofResource(Handle module, Handle resource) override;
  bool LoadResourceBytes(Handle module, Handle resource, std::string& bytes) override;
};

class Win32XmlDom : public XmlDom {
 public:
  HRESULT32 CoInitialize() override;
  HRESULT32 CreateDomDocument60(std::unique_ptr<XmlDocument>& out) override;
};

}  // namespace platform::win32
