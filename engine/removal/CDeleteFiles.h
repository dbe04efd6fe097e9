// Removal of the files and folders a component lists: every entry is made an
// absolute path (system drive, or a per-user folder named by %APPDATA% or
// %LOCALAPPDATA%), checked against ProtectedLocations and deleted through the
// platform; an entry that passes through a junction or symbolic link, is one, or (a
// folder) holds one is refused (removal/ReparsePoints.h); a folder entry with a star in
// the driver store's FileRepository names a package of the maker's (its INF's provider),
// which is uninstalled instead, and counts as removed only once it has left the store. An
// entry that cannot be placed or that is refused writes one "Error" line and is not
// removed (0).
#pragma once
#include <list>
#include <string>

#include "common/ItemResults.h"
#include "removal/ProtectedLocations.h"

class CDeleteFiles {
 public:
  // 1 when every entry is gone or counts as gone (also for an empty list), -1 when none is, 0 otherwise.
  int DeleteFiles(std::list<std::wstring> entries);
  // As DeleteFiles, for folder entries; star entries of the FileRepository folder run the
  // driver-package step, a star elsewhere is an ordinary (unmatchable) folder entry.
  int DeleteDirs(std::list<std::wstring> entries);
  // 1 when the file is gone, was never there, or was refused with an accepted code; else 0.
  int DeleteSpecifiedFile(std::wstring path);
  // 1 when the folder is gone, was never a folder, or was refused with an accepted code; else 0.
  int DeleteSpecifiedDir(std::wstring path);
  // True when the shell deleted the folder with everything inside it.
  bool DeletethisDirectory(std::wstring path);
  // The folder of an entry's %VARIABLE%; empty when the variable names no folder.
  std::wstring GetCompleteDirPath(std::wstring entry);
  // The folder identifier of APPDATA (26) or LOCALAPPDATA (28); kNoFolder for any other name.
  int GetDirCLSID(std::wstring name);

  // The pattern's folder followed by the name of its first match (nothing when none).
  std::wstring GetPathofDir(std::wstring pattern);
  // False exactly when the expanded path ends in the FileRepository folder itself (no match).
  bool IsRepositoryMatch(std::wstring expanded);
  // The last entry of the folder whose name contains ".inf"; empty when none.
  std::wstring GetInfFilefromDir(std::wstring folder);

  static constexpr int kNoFolder = -1;

 private:
  // The absolute path of a folder-variable or drive-relative entry, checked against the
  // protected locations and for reparse points (on its way, itself, and inside a `folder`).
  // False, with the reason, when the entry cannot be placed (a folder the platform cannot
  // give), resolves to a protected location or reaches a link; true with an empty path
  // when its variable names no folder.
  bool LocateEntry(const std::wstring& entry, const std::wstring& drive, const ProtectedLocations& table,
                   bool folder, std::wstring& path, std::wstring& refusal);
  // Finds the first package folder the pattern matches whose INF names the maker as its
  // provider and uninstalls it; a matched package of another provider (or of none) is kept
  // with one "Error" line. False, with the reason, when the pattern could take what is not
  // one package of the store. `removed` is false when a matched package was kept or is
  // still in the store after its uninstall (one "Error" line with the library's code).
  // `item` gets what the step decided for the package (the run's record).
  bool UninstallDriverPackage(const std::wstring& entry, const std::wstring& pattern,
                              const ProtectedLocations& table, std::wstring& refusal, bool& removed,
                              results::Item& item);
  // DeleteSpecifiedFile and DeleteSpecifiedDir with what they decided in `item`.
  int RemoveFile(const std::wstring& path, results::Item& item);
  int RemoveFolder(const std::wstring& path, results::Item& item);
  // The shell's deletion of the folder: its code, with the "Couldnot delete folder" line.
  int ShellDeleteFolder(const std::wstring& path);
};
