// CDeleteFiles over real files: planted through the ports in a scratch folder,
// in the current user's known folders and in the driver store, then removed by
// the class itself; the log lines it appends are checked exactly.
#include "ContractEnv.h"
#include "LogLines.h"
#include "Links.h"
#include "Wine.h"
#include "PlantedPackage.h"
#include "PreCleanupPlanting.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteFiles.h"

namespace {

using contract::ContractTest;
using contract::Exists;
namespace err = platform::err;

using logtest::Lines;

// Goes through the same Lines() as the ordinary lines, so a case can join it with + between two
// blocks and still compare the log as one exact string.
std::string Accepted(int code) { return logtest::Lines({logtest::AcceptedLine(code)}); }

// As the configuration writes separators: two backslashes each.
std::wstring Doubled(const std::wstring& path) {
  // One backslash becomes two: tree\a\deep.bin turns into tree\\a\\deep.bin. A path that is
  // doubled already would come out with four, so callers pass plain paths.
  std::wstring out;
  for (wchar_t ch : path) out += ch == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, ch);
  return out;
}

// Takes a folder tree away at the end of a case, whatever the case left.
struct TreeGuard {
  std::wstring path;
  // Runs on every way out of the case, including the early return of a failed ASSERT_, which
  // matters because the trees lie in the real folders of the user.
  ~TreeGuard() { contract::RemoveTree(path); }
};

// Each case plants real files, hands the worker entries spelled as in the configuration and
// compares the whole text the calls appended to the log, so the order of the entries is part of
// what is checked. The log is not emptied between cases: SetUp notes its length in bytes and
// NewLog returns what lies past that mark.
class CDeleteFilesContract : public ContractTest {
 protected:
  void SetUp() override { logStart = contract::ReadWholeFile(LogFilePath()).size(); }
  // What this case appended to the log.
  std::string NewLog() { return contract::ReadWholeFile(LogFilePath()).substr(logStart); }

  void Plant(const std::wstring& path) {
    // The folder may be there already.
    (void)platform::FileSystemPort().SHCreateDirectoryExW(path.substr(0, path.find_last_of(L'\\')));
    // A failed ASSERT_ in a helper leaves only the helper: the case is marked as failed but runs
    // on. The single byte "x" is also what the link case reads back to see that a file was left
    // untouched.
    ASSERT_TRUE(contract::WriteWholeFile(path, "x")) << text::ToUtf8(path);
  }
  // The drive-relative entry that names an absolute path, and the path the removal makes of it.
  std::wstring Entry(const std::wstring& absolute) const { return Doubled(absolute.substr(drive.size())); }
  std::string Composed(const std::wstring& absolute) const { return text::ToUtf8(drive + L"\\" + Entry(absolute)); }
  std::string DriveLine() const { return "Info::CommonHelperUtilities::GetOSDrive::" + text::ToUtf8(drive); }

  const std::wstring drive = contract::SystemDirectory().substr(0, 3);
  std::size_t logStart = 0;
  CDeleteFiles worker;
};

// Four entries in one call meet four outcomes, and a failure in the middle does not keep the later
// entries from being tried. The held file makes the call answer 0, not the -1 that the refused
// entries of later cases give.
TEST_F(CDeleteFilesContract, FilesMissingDeletedReadOnlyAndHeld) {
  const std::wstring base = env.Scratch();
  const std::wstring missing = base + L"\\missing.dll", deleted = base + L"\\deleted.dll",
                     locked = base + L"\\locked.dll", held = base + L"\\held.dll";
  Plant(deleted);
  Plant(locked);
  // Windows refuses to delete a read-only file with access denied. The worker logs that code in
  // the accepted form, without an Error line, and the file stays.
  ASSERT_TRUE(platform::FileSystemPort().SetFileAttributesW(locked, platform::kFileAttributeReadOnly));
  Plant(held);
  // The share mode 0 lets nobody else open or delete the file while this handle lives, which is
  // where the code 32 (sharing violation) comes from. The holder has to outlive the DeleteFiles
  // call.
  platform::FileHandle holder(platform::FileSystemPort().CreateFileW(held, platform::kGenericRead, 0, platform::kOpenExisting, 0));
  ASSERT_TRUE(holder.Valid());

  EXPECT_EQ(worker.DeleteFiles({Entry(missing), Entry(deleted), Entry(locked), Entry(held)}), 0);
  const std::string deleting = "Info::CDeleteFiles::DeleteFiles::Deleting the Files:";
  // The missing file leaves just its "Deleting the Files" line: neither a success nor an error
  // follows it.
  EXPECT_EQ(NewLog(),
            Lines({"Info::CDeleteFiles::DeleteFiles::Entered DeleteFiles", DriveLine(), deleting + Composed(missing),
                   deleting + Composed(deleted),
                   "Success::CDeleteFiles::DeleteSpecifiedFile::Deleted the File sucessfully:" + Composed(deleted),
                   deleting + Composed(locked)}) +
                Accepted(err::kAccessDenied) +
                Lines({deleting + Composed(held),
                       "Error::CDeleteFiles::DeleteSpecifiedFile::CDeleteFiles::DeleteSpecifiedFileFile not Deleted :" +
                           Composed(held) + "Error Code is:32"}));
  EXPECT_FALSE(Exists(deleted));
  EXPECT_TRUE(Exists(locked));
  EXPECT_TRUE(Exists(held));
}

TEST_F(CDeleteFilesContract, KnownFoldersOfTheCurrentUser) {
  // The folders used here belong to the real user, so the name must be unique: the guards and
  // DeleteDirs remove whole trees under it.
  const std::wstring name = env.UniqueName(L"TarvoContract");
  std::wstring roaming, local;
  // A failure leaves a folder empty, and the guards below take nothing.
  (void)platform::FileSystemPort().SHGetFolderPathW(platform::kCsidlAppData, 0, roaming);
  (void)platform::FileSystemPort().SHGetFolderPathW(platform::kCsidlLocalAppData, 0, local);
  const TreeGuard roamingGuard{roaming + L"\\" + name}, localGuard{local + L"\\" + name};
  // The same file name goes into both known folders, so that a token resolved to the wrong one
  // shows up. The extra cache\a.bin keeps the roaming tree filled after its Example.xml is gone,
  // and the later DeleteDirs has to remove a nested tree.
  Plant(roaming + L"\\" + name + L"\\Example.xml");
  Plant(roaming + L"\\" + name + L"\\cache\\a.bin");
  Plant(local + L"\\" + name + L"\\Example.xml");

  EXPECT_EQ(worker.DeleteFiles({L"%APPDATA%\\\\" + name + L"\\\\Example.xml"}), 1);
  EXPECT_FALSE(Exists(roaming + L"\\" + name + L"\\Example.xml"));
  EXPECT_TRUE(Exists(local + L"\\" + name + L"\\Example.xml"));
  // The token is replaced by the folder as Windows reports it, and no drive is put in front. The
  // result mixes both spellings: single backslashes inside the known folder, doubled ones in the
  // rest of the entry. The drive line is logged all the same.
  const std::string roamingFile = text::ToUtf8(roaming + L"\\\\" + name + L"\\\\Example.xml");
  EXPECT_EQ(NewLog(), Lines({"Info::CDeleteFiles::DeleteFiles::Entered DeleteFiles", DriveLine(),
                             "Info::CDeleteFiles::DeleteFiles::Deleting the Files:" + roamingFile,
                             "Success::CDeleteFiles::DeleteSpecifiedFile::Deleted the File sucessfully:" + roamingFile}));

  // Each token is resolved for its own entry, and only the named subfolder goes: the known folders
  // themselves must survive.
  EXPECT_EQ(worker.DeleteDirs({L"%APPDATA%\\\\" + name, L"%LOCALAPPDATA%\\\\" + name}), 1);
  EXPECT_FALSE(Exists(roaming + L"\\" + name));
  EXPECT_FALSE(Exists(local + L"\\" + name));
  EXPECT_TRUE(Exists(roaming));
  EXPECT_TRUE(Exists(local));
}

TEST_F(CDeleteFilesContract, TreesDeletedAndHeld) {
  const std::wstring base = env.Scratch();
  const std::wstring tree = base + L"\\tree", busy = base + L"\\busy";
  Plant(tree + L"\\a\\b\\deep.bin");
  Plant(tree + L"\\locked.bin");
  // Unlike DeleteFiles, which leaves a read-only file in place, the removal of a tree takes
  // read-only files with it.
  ASSERT_TRUE(platform::FileSystemPort().SetFileAttributesW(tree + L"\\locked.bin", platform::kFileAttributeReadOnly));
  Plant(busy + L"\\held.bin");
  platform::FileHandle holder(
      platform::FileSystemPort().CreateFileW(busy + L"\\held.bin", platform::kGenericRead, 0, platform::kOpenExisting, 0));
  ASSERT_TRUE(holder.Valid());

  // The first tree goes completely although the second fails; the one failure is enough to turn
  // the result into 0.
  EXPECT_EQ(worker.DeleteDirs({Entry(tree), Entry(busy)}), 0);
  // DeleteDirs has no "Entered" line of its own, so the drive line comes first. The empty string
  // stands for the blank line that the log holds after the "Return code is" message.
  EXPECT_EQ(NewLog(),
            Lines({DriveLine(), "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:" + Composed(tree),
                   "Info::CDeleteFiles::DeleteSpecifiedDir. Dir to be deleted is::" + Composed(tree),
                   "Success::CDeleteFiles::DeleteSpecifiedDir::Deleted the Directory:" + Composed(tree),
                   "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:" + Composed(busy),
                   "Info::CDeleteFiles::DeleteSpecifiedDir. Dir to be deleted is::" + Composed(busy),
                   "Error::CDeleteFiles::DeletethisDirectory::Couldnot delete folder " + Composed(busy) +
                       ". Return code is (32).",
                   "",
                   "Error::CDeleteFiles::DeleteSpecifiedDir::Directory not Deleted :" + Composed(busy) +
                       "Error Code is:32"}));
  EXPECT_FALSE(Exists(tree));
  EXPECT_TRUE(Exists(busy + L"\\held.bin"));
}

// Entries that reach a junction or a file's link are refused before the platform is asked to
// remove anything: under Wine, whose shell follows a link into its target, as on Windows.
TEST_F(CDeleteFilesContract, EntriesReachingALinkAreRefusedAndWhatItNamesStays) {
  const std::wstring base = env.Scratch();
  const std::wstring outside = base + L"\\outside", keep = outside + L"\\keep.txt";
  const std::wstring holder = base + L"\\holder", itself = base + L"\\itself", way = base + L"\\way";
  const std::wstring fileLink = base + L"\\tvpanel.dll";
  Plant(keep);
  Plant(holder + L"\\sub\\inner.bin");
  contract::Links links(env);
  // The links cover three positions: deep inside the tree to be removed, the named folder itself,
  // and a parent folder on the way to it. All of them lead to the folder with keep.txt, which
  // would be lost if a removal followed one.
  ASSERT_TRUE(links.Junction(holder + L"\\sub\\link", outside));
  ASSERT_TRUE(links.Junction(itself, outside));
  ASSERT_TRUE(links.Junction(way, outside));
  ASSERT_TRUE(links.FileLink(fileLink, keep));

  const std::string link = " is a junction or symbolic link (a reparse point)";
  // A refusal names the entry twice: first as the configuration writes it, then as the path it
  // resolves to. For T\\itself it reads "Not deleted: T\\itself, it resolves to C:\\T\\itself,
  // which is a junction...".
  auto refused = [&](const char* context, const std::wstring& target, const std::string& reason) {
    return "Error::CDeleteFiles::" + std::string(context) + "::Not deleted: " + text::ToUtf8(Entry(target)) +
           ", it resolves to " + Composed(target) + ", " + reason;
  };
  // No folder named sub was planted behind the last junction, and the entry is still refused
  // because of its parent. With refusals alone the result is -1.
  EXPECT_EQ(worker.DeleteDirs({Entry(holder), Entry(itself), Entry(way + L"\\sub")}), -1);
  // The refused entries get no "Deleting the Directories" line. The part below the entry,
  // \sub\link, has single backslashes, while the composed path before it has doubled ones.
  EXPECT_EQ(NewLog(), Lines({DriveLine(),
                             refused("DeleteDirs", holder, Composed(holder) + "\\sub\\link inside it" + link),
                             refused("DeleteDirs", itself, "which" + link),
                             refused("DeleteDirs", way + L"\\sub", "the folder " + Composed(way) + " on its way" + link)}));
  EXPECT_TRUE(Exists(holder + L"\\sub\\inner.bin"));
  EXPECT_EQ(contract::ReadWholeFile(keep), "x");

  // Wine shows a file's link as a plain file, so the removal cannot tell it from one, and
  // Wine's DeleteFileW then deletes the file it names: the one removal not held back there.
  const std::string mark = contract::WineMark("a file's Unix symbolic link reads as a plain file and goes as its target");
  // Moves the mark past the DeleteDirs lines, so that NewLog below holds only what DeleteFiles
  // writes.
  logStart = contract::ReadWholeFile(LogFilePath()).size();
  EXPECT_EQ(worker.DeleteFiles({Entry(fileLink)}), contract::WindowsOrWine(-1, 1)) << mark;
  const std::string deleting = "Info::CDeleteFiles::DeleteFiles::Deleting the Files:" + Composed(fileLink);
  EXPECT_EQ(NewLog(),
            Lines({"Info::CDeleteFiles::DeleteFiles::Entered DeleteFiles", DriveLine()}) +
                contract::WindowsOrWine(Lines({refused("DeleteFiles", fileLink, "which" + link)}),
                                        Lines({deleting, "Success::CDeleteFiles::DeleteSpecifiedFile::Deleted the File "
                                                         "sucessfully:" + Composed(fileLink)})))
      << mark;
  // keep.txt is read through its own path, not through the link: it must exist on Windows and be
  // gone under Wine.
  EXPECT_EQ(Exists(keep), !contract::UnderWine()) << mark;
}

// Plants driver packages in the real driver store and lets DeleteDirs find them by pattern. The
// members are initialised in the order they are declared, so unique must stay before folderName
// and entry, which are built from it. The unique part before the star keeps the pattern from
// matching packages already on the machine.
class DriverPackageStepContract : public CDeleteFilesContract {
 protected:
  const std::wstring unique = env.UniqueName(L"tarvoctr");
  const std::wstring folderName = unique + L".inf_amd64_1a2b";
  const std::wstring entry = L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\" + unique + L"*";
  // Only the part that comes from the entry has doubled separators: the INF name is joined to the
  // folder with a single one, as in C:\\Windows\\System32\\...\\<folder>\tarvoexample.inf.
  std::string InfLine() const {
    return "Info::CDeleteFiles::DeleteDirs. INFFile Path is: ::" + text::ToUtf8(drive) +
           "\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\" + text::ToUtf8(folderName) +
           "\\tarvoexample.inf";
  }
  // Shows the pattern with its star, not the folder it matched. It is the last line in each
  // outcome tested here, refusals and no match included, so it is no sign that something was
  // deleted.
  std::string EntryLine() const {
    return "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:" + text::ToUtf8(entry);
  }
  // The package's folder as the step names it (the pattern's doubled separators).
  std::string Folder() const {
    return text::ToUtf8(drive) + "\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\" +
           text::ToUtf8(folderName);
  }
  // The code is passed as text because the log prints it as a signed decimal: -536870339 is
  // 0xE000023D read as a 32-bit signed number.
  std::string StillThere(const std::string& code) const {
    return "Error::CDeleteFiles::DeleteDirs::Not deleted: " + Folder() +
           ", the package is still in the driver store (code " + code + ")";
  }
};

TEST_F(DriverPackageStepContract, PublishedPackageIsUninstalledThroughDifx) {
  contract::PlantedPackage package(folderName, L"tarvoexample.inf", contract::TinyInf(unique));
  ASSERT_TRUE(package.ok);
  // The step asks for the default uninstall (no force); no device uses the package, so it goes.
  EXPECT_EQ(worker.DeleteDirs({entry}), 1);
  EXPECT_EQ(NewLog(), Lines({DriveLine(), InfLine(), "Success::CDeleteFiles::DeleteDirs::Driver uninstalled Sucessfully",
                             EntryLine()}));
  // Both traces must go: the published INF and the package's folder in the repository.
  EXPECT_FALSE(Exists(package.published));
  EXPECT_FALSE(Exists(package.folder));
}

TEST_F(DriverPackageStepContract, PackageADeviceUsesStaysAndIsNotRemoved) {
  contract::PlantedPackage package(folderName, L"tarvoexample.inf", contract::TinyInf(unique));
  ASSERT_TRUE(package.ok);
  // The device refers to the published INF, so it can be planted only after the package. This
  // reference is what makes the default uninstall fail.
  contract::PlantedDevice device(env, L"{78A1C341-4539-11D3-B88D-00C04FAD5171}", unique + L" device", L"",
                                 package.published);
  ASSERT_TRUE(device.ok);
  EXPECT_EQ(worker.DeleteDirs({entry}), -1);
  EXPECT_EQ(NewLog(), Lines({DriveLine(), InfLine(),
                             "Error::CDeleteFiles::DeleteDirs. Driver NOT uninstalled Sucessfully. Error code is::-536870339",
                             StillThere("-536870339"), EntryLine()}));
  EXPECT_TRUE(Exists(package.published));
  EXPECT_TRUE(Exists(package.folder));
}

TEST_F(DriverPackageStepContract, PackageNotInTheStoreIsReportedAndNotRemoved) {
  // The folder lies in the repository, but the package was never published, so the uninstall fails
  // with another code. The step must not fall back to deleting the folder as a plain tree, which
  // the check of the INF at the end shows.
  contract::PlantedPackage package(folderName, L"tarvoexample.inf", contract::TinyInf(unique), /*publish=*/false);
  ASSERT_TRUE(package.ok);
  EXPECT_EQ(worker.DeleteDirs({entry}), -1);
  EXPECT_EQ(NewLog(), Lines({DriveLine(), InfLine(),
                             "Error::CDeleteFiles::DeleteDirs. Driver NOT uninstalled Sucessfully. Error code is::-536870142",
                             StillThere("-536870142"), EntryLine()}));
  EXPECT_TRUE(Exists(package.inf));
}

TEST_F(DriverPackageStepContract, AnotherMakersPackageTheStarMatchesIsKept) {
  // A UTF-16LE INF (with its byte-order mark) whose provider is a %strings% token.
  const std::wstring text = L"; other\r\n[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Sample\r\n"
                            L"ClassGuid={78A1C341-4539-11D3-B88D-00C04FAD5171}\r\nProvider=%Mfg%\r\n"
                            L"[Strings]\r\nMfg=\"Tarvoid Systems\"\r\n" + unique + L"\r\n";
  std::string utf16 = text::ToUtf16Bytes(text);
  // Puts the two bytes of the little-endian mark in front and drops the last two bytes, one UTF-16
  // unit, of the converted text.
  utf16 = "\xFF\xFE" + utf16.substr(0, utf16.size() - 2);
  contract::PlantedPackage package(folderName, L"tarvoexample.inf", utf16);
  ASSERT_TRUE(package.ok);
  EXPECT_EQ(worker.DeleteDirs({entry}), -1);
  // The provider begins with the letters Tarvo, so a comparison by prefix would take the package
  // for one of its own. The line shows the value from [Strings], not %Mfg%, and there is no INF
  // line because the package is refused before any uninstall.
  EXPECT_EQ(NewLog(), Lines({DriveLine(),
                             "Error::CDeleteFiles::DeleteDirs::Not deleted: " + Folder() +
                                 ", another maker's package (its INF names the provider Tarvoid Systems)",
                             EntryLine()}));
  EXPECT_TRUE(Exists(package.published));
  EXPECT_TRUE(Exists(package.folder));
}

// Nothing is planted, so the pattern finds no folder. That counts as done, with the result 1, just
// as a missing file is no failure.
TEST_F(DriverPackageStepContract, PatternWithoutAMatchWritesNoStepLine) {
  EXPECT_EQ(worker.DeleteDirs({entry}), 1);
  EXPECT_EQ(NewLog(), Lines({DriveLine(), EntryLine()}));
}

}  // namespace
