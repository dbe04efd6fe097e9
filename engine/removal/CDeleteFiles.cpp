#include "removal/CDeleteFiles.h"

#include <vector>

#include "common/LogFile.h"
#include "text/Text.h"
#include "platform/Owners.h"
#include "platform/Platform.h"
#include "removal/CommonHelperUtilities.h"
#include "removal/InfProvider.h"
#include "removal/KnownFolders.h"
#include "removal/ListResult.h"
#include "removal/MakerNames.h"
#include "removal/ProtectedLocations.h"
#include "removal/ReparsePoints.h"

namespace {

// A drive root or folder the platform gave: "X:\..." or "\\server\...". Anything
// else would make the entry relative to the current drive or folder.
bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') || path.compare(0, 2, L"\\\\") == 0;
}

// One entry's result once it is located: an entry that could not be placed or that was
// refused is not removed (one "Error" line); one whose variable names no folder names
// nothing to delete; any other is removed through `remove`.
// `item` gets the outcome: refused (or failed, for an entry that could not be placed at all),
// absent for a variable that names no folder, else what `remove` decided.
template <typename Remove>
int EntryResult(const wchar_t* context, const wchar_t* deleting, const std::wstring& entry, bool located,
                const std::wstring& path, const std::wstring& refusal, results::Item& item, Remove remove) {
  item.entry = entry;
  item.target = path;
  if (!located) {
    WriteLog(L"Error", context, L"Not deleted: " + entry + L", " + refusal);
    item.outcome = path.empty() ? results::Outcome::kFailed : results::Outcome::kRefused;
    item.reason = refusal;
    return 0;
  }
  WriteLog(L"Info", context, deleting + (path.empty() ? entry : path));
  if (path.empty()) {
    item.outcome = results::Outcome::kAbsent;
    item.reason = L"its variable names no folder";
    return 1;
  }
  return remove(path);
}

// An item whose removal threw: it may still be there.
void Threw(results::Item& item) {
  item.outcome = results::Outcome::kFailed;
  item.reason = L"an exception ended its removal";
}

bool IsFolder(std::uint32_t attributes) {
  return attributes != platform::kInvalidFileAttributes && (attributes & platform::kFileAttributeDirectory) != 0;
}

}  // namespace

int CDeleteFiles::DeleteFiles(std::list<std::wstring> entries) {
  // A list is the engine's alone: its lines go through one open log, its known folders are asked once.
  const LogSession keepLogOpen;
  const KnownFolders::RunScope askFoldersOnce;
  std::size_t removed = 0;
  try {
    WriteLog(L"Info", L"CDeleteFiles::DeleteFiles", L"Entered DeleteFiles");
    const std::wstring drive = CommonHelperUtilities().GetOSDrive();
    const ProtectedLocations table = ProtectedLocations::OfThisMachine();
    for (const std::wstring& entry : entries) {
      if (results::StopRequested()) break;
      // Files have no wildcard form: a star goes to the platform as it is.
      std::wstring path, refusal;
      results::Item item;
      item.kind = results::Kind::kFile;
      const bool located = LocateEntry(entry, drive, table, false, path, refusal);
      const int done = EntryResult(L"CDeleteFiles::DeleteFiles", L"Deleting the Files:", entry, located, path, refusal,
                                   item, [this, &item](const std::wstring& p) { return RemoveFile(p, item); });
      results::CurrentRecord().Add(std::move(item));
      if (done == 1) ++removed;
    }
  } catch (...) {
    WriteCatchLogWithLastError(L"CDeleteFiles::DeleteFiles");
  }
  // The entry that threw and the ones skipped after it are not done, whatever the last
  // completed entry gave.
  return ListResult(removed, entries.size());
}

int CDeleteFiles::DeleteDirs(std::list<std::wstring> entries) {
  const LogSession keepLogOpen;
  const KnownFolders::RunScope askFoldersOnce;
  std::size_t removed = 0;
  try {
    const std::wstring drive = CommonHelperUtilities().GetOSDrive();
    const ProtectedLocations table = ProtectedLocations::OfThisMachine();
    for (const std::wstring& entry : entries) {
      if (results::StopRequested()) break;
      std::wstring path, refusal;
      results::Item item;
      item.kind = results::Kind::kFolder;
      bool located = LocateEntry(entry, drive, table, true, path, refusal);
      const bool wildcard = (entry.empty() || entry[0] != L'%') && entry.find(L'*') != std::wstring::npos;
      // Only a pattern for the driver store's package folders is a driver package; a star
      // anywhere else is an ordinary folder entry, whose attribute query fails.
      const std::size_t cut = path.find_last_of(L"\\/");
      bool packageGone = true;
      bool package = false;
      results::Item packageItem;
      if (located && wildcard && cut != std::wstring::npos && table.IsDriverStoreRepository(path.substr(0, cut))) {
        package = true;
        packageItem.kind = results::Kind::kDriverPackage;
        packageItem.entry = entry;
        packageItem.target = path;
        located = UninstallDriverPackage(entry, path, table, refusal, packageGone, packageItem);
        // The entry itself, relative and with its star: its attribute query fails, so the
        // package uninstall is the only removal made for it.
        path = entry;
      }
      int done = EntryResult(L"CDeleteFiles::DeleteDirs", L"Deleting the Directories:", entry, located, path, refusal,
                             item, [this, &item](const std::wstring& p) { return RemoveFolder(p, item); });
      // A package the step left in the store, or another maker's it kept, is not removed.
      if (!packageGone) done = 0;
      if (package) {
        // The package is the item: a refused pattern is refused whatever its relative path gave.
        if (!located) {
          packageItem.outcome = results::Outcome::kRefused;
          packageItem.reason = refusal;
        }
        results::CurrentRecord().Add(std::move(packageItem));
      } else {
        results::CurrentRecord().Add(std::move(item));
      }
      if (done == 1) ++removed;
    }
  } catch (...) {
    WriteCatchLogWithLastError(L"CDeleteFiles::DeleteDirs");
  }
  // The entry that threw and the ones skipped after it are not done, whatever the last
  // completed entry gave.
  return ListResult(removed, entries.size());
}

int CDeleteFiles::DeleteSpecifiedFile(std::wstring path) {
  results::Item item;
  return RemoveFile(path, item);
}

int CDeleteFiles::RemoveFile(const std::wstring& path, results::Item& item) {
  int result = 1;
  try {
    auto& files = platform::FileSystemPort();
    if (files.GetFileAttributesW(path) == platform::kInvalidFileAttributes) {
      item.outcome = results::Outcome::kAbsent;
      return 1;
    }
    if (files.DeleteFileW(path)) {
      WriteLog(L"Success", L"CDeleteFiles::DeleteSpecifiedFile", L"Deleted the File sucessfully:" + path);
      item.outcome = results::Outcome::kRemoved;
      return 1;
    }
    const std::uint32_t code = platform::SystemPort().GetLastError();
    // An accepted code lets the list go on; the file is still there all the same.
    item.outcome = results::Outcome::kFailed;
    item.reason = L"the file could not be deleted";
    item.code = code;
    if (CommonHelperUtilities().IsAccepted(code)) return 1;
    result = 0;
    WriteLog(L"Error", L"CDeleteFiles::DeleteSpecifiedFile",
             L"CDeleteFiles::DeleteSpecifiedFile" + std::wstring(L"File not Deleted :") + path + L"Error Code is:" +
                 text::SignedDecimal(code));
  } catch (...) {
    WriteCatchLogWithLastError(L"CDeleteFiles::DeleteSpecifiedFile");
    result = 0;  // the file may still be there
    Threw(item);
  }
  return result;
}

int CDeleteFiles::DeleteSpecifiedDir(std::wstring path) {
  results::Item item;
  return RemoveFolder(path, item);
}

int CDeleteFiles::RemoveFolder(const std::wstring& path, results::Item& item) {
  int result = 1;
  try {
    if (!IsFolder(platform::FileSystemPort().GetFileAttributesW(path))) {
      item.outcome = results::Outcome::kAbsent;
      return 1;
    }
    WriteLog(L"Info", L"CDeleteFiles::DeleteSpecifiedDir. Dir to be deleted is", path);
    const int shellCode = ShellDeleteFolder(path);
    if (shellCode == 0) {
      WriteLog(L"Success", L"CDeleteFiles::DeleteSpecifiedDir", L"Deleted the Directory:" + path);
      item.outcome = results::Outcome::kRemoved;
      return 1;
    }
    // The shell's own codes say nothing about the system's error codes, even where the
    // numbers agree: such a failure is never judged by the accepted codes.
    const bool shellOwn = platform::shell::IsShellOwnCode(shellCode);
    const std::uint32_t code = shellOwn ? static_cast<std::uint32_t>(shellCode) : platform::SystemPort().GetLastError();
    item.outcome = results::Outcome::kFailed;
    item.reason = L"the folder could not be deleted";
    item.code = code;
    if (!shellOwn && CommonHelperUtilities().IsAccepted(code)) return 1;
    result = 0;
    WriteLog(L"Error", L"CDeleteFiles::DeleteSpecifiedDir",
             L"Directory not Deleted :" + path + L"Error Code is:" + text::SignedDecimal(code));
  } catch (...) {
    WriteCatchLogWithLastError(L"CDeleteFiles::DeleteSpecifiedDir");
    result = 0;  // the folder may still be there
    Threw(item);
  }
  return result;
}

bool CDeleteFiles::DeletethisDirectory(std::wstring path) { return ShellDeleteFolder(path) == 0; }

int CDeleteFiles::ShellDeleteFolder(const std::wstring& path) {
  // The shell takes a list of paths, each ended by a null and the list by a second one.
  // The path is the one the attribute query read, up to its first null: a null inside it
  // must not add a second path to the list.
  std::wstring from = path.substr(0, path.find(L'\0'));
  from.push_back(L'\0');
  from.push_back(L'\0');
  const int code = platform::FileSystemPort().SHFileOperationW(platform::kFoDelete, from,
                                                      platform::kFofSilent | platform::kFofNoConfirmation);
  if (code != 0) {
    // The shell need not set the thread's last error (Wine leaves 0 behind); the caller judges
    // that value, so a failure must not read as ERROR_SUCCESS.
    if (platform::SystemPort().GetLastError() == 0) platform::SystemPort().SetLastError(static_cast<std::uint32_t>(code));
    WriteLog(L"Error", L"CDeleteFiles::DeletethisDirectory",
             L"Couldnot delete folder " + path + L". Return code is (" + std::to_wstring(code) + L").\n");
  }
  return code;
}

std::wstring CDeleteFiles::GetCompleteDirPath(std::wstring entry) {
  std::wstring folder;
  try {
    const std::size_t first = entry.find(L'%');
    const std::size_t last = entry.rfind(L'%');
    // A single percent sign encloses no variable.
    if (first == std::wstring::npos || last == first) return folder;
    const int csidl = GetDirCLSID(entry.substr(first + 1, last - 1));
    if (csidl == kNoFolder) return folder;
    std::wstring buffer;
    KnownFolders::Path(csidl, buffer);
    folder = buffer.substr(0, buffer.find(L'\0'));
  } catch (...) {
    WriteCatchLog(L"CDeleteFiles::GetCompleteDirPath");
  }
  return folder;
}

int CDeleteFiles::GetDirCLSID(std::wstring name) {
  int csidl = kNoFolder;
  try {
    if (name == L"APPDATA") {
      csidl = platform::kCsidlAppData;
    } else if (name == L"LOCALAPPDATA") {
      csidl = platform::kCsidlLocalAppData;
    }
  } catch (...) {
    WriteCatchLog(L"CDeleteFiles::GetDirCLSID");
  }
  return csidl;
}

bool CDeleteFiles::LocateEntry(const std::wstring& entry, const std::wstring& drive, const ProtectedLocations& table,
                               bool folder, std::wstring& path, std::wstring& refusal) {
  path.clear();
  if (!entry.empty() && entry[0] == L'%') {
    const std::size_t first = entry.find(L'%');
    const std::size_t last = entry.rfind(L'%');
    // A variable that is not one of the two names no folder: there is nothing to delete.
    if (last == first || GetDirCLSID(entry.substr(first + 1, last - 1)) == kNoFolder) return true;
    const std::wstring folder = GetCompleteDirPath(entry);
    if (!IsAbsolute(folder)) {
      refusal = L"the folder of its variable could not be read";
      return false;
    }
    // The remainder keeps the entry's own separator: folder "...\Local", entry
    // "%LOCALAPPDATA%\\Tarvo" gives "...\Local\\Tarvo".
    path = folder + entry.substr(last + 1);
  } else {
    if (!IsAbsolute(drive)) {
      refusal = L"the system folder could not be read";
      return false;
    }
    path = drive + L"\\" + entry;
  }
  std::wstring reason = table.FolderReason(path);
  // The text is safe; what the machine makes of it must be too: a link would take the
  // removal where the text does not say.
  if (reason.empty()) reason = ReparsePoints::Reason(path, folder);
  if (reason.empty()) return true;
  refusal = L"it resolves to " + path + L", " + reason;
  return false;
}

std::wstring CDeleteFiles::GetPathofDir(std::wstring pattern) {
  std::wstring expanded;
  try {
    const std::size_t cut = pattern.find_last_of(L"\\/");
    expanded = cut == std::wstring::npos ? std::wstring() : pattern.substr(0, cut + 1);
    platform::FindData data;
    data.fileName.clear();
    std::wstring name;
    {
      platform::FindHandle find(platform::FileSystemPort().FindFirstFileW(pattern, data));
      if (find) name = data.fileName;
    }
    // Only the first match: other package folders the pattern matches wait for another run.
    expanded += name;
  } catch (...) {
    WriteCatchLog(L"CDeleteFiles::GetPathofDir");
  }
  return expanded;
}

bool CDeleteFiles::IsRepositoryMatch(std::wstring expanded) {
  try {
    if (expanded.size() < 16) return true;
    // The 15 characters before the last one: with the configuration's doubled separators an
    // expanded path without a match ends in "FileRepository" and two backslashes.
    return expanded.substr(expanded.size() - 16, 15) != L"FileRepository\\";
  } catch (...) {
    return true;
  }
}

std::wstring CDeleteFiles::GetInfFilefromDir(std::wstring folder) {
  std::wstring inf;
  try {
    auto& files = platform::FileSystemPort();
    platform::FindData data;
    platform::FindHandle find(files.FindFirstFileW(folder + L"\\*.*", data));
    if (!find) return inf;
    do {
      if (data.fileName.find(L".inf") != std::wstring::npos) inf = folder + L"\\" + data.fileName;
    } while (files.FindNextFileW(find.Get(), data));
  } catch (...) {
    WriteCatchLog(L"CDeleteFiles::GetInfFilefromDir");
  }
  return inf;
}

bool CDeleteFiles::UninstallDriverPackage(const std::wstring& entry, const std::wstring& pattern,
                                          const ProtectedLocations& table, std::wstring& refusal, bool& removed,
                                          results::Item& item) {
  removed = true;
  // No package of the maker's among the matches: nothing of the entry's is in the store.
  item.outcome = results::Outcome::kAbsent;
  bool needReboot = false;
  // A pattern that begins with its star matches every package in the store, whoever made it.
  const std::wstring name = entry.substr(entry.find_last_of(L"\\/") + 1);
  if (name.empty() || name[0] == L'*' || name[0] == L'?') {
    refusal = L"its pattern names no package (nothing before the star)";
    return false;
  }
  const std::wstring expanded = GetPathofDir(pattern);
  if (!IsRepositoryMatch(expanded)) return true;
  // Every folder the pattern matches, in the order the platform gives them; none may be one
  // of the store's own folders ("." or "..").
  const std::wstring folder = expanded.substr(0, pattern.find_last_of(L"\\/") + 1);
  std::vector<std::wstring> matches;
  {
    auto& files = platform::FileSystemPort();
    platform::FindData data;
    platform::FindHandle find(files.FindFirstFileW(pattern, data));
    if (find) {
      do {
        matches.push_back(folder + data.fileName);
      } while (files.FindNextFileW(find.Get(), data));
    }
  }
  if (matches.empty() || matches.front() != expanded) matches.insert(matches.begin(), expanded);
  for (const std::wstring& match : matches) {
    const std::wstring reason = table.FolderReason(match);
    if (!reason.empty()) {
      refusal = L"its pattern matches " + match + L", " + reason;
      return false;
    }
  }
  // The first package of the maker's is uninstalled (the others the pattern matches wait for
  // the next run); a package whose INF names another provider is never touched, however
  // the pattern reads.
  for (const std::wstring& match : matches) {
    if (!IsFolder(platform::FileSystemPort().GetFileAttributesW(match))) continue;
    const std::wstring inf = GetInfFilefromDir(match);
    std::wstring provider;
    std::uint32_t code = 0;
    std::wstring foreign;
    if (inf.empty()) {
      foreign = L"it holds no INF that names its provider";
    } else if (!InfProvider::FromFile(inf, provider, code)) {
      foreign = L"its INF " + inf + L" could not be read (code " + text::SignedDecimal(code) + L")";
    } else if (provider.empty()) {
      foreign = L"its INF " + inf + L" names no provider";
    } else if (!MakerNames::IsMakers(provider)) {
      foreign = L"another maker's package (its INF names the provider " + provider + L")";
    }
    if (!foreign.empty()) {
      WriteLog(L"Error", L"CDeleteFiles::DeleteDirs", L"Not deleted: " + match + L", " + foreign);
      removed = false;
      // Kept by the provider rule, unless a package of the maker's comes after it.
      item.target = match;
      item.outcome = results::Outcome::kKept;
      item.reason = L"the provider rule: " + foreign;
      continue;
    }
    WriteLog(L"Info", L"CDeleteFiles::DeleteDirs. INFFile Path is: ", inf);
    // Flags 0: neither force nor deletion of the installed files. The reboot flag is not read.
    const std::uint32_t rc = platform::DriverPackagesPort().DriverPackageUninstallW(inf, 0, needReboot);
    if (rc == 0) {
      WriteLog(L"Success", L"CDeleteFiles::DeleteDirs", L"Driver uninstalled Sucessfully");
    } else {
      WriteLog(L"Error", L"CDeleteFiles::DeleteDirs. Driver NOT uninstalled Sucessfully. Error code is",
               text::SignedDecimal(rc));
    }
    item.target = match;
    item.code = rc;
    item.reason.clear();
    item.outcome = results::Outcome::kRemoved;
    // Whatever the library answered, the store says whether the package went.
    if (IsFolder(platform::FileSystemPort().GetFileAttributesW(match))) {
      WriteLog(L"Error", L"CDeleteFiles::DeleteDirs",
               L"Not deleted: " + match + L", the package is still in the driver store (code " +
                   text::SignedDecimal(rc) + L")");
      removed = false;
      item.outcome = results::Outcome::kFailed;
      item.reason = L"the package is still in the driver store";
    }
    break;
  }
  return true;
}
