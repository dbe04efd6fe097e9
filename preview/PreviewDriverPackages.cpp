/*
 * Imitates the driver store on top of the preview's file system. A package is recognized by its
 * bytes: the given INF is read whole and compared with the published oemN.inf files and with the
 * INFs in the store's folders. Uninstalling hides the matches, and publishing writes a new
 * oemN.inf. Both read through the same preview files they change, so a later call sees what an
 * earlier one did.
 */
#include "PreviewDriverPackages.h"

#include "Folding.h"

namespace preview {
namespace {

namespace err = platform::err;

// Expects an upper-cased name. Eight characters is the least that fits OEM, one digit and .INF; in
// OEM12.INF the loop tests positions 3 and 4. A name such as OEMSETUP.INF fails at its first
// letter.
bool IsPublishedName(const std::wstring& folded) {
  if (folded.size() < 8 || folded.compare(0, 3, L"OEM") != 0 || folded.compare(folded.size() - 4, 4, L".INF") != 0)
    return false;
  for (std::size_t i = 3; i + 4 < folded.size(); ++i)
    if (folded[i] < L'0' || folded[i] > L'9') return false;
  return true;
}

}  // namespace

PreviewDriverPackages::PreviewDriverPackages(PreviewFileSystem& files, platform::System& system, Record& record)
    : files_(files), system_(system), record_(record) {}

// Goes through the preview's handles, so bytes written during the preview are found as well as
// those on disk.
bool PreviewDriverPackages::Bytes(const std::wstring& path, std::string& bytes) {
  const platform::Handle h =
      files_.CreateFileW(path, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting, 0);
  if (h == platform::kInvalidHandle) return false;
  const bool read = files_.ReadFile(h, bytes);
  (void)files_.CloseHandle(h);  // a read-only handle
  return read;
}

std::vector<std::wstring> PreviewDriverPackages::Names(const std::wstring& folder, const std::wstring& pattern,
                                                       bool folders) {
  std::vector<std::wstring> names;
  platform::FindData data;
  const platform::Handle h = files_.FindFirstFileW(folder + L"\\" + pattern, data);
  if (h == platform::kInvalidHandle) return names;
  do {
    const bool dir = (data.attributes & platform::kFileAttributeDirectory) != 0;
    // Keeps files or folders, whichever was asked for, and drops the two dot entries, which would
    // lead a folder walk back to where it started.
    if (dir == folders && data.fileName != L"." && data.fileName != L"..") names.push_back(data.fileName);
  } while (files_.FindNextFileW(h, data));
  (void)files_.FindClose(h);  // a search
  return names;
}

std::uint32_t PreviewDriverPackages::DriverPackageUninstallW(const std::wstring& infPath, std::uint32_t,
                                                             bool& needReboot) {
  needReboot = false;
  const std::uint32_t saved = system_.GetLastError();
  // Puts the code in both the return value and the thread's last error.
  auto answer = [this](std::uint32_t code) {
    system_.SetLastError(code);
    return code;
  };
  const std::uint32_t attributes = infPath.empty() ? platform::kInvalidFileAttributes : files_.GetFileAttributesW(infPath);
  std::string content;
  if (attributes == platform::kInvalidFileAttributes || (attributes & platform::kFileAttributeDirectory) != 0 ||
      !Bytes(infPath, content))
    return answer(err::kFileNotFound);
  std::wstring windows, system;
  (void)files_.GetWindowsDirectoryW(260, windows);  // an empty folder finds no package
  (void)files_.GetSystemDirectoryW(260, system);
  const std::wstring infFolder = windows + L"\\INF";
  const std::wstring store = system + L"\\DriverStore\\FileRepository";
  std::wstring published;
  for (const std::wstring& name : Names(infFolder, L"oem*.inf", false)) {
    std::string bytes;
    // The wildcard also lets through names like oemsetup.inf, so the digits are checked before the
    // file is read.
    if (IsPublishedName(FoldName(name)) && Bytes(infFolder + L"\\" + name, bytes) && bytes == content) {
      published = name;
      break;
    }
  }
  if (published.empty()) return answer(err::kDriverPackageNotInStore);
  std::wstring package;
  for (const std::wstring& folder : Names(store, L"*", true)) {
    for (const std::wstring& inf : Names(store + L"\\" + folder, L"*.inf", false)) {
      std::string bytes;
      // The file name inside the store is ignored because the published copy has been renamed;
      // equal bytes identify the folder.
      if (Bytes(store + L"\\" + folder + L"\\" + inf, bytes) && bytes == content) package = folder;
    }
    if (!package.empty()) break;
  }
  files_.Hide(infFolder + L"\\" + published);
  // Removing four characters turns oem12.inf into oem12 before the new extension is added. Hide
  // needs no existing file, so a missing .pnf does no harm.
  files_.Hide(infFolder + L"\\" + published.substr(0, published.size() - 4) + L".pnf");
  // A published INF without a matching store folder still counts as uninstalled; the change line
  // then leaves the folder out.
  if (!package.empty()) files_.Hide(store + L"\\" + package);
  record_.Change(L"uninstall driver package " + published + (package.empty() ? L"" : L" (" + package + L")"));
  system_.SetLastError(saved);
  return answer(0);
}

bool PreviewDriverPackages::SetupCopyOEMInfW(const std::wstring& sourceInf, std::wstring& publishedPath) {
  std::string content;
  const std::uint32_t attributes = sourceInf.empty() ? platform::kInvalidFileAttributes : files_.GetFileAttributesW(sourceInf);
  if (attributes == platform::kInvalidFileAttributes || (attributes & platform::kFileAttributeDirectory) != 0 ||
      !Bytes(sourceInf, content)) {
    system_.SetLastError(err::kFileNotFound);
    return false;
  }
  std::wstring windows;
  (void)files_.GetWindowsDirectoryW(260, windows);  // an empty folder fails the write below
  const std::wstring infFolder = windows + L"\\INF";
  for (const std::wstring& name : Names(infFolder, L"oem*.inf", false)) {
    std::string bytes;
    if (IsPublishedName(FoldName(name)) && Bytes(infFolder + L"\\" + name, bytes) && bytes == content) {
      // The same bytes are already published, so that name is returned and no change is recorded.
      publishedPath = infFolder + L"\\" + name;
      return true;
    }
  }
  // Counts up from 0 to the first name the preview sees as free. With oem0.inf and oem1.inf
  // present the result is oem2.inf; a number hidden by an earlier uninstall is free again.
  for (int n = 0;; ++n) {
    const std::wstring candidate = infFolder + L"\\oem" + std::to_wstring(n) + L".inf";
    if (files_.GetFileAttributesW(candidate) != platform::kInvalidFileAttributes) continue;
    const platform::Handle h =
        files_.CreateFileW(candidate, platform::kGenericWrite, 0, platform::kCreateAlways, platform::kFileAttributeNormal);
    // The file system has already set the last error, so it is left as it is for the caller.
    if (h == platform::kInvalidHandle) return false;
    const bool written = files_.WriteFile(h, content);
    (void)files_.CloseHandle(h);  // an overlay file: its bytes are kept
    if (!written) return false;
    record_.Change(L"publish driver package " + sourceInf + L" as " + candidate);
    publishedPath = candidate;
    system_.SetLastError(0);
    return true;
  }
}

}  // namespace preview
