/*
 * Runs CDeleteFiles against a simulated machine and checks how it deletes the files, folders and
 * driver packages a configuration names. Most cases plant files, pass a list of entries to
 * DeleteFiles or DeleteDirs, and compare the result, the log's bytes and what is left on the disk.
 * The result is 1 when no entry failed, 0 when some did, and -1 when the only entry did. The log
 * is a file on the same machine, so cases that compare it after several calls empty it in between.
 * The later cases call the path helpers directly.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Machine.h"
#include "LogLines.h"
#include "SimMachineFixture.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteFiles.h"

namespace {

using Entries = std::list<std::wstring>;
namespace err = platform::err;

using logtest::Lines;

// DeleteFiles opens its log with this line and the drive line; DeleteDirs writes the drive line
// alone.
const std::string kEntered = "Info::CDeleteFiles::DeleteFiles::Entered DeleteFiles";
const std::string kDriveC = "Info::CommonHelperUtilities::GetOSDrive::C:\\";
// The text brings the CR LF of its own message. Callers add one more for the end of the log line,
// so it is joined with + and not put inside Lines.
std::string Accepted(int code) { return logtest::AcceptedLine(code); }

// What %APPDATA% and %LOCALAPPDATA% stand for on the simulated machine.
const std::wstring kRoaming = L"C:\\Users\\someone\\AppData\\Roaming";
const std::wstring kLocal = L"C:\\Users\\someone\\AppData\\Local";
// The configuration writes every separator as two backslashes.
const std::wstring kStorePattern = L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\tarvoexample*";
// The same pattern as the log shows it, in narrow characters; the two must be changed together.
const std::string kStorePatternText = "Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\tarvoexample*";
const std::string kStoreText = "C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\";
// The provider matters: DeleteDirs uninstalls a package only when its INF names the maker, so
// another name here would turn the uninstall cases into refusals.
const std::string kInf = "[Version]\r\nSignature=\"$Windows NT$\"\r\nProvider=Tarvo\r\n";

class CDeleteFilesTest : public simtest::MachineTest {
 protected:
  sim::SimFileSystem& files = machine.files;
  CDeleteFiles worker;

  std::string Log() { return files.Content(LogFilePath()); }
  // Puts an empty file in the log's place, so the next exact comparison sees the lines of one
  // call.
  void ClearLog() { files.PlantFile(LogFilePath(), ""); }
};

// An empty list has nothing that could fail, so it counts as done.
TEST_F(CDeleteFilesTest, EmptyListsGiveOneAndOnlyTheirOpeningLines) {
  EXPECT_EQ(worker.DeleteFiles({}), 1);
  EXPECT_EQ(Log(), Lines({kEntered, kDriveC}));
  ClearLog();
  EXPECT_EQ(worker.DeleteDirs({}), 1);
  EXPECT_EQ(Log(), Lines({kDriveC}));
}

// A missing file counts as done, like a deleted one. The file in use is the one failure among
// three entries, which makes the result 0 and not -1.
TEST_F(CDeleteFilesTest, MissingDeletedAndInUseFilesGiveZero) {
  files.PlantFile(L"C:\\Tarvo\\deleted.dll", "x");
  files.PlantFile(L"C:\\Tarvo\\inuse.dll", "x");
  files.HoldOpen(L"C:\\Tarvo\\inuse.dll");
  EXPECT_EQ(worker.DeleteFiles({L"Tarvo\\\\missing.dll", L"Tarvo\\\\deleted.dll", L"Tarvo\\\\inuse.dll"}), 0);
  // The missing file gets its step line and no verdict. Code 32 is the Windows sharing violation,
  // and the log has no space between the path and "Error Code", as the joined literals show.
  EXPECT_EQ(Log(), Lines({kEntered, kDriveC,
                          "Info::CDeleteFiles::DeleteFiles::Deleting the Files:C:\\\\Tarvo\\\\missing.dll",
                          "Info::CDeleteFiles::DeleteFiles::Deleting the Files:C:\\\\Tarvo\\\\deleted.dll",
                          "Success::CDeleteFiles::DeleteSpecifiedFile::Deleted the File sucessfully:C:\\\\Tarvo\\\\deleted.dll",
                          "Info::CDeleteFiles::DeleteFiles::Deleting the Files:C:\\\\Tarvo\\\\inuse.dll",
                          "Error::CDeleteFiles::DeleteSpecifiedFile::CDeleteFiles::DeleteSpecifiedFileFile not Deleted "
                          ":C:\\\\Tarvo\\\\inuse.dll" "Error Code is:32"}));
  EXPECT_FALSE(files.Exists(L"C:\\Tarvo\\deleted.dll"));
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\inuse.dll"));
}

// The same failure as above, but with no entry done beside it the result drops to -1.
TEST_F(CDeleteFilesTest, OnlyFileInUseGivesMinusOne) {
  files.PlantFile(L"C:\\Tarvo\\inuse.dll", "x");
  files.HoldOpen(L"C:\\Tarvo\\inuse.dll");
  EXPECT_EQ(worker.DeleteFiles({L"Tarvo\\\\inuse.dll"}), -1);
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\inuse.dll"));
}

// Code 5, access denied, is one of the accepted codes, so the result is 1 although the file stays.
// A result of 1 therefore does not mean that the files are gone.
TEST_F(CDeleteFilesTest, ReadOnlyFileIsRefusedWithAnAcceptedCodeAndStays) {
  files.PlantFile(L"C:\\Tarvo\\locked.dll", "x", platform::kFileAttributeReadOnly);
  EXPECT_EQ(worker.DeleteFiles({L"Tarvo\\\\locked.dll"}), 1);
  EXPECT_EQ(Log(), Lines({kEntered, kDriveC, "Info::CDeleteFiles::DeleteFiles::Deleting the Files:C:\\\\Tarvo\\\\locked.dll"}) +
                       Accepted(5) + "\r\n");
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\locked.dll"));
}

// Where each form of file entry leads: the path the log shows, and what is deleted.
TEST_F(CDeleteFilesTest, EntryFormsComposeTheirPaths) {
  // `loggedPath` keeps the doubled separators of the entry, while `deleted` is the real path with
  // single ones.
  struct Case {
    const char* name;
    std::wstring entry;
    std::string loggedPath;
    std::wstring deleted;  // the one planted file the entry names; empty when it names none
  };
  // A variable counts only when the entry begins with a percent sign and a second one closes it.
  // The folder then replaces that part and the rest follows as written: %APPDATA%\\Tarvo becomes
  // the roaming folder followed by \\Tarvo. An entry that begins otherwise is put under the system
  // drive. An entry whose variable is unknown or not closed is logged unchanged and deletes
  // nothing, and a star is not expanded for files.
  const Case cases[] = {
      {"drive-relative", L"Windows\\\\system32\\\\example.dll", "C:\\\\Windows\\\\system32\\\\example.dll",
       L"C:\\Windows\\system32\\example.dll"},
      {"roaming folder", L"%APPDATA%\\\\Tarvo\\\\Example.xml", "C:\\Users\\someone\\AppData\\Roaming\\\\Tarvo\\\\Example.xml",
       kRoaming + L"\\Tarvo\\Example.xml"},
      {"local folder", L"%LOCALAPPDATA%\\\\Tarvo\\\\Example.xml",
       "C:\\Users\\someone\\AppData\\Local\\\\Tarvo\\\\Example.xml", kLocal + L"\\Tarvo\\Example.xml"},
      {"percent not first", L"Program Files\\\\Tarvo%Data", "C:\\\\Program Files\\\\Tarvo%Data",
       L"C:\\Program Files\\Tarvo%Data"},
      // Variables compare case-sensitively; an unknown one names no folder at all.
      {"lower-case variable", L"%appdata%\\\\Tarvo\\\\Example.xml", "%appdata%\\\\Tarvo\\\\Example.xml", L""},
      {"unknown variable", L"%PROGRAMFILES%\\\\Tarvo\\\\Example.xml", "%PROGRAMFILES%\\\\Tarvo\\\\Example.xml", L""},
      {"single percent", L"%APPDATA", "%APPDATA", L""},
      {"star", L"Tarvo\\\\*.xml", "C:\\\\Tarvo\\\\*.xml", L""},
  };
  // Besides the real targets, this plants files where a wrong reading would lead: under
  // C:\%appdata% if an unknown variable were taken as a folder name, under Program Files if
  // %PROGRAMFILES% were expanded, and C:\Tarvo\a.xml if the star were.
  const std::wstring planted[] = {L"C:\\Windows\\system32\\example.dll",
                                  kRoaming + L"\\Tarvo\\Example.xml",
                                  kLocal + L"\\Tarvo\\Example.xml",
                                  L"C:\\Program Files\\Tarvo%Data",
                                  L"C:\\%appdata%\\Tarvo\\Example.xml",
                                  L"C:\\%PROGRAMFILES%\\Tarvo\\Example.xml",
                                  L"C:\\Program Files\\Tarvo\\Example.xml",
                                  kRoaming + L"APPDATA",
                                  L"C:\\Tarvo\\a.xml"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Planted again in each round, because the round before may have deleted one.
    for (const auto& p : planted) files.PlantFile(p, "x");
    ClearLog();
    // Entries that name no file give 1 as well, since nothing was refused.
    EXPECT_EQ(worker.DeleteFiles({c.entry}), 1);
    std::string expected = Lines({kEntered, kDriveC, "Info::CDeleteFiles::DeleteFiles::Deleting the Files:" + c.loggedPath});
    if (!c.deleted.empty())
      expected += Lines({"Success::CDeleteFiles::DeleteSpecifiedFile::Deleted the File sucessfully:" + c.loggedPath});
    EXPECT_EQ(Log(), expected);
    // When `deleted` is empty the right-hand side is true for every path, so all the planted files
    // must survive.
    for (const auto& p : planted) EXPECT_EQ(files.Exists(p), p != c.deleted) << text::ToUtf8(p);
  }
}

// The drive is taken from the system directory, not assumed to be C:. The same file on C: is there
// to show that it is left alone.
TEST_F(CDeleteFilesTest, SystemDirectoryOnAnotherDriveMovesEveryPath) {
  files.systemDirectory = L"D:\\Windows\\system32";
  files.PlantFile(L"D:\\Windows\\system32\\example.dll", "x");
  files.PlantFile(L"C:\\Windows\\system32\\example.dll", "x");
  EXPECT_EQ(worker.DeleteFiles({L"Windows\\\\system32\\\\example.dll"}), 1);
  EXPECT_EQ(Log(), Lines({kEntered, "Info::CommonHelperUtilities::GetOSDrive::D:\\",
                          "Info::CDeleteFiles::DeleteFiles::Deleting the Files:D:\\\\Windows\\\\system32\\\\example.dll",
                          "Success::CDeleteFiles::DeleteSpecifiedFile::Deleted the File sucessfully:D:\\\\Windows\\\\system32\\\\example.dll"}));
  EXPECT_FALSE(files.Exists(L"D:\\Windows\\system32\\example.dll"));
  EXPECT_TRUE(files.Exists(L"C:\\Windows\\system32\\example.dll"));
}

// Subfolders go with the folder, and the file beside it must stay, so the deletion does not reach
// the parent.
TEST_F(CDeleteFilesTest, FolderWithItsContentIsDeleted) {
  files.PlantFile(L"C:\\Tarvo\\Data\\sub\\a.bin", "x");
  files.PlantFile(L"C:\\Tarvo\\Data\\b.bin", "x");
  files.PlantFile(L"C:\\Tarvo\\keep.bin", "x");
  EXPECT_EQ(worker.DeleteDirs({L"Tarvo\\\\Data"}), 1);
  EXPECT_EQ(Log(), Lines({kDriveC, "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:C:\\\\Tarvo\\\\Data",
                          "Info::CDeleteFiles::DeleteSpecifiedDir. Dir to be deleted is::C:\\\\Tarvo\\\\Data",
                          "Success::CDeleteFiles::DeleteSpecifiedDir::Deleted the Directory:C:\\\\Tarvo\\\\Data"}));
  EXPECT_FALSE(files.Exists(L"C:\\Tarvo\\Data"));
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\keep.bin"));
}

// SHFileOperationW reads its source as a list of paths, each ended by a null, with an empty one
// closing the list. A null inside the path would make C:\Users a second item to delete, so the
// path has to be cut there.
TEST_F(CDeleteFilesTest, NullInsideAFolderPathAddsNoSecondPathToTheShellsList) {
  files.PlantFile(L"C:\\Tarvo\\Data\\a.bin", "x");
  files.PlantFile(L"C:\\Users\\someone\\Documents\\letter.txt", "x");
  std::wstring path = L"C:\\Tarvo\\Data";
  // Added as a single character, because a wide literal turned into a wstring ends at its first
  // null.
  path += L'\0';
  path += L"C:\\Users";
  EXPECT_TRUE(worker.DeletethisDirectory(path));
  EXPECT_FALSE(files.Exists(L"C:\\Tarvo\\Data"));
  EXPECT_TRUE(files.Exists(L"C:\\Users\\someone\\Documents\\letter.txt"));
}

TEST_F(CDeleteFilesTest, FolderVariablesWorkForFoldersToo) {
  files.PlantFile(kLocal + L"\\Tarvo\\cache\\a.bin", "x");
  files.PlantFile(kRoaming + L"\\Tarvo\\a.bin", "x");
  // The second entry is in lower case and so names no known folder: it is logged as written,
  // deletes nothing and does not lower the result.
  EXPECT_EQ(worker.DeleteDirs({L"%LOCALAPPDATA%\\\\Tarvo", L"%localappdata%\\\\Tarvo"}), 1);
  EXPECT_FALSE(files.Exists(kLocal + L"\\Tarvo"));
  EXPECT_TRUE(files.Exists(kRoaming + L"\\Tarvo\\a.bin"));
  EXPECT_NE(Log().find("Deleting the Directories:%localappdata%\\\\Tarvo\r\n"), std::string::npos);
}

// Something that is not an existing folder is passed over before DeleteSpecifiedDir starts, so its
// line "Dir to be deleted is" is missing for both entries, and both count as done.
TEST_F(CDeleteFilesTest, DirectoryEntryNamingAFileCountsAndDeletesNothing) {
  files.PlantFile(L"C:\\Tarvo\\notafolder", "x");
  EXPECT_EQ(worker.DeleteDirs({L"Tarvo\\\\notafolder", L"Tarvo\\\\missing"}), 1);
  EXPECT_EQ(Log(), Lines({kDriveC, "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:C:\\\\Tarvo\\\\notafolder",
                          "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:C:\\\\Tarvo\\\\missing"}));
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\notafolder"));
}

// Three outcomes in one call: Busy fails with 32, which is not accepted; Guarded fails with 5,
// which is accepted and counts as done although the folder stays; Gone is deleted. One failure
// among done entries gives 0.
TEST_F(CDeleteFilesTest, FolderTheShellCannotDeleteIsJudgedByTheError) {
  files.PlantFile(L"C:\\Tarvo\\Busy\\held.dll", "x");
  files.HoldOpen(L"C:\\Tarvo\\Busy\\held.dll");
  files.PlantDir(L"C:\\Tarvo\\Guarded");
  // Makes the shell's call fail for this one folder, so the accepted code can be tested without a
  // file held open.
  machine.kernel.Fail("SHFileOperationW", L"C:\\Tarvo\\Guarded", err::kAccessDenied);
  files.PlantDir(L"C:\\Tarvo\\Gone");
  EXPECT_EQ(worker.DeleteDirs({L"Tarvo\\\\Busy", L"Tarvo\\\\Guarded", L"Tarvo\\\\Gone"}), 0);
  // The empty strings stand for the blank line after "Return code is", whose message ends in a
  // line feed of its own. That line is written for the accepted code too; the verdict comes after
  // it.
  EXPECT_EQ(Log(),
            Lines({kDriveC, "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:C:\\\\Tarvo\\\\Busy",
                   "Info::CDeleteFiles::DeleteSpecifiedDir. Dir to be deleted is::C:\\\\Tarvo\\\\Busy",
                   "Error::CDeleteFiles::DeletethisDirectory::Couldnot delete folder C:\\\\Tarvo\\\\Busy. Return code is (32).",
                   "", "Error::CDeleteFiles::DeleteSpecifiedDir::Directory not Deleted :C:\\\\Tarvo\\\\Busy" "Error Code is:32",
                   "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:C:\\\\Tarvo\\\\Guarded",
                   "Info::CDeleteFiles::DeleteSpecifiedDir. Dir to be deleted is::C:\\\\Tarvo\\\\Guarded",
                   "Error::CDeleteFiles::DeletethisDirectory::Couldnot delete folder C:\\\\Tarvo\\\\Guarded. Return code is (5).",
                   ""}) +
                Accepted(5) + "\r\n" +
                Lines({"Info::CDeleteFiles::DeleteDirs::Deleting the Directories:C:\\\\Tarvo\\\\Gone",
                       "Info::CDeleteFiles::DeleteSpecifiedDir. Dir to be deleted is::C:\\\\Tarvo\\\\Gone",
                       "Success::CDeleteFiles::DeleteSpecifiedDir::Deleted the Directory:C:\\\\Tarvo\\\\Gone"}));
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\Busy\\held.dll"));
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\Guarded"));
}

// The counterpart of the file case: a sole folder that fails gives -1, where the mixed list above
// gives 0.
TEST_F(CDeleteFilesTest, OnlyFolderInUseGivesMinusOne) {
  files.PlantFile(L"C:\\Tarvo\\Busy\\held.dll", "x");
  files.HoldOpen(L"C:\\Tarvo\\Busy\\held.dll");
  EXPECT_EQ(worker.DeleteDirs({L"Tarvo\\\\Busy"}), -1);
}

// No matching package means there is nothing to uninstall, so the entry counts as done and leaves
// just its own line.
TEST_F(CDeleteFilesTest, WildcardEntryWithoutAMatchWritesNoStepLine) {
  EXPECT_EQ(worker.DeleteDirs({kStorePattern}), 1);
  EXPECT_EQ(Log(), Lines({kDriveC, "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:" + kStorePatternText}));
}

TEST_F(CDeleteFilesTest, WildcardEntryUninstallsTheMatchingPackage) {
  const std::wstring published = machine.driverPackages.PlantPackage(L"tarvoexample.inf_amd64_1a2b", L"tarvoexample.inf", kInf);
  const std::wstring folder = machine.driverPackages.StoreFolder() + L"\\tarvoexample.inf_amd64_1a2b";
  EXPECT_EQ(worker.DeleteDirs({kStorePattern}), 1);
  // For a wildcard entry the lines of the uninstall come before the entry's own line, the reverse
  // of the order for a plain folder.
  EXPECT_EQ(Log(), Lines({kDriveC,
                          "Info::CDeleteFiles::DeleteDirs. INFFile Path is: ::" + kStoreText +
                              "tarvoexample.inf_amd64_1a2b\\tarvoexample.inf",
                          "Success::CDeleteFiles::DeleteDirs::Driver uninstalled Sucessfully",
                          "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:" + kStorePatternText}));
  EXPECT_FALSE(files.Exists(folder));
  EXPECT_FALSE(files.Exists(published));
}

// One entry uninstalls at most one of the maker's packages. The second stays, both in the store
// and as its published copy, and the result is still 1.
TEST_F(CDeleteFilesTest, OnlyTheFirstOfTwoMatchingPackagesIsUninstalled) {
  const std::wstring first = machine.driverPackages.PlantPackage(L"tarvoexample.inf_amd64_aaaa", L"tarvoexample.inf", kInf + "; one\r\n");
  const std::wstring second = machine.driverPackages.PlantPackage(L"TarvoExample.inf_amd64_bbbb", L"tarvoexample.inf", kInf + "; two\r\n");
  EXPECT_EQ(worker.DeleteDirs({kStorePattern}), 1);
  const std::wstring store = machine.driverPackages.StoreFolder();
  EXPECT_FALSE(files.Exists(store + L"\\tarvoexample.inf_amd64_aaaa"));
  EXPECT_FALSE(files.Exists(first));
  EXPECT_TRUE(files.Exists(store + L"\\TarvoExample.inf_amd64_bbbb\\tarvoexample.inf"));
  EXPECT_TRUE(files.Exists(second));
}

// The code is logged as a signed 32-bit number, so codes with the top bit set come out negative:
// 0xE0000247 is -536870912 + 583 = -536870329. Each of these refusals must leave the package in
// the store.
TEST_F(CDeleteFilesTest, RefusedUninstallShowsItsCodeAsANegativeNumberAndIsNotRemoved) {
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string code;  // the Error line's message
  };
  auto& packages = machine.driverPackages;
  const std::string folder = kStoreText + "tarvoexample.inf_amd64_1a2b";
  const Case cases[] = {
      {"refused by DIFx",
       [&] {
         packages.PlantPackage(L"tarvoexample.inf_amd64_1a2b", L"tarvoexample.inf", kInf);
         machine.kernel.Fail("DriverPackageUninstallW", L"", platform::err::kDriverStoreDeleteFailed, 1);
       },
       "-536870329"},
      {"a present device still uses it: the step asks for no force",
       [&] {
         packages.PlantDeviceUsing(
             packages.PlantPackage(L"tarvoexample.inf_amd64_1a2b", L"tarvoexample.inf", kInf + "; in use\r\n"));
       },
       "-536870339"},
      {"never published",
       [&] {
         files.PlantFile(packages.StoreFolder() + L"\\tarvoexample.inf_amd64_1a2b\\tarvoexample.inf", kInf + "; unpublished\r\n");
       },
       "-536870142"},
      // An accepted code elsewhere says nothing here: the store decides.
      {"refused with 5",
       [&] {
         packages.PlantPackage(L"tarvoexample.inf_amd64_1a2b", L"tarvoexample.inf", kInf + "; five\r\n");
         machine.kernel.Fail("DriverPackageUninstallW", L"", platform::err::kAccessDenied, 1);
       },
       "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round ends with the package still in the store, so it has to be taken away before the
    // next one is planted.
    files.Remove(packages.StoreFolder() + L"\\tarvoexample.inf_amd64_1a2b");
    c.plant();
    ClearLog();
    // Cleared after the planting, so that whatever the check at the end of the round finds comes
    // from DeleteDirs.
    machine.kernel.journal.clear();
    // Code 5 gives -1 here as well, although it counts as done for files and plain folders: for a
    // package, what counts is whether it is still in the store.
    EXPECT_EQ(worker.DeleteDirs({kStorePattern}), -1);
    EXPECT_EQ(Log(), Lines({kDriveC, "Info::CDeleteFiles::DeleteDirs. INFFile Path is: ::" + folder + "\\tarvoexample.inf",
                            "Error::CDeleteFiles::DeleteDirs. Driver NOT uninstalled Sucessfully. Error code is::" + c.code,
                            "Error::CDeleteFiles::DeleteDirs::Not deleted: " + folder +
                                ", the package is still in the driver store (code " + c.code + ")",
                            "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:" + kStorePatternText}));
    EXPECT_TRUE(files.Exists(packages.StoreFolder() + L"\\tarvoexample.inf_amd64_1a2b"));
    EXPECT_TRUE(machine.kernel.journal.empty());
  }
  // Flags of 0 ask for nothing beyond the plain uninstall, and this holds for the calls of every
  // round.
  for (const std::uint32_t flags : packages.flagsSeen) EXPECT_EQ(flags, 0u);
}

TEST_F(CDeleteFilesTest, OnlyThePackagesOfTheMakerAreUninstalled) {
  // A short pattern ("tv*") matches other makers' packages too; their INFs say whose they are.
  auto& packages = machine.driverPackages;
  const std::wstring pattern = L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\tv*";
  // Builds a UTF-16LE file: the byte order mark FF FE, then the text without the two bytes of its
  // terminating null.
  auto utf16 = [](const std::wstring& text) {
    const std::string bytes = text::ToUtf16Bytes(text);
    return "\xFF\xFE" + bytes.substr(0, bytes.size() - 2);
  };
  struct Case {
    const char* name;
    std::string inf;     // empty: no INF in the folder
    std::string reason;  // why the package is kept; empty when it is the maker's
  };
  const std::string infPath = kStoreText + "tvpkg.inf_amd64_0001\\tvpkg.inf";
  // The provider is read from the Version section, with section and key names compared without
  // case, and quotes and a trailing comment removed. A %token% is looked up in Strings or, failing
  // that, in a localised section such as Strings.0409. The whole name must match: "Tarvo Fans
  // Club" is refused although it begins with "Tarvo". Where no provider can be found, or the token
  // stays unresolved, the package is kept.
  const Case cases[] = {
      {"the maker's name", "[Version]\r\nProvider=Tarvo\r\n", ""},
      {"a vendor name of the maker, case-blind", "[version]\r\n provider = \"kelby technologies\" ; note\r\n", ""},
      {"a token from the strings", "[Version]\r\nProvider=%Mfg%\r\n[Strings]\r\nMfg=\"Kelby\"\r\n", ""},
      {"a localised string section only", "[Version]\r\nProvider=%Mfg%\r\n[Strings.0409]\r\nmfg=Tarvo\r\n", ""},
      {"UTF-16LE with its mark", utf16(L"[Version]\r\nProvider=%M%\r\n[Strings]\r\nM=\"Tarvo\"\r\n"), ""},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[Version]\r\nProvider=Tarvo\r\n", ""},
      {"another maker", "[Version]\r\nProvider=Tvindex Audio\r\n",
       "another maker's package (its INF names the provider Tvindex Audio)"},
      {"a name that only begins as the maker's", "[Version]\r\nProvider=%P%\r\n[Strings]\r\nP=\"Tarvo Fans Club\"\r\n",
       "another maker's package (its INF names the provider Tarvo Fans Club)"},
      {"ANSI text of another maker", "[Version]\r\nProvider=Tv\xE9l\xE9\r\n",
       "another maker's package (its INF names the provider Tv\xC3\xA9l\xC3\xA9)"},
      {"a provider outside the Version section", "[Version]\r\nClass=Sample\r\n[Other]\r\nProvider=Tarvo\r\n",
       "its INF " + infPath + " names no provider"},
      {"an unresolved token", "[Version]\r\nProvider=%Missing%\r\n",
       "another maker's package (its INF names the provider %Missing%)"},
      {"no INF", "", "it holds no INF that names its provider"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring folder = packages.StoreFolder() + L"\\tvpkg.inf_amd64_0001";
    files.Remove(folder);
    // A package that was kept leaves its published copy behind, so the INF folder is emptied along
    // with the store folder between rounds.
    files.Remove(packages.InfFolder());
    files.PlantDir(packages.InfFolder());
    // The folder still has to exist and match the pattern, so it gets a driver file in place of
    // the INF.
    if (c.inf.empty())
      files.PlantFile(folder + L"\\tvpkg.sys", "MZ");
    else
      packages.PlantPackage(L"tvpkg.inf_amd64_0001", L"tvpkg.inf", c.inf);
    ClearLog();
    machine.kernel.journal.clear();
    // A package that is kept counts as a failure of the entry, even though leaving it alone is the
    // intended outcome.
    EXPECT_EQ(worker.DeleteDirs({pattern}), c.reason.empty() ? 1 : -1);
    const std::string entryLine = "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:" + text::ToUtf8(pattern);
    if (c.reason.empty()) {
      EXPECT_EQ(Log(), Lines({kDriveC, "Info::CDeleteFiles::DeleteDirs. INFFile Path is: ::" + infPath,
                              "Success::CDeleteFiles::DeleteDirs::Driver uninstalled Sucessfully", entryLine}));
      EXPECT_FALSE(files.Exists(folder));
    } else {
      // There is no "INFFile Path" line here: the provider is checked before the uninstall begins,
      // so a refused package never gets that far.
      EXPECT_EQ(Log(), Lines({kDriveC, "Error::CDeleteFiles::DeleteDirs::Not deleted: " + kStoreText +
                                           "tvpkg.inf_amd64_0001, " + c.reason,
                              entryLine}));
      EXPECT_TRUE(files.Exists(folder));
      EXPECT_TRUE(machine.kernel.journal.empty());
    }
  }
}

// The search goes on past a package of another maker until it finds one of the maker's own. The
// entry still gives -1, because the package that was kept counts as a failure even when the other
// one is uninstalled.
TEST_F(CDeleteFilesTest, AnotherMakersPackageFirstInTheStoreDoesNotHideTheMakersOwn) {
  auto& packages = machine.driverPackages;
  packages.PlantPackage(L"tvaaa.inf_amd64_0001", L"tvaaa.inf", "[Version]\r\nProvider=Other\r\n");
  const std::wstring published = packages.PlantPackage(L"tvbbb.inf_amd64_0002", L"tvbbb.inf", kInf);
  EXPECT_EQ(worker.DeleteDirs({L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\tv*"}), -1);
  EXPECT_TRUE(files.Exists(packages.StoreFolder() + L"\\tvaaa.inf_amd64_0001\\tvaaa.inf"));
  EXPECT_FALSE(files.Exists(packages.StoreFolder() + L"\\tvbbb.inf_amd64_0002"));
  EXPECT_FALSE(files.Exists(published));
  EXPECT_NE(Log().find("Not deleted: " + kStoreText + "tvaaa.inf_amd64_0001, another maker's package"), std::string::npos);
}

// The answer is false only when the 15 characters before the last one are "FileRepository\". A
// pattern without a match expands to FileRepository\\, which fits, so it is no match. With a name
// after it, as in FileRepository\\a, those characters are "ileRepository\\", so it is one. Text
// shorter than 16 characters cannot be tested and gives true.
TEST_F(CDeleteFilesTest, RepositoryMatchLooksAtTheFifteenCharactersBeforeTheLast) {
  struct Case {
    std::wstring expanded;
    bool match;
  };
  const std::wstring store = L"C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository";
  const Case cases[] = {
      {L"", true},
      {L"FileRepository\\", true},                  // 15 characters: too short to test
      {L"FileRepository\\\\", false},               // exactly FileRepository, a backslash and one more
      {store + L"\\\\", false},                     // the pattern matched nothing
      {store + L"\\x", false},                      // one backslash and one character after it
      {store + L"\\", true},                        // single separators without a match
      {store + L"\\\\tarvoexample.inf_amd64_1a2b", true},
      {store + L"\\\\a", true},
  };
  for (const auto& c : cases) EXPECT_EQ(worker.IsRepositoryMatch(c.expanded), c.match) << text::ToUtf8(c.expanded);
}

// The pattern is cut after its last separator, forward or backward, and the first name found is
// added. Without a match the folder part is returned with its separators, the ending that
// IsRepositoryMatch turns down for the driver store. A pattern with no separator gives an empty
// path.
TEST_F(CDeleteFilesTest, PathOfDirIsThePatternsFolderAndItsFirstMatch) {
  files.PlantDir(L"C:\\Tarvo\\Example.b");
  // Planted second and in lower case, yet expected first: the match ignores case and does not
  // follow the order of planting.
  files.PlantDir(L"C:\\Tarvo\\example.a");
  struct Case {
    std::wstring pattern, expanded;
  };
  const Case cases[] = {
      {L"C:\\\\Tarvo\\\\Example*", L"C:\\\\Tarvo\\\\example.a"},
      {L"C:/Tarvo/Example.b*", L"C:/Tarvo/Example.b"},
      {L"C:\\\\Tarvo\\\\Other*", L"C:\\\\Tarvo\\\\"},
      {L"C:\\\\Missing\\\\Example*", L"C:\\\\Missing\\\\"},
      {L"Example*", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(worker.GetPathofDir(c.pattern), c.expanded) << text::ToUtf8(c.pattern);
}

// The name has to contain ".inf" in lower case, at any place, so Example.inf_loc counts and
// EXAMPLE.INF does not. With a.inf and b.inf in one folder the later one, b.inf, is returned.
TEST_F(CDeleteFilesTest, InfFileIsTheLastNameContainingDotInf) {
  struct Case {
    const char* name;
    std::vector<std::wstring> contents;
    std::wstring inf;
  };
  const Case cases[] = {
      {"no INF", {L"example.sys", L"example.cat"}, L""},
      {"localised copy matches too", {L"Example.inf_loc"}, L"C:\\Pkg\\Example.inf_loc"},
      {"later match replaces earlier", {L"a.inf", L"b.inf", L"c.sys"}, L"C:\\Pkg\\b.inf"},
      {"case-sensitive", {L"EXAMPLE.INF"}, L""},
      {"empty folder", {}, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed first, so that an INF from the round before cannot be found again.
    files.Remove(L"C:\\Pkg");
    files.PlantDir(L"C:\\Pkg");
    for (const auto& name : c.contents) files.PlantFile(L"C:\\Pkg\\" + name, "x");
    EXPECT_EQ(worker.GetInfFilefromDir(L"C:\\Pkg"), c.inf);
  }
  // A folder that does not exist gives the same empty answer as one without an INF.
  EXPECT_EQ(worker.GetInfFilefromDir(L"C:\\NoSuchFolder"), L"");
}

TEST_F(CDeleteFilesTest, FolderIdentifiersOfTheTwoVariables) {
  // The variable's name is passed without its percent signs. 0x1A and 0x1C are the Windows folder
  // identifiers CSIDL_APPDATA and CSIDL_LOCAL_APPDATA.
  EXPECT_EQ(worker.GetDirCLSID(L"APPDATA"), 0x1A);
  EXPECT_EQ(worker.GetDirCLSID(L"LOCALAPPDATA"), 0x1C);
  EXPECT_EQ(worker.GetDirCLSID(L"appdata"), CDeleteFiles::kNoFolder);
  EXPECT_EQ(worker.GetDirCLSID(L""), CDeleteFiles::kNoFolder);
  // The result is the variable's folder alone; the rest of the entry, \\Tarvo, is not part of it.
  EXPECT_EQ(worker.GetCompleteDirPath(L"%APPDATA%\\\\Tarvo"), kRoaming);
  EXPECT_EQ(worker.GetCompleteDirPath(L"%DESKTOP%\\\\Tarvo"), L"");
}

// Unlike an unknown variable, which counts as done, a known one whose folder cannot be read gives
// -1.
TEST_F(CDeleteFilesTest, FolderThePlatformCannotSupplyDeletesNothing) {
  // Nothing was looked at, so the entry is not removed: it says why and counts as a failure.
  machine.kernel.Fail("SHGetFolderPathW", L"", static_cast<std::uint32_t>(platform::hr::kFail));
  // This is where the entry would lead if the empty folder were replaced by the drive, so it must
  // survive.
  files.PlantFile(L"C:\\Tarvo\\Example.xml", "x");
  EXPECT_EQ(worker.DeleteFiles({L"%APPDATA%\\\\Tarvo\\\\Example.xml"}), -1);
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\Example.xml"));
  // The usual "Deleting the Files" line is absent, because no path could be put together for it to
  // show.
  EXPECT_EQ(Log(), Lines({kEntered, kDriveC,
                          "Error::CDeleteFiles::DeleteFiles::Not deleted: %APPDATA%\\\\Tarvo\\\\Example.xml, the folder of "
                          "its variable could not be read"}));
}

}  // namespace
