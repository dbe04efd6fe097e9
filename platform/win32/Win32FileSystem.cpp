// Win32 file system: one forwarding call per operation.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <vector>

#include "Win32Ports.h"

namespace platform::win32 {
namespace {
FILE* AsFile(Handle h) { return reinterpret_cast<FILE*>(h); }
HANDLE AsHandle(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle FromHandle(HANDLE h) { return reinterpret_cast<Handle>(h); }
void Fill(const WIN32_FIND_DATAW& raw, FindData& data) {
  data.attributes = raw.dwFileAttributes;
  data.fileName = raw.cFileName;
}
}  // namespace

std::uint32_t Win32FileSystem::GetTempPathW(std::uint32_t bufferChars, std::wstring& out) {
  std::vector<wchar_t> buffer(bufferChars + 1, L'\0');
  const DWORD n = ::GetTempPathW(bufferChars, buffer.data());
  if (n != 0 && n < bufferChars) out.assign(buffer.data(), n);
  return n;
}

std::uint32_t Win32FileSystem::GetSystemDirectoryW(std::uint32_t bufferChars, std::wstring& out) {
  std::vector<wchar_t> buffer(bufferChars + 1, L'\0');
  const UINT n = ::GetSystemDirectoryW(buffer.data(), bufferChars);
  if (n != 0 && n < bufferChars) out.assign(buffer.data(), n);
  return n;
}

std::uint32_t Win32FileSystem::GetWindowsDirectoryW(std::uint32_t bufferChars, std::wstring& out) {
  std::vector<wchar_t> buffer(bufferChars + 1, L'\0');
  const UINT n = ::GetWindowsDirectoryW(buffer.data(), bufferChars);
  if (n != 0 && n < bufferChars) out.assign(buffer.data(), n);
  return n;
}

bool Win32FileSystem::PathFileExistsW(const std::wstring& path) { return ::PathFileExistsW(path.c_str()) != FALSE; }

int Win32FileSystem::SHCreateDirectoryExW(const std::wstring& path) {
  return ::SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
}

bool Win32FileSystem::CreateDirectoryW(const std::wstring& path) {
  return ::CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

bool Win32FileSystem::RemoveDirectoryW(const std::wstring& path) { return ::RemoveDirectoryW(path.c_str()) != FALSE; }

std::uint32_t Win32FileSystem::GetFileAttributesW(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str());
}

bool Win32FileSystem::SetFileAttributesW(const std::wstring& path, std::uint32_t attributes) {
  return ::SetFileAttributesW(path.c_str(), attributes) != FALSE;
}

bool Win32FileSystem::DeleteFileW(const std::wstring& path) { return ::DeleteFileW(path.c_str()) != FALSE; }

Handle Win32FileSystem::FindFirstFileW(const std::wstring& pattern, FindData& data) {
  WIN32_FIND_DATAW raw{};
  const HANDLE h = ::FindFirstFileW(pattern.c_str(), &raw);
  if (h != INVALID_HANDLE_VALUE) Fill(raw, data);
  return h == INVALID_HANDLE_VALUE ? kInvalidHandle : FromHandle(h);
}

bool Win32FileSystem::FindNextFileW(Handle find, FindData& data) {
  WIN32_FIND_DATAW raw{};
  const BOOL ok = ::FindNextFileW(AsHandle(find), &raw);
  if (ok) Fill(raw, data);
  return ok != FALSE;
}

bool Win32FileSystem::FindClose(Handle find) { return ::FindClose(AsHandle(find)) != FALSE; }

int Win32FileSystem::SHFileOperationW(std::uint32_t func, const std::wstring& fromList, std::uint16_t flags) {
  std::vector<wchar_t> from(fromList.begin(), fromList.end());
  from.push_back(L'\0');
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op{};
  op.hwnd = nullptr;
  op.wFunc = func;
  op.pFrom = from.data();
  op.pTo = nullptr;
  op.fFlags = flags;
  op.fAnyOperationsAborted = FALSE;
  op.hNameMappings = nullptr;
  op.lpszProgressTitle = nullptr;
  return ::SHFileOperationW(&op);
}

std::int32_t Win32FileSystem::SHGetFolderPathW(int csidl, std::uint32_t flags, std::wstring& out) {
  wchar_t buffer[MAX_PATH + 1] = {};
  const HRESULT rc = ::SHGetFolderPathW(nullptr, csidl, nullptr, flags, buffer);
  out = buffer;
  return rc;
}

Handle Win32FileSystem::CreateFileW(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                                    std::uint32_t disposition, std::uint32_t attributes) {
  const HANDLE h = ::CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                 attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? kInvalidHandle : FromHandle(h);
}

bool Win32FileSystem::WriteFile(Handle file, const std::string& bytes) {
  DWORD written = 0;
  return ::WriteFile(AsHandle(file), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE &&
         written == bytes.size();
}

bool Win32FileSystem::ReadFile(Handle file, std::string& bytes) {
  bytes.clear();
  char chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(AsHandle(file), chunk, sizeof chunk, &got, nullptr)) return false;
    if (got == 0) return true;
    bytes.append(chunk, got);
  }
}

bool Win32FileSystem::CloseHandle(Handle file) { return ::CloseHandle(AsHandle(file)) != FALSE; }

bool Win32FileSystem::GetFileLastWriteLocalTime(Handle file, LocalTime& out) {
  FILETIME written{}, local{};
  SYSTEMTIME t{};
  if (!::GetFileTime(AsHandle(file), nullptr, nullptr, &written) || !::FileTimeToLocalFileTime(&written, &local) ||
      !::FileTimeToSystemTime(&local, &t))
    return false;
  out = LocalTime{t.wYear, t.wMonth - 1, t.wDay, t.wDayOfWeek, t.wHour, t.wMinute, t.wSecond};
  return true;
}

bool Win32FileSystem::SetFileLastWriteLocalTime(Handle file, const LocalTime& time) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(time.year);
  t.wMonth = static_cast<WORD>(time.month + 1);
  t.wDay = static_cast<WORD>(time.day);
  t.wDayOfWeek = static_cast<WORD>(time.weekday);
  t.wHour = static_cast<WORD>(time.hour);
  t.wMinute = static_cast<WORD>(time.minute);
  t.wSecond = static_cast<WORD>(time.second);
  FILETIME local{}, written{};
  return ::SystemTimeToFileTime(&t, &local) && ::LocalFileTimeToFileTime(&local, &written) &&
         ::SetFileTime(AsHandle(file), nullptr, nullptr, &written);
}

bool Win32FileSystem::MoveFileW(const std::wstring& from, const std::wstring& to) {
  return ::MoveFileW(from.c_str(), to.c_str()) != FALSE;
}

int Win32FileSystem::StreamOpen(const std::wstring& path, const std::wstring& mode, Handle& stream) {
  FILE* f = nullptr;
  const errno_t rc = ::_wfopen_s(&f, path.c_str(), mode.c_str());
  stream = reinterpret_cast<Handle>(f);
  return rc;
}

int Win32FileSystem::StreamSeekEnd(Handle stream) { return std::fseek(AsFile(stream), 0, SEEK_END); }

std::size_t Win32FileSystem::StreamWrite(Handle stream, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), AsFile(stream));
}

int Win32FileSystem::StreamClose(Handle stream) { return std::fclose(AsFile(stream)); }

int Win32FileSystem::StreamFlush(Handle stream) { return std::fflush(AsFile(stream)); }

}  // namespace platform::win32
