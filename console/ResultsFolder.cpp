/*
 * Names the results folder, proves it can be written, and moves whole files in and out of it.
 * DefaultResultsFolder only builds a path and creates nothing; PrepareResultsFolder makes the
 * folder and tries a write. WriteWholeFile creates no folders, so the folder has to exist before
 * it is called. Files are reached through the platform ports, and a FileHandle owns each one while
 * it is open.
 */
#include "ResultsFolder.h"

#include <cstdio>

#include "platform/Errors.h"
#include "platform/Owners.h"
#include "platform/Platform.h"
#include "text/Text.h"

namespace cli {
namespace {

constexpr std::uint32_t kMaxExpanded = 32767;
constexpr wchar_t kProbeName[] = L"tarvoclean.probe";

std::wstring Code(std::uint32_t code) { return L"error " + std::to_wstring(code); }

}  // namespace

std::wstring DefaultResultsFolder(const std::wstring& command, const platform::LocalTime& when) {
  std::wstring root;
  const std::uint32_t needed = platform::SystemPort().ExpandEnvironmentStringsW(L"%SystemRoot%", kMaxExpanded, root);
  // Windows leaves an undefined variable in the text as it was, so a percent sign still there
  // means %SystemRoot% was not expanded.
  if (needed == 0 || needed > kMaxExpanded || root.empty() || root.find(L'%') != std::wstring::npos) return {};
  while (!root.empty() && root.back() == L'\\') root.pop_back();
  wchar_t stamp[32];
  // The month counts from 0, hence the + 1: month 2, day 5 at 14:07:09 in 2024 gives
  // 20240305-140709.
  std::swprintf(stamp, sizeof stamp / sizeof stamp[0], L"%04d%02d%02d-%02d%02d%02d", when.year, when.month + 1,
                when.day, when.hour, when.minute, when.second);
  return root + L"\\Logs\\TarvoCleanup\\" + command + L"-" + stamp;
}

bool IsFullPath(const std::wstring& path) {
  auto separator = [](wchar_t ch) { return ch == L'\\' || ch == L'/'; };
  // C:\logs passes; C:logs does not, since Windows resolves it against the current folder of that
  // drive.
  const bool letter = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  if (letter && path[1] == L':' && separator(path[2])) return true;
  // \\server\share: two separators, then a server name.
  return path.size() > 2 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
}

std::wstring InFolder(const std::wstring& folder, const std::wstring& name) {
  // A folder that already ends in a separator, such as C:\, gets no second one.
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
  return folder + L"\\" + name;
}

bool PrepareResultsFolder(const std::wstring& folder, std::wstring& why) {
  auto& files = platform::FileSystemPort();
  auto& system = platform::SystemPort();
  const std::uint32_t attributes = files.GetFileAttributesW(folder);
  if (attributes != platform::kInvalidFileAttributes && (attributes & platform::kFileAttributeDirectory) == 0) {
    why = L"the results folder \"" + folder + L"\" is a file";
    return false;
  }
  if (attributes == platform::kInvalidFileAttributes) {
    // The call returns its error code directly, so GetLastError is not asked. A folder that
    // appeared since the attribute check is accepted, and the probe below still has to succeed.
    const int made = files.SHCreateDirectoryExW(folder);
    if (made != 0 && made != static_cast<int>(platform::err::kAlreadyExists)) {
      why = L"the results folder \"" + folder + L"\" cannot be made (" + Code(static_cast<std::uint32_t>(made)) + L")";
      return false;
    }
  }
  // Written now, before anything is removed: a folder that takes no file would lose the results.
  const std::wstring probe = InFolder(folder, kProbeName);
  platform::FileHandle file(files.CreateFileW(probe, platform::kGenericWrite, 0, platform::kCreateAlways, 0));
  if (!file || !files.WriteFile(file.Get(), "tarvoclean")) {
    why = L"the results folder \"" + folder + L"\" cannot be written (" + Code(system.GetLastError()) + L")";
    return false;
  }
  // The probe was opened with no sharing, so its handle must be closed before the delete can work.
  file.Reset();
  // A probe that stays is harmless; the folder is writable all the same.
  (void)files.DeleteFileW(probe);
  return true;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  auto& files = platform::FileSystemPort();
  platform::FileHandle file(files.CreateFileW(path, platform::kGenericWrite, 0, platform::kCreateAlways, 0));
  return file && files.WriteFile(file.Get(), bytes);
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  auto& files = platform::FileSystemPort();
  platform::FileHandle file(files.CreateFileW(path, platform::kGenericRead,
                                              platform::kFileShareRead | platform::kFileShareWrite, platform::kOpenExisting, 0));
  // Cleared before the open is checked, so a failed open never leaves the caller with old bytes.
  bytes.clear();
  return file && files.ReadFile(file.Get(), bytes);
}

}  // namespace cli
