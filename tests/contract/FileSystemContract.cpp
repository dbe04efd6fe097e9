#include <cstdlib>

#include "common/Names.h"
#include "ContractEnv.h"
#include "Links.h"
#include "Wine.h"
#include "text/Text.h"

namespace {

using contract::ContractTest;
namespace err = platform::err;

class FileSystemContract : public ContractTest {
 protected:
  platform::FileSystem& files = platform::FileSystemPort();
};

TEST_F(FileSystemContract, TemporaryFolderIsAbsoluteAndEndsInABackslash) {
  std::wstring temp;
  const std::uint32_t n = files.GetTempPathW(260, temp);
  ASSERT_GT(n, 3u);
  EXPECT_EQ(n, temp.size());
  EXPECT_EQ(temp[1], L':');
  EXPECT_EQ(temp.back(), L'\\');
  EXPECT_TRUE(files.PathFileExistsW(temp));
}

TEST_F(FileSystemContract, SystemDirectoryIsOnADriveRoot) {
  std::wstring dir;
  ASSERT_GT(files.GetSystemDirectoryW(255, dir), 3u);
  EXPECT_EQ(dir.substr(1, 2), L":\\");
  EXPECT_TRUE(files.PathFileExistsW(dir));
}

// The system folder a process meets on 64-bit Windows: a 32-bit one (the i686 build in a 64-bit
// prefix) is sent from System32 to SysWOW64 and reaches the native System32 as Sysnative, a name
// that is no folder for a 64-bit process.
class SystemFolderViewContract : public ContractTest {
 protected:
  void Check(bool wow64) {
    SCOPED_TRACE(wow64 ? "32-bit process on 64-bit Windows" : "64-bit process");
    auto& files = platform::FileSystemPort();
    EXPECT_EQ(platform::SystemPort().IsWow64Process(), wow64);
    std::wstring windows;
    ASSERT_GT(files.GetWindowsDirectoryW(260, windows), 3u);
    const std::uint32_t sysnative = files.GetFileAttributesW(windows + L"\\Sysnative");
    EXPECT_EQ(sysnative != platform::kInvalidFileAttributes, wow64);
    const std::wstring name = env.UniqueName(L"tvview") + L".tmp";
    ASSERT_TRUE(contract::WriteWholeFile(windows + L"\\System32\\" + name, "view"));
    EXPECT_EQ(files.PathFileExistsW(windows + L"\\SysWOW64\\" + name), wow64);
    EXPECT_FALSE(files.PathFileExistsW(windows + L"\\Sysnative\\" + name));
    EXPECT_TRUE(files.DeleteFileW(windows + L"\\System32\\" + name));
    if (wow64) {
      // Through Sysnative into the native folder, which the process's own System32 does not show.
      ASSERT_TRUE(contract::WriteWholeFile(windows + L"\\Sysnative\\" + name, "native"));
      EXPECT_FALSE(files.PathFileExistsW(windows + L"\\System32\\" + name));
      EXPECT_TRUE(files.DeleteFileW(windows + L"\\Sysnative\\" + name));
    }
  }
};

TEST_F(SystemFolderViewContract, ProcessMeetsTheSystemFolderOfItsBitnessAndMachine) {
#ifdef _WIN32
  // The machine decides: the i686 build is redirected in a 64-bit prefix, not in a 32-bit one.
  Check(platform::SystemPort().GetNativeProcessorArchitecture() == platform::kProcessorArchitectureAmd64 &&
        sizeof(void*) == 4);
#else
  for (const bool wow64 : {false, true}) {
    env.Machine().kernel.process32 = wow64;
    Check(wow64);
  }
  // 32-bit Windows: a 32-bit process meets the one System32.
  env.Machine().kernel.architecture = platform::kProcessorArchitectureIntel;
  env.Machine().kernel.process32 = true;
  Check(false);
  env.Machine().kernel.process32 = false;
#endif
}

TEST_F(FileSystemContract, FolderCreationCodes) {
  const std::wstring base = env.Scratch();
  const std::wstring nested = base + L"\\a\\b\\c";
  EXPECT_EQ(files.SHCreateDirectoryExW(nested), 0);
  EXPECT_TRUE(files.PathFileExistsW(nested));
  EXPECT_EQ(files.SHCreateDirectoryExW(nested), static_cast<int>(err::kAlreadyExists));
  EXPECT_FALSE(files.CreateDirectoryW(nested));
  EXPECT_EQ(platform::SystemPort().GetLastError(), err::kAlreadyExists);
  EXPECT_FALSE(files.CreateDirectoryW(base + L"\\missing\\child"));
  EXPECT_EQ(platform::SystemPort().GetLastError(), err::kPathNotFound);
}

TEST_F(FileSystemContract, PathExistsForFilesAndFoldersOnly) {
  const std::wstring base = env.Scratch();
  ASSERT_TRUE(contract::WriteWholeFile(base + L"\\present.txt", "x"));
  struct Case {
    std::wstring path;
    bool exists;
  };
  const Case cases[] = {
      {base, true},
      {base + L"\\present.txt", true},
      {base + L"\\PRESENT.TXT", true},
      {base + L"\\\\present.txt", true},
      {base + L"\\absent.txt", false},
      {base + L"\\absent\\deeper.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(files.PathFileExistsW(c.path), c.exists) << std::string(c.path.begin(), c.path.end());
}

TEST_F(FileSystemContract, StreamAppendsAndNeverTruncates) {
  const std::wstring path = env.Scratch() + L"\\stream.log";
  for (const char* chunk : {"one\r\n", "two\r\n"}) {
    platform::Handle raw = platform::kNullHandle;
    ASSERT_EQ(files.StreamOpen(path, L"a+b", raw), 0);
    platform::Stream stream(raw);
    EXPECT_EQ(files.StreamSeekEnd(stream.Get()), 0);
    EXPECT_EQ(files.StreamWrite(stream.Get(), chunk), std::string(chunk).size());
  }
  EXPECT_EQ(contract::ReadWholeFile(path), "one\r\ntwo\r\n");
}

TEST_F(FileSystemContract, MoveFileCodes) {
  const std::wstring base = env.Scratch();
  ASSERT_TRUE(contract::WriteWholeFile(base + L"\\report.xml", "old"));
  ASSERT_TRUE(contract::WriteWholeFile(base + L"\\taken.xml", "taken"));
  struct Case {
    const char* what;
    std::wstring from, to;
    bool ok;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"new name taken", base + L"\\report.xml", base + L"\\taken.xml", false, err::kAlreadyExists},
      {"missing file", base + L"\\absent.xml", base + L"\\moved.xml", false, err::kFileNotFound},
      {"missing folder", base + L"\\no\\report.xml", base + L"\\moved.xml", false, err::kPathNotFound},
      {"free name, doubled separator", base + L"\\\\report.xml", base + L"\\moved.xml", true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files.MoveFileW(c.from, c.to), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(platform::SystemPort().GetLastError(), c.code) << c.what;
    }
  }
  EXPECT_EQ(contract::ReadWholeFile(base + L"\\moved.xml"), "old");
  EXPECT_EQ(contract::ReadWholeFile(base + L"\\taken.xml"), "taken");
  EXPECT_FALSE(files.PathFileExistsW(base + L"\\report.xml"));
}

TEST_F(FileSystemContract, HeldFileIsNotMovedAndItsLastWriteTimeReads) {
  const std::wstring path = env.Scratch() + L"\\report.xml";
  ASSERT_TRUE(contract::WriteWholeFile(path, "x"));
  const platform::LocalTime now = platform::SystemPort().CurrentLocalTime();
  platform::LocalTime written;
  {
    platform::FileHandle reader(
        files.CreateFileW(path, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting, 0));
    ASSERT_TRUE(reader.Valid());
    ASSERT_TRUE(files.GetFileLastWriteLocalTime(reader.Get(), written));
    // Read sharing only: the rename is refused while the handle is open.
    EXPECT_FALSE(files.MoveFileW(path, path + L".moved"));
    EXPECT_EQ(platform::SystemPort().GetLastError(), err::kSharingViolation);
  }
  // Written just now (the simulated clock stands still; a real one moves on by seconds at most).
  EXPECT_EQ(written.year, now.year);
  EXPECT_EQ(written.month, now.month);
  EXPECT_EQ(written.day, now.day);
  EXPECT_LE(std::abs((written.hour * 60 + written.minute) - (now.hour * 60 + now.minute)), 1);
  EXPECT_TRUE(files.MoveFileW(path, path + L".moved"));
}

TEST_F(FileSystemContract, StreamOpenFailsOnMissingFolderAndHeldFile) {
  const std::wstring base = env.Scratch();
  platform::Handle raw = platform::kNullHandle;
  EXPECT_NE(files.StreamOpen(base + L"\\no\\such\\folder.log", L"a+b", raw), 0);
  EXPECT_EQ(raw, platform::kNullHandle);
  const std::wstring held = base + L"\\held.log";
  platform::FileHandle holder(files.CreateFileW(held, platform::kGenericWrite, 0, platform::kCreateAlways, 0));
  ASSERT_TRUE(holder.Valid());
  EXPECT_NE(files.StreamOpen(held, L"a+b", raw), 0);
  EXPECT_EQ(raw, platform::kNullHandle);
}

TEST_F(FileSystemContract, StreamOpenFailsOnReadOnlyFile) {
  // Wine maps the read-only attribute to Unix permissions, which root (our test
  // user) passes; Windows refuses the write open.
  const bool asRoot = contract::UnderWineAsRoot();
  const std::string mark = contract::WineMark("root opens a read-only file for writing");
  const std::wstring locked = env.Scratch() + L"\\locked.log";
  ASSERT_TRUE(contract::WriteWholeFile(locked, "kept"));
  ASSERT_TRUE(files.SetFileAttributesW(locked, platform::kFileAttributeReadOnly));
  platform::Handle raw = platform::kNullHandle;
  EXPECT_EQ(files.StreamOpen(locked, L"a+b", raw) == 0, asRoot) << mark;
  EXPECT_EQ(raw != platform::kNullHandle, asRoot) << mark;
  if (raw != platform::kNullHandle) (void)files.StreamClose(raw);  // cleanup: only the open is under test
  EXPECT_EQ(contract::ReadWholeFile(locked), "kept");
  // Cleanup: the file may be gone already.
  (void)files.SetFileAttributesW(locked, platform::kFileAttributeNormal);
}

}  // namespace

namespace {

using contract::ContractTest;
namespace err = platform::err;
constexpr std::uint32_t kErrorInvalidName = 123;
constexpr std::uint16_t kRemovalFlags = platform::kFofSilent | platform::kFofNoConfirmation;

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

class FileSystemRemovalContract : public ContractTest {
 protected:
  platform::FileSystem& files = platform::FileSystemPort();
  platform::System& sys = platform::SystemPort();

  void Plant(const std::wstring& path, const std::string& bytes = "x") {
    const auto cut = path.find_last_of(L'\\');
    // The folder may be there already.
    (void)files.SHCreateDirectoryExW(path.substr(0, cut));
    ASSERT_TRUE(contract::WriteWholeFile(path, bytes)) << Narrow(path);
  }
  bool Exists(const std::wstring& path) { return files.GetFileAttributesW(path) != platform::kInvalidFileAttributes; }
  // Every name a search gives, in order, and the error that ended it.
  std::vector<std::wstring> Search(const std::wstring& pattern, std::uint32_t& endCode) {
    std::vector<std::wstring> names;
    platform::FindData data;
    sys.SetLastError(0xDEAD);
    platform::FindHandle find(files.FindFirstFileW(pattern, data));
    if (!find) {
      endCode = sys.GetLastError();
      return names;
    }
    do names.push_back(data.fileName);
    while (files.FindNextFileW(find.Get(), data));
    endCode = sys.GetLastError();
    return names;
  }
};

TEST_F(FileSystemRemovalContract, AttributeQueryCodes) {
  const std::wstring base = env.Scratch();
  Plant(base + L"\\present.dll");
  struct Case {
    std::wstring path;
    std::uint32_t code;
  };
  const Case cases[] = {
      {base + L"\\absent.dll", err::kFileNotFound},
      {base + L"\\absent\\deeper.dll", err::kPathNotFound},
      {base + L"\\pres*.dll", kErrorInvalidName},
      {base + L"\\absent\\pres*.dll", kErrorInvalidName},
      // A wildcard directory entry exactly as the configuration writes it: relative, with a star.
      {L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\Example*", kErrorInvalidName},
  };
  for (const auto& c : cases) {
    sys.SetLastError(0xDEAD);
    EXPECT_EQ(files.GetFileAttributesW(c.path), platform::kInvalidFileAttributes) << Narrow(c.path);
    EXPECT_EQ(sys.GetLastError(), c.code) << Narrow(c.path);
  }
  const std::uint32_t file = files.GetFileAttributesW(base + L"\\\\present.dll");
  ASSERT_NE(file, platform::kInvalidFileAttributes);
  EXPECT_EQ(file & platform::kFileAttributeDirectory, 0u);
  const std::uint32_t folder = files.GetFileAttributesW(base);
  ASSERT_NE(folder, platform::kInvalidFileAttributes);
  EXPECT_NE(folder & platform::kFileAttributeDirectory, 0u);
}

TEST_F(FileSystemRemovalContract, DeleteFileCodes) {
  const std::wstring base = env.Scratch();
  Plant(base + L"\\locked.dll");
  ASSERT_TRUE(files.SetFileAttributesW(base + L"\\locked.dll", platform::kFileAttributeReadOnly));
  Plant(base + L"\\held.dll");
  platform::FileHandle held(files.CreateFileW(base + L"\\held.dll", platform::kGenericRead, 0, platform::kOpenExisting, 0));
  ASSERT_TRUE(held.Valid());
  // Sharing reading and writing is not enough: deleting needs delete sharing.
  Plant(base + L"\\shared.dll");
  platform::FileHandle shared(files.CreateFileW(base + L"\\shared.dll", platform::kGenericRead,
                                                platform::kFileShareRead | platform::kFileShareWrite,
                                                platform::kOpenExisting, 0));
  ASSERT_TRUE(shared.Valid());
  // The folder may be there already.
  (void)files.SHCreateDirectoryExW(base + L"\\folder");
  struct Case {
    std::wstring path;
    std::uint32_t code;
  };
  const Case cases[] = {
      {base + L"\\absent.dll", err::kFileNotFound},
      {base + L"\\absent\\deeper.dll", err::kPathNotFound},
      {base + L"\\locked.dll", err::kAccessDenied},
      {base + L"\\held.dll", err::kSharingViolation},
      {base + L"\\shared.dll", err::kSharingViolation},
      {base + L"\\folder", err::kAccessDenied},
      {base + L"\\*.dll", kErrorInvalidName},
  };
  for (const auto& c : cases) {
    sys.SetLastError(0xDEAD);
    EXPECT_FALSE(files.DeleteFileW(c.path)) << Narrow(c.path);
    EXPECT_EQ(sys.GetLastError(), c.code) << Narrow(c.path);
  }
  for (const wchar_t* kept : {L"\\locked.dll", L"\\held.dll", L"\\shared.dll", L"\\folder"})
    EXPECT_TRUE(Exists(base + kept)) << Narrow(kept);
  Plant(base + L"\\plain.dll");
  EXPECT_TRUE(files.DeleteFileW(base + L"\\\\plain.dll"));
  EXPECT_FALSE(Exists(base + L"\\plain.dll"));
  // Cleanup: the file may be gone already.
  (void)files.SetFileAttributesW(base + L"\\locked.dll", platform::kFileAttributeNormal);
}

TEST_F(FileSystemRemovalContract, SearchCodesAndOrder) {
  const std::wstring base = env.Scratch();
  for (const wchar_t* name : {L"\\pkg\\Example.inf_loc", L"\\pkg\\beta.inf", L"\\pkg\\alpha.txt"}) Plant(base + name);
  // The folder may be there already.
  (void)files.SHCreateDirectoryExW(base + L"\\pkg\\Sub");
  (void)files.SHCreateDirectoryExW(base + L"\\tarvoexample.inf_b");
  (void)files.SHCreateDirectoryExW(base + L"\\tarvoexample.inf_a");
  struct Case {
    std::wstring pattern;
    std::vector<std::wstring> names;
    std::uint32_t end;
  };
  // Names come in the order NTFS keeps them: compared in upper case.
  const Case cases[] = {
      {base + L"\\pkg\\*.*", {L".", L"..", L"alpha.txt", L"beta.inf", L"Example.inf_loc", L"Sub"}, err::kNoMoreFiles},
      {base + L"\\tarvoexample*", {L"tarvoexample.inf_a", L"tarvoexample.inf_b"}, err::kNoMoreFiles},
      {base + L"\\\\tarvoexample.inf_b*", {L"tarvoexample.inf_b"}, err::kNoMoreFiles},
      {base + L"\\other*", {}, err::kFileNotFound},
      {base + L"\\absent\\*.*", {}, err::kPathNotFound},
  };
  for (const auto& c : cases) {
    std::uint32_t end = 0;
    EXPECT_EQ(Search(c.pattern, end), c.names) << Narrow(c.pattern);
    EXPECT_EQ(end, c.end) << Narrow(c.pattern);
  }
}

TEST_F(FileSystemRemovalContract, SearchThroughDoubledSeparatorsGivesEachNameOnce) {
  // The configuration writes its separators doubled, and so do the paths made from it: Windows
  // reads a run of separators as one, and a listing names each thing by its own name, never
  // an empty one (a listing that did would hand the folder back to whoever walks it).
  const std::wstring base = env.Scratch();
  ASSERT_EQ(files.SHCreateDirectoryExW(base + L"\\dir\\\\sub\\\\inner"), 0);
  ASSERT_TRUE(contract::WriteWholeFile(base + L"\\dir\\\\sub\\\\file.txt", "x"));
  struct Case {
    std::wstring pattern;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      {base + L"\\dir\\\\sub\\\\*", {L".", L"..", L"file.txt", L"inner"}},
      {base + L"\\dir\\\\*", {L".", L"..", L"sub"}},
      {base + L"\\dir\\sub\\inner\\*", {L".", L".."}},
      {base + L"\\*", {L".", L"..", L"dir"}},
  };
  for (const auto& c : cases) {
    std::uint32_t end = 0;
    EXPECT_EQ(Search(c.pattern, end), c.names) << Narrow(c.pattern);
    EXPECT_EQ(end, err::kNoMoreFiles) << Narrow(c.pattern);
  }
}

TEST_F(FileSystemRemovalContract, WildcardSearchesFoldCaseAsWindowsDoes) {
  // Package folders are found by a pattern written in whatever case the configuration
  // uses; Windows compares through its case table, letters beyond ASCII included.
  const std::wstring base = env.Scratch();
  // The folder may be there already.
  (void)files.SHCreateDirectoryExW(base + L"\\TvDisp.INF_amd64_1a2b");
  (void)files.SHCreateDirectoryExW(base + L"\\\u00C4rger\u00C9t\u00C9.inf_x");  // A-umlaut, E-acute
  (void)files.SHCreateDirectoryExW(base + L"\\\u0416\u0443\u043a.inf_x");  // Cyrillic
  struct Case {
    std::wstring pattern;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      {base + L"\\tvdisp.inf_*", {L"TvDisp.INF_amd64_1a2b"}},
      {base + L"\\TVDISP.INF_AMD64_1A2B", {L"TvDisp.INF_amd64_1a2b"}},
      {base + L"\\tVdIsP*1A2B", {L"TvDisp.INF_amd64_1a2b"}},
      {base + L"\\\u00E4rger\u00E9t\u00E9*", {L"\u00C4rger\u00C9t\u00C9.inf_x"}},
      {base + L"\\\u0436\u0423\u041a*", {L"\u0416\u0443\u043a.inf_x"}},
  };
  for (const auto& c : cases) {
    std::uint32_t end = 0;
    EXPECT_EQ(Search(c.pattern, end), c.names) << Narrow(c.pattern);
  }
}

TEST_F(FileSystemRemovalContract, ShellDeletesATreeSilently) {
  const std::wstring base = env.Scratch();
  Plant(base + L"\\tree\\a\\b\\deep.bin");
  Plant(base + L"\\tree\\top.bin");
  Plant(base + L"\\tree\\locked.bin");
  // The shell deletes read-only files without asking when told not to confirm.
  ASSERT_TRUE(files.SetFileAttributesW(base + L"\\tree\\locked.bin", platform::kFileAttributeReadOnly));
  std::wstring from = base + L"\\tree";
  from.append(2, L'\0');
  EXPECT_EQ(files.SHFileOperationW(platform::kFoDelete, from, kRemovalFlags), 0);
  EXPECT_FALSE(Exists(base + L"\\tree"));
  EXPECT_TRUE(Exists(base));
}

TEST_F(FileSystemRemovalContract, ShellAcceptsDoubledSeparators) {
  const std::wstring base = env.Scratch();
  Plant(base + L"\\tree\\a\\file.bin");
  std::wstring doubled;
  for (wchar_t ch : base + L"\\tree") doubled += ch == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, ch);
  EXPECT_EQ(files.SHFileOperationW(platform::kFoDelete, doubled, kRemovalFlags), 0);
  EXPECT_FALSE(Exists(base + L"\\tree"));
}

TEST_F(FileSystemRemovalContract, ShellStopsAtAFileHeldOpen) {
  // Measured under Wine: the shell works depth first in listing order and stops at the
  // first file it cannot delete; what came before it is gone, the rest stays.
  const std::wstring base = env.Scratch();
  const std::wstring tree = base + L"\\tree";
  Plant(tree + L"\\a_first\\early.bin");
  Plant(tree + L"\\m_busy\\b_before.bin");
  Plant(tree + L"\\m_busy\\held.bin");
  Plant(tree + L"\\m_busy\\z_after.bin");
  Plant(tree + L"\\z_last.bin");
  platform::FileHandle held(files.CreateFileW(tree + L"\\m_busy\\held.bin", platform::kGenericRead, 0,
                                              platform::kOpenExisting, 0));
  ASSERT_TRUE(held.Valid());
  sys.SetLastError(0xDEAD);
  EXPECT_EQ(files.SHFileOperationW(platform::kFoDelete, tree, kRemovalFlags), static_cast<int>(err::kSharingViolation));
  // The shell does not report through the thread's last error.
  EXPECT_EQ(sys.GetLastError(), 0u);
  EXPECT_FALSE(Exists(tree + L"\\a_first"));
  EXPECT_FALSE(Exists(tree + L"\\m_busy\\b_before.bin"));
  for (const wchar_t* kept : {L"\\m_busy\\held.bin", L"\\m_busy\\z_after.bin", L"\\z_last.bin"})
    EXPECT_TRUE(Exists(tree + kept)) << Narrow(kept);
  held.Reset();
}

TEST_F(FileSystemRemovalContract, ShellCodesForMissingPaths) {
  const std::wstring base = env.Scratch();
  // Measured under Wine; Windows 7 answers ERROR_FILE_NOT_FOUND for a missing source too.
  EXPECT_EQ(files.SHFileOperationW(platform::kFoDelete, base + L"\\absent", kRemovalFlags),
            static_cast<int>(err::kFileNotFound));
  EXPECT_EQ(files.SHFileOperationW(platform::kFoDelete, base + L"\\absent\\deeper", kRemovalFlags), platform::shell::kDeInvalidFiles);
}

TEST_F(FileSystemRemovalContract, KnownFoldersOfTheCurrentUser) {
  std::wstring roaming, local;
  EXPECT_EQ(files.SHGetFolderPathW(platform::kCsidlAppData, 0, roaming), platform::hr::kOk);
  EXPECT_EQ(files.SHGetFolderPathW(platform::kCsidlLocalAppData, 0, local), platform::hr::kOk);
  for (const std::wstring& folder : {roaming, local}) {
    ASSERT_GT(folder.size(), 3u);
    EXPECT_EQ(folder.substr(1, 2), L":\\");
    EXPECT_NE(folder.back(), L'\\');
    EXPECT_NE(files.GetFileAttributesW(folder) & platform::kFileAttributeDirectory, 0u) << Narrow(folder);
  }
  EXPECT_FALSE(names::Same(roaming, local));
}

}  // namespace

namespace {

using contract::ContractTest;
namespace err = platform::err;

// A folder `tree` holding a file and a junction `tree\link` to the folder `outside`, which
// holds `keep.txt` (unless the case wants it empty). Wine cannot make a junction; its
// nearest thing is a Unix symbolic link (tests/support/Links.h), which it reports as a
// folder with the reparse attribute and then follows where Windows would not.
class JunctionContract : public ContractTest {
 protected:
  platform::FileSystem& files = platform::FileSystemPort();
  contract::Links links{env};
  std::wstring tree, link, outside, keep;

  void Lay(const std::wstring& base, bool emptyTarget) {
    tree = base + L"\\tree";
    link = tree + L"\\link";
    outside = base + L"\\outside";
    keep = outside + L"\\keep.txt";
    ASSERT_EQ(files.SHCreateDirectoryExW(tree), 0);
    ASSERT_EQ(files.SHCreateDirectoryExW(outside), 0);
    ASSERT_TRUE(contract::WriteWholeFile(tree + L"\\inner.txt", "inner"));
    if (!emptyTarget) {
      ASSERT_TRUE(contract::WriteWholeFile(keep, "keep"));
    }
    ASSERT_TRUE(links.Junction(link, outside));
  }
  bool Exists(const std::wstring& path) { return files.GetFileAttributesW(path) != platform::kInvalidFileAttributes; }
};

TEST_F(JunctionContract, IsAFolderWithTheReparseAttributeThatPathsPassThrough) {
  Lay(env.Scratch(), false);
  constexpr std::uint32_t kJunction = platform::kFileAttributeDirectory | platform::kFileAttributeReparsePoint;
  EXPECT_EQ(files.GetFileAttributesW(link), kJunction);
  // The folder's listing shows the link as it is.
  platform::FindData data;
  std::uint32_t listed = 0;
  {
    platform::FindHandle find(files.FindFirstFileW(tree + L"\\*", data));
    ASSERT_TRUE(find.Valid());
    do {
      if (data.fileName == L"link") listed = data.attributes;
    } while (files.FindNextFileW(find.Get(), data));
  }
  EXPECT_EQ(listed, kJunction);
  // Through the link: the target's files are read, and a file made there lands in the target.
  EXPECT_EQ(contract::ReadWholeFile(link + L"\\keep.txt"), "keep");
  ASSERT_TRUE(contract::WriteWholeFile(link + L"\\through.txt", "through"));
  EXPECT_EQ(contract::ReadWholeFile(outside + L"\\through.txt"), "through");
  {
    platform::FindHandle find(files.FindFirstFileW(link + L"\\keep*", data));
    ASSERT_TRUE(find.Valid());
    EXPECT_EQ(data.fileName, L"keep.txt");
  }
  EXPECT_EQ(files.SHCreateDirectoryExW(link + L"\\made"), 0);
  EXPECT_NE(files.GetFileAttributesW(outside + L"\\made") & platform::kFileAttributeDirectory, 0u);
}

TEST_F(JunctionContract, RemovalsTakeTheLinkAndNeverWhatItNamesExceptUnderWine) {
  enum class Op { ShellDeleteTree, ShellDeleteLink, RemoveDirectory, DeleteFile };
  struct Outcome {
    std::uint32_t code;  // 0 for success: the shell's code, or the call's last error
    bool linkSeen, treeKept, outsideKept, keepKept;
  };
  struct Case {
    const char* what;
    Op op;
    bool emptyTarget;
    Outcome windows, wine;
  };
  // Under Wine a link whose target has gone is not seen at all (the attribute query answers 2).
  const Case cases[] = {
      {"the shell deletes the folder holding the junction", Op::ShellDeleteTree, false,
       {0, false, false, true, true}, {err::kDirNotEmpty, false, true, false, false}},
      {"the shell deletes the junction", Op::ShellDeleteLink, false,
       {0, false, true, true, true}, {0, false, true, false, false}},
      {"RemoveDirectoryW of the junction", Op::RemoveDirectory, false,
       {0, false, true, true, true}, {err::kDirNotEmpty, true, true, true, true}},
      {"RemoveDirectoryW of a junction to an empty folder", Op::RemoveDirectory, true,
       {0, false, true, true, false}, {0, false, true, false, false}},
      {"DeleteFileW of the junction", Op::DeleteFile, false,
       {err::kAccessDenied, true, true, true, true}, {err::kAccessDenied, true, true, true, true}},
  };
  const std::string mark = contract::WineMark("a Unix symbolic link, followed by the shell and RemoveDirectoryW");
  int n = 0;
  for (const Case& c : cases) {
    Lay(env.Scratch() + L"\\" + std::to_wstring(n++), c.emptyTarget);
    std::uint32_t code = 0;
    const std::uint16_t flags = platform::kFofSilent | platform::kFofNoConfirmation;
    switch (c.op) {
      case Op::ShellDeleteTree:
        code = static_cast<std::uint32_t>(files.SHFileOperationW(platform::kFoDelete, tree + std::wstring(2, L'\0'), flags));
        break;
      case Op::ShellDeleteLink:
        code = static_cast<std::uint32_t>(files.SHFileOperationW(platform::kFoDelete, link + std::wstring(2, L'\0'), flags));
        break;
      case Op::RemoveDirectory:
        code = files.RemoveDirectoryW(link) ? 0 : platform::SystemPort().GetLastError();
        break;
      case Op::DeleteFile:
        code = files.DeleteFileW(link) ? 0 : platform::SystemPort().GetLastError();
        break;
    }
    const Outcome& want = contract::UnderWine() ? c.wine : c.windows;
    EXPECT_EQ(code, want.code) << c.what << "; " << mark;
    EXPECT_EQ(Exists(link), want.linkSeen) << c.what << "; " << mark;
    EXPECT_EQ(Exists(tree), want.treeKept) << c.what << "; " << mark;
    EXPECT_EQ(Exists(outside), want.outsideKept) << c.what << "; " << mark;
    EXPECT_EQ(Exists(keep), want.keepKept) << c.what << "; " << mark;
    links.Remove(link);
  }
}

TEST_F(JunctionContract, FileLinkIsTheLinkForDeletionAndTheTargetForReading) {
  const std::wstring base = env.Scratch();
  const std::wstring target = base + L"\\target.txt", fileLink = base + L"\\link.txt";
  ASSERT_TRUE(contract::WriteWholeFile(target, "target"));
  ASSERT_TRUE(links.FileLink(fileLink, target));
  const std::string mark = contract::WineMark("a file's Unix symbolic link reads as a plain file and goes as its target");
  EXPECT_EQ(files.GetFileAttributesW(fileLink),
            contract::WindowsOrWine(platform::kFileAttributeArchive | platform::kFileAttributeReparsePoint,
                                    platform::kFileAttributeArchive))
      << mark;
  EXPECT_EQ(contract::ReadWholeFile(fileLink), "target");
  EXPECT_TRUE(files.DeleteFileW(fileLink));
  // Windows deletes the link; Wine the file it names, and the link is left pointing nowhere.
  EXPECT_EQ(Exists(target), !contract::UnderWine()) << mark;
  EXPECT_FALSE(Exists(fileLink));
}

TEST_F(FileSystemContract, LastWriteTimeSetReadsBackAndNeedsWriteAccess) {
  const std::wstring path = env.Scratch() + L"\\dated.txt";
  ASSERT_TRUE(contract::WriteWholeFile(path, "dated"));
  const platform::LocalTime set{2011, 4, 9, 1, 8, 30, 15};
  {
    platform::FileHandle writer(files.CreateFileW(path, platform::kGenericWrite, 0, platform::kOpenExisting, 0));
    ASSERT_TRUE(writer.Valid());
    ASSERT_TRUE(files.SetFileLastWriteLocalTime(writer.Get(), set)) << platform::SystemPort().GetLastError();
  }
  platform::FileHandle reader(
      files.CreateFileW(path, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting, 0));
  ASSERT_TRUE(reader.Valid());
  platform::LocalTime read;
  ASSERT_TRUE(files.GetFileLastWriteLocalTime(reader.Get(), read));
  EXPECT_EQ(read.year, set.year);
  EXPECT_EQ(read.month, set.month);
  EXPECT_EQ(read.day, set.day);
  EXPECT_EQ(read.hour, set.hour);
  EXPECT_EQ(read.minute, set.minute);
  EXPECT_EQ(read.second, set.second);
  // Windows wants FILE_WRITE_ATTRIBUTES, which GENERIC_READ does not give; Wine 8 sets the time.
  const bool set2001 = files.SetFileLastWriteLocalTime(reader.Get(), platform::LocalTime{2001, 0, 1, 1, 0, 0, 0});
  EXPECT_EQ(set2001, contract::UnderWine()) << contract::WineMark("SetFileTime through a read-only handle");
  if (!set2001) {
    EXPECT_EQ(platform::SystemPort().GetLastError(), err::kAccessDenied);
  }
}

}  // namespace
