// The safety net of the removals: entries of every kind that resolve to a
// protected location delete nothing, say why in one "Error" line and count as not
// removed; the entries just below those locations are removed as before.
#include <gtest/gtest.h>

#include "Machine.h"
#include "LogLines.h"
#include "SimMachineFixture.h"
#include "RegistryScratch.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteFiles.h"
#include "removal/CDeleteRegistry.h"
#include "removal/ProtectedLocations.h"

namespace {

using platform::kHkeyClassesRoot;
using platform::kHkeyCurrentConfig;
using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;
using platform::kHkeyUsers;

// Name of the simulated user's key under HKEY_USERS. Entries and expected log lines are built from
// it, so both sides of a comparison change together if the simulation picks another one.
const std::wstring kUser = sim::SimRegistry::kUserSid;
using contract::Doubled;
// Line logged when the OS drive is looked up. It appears once per DeleteDirs or DeleteFiles call
// in the expected logs, not once per entry, and its text ends in the drive's own separator.
const std::string kDriveLine = "Info::CommonHelperUtilities::GetOSDrive::C:\\\r\n";

// Entries are wide strings while the log is compared as narrow text, so every entry that appears
// in an expected line or a trace passes through here.
std::string Utf8(const std::wstring& s) { return text::ToUtf8(s); }

// A machine with something inside every protected folder, so that a deletion that got
// through would show in the journal.
class Guarded {
 public:
  // The members below are initialised before this body runs, so the files are planted on a machine
  // that is already installed. Planting leaves the journal empty, which is why the folder tests
  // can demand an empty journal without clearing it first.
  Guarded() {
    for (const wchar_t* path :
         {L"C:\\Windows\\System32\\tvdisp.dll", L"C:\\Windows\\SysWOW64\\tvdisp32.dll", L"C:\\Windows\\INF\\oem1.inf",
          L"C:\\Windows\\System32\\DriverStore\\FileRepository\\other.inf_amd64_1\\other.inf",
          L"C:\\Program Files\\Other\\a.dll", L"C:\\Program Files (x86)\\Other\\a.dll",
          L"C:\\ProgramData\\Other\\a.dat", L"C:\\Users\\Public\\a.dat",
          L"C:\\Users\\someone\\AppData\\Roaming\\Other\\a.dat", L"C:\\Users\\someone\\AppData\\Local\\Other\\a.dat"})
      m.files.PlantFile(path, "x");
  }
  // Must stay declared before the guard: members are built in declaration order and destroyed in
  // reverse, so the machine is complete when Install runs on it and still exists when the guard is
  // released.
  sim::Machine m;
  // Holding this pointer keeps the simulated machine installed as the platform for the lifetime of
  // the object. Code under test that runs after it is gone would no longer work on this machine.
  std::unique_ptr<platform::ScopedPlatform> guard = m.Install();
  // Returns the whole log file of the simulated machine. Each case that builds a new Guarded
  // starts with an empty log, so the tests can compare the full text instead of searching in it.
  std::string Log() { return m.files.Content(LogFilePath()); }
};

// One refused entry, shared by the folder test and the file test. Both must give the same resolved
// path and the same reason; only the name of the method in the log line differs.
struct FolderCase {
  // The entry as the caller passes it, mostly with doubled separators. It is also expected
  // unchanged in the log line.
  std::wstring entry;
  std::string resolved;  // the composed path as the line shows it
  // Wording that closes the log line. It names the protected location that was hit, so an entry
  // refused for the wrong reason fails the test too.
  std::string reason;
};

// Ordinary entries are composed as the drive, one more separator and the entry: an empty entry
// gives C: with two separators, and "Windows" gives the same prefix followed by Windows. Entries
// starting with %APPDATA% or %LOCALAPPDATA% expand to a full path and get no drive prefix. The log
// shows the composed path as it stands, while the protection is decided on its normalised form, so
// dots, slashes, case, trailing spaces and ".." steps do not get past it.
const FolderCase kFolderCases[] = {
    {L"", "C:\\\\", "a drive root"},
    {L"\\\\", "C:\\\\\\\\", "a drive root"},
    {L".", "C:\\\\.", "a drive root"},
    {L"Windows\\\\..", "C:\\\\Windows\\\\..", "a drive root"},
    {L"Program Files\\\\Tarvo\\\\..\\\\..\\\\..", "C:\\\\Program Files\\\\Tarvo\\\\..\\\\..\\\\..", "a drive root"},
    {L"Windows", "C:\\\\Windows", "the Windows folder"},
    {L"windows\\\\", "C:\\\\windows\\\\", "the Windows folder"},
    {L"Windows/", "C:\\\\Windows/", "the Windows folder"},
    {L"Windows.", "C:\\\\Windows.", "the Windows folder"},
    {L"WINDOWS\\\\System32", "C:\\\\WINDOWS\\\\System32", "a system folder"},
    {L"Windows\\\\\\\\system32\\\\\\\\", "C:\\\\Windows\\\\\\\\system32\\\\\\\\", "a system folder"},
    {L"Windows\\\\SysWOW64", "C:\\\\Windows\\\\SysWOW64", "a system folder"},
    {L"Windows\\\\INF", "C:\\\\Windows\\\\INF", "the INF folder"},
    {L"Windows\\\\System32\\\\DriverStore", "C:\\\\Windows\\\\System32\\\\DriverStore", "the driver store"},
    {L"Windows\\\\System32\\\\DriverStore\\\\FileRepository",
     "C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository", "the driver store's FileRepository folder"},
    {L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\.",
     "C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\.", "the driver store's FileRepository folder"},
    {L"Program Files", "C:\\\\Program Files", "Program Files"},
    {L"Program Files ", "C:\\\\Program Files ", "Program Files"},
    {L"Program Files (x86)", "C:\\\\Program Files (x86)", "Program Files (x86)"},
    {L"ProgramData", "C:\\\\ProgramData", "ProgramData"},
    {L"Users", "C:\\\\Users", "the Users folder"},
    {L"Users\\\\Public", "C:\\\\Users\\\\Public", "a user's profile folder"},
    {L"Users\\\\someone\\\\AppData", "C:\\\\Users\\\\someone\\\\AppData", "a user's application-data folder"},
    {L"PROGRA~1", "C:\\\\PROGRA~1", "Program Files (a short name may stand for it)"},
    {L"Windows\\\\SYSTEM~1", "C:\\\\Windows\\\\SYSTEM~1", "a system folder (a short name may stand for it)"},
    {L"Users\\\\SOMEON~1", "C:\\\\Users\\\\SOMEON~1", "a user's profile folder (a short name may stand for it)"},
    {L"Users\\\\someone\\\\APPDAT~1", "C:\\\\Users\\\\someone\\\\APPDAT~1",
     "a user's application-data folder (a short name may stand for it)"},
    {L"%APPDATA%", "C:\\Users\\someone\\AppData\\Roaming", "the roaming application-data folder"},
    {L"%APPDATA%\\\\", "C:\\Users\\someone\\AppData\\Roaming\\\\", "the roaming application-data folder"},
    {L"%LOCALAPPDATA%\\\\.", "C:\\Users\\someone\\AppData\\Local\\\\.", "the local application-data folder"},
    {L"%LOCALAPPDATA%\\\\..\\\\..", "C:\\Users\\someone\\AppData\\Local\\\\..\\\\..", "a user's profile folder"},
};

// Runs each case alone on a new machine, so a leftover log line or journal entry from one case
// cannot hide or cause a failure in the next.
TEST(ProtectedFoldersTest, FolderEntriesResolvingToAProtectedLocationDeleteNothing) {
  // The table is shared with the file test below, so a row added there must hold for DeleteDirs
  // and DeleteFiles alike.
  for (const FolderCase& c : kFolderCases) {
    SCOPED_TRACE(Utf8(c.entry));
    Guarded g;
    // The sole entry is refused, and the call reports -1. The registry methods further down report
    // a refusal as 0 instead, so the two conventions must not be mixed up.
    EXPECT_EQ(CDeleteFiles().DeleteDirs({c.entry}), -1);
    // The complete log is compared, which also proves that no "Deleting the Directories" line was
    // written: the refusal comes before the removal is announced.
    EXPECT_EQ(g.Log(), kDriveLine + "Error::CDeleteFiles::DeleteDirs::Not deleted: " + Utf8(c.entry) +
                           ", it resolves to " + c.resolved + ", " + c.reason + "\r\n");
    // The journal records the changes made to the machine. Checking it as well as the result
    // catches a deletion that went through but was reported as refused.
    EXPECT_TRUE(g.m.kernel.journal.empty());
  }
}

// Uses the folder table again, because an entry in the file list can name a folder just as well.
TEST(ProtectedFoldersTest, FileEntriesResolvingToAProtectedLocationDeleteNothing) {
  // A folder named as a file is refused by DeleteFileW with the accepted 5; it must not
  // count as removed either.
  for (const FolderCase& c : kFolderCases) {
    SCOPED_TRACE(Utf8(c.entry));
    Guarded g;
    EXPECT_EQ(CDeleteFiles().DeleteFiles({c.entry}), -1);
    // DeleteFiles writes its "Entered" line before the drive is looked up, so the drive line comes
    // second here, whereas in the DeleteDirs log it comes first.
    EXPECT_EQ(g.Log(), "Info::CDeleteFiles::DeleteFiles::Entered DeleteFiles\r\n" + kDriveLine +
                           "Error::CDeleteFiles::DeleteFiles::Not deleted: " + Utf8(c.entry) + ", it resolves to " +
                           c.resolved + ", " + c.reason + "\r\n");
    EXPECT_TRUE(g.m.kernel.journal.empty());
  }
}

// The counterpart of the refusals: one step below a protected folder the removal must work.
// Without this test, a check that refused everything under Windows or Program Files would still
// pass the cases above.
TEST(ProtectedFoldersTest, EntriesJustBelowTheProtectedLocationsAreRemoved) {
  Guarded g;
  // Full paths of the folders that the entries further down resolve to, in the same order. The
  // list serves both for planting and for checking, so an entry added to the call needs its path
  // here.
  const std::wstring below[] = {L"C:\\Windows\\Tarvo",
                                L"C:\\Windows\\System32\\DriverStore\\FileRepository\\other.inf_amd64_1",
                                L"C:\\Program Files\\Other",
                                L"C:\\Program Files (x86)\\Other",
                                L"C:\\ProgramData\\Other",
                                L"C:\\Users\\Public\\Tarvo",
                                L"C:\\Users\\someone\\AppData\\Roaming\\Other",
                                L"C:\\Users\\someone\\AppData\\Local\\Other"};
  // Puts a file into each folder, which creates the Tarvo folders that Guarded does not plant and
  // makes sure that no folder is empty when it is removed.
  for (const std::wstring& folder : below) g.m.files.PlantFile(folder + L"\\inside.dat", "x");
  g.m.files.PlantFile(L"C:\\Windows\\System32\\tvdisp.dll", "x");
  // All entries go in one call, and 1 is expected only if none of them was refused or failed. The
  // last two reach their folders through the environment variables, so that route is covered as
  // well.
  EXPECT_EQ(CDeleteFiles().DeleteDirs(
                {L"Windows\\\\Tarvo", L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\other.inf_amd64_1",
                 L"Program Files\\\\Other", L"Program Files (x86)\\\\Other", L"ProgramData\\\\Other",
                 L"Users\\\\Public\\\\Tarvo", L"%APPDATA%\\\\Other", L"%LOCALAPPDATA%\\\\Other"}),
            1);
  // The folder itself must be gone, not merely its content. The path is added to the message
  // because the loop has no trace of its own.
  for (const std::wstring& folder : below) EXPECT_FALSE(g.m.files.Exists(folder)) << Utf8(folder);
  // A single file directly inside System32 can be removed although System32 itself is protected:
  // the check concerns the named path, not its parents.
  EXPECT_EQ(CDeleteFiles().DeleteFiles({L"Windows\\\\System32\\\\tvdisp.dll"}), 1);
  EXPECT_FALSE(g.m.files.Exists(L"C:\\Windows\\System32\\tvdisp.dll"));
  // The log now holds the lines of both calls, so one search at the end covers the folders and the
  // file.
  EXPECT_EQ(g.Log().find("Not deleted"), std::string::npos);
}

// A short name matters only when it is the last part of the path and could stand for a protected
// folder at that level. PROGRA~1 alone is refused in the table above, but PROGRA~1 with Tarvo
// below it names something underneath and gets an empty reason.
TEST(ProtectedFoldersTest, ShortNamesBelowTheProtectedFoldersAreNoConcern) {
  Guarded g;
  // Built after the guard has installed the simulated machine, because the table takes its folders
  // from the platform that is current at this moment.
  const ProtectedLocations table = ProtectedLocations::OfThisMachine();
  for (const wchar_t* path : {L"C:\\PROGRA~1\\Tarvo", L"C:\\Windows\\System32\\TVDISP~1.DLL",
                              L"C:\\Users\\someone\\AppData\\Local\\TARVO~1", L"C:\\TARVO~1"})
    EXPECT_EQ(table.FolderReason(path), L"") << Utf8(path);
  // A tilde that is no short name's.
  EXPECT_EQ(table.FolderReason(L"C:\\Program Files~1"), L"");
  // Fails as a short name twice over: it is too long, and a letter follows the tilde where a
  // generated short name has a number.
  EXPECT_EQ(table.FolderReason(L"C:\\PROGRAMFILES~X"), L"");
}

// Pins the form in which paths are compared. File paths and registry paths share the upper-casing,
// the dropped trailing separator and the collapsed runs of backslashes, but differ in what else
// counts as the same name.
TEST(ProtectedFoldersTest, NormalisedFormFoldsWhatWindowsFolds) {
  // The case is the platform's to fold.
  sim::Machine m;
  // Normalise folds the case through the platform, so the simulated machine has to be installed
  // before the first call and must stay so until the loop ends.
  const auto guard = m.Install();
  const struct {
    // Input as it might be composed. The two inputs with an embedded null give their length
    // explicitly, 17 for 10 + 1 + 6 characters and 25 for 18 + 1 + 6; without it the string would
    // end at the null and the case would test nothing.
    std::wstring path;
    // True for file paths, where a forward slash separates, and trailing dots and spaces of a part
    // are dropped. False for registry paths, where both belong to the name: SOFTWARE/Tarvo stays
    // one key name and "Tarvo." keeps its dot.
    bool filePath;
    // Expected result. Surplus ".." steps stop at the root: C:\a\..\..\..\b leaves C:\B, and does
    // not climb above the drive.
    std::wstring normalised;
  } cases[] = {
      {L"c:\\\\windows//System32\\.\\", true, L"C:\\WINDOWS\\SYSTEM32"},
      {L"C:\\a\\..\\..\\..\\b", true, L"C:\\B"},
      {L"C:\\Program Files. .\\x", true, L"C:\\PROGRAM FILES\\X"},
      {L"\\\\server\\share\\..\\x", true, L"\\\\SERVER\\X"},
      {L"SOFTWARE/Tarvo\\\\x\\", false, L"SOFTWARE/TARVO\\X"},
      {L"SOFTWARE\\Tarvo.", false, L"SOFTWARE\\TARVO."},
      // Windows reads a path up to its first null.
      {std::wstring(L"C:\\Windows\0\\Tarvo", 17), true, L"C:\\WINDOWS"},
      {std::wstring(L"SOFTWARE\\Microsoft\0\\Tarvo", 25), false, L"SOFTWARE\\MICROSOFT"},
  };
  // The normalised text is compared exactly, since two spellings count as the same location only
  // if they come out identical here.
  for (const auto& c : cases)
    EXPECT_EQ(ProtectedLocations::Normalise(c.path, c.filePath), c.normalised) << Utf8(c.path);
}

// ---- what the machine cannot tell --------------------------------------------------

TEST(ProtectedFoldersTest, SystemFolderThatCannotBeReadRemovesNothing) {
  // When the system folder is unknown, it cannot be told whether a path is protected, so entries
  // that would otherwise be removable are refused as well.
  Guarded g;
  // Has to be set before the calls below, because the drive lookup and the protection check both
  // depend on this function during each call. The empty text after GetOSDrive in the expected log
  // is the result.
  g.m.kernel.Fail("GetSystemDirectoryW", L"", platform::err::kNotEnoughMemory);
  // Both planted files lie outside the protected folders and would be removed on a healthy
  // machine. They are there so that a deletion has something to take and would show in the
  // journal.
  g.m.files.PlantFile(L"C:\\Tarvo\\a.dll", "x");
  g.m.files.PlantFile(L"C:\\Users\\someone\\AppData\\Roaming\\Tarvo\\b.xml", "x");
  // One entry needs the drive and the other does not. The second one expands to a full path on its
  // own but is still refused, since a full path alone does not prove that it is outside the system
  // folder.
  EXPECT_EQ(CDeleteFiles().DeleteFiles({L"Tarvo\\\\a.dll", L"%APPDATA%\\\\Tarvo\\\\b.xml"}), -1);
  // The star entry checks that the refusal comes before any search for matching packages.
  EXPECT_EQ(CDeleteFiles().DeleteDirs({L"Tarvo", L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\tv*"}), -1);
  // The relative entries have no "it resolves to" part, because no path could be composed without
  // a drive. The %APPDATA% entry does have one. Each call looks the drive up again, hence the
  // second GetOSDrive line.
  EXPECT_EQ(
      g.Log(),
      logtest::Lines({"Info::CDeleteFiles::DeleteFiles::Entered DeleteFiles",
                      "Info::CommonHelperUtilities::GetOSDrive::",
                      "Error::CDeleteFiles::DeleteFiles::Not deleted: Tarvo\\\\a.dll, the system folder could not be read",
                      "Error::CDeleteFiles::DeleteFiles::Not deleted: %APPDATA%\\\\Tarvo\\\\b.xml, it resolves to "
                          "C:\\Users\\someone\\AppData\\Roaming\\\\Tarvo\\\\b.xml, the system folder could not be read",
                      "Info::CommonHelperUtilities::GetOSDrive::",
                      "Error::CDeleteFiles::DeleteDirs::Not deleted: Tarvo, the system folder could not be read",
                      "Error::CDeleteFiles::DeleteDirs::Not deleted: Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\tv*, "
                          "the system folder could not be read"}));
  EXPECT_TRUE(g.m.kernel.journal.empty());
}

TEST(ProtectedFoldersTest, ShellsOwnCodeIsAFailureEvenWhereItsNumberIsAnAcceptedOne) {
  // DE_ERROR_MAX (0xB7, a path past MAX_PATH) has the number of ERROR_ALREADY_EXISTS.
  Guarded g;
  // The file gives the folder content, so that the last check can show that nothing below the
  // folder was lost.
  g.m.files.PlantFile(L"C:\\Tarvo\\Deep\\a.dat", "x");
  // Makes the shell operation fail for this folder only. The code is 0xB7, which is the 183 in the
  // expected lines; judged as a Windows error number it would pass as an accepted one, and the
  // folder would be counted as removed although it is still there.
  g.m.kernel.Fail("SHFileOperationW", L"C:\\Tarvo\\Deep", platform::shell::kDeErrorMax);
  EXPECT_EQ(CDeleteFiles().DeleteDirs({L"Tarvo\\\\Deep"}), -1);
  // This path is not protected, so the log shows the usual announcement lines first and then the
  // failure from two levels, the shell call and its caller. The text is compared in full,
  // including the blank line after the return code and "Error Code is" directly behind the path.
  EXPECT_EQ(g.Log(), kDriveLine +
                         "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:C:\\\\Tarvo\\\\Deep\r\n"
                         "Info::CDeleteFiles::DeleteSpecifiedDir. Dir to be deleted is::C:\\\\Tarvo\\\\Deep\r\n"
                         "Error::CDeleteFiles::DeletethisDirectory::Couldnot delete folder C:\\\\Tarvo\\\\Deep. Return "
                         "code is (183).\r\n\r\n"
                         "Error::CDeleteFiles::DeleteSpecifiedDir::Directory not Deleted :C:\\\\Tarvo\\\\Deep"
                         "Error Code is:183\r\n");
  EXPECT_TRUE(g.m.files.Exists(L"C:\\Tarvo\\Deep\\a.dat"));
}

// ---- star entries -----------------------------------------------------------------

TEST(ProtectedFoldersTest, StarEntryOutsideTheRepositoryIsAnOrdinaryFolderEntry) {
  // The star has its special meaning only directly under FileRepository. The entries lie
  // elsewhere, in the DriverStore folder above it and inside a package below it, so both
  // neighbouring levels are covered.
  for (const std::wstring& entry :
       {std::wstring(L"Program Files\\\\Other\\\\other*"),
        std::wstring(L"Windows\\\\System32\\\\DriverStore\\\\other*"),
        std::wstring(L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\other.inf_amd64_1\\\\other*")}) {
    SCOPED_TRACE(Utf8(entry));
    Guarded g;
    // A package whose name begins with "other". If the star were expanded against the repository
    // by mistake, this package would be taken, and the returned path lets the test check that it
    // is still there.
    const std::wstring published = g.m.driverPackages.PlantPackage(L"other.inf_amd64_2", L"other.inf", "; other\r\n");
    // This folder and the next one would match "other*" if the star were expanded in place. They
    // act as bait, so that an expansion would leave a trace in the journal.
    g.m.files.PlantDir(L"C:\\Program Files\\Other\\other.inf_x");
    g.m.files.PlantDir(L"C:\\Windows\\System32\\DriverStore\\other.inf_x");
    // No folder carries a literal star in its name, so there is nothing to delete, and an absent
    // folder counts as removed: the result is 1 with an untouched machine.
    EXPECT_EQ(CDeleteFiles().DeleteDirs({entry}), 1);
    EXPECT_EQ(g.Log(),
              kDriveLine + "Info::CDeleteFiles::DeleteDirs::Deleting the Directories:C:\\\\" + Utf8(entry) + "\r\n");
    EXPECT_TRUE(g.m.files.Exists(published));
    EXPECT_TRUE(g.m.kernel.journal.empty());
  }
}

TEST(ProtectedFoldersTest, StarEntryThatCouldTakeTheStoreOrAnyPackageIsRefused) {
  const struct {
    // A pattern directly under FileRepository, where a star does select packages. These are the
    // patterns too wide to be allowed.
    std::wstring entry;
    // Two kinds of refusal. Either no literal text stands before the first wildcard, which is why
    // "?ther*" is treated like "*", or the pattern also matches the repository folder itself, as
    // ".*" matches the entry "." in it.
    std::string why;
  } cases[] = {
      {L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\*",
       "its pattern names no package (nothing before the star)"},
      {L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\?ther*",
       "its pattern names no package (nothing before the star)"},
      {L"Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\.*",
       "its pattern matches C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\., the driver store's "
       "FileRepository folder"},
      // With single separators a pattern that matches nothing reads as a match of the store.
      {L"Windows\\System32\\DriverStore\\FileRepository\\tvnone*",
       "its pattern matches C:\\\\Windows\\System32\\DriverStore\\FileRepository\\, the driver store's "
       "FileRepository folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.entry));
    Guarded g;
    // A loose file beside the package folders. Together with the package planted next, it gives a
    // pattern that got through both a file and a folder to take.
    g.m.files.PlantFile(g.m.driverPackages.StoreFolder() + L"\\loose.inf", "; loose\r\n");
    g.m.driverPackages.PlantPackage(L"other.inf_amd64_2", L"other.inf", "; other\r\n");
    EXPECT_EQ(CDeleteFiles().DeleteDirs({c.entry}), -1);
    // The reason follows the entry directly, without "it resolves to": the pattern itself is
    // refused, not one path that it leads to.
    EXPECT_EQ(g.Log(),
              kDriveLine + "Error::CDeleteFiles::DeleteDirs::Not deleted: " + Utf8(c.entry) + ", " + c.why + "\r\n");
    EXPECT_TRUE(g.m.kernel.journal.empty());
  }
}

// ---- registry ---------------------------------------------------------------------

class ProtectedKeysTest : public simtest::MachineTest {
 protected:
  // Short name for the machine of the base fixture. Each TEST_F gets a new machine, but the loops
  // inside a test share it, so they have to clear the log and the journal themselves between
  // cases.
  sim::Machine& m = machine;
  CDeleteRegistry registry;
  // Reads the log from the simulated file system, as Guarded::Log does for the folder tests.
  std::string Log() { return m.files.Content(LogFilePath()); }
  // Overwrites the log with an empty file so that the next comparison sees only the lines of its
  // own case.
  void ClearLog() { m.files.PlantFile(LogFilePath(), ""); }

  // The key entry is refused with its one line; the key it names (planted with a subkey and
  // a value below it) stays, and the machine's journal shows no change.
  void ExpectRefused(const std::wstring& entry, platform::Handle root, const std::wstring& planted,
                     const std::string& reason) {
    // The entry must not end in a backslash: the log line shows entries without their trailing
    // separators, and this helper compares with the entry as given. Cases with a trailing
    // separator are handled by the loops that trim it first.
    SCOPED_TRACE(Utf8(entry));
    // The value sits in a subkey of the key named by the entry, so it is lost whether the key goes
    // as a whole or only its subtree does.
    m.registry.PlantValue(root, planted + L"\\Tarvo", L"Level");
    // Cleared after the planting and right before the call, so that only changes made by the
    // deletion count.
    m.kernel.journal.clear();
    ClearLog();
    // The entry is first split into root name and key path, and that pair goes to DeleteRegKey. A
    // refusal is 0 here, and 1 means removed or nothing to remove.
    EXPECT_EQ(registry.DeleteRegKey(registry.SeperateHKEYandKey(entry)), 0);
    EXPECT_EQ(Log(), "Error::CDeleteRegistry::DeleteRegKey::Not deleted: " + Utf8(entry) + ", " + reason + "\r\n");
    EXPECT_TRUE(m.registry.ValueExists(root, planted + L"\\Tarvo", L"Level"));
    EXPECT_TRUE(m.kernel.journal.empty());
  }
};

// Used by the test of refused keys and by the test of removable ones further down; the latter
// leaves the reason empty and does not read it.
struct KeyCase {
  std::wstring entry;
  // Handle of the root that the entry names as text. It is needed because planting and checking
  // address the simulated registry directly, without going through the entry parser.
  platform::Handle root;
  std::wstring planted;  // the key the entry would take, planted with a value below it
  // Expected end of the log line. It can name another root than the entry does, as
  // HKEY_LOCAL_MACHINE\SOFTWARE\Classes is reported as the root of HKEY_CLASSES_ROOT.
  std::string reason;
};

// One representative for each kind of protected key and each way of writing it: other case,
// doubled or trailing separators, and a ".." that leads from a harmless key back to SOFTWARE.
TEST_F(ProtectedKeysTest, KeyEntriesResolvingToAProtectedKeyDeleteNothing) {
  // A user's classes have their own key under HKEY_USERS, named after the user with this suffix.
  // It must be protected like HKEY_CLASSES_ROOT, not like an ordinary user hive.
  const std::wstring classes = kUser + L"_Classes";
  const KeyCase cases[] = {
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE)", kHkeyLocalMachine, L"SOFTWARE", "a first-level key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_LOCAL_MACHINE\\software\\)", kHkeyLocalMachine, L"SOFTWARE", "a first-level key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM)", kHkeyLocalMachine, L"SYSTEM", "a first-level key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\..)", kHkeyLocalMachine, L"SOFTWARE",
       "a first-level key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft)", kHkeyLocalMachine, L"SOFTWARE\\Microsoft",
       "a Windows-owned key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion)", kHkeyLocalMachine,
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "a Windows-owned key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall)", kHkeyLocalMachine,
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "a Windows-owned key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node)", kHkeyLocalMachine, L"SOFTWARE\\Wow6432Node",
       "a Windows-owned key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\)",
       kHkeyLocalMachine, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
       "a Windows-owned key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet)", kHkeyLocalMachine, L"SYSTEM\\CurrentControlSet",
       "a Windows-owned key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\\\CurrentControlSet\\\\Services\\\\)", kHkeyLocalMachine,
       L"SYSTEM\\CurrentControlSet\\Services", "a Windows-owned key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes)", kHkeyLocalMachine, L"SOFTWARE\\Classes",
       "the root of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID)", kHkeyLocalMachine, L"SOFTWARE\\Classes\\CLSID",
       "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CURRENT_USER\\Software)", kHkeyCurrentUser, L"Software", "a first-level key of HKEY_CURRENT_USER"},
      {LR"(HKEY_CURRENT_USER\\Software\\Microsoft)", kHkeyCurrentUser, L"Software\\Microsoft",
       "a Windows-owned key of HKEY_CURRENT_USER"},
      {L"HKEY_USERS\\\\" + kUser, kHkeyUsers, kUser, "a user's whole hive"},
      {LR"(HKEY_USERS\\.DEFAULT)", kHkeyUsers, L".DEFAULT", "a user's whole hive"},
      {L"HKEY_USERS\\\\" + kUser + LR"(\\Software)", kHkeyUsers, kUser + L"\\Software",
       "a first-level key of a user's hive"},
      {L"HKEY_USERS\\\\" + classes + LR"(\\CLSID)", kHkeyUsers, classes + L"\\CLSID",
       "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CLASSES_ROOT\\CLSID)", kHkeyClassesRoot, L"CLSID", "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CLASSES_ROOT\\clsid\\)", kHkeyClassesRoot, L"CLSID", "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CLASSES_ROOT\\Interface)", kHkeyClassesRoot, L"Interface", "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CLASSES_ROOT\\TypeLib)", kHkeyClassesRoot, L"TypeLib", "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CLASSES_ROOT\\AppID)", kHkeyClassesRoot, L"AppID", "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CLASSES_ROOT\\*)", kHkeyClassesRoot, L"*", "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CLASSES_ROOT\\Directory)", kHkeyClassesRoot, L"Directory", "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CLASSES_ROOT\\Folder)", kHkeyClassesRoot, L"Folder", "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CLASSES_ROOT\\Drive)", kHkeyClassesRoot, L"Drive", "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CLASSES_ROOT\\AllFilesystemObjects)", kHkeyClassesRoot, L"AllFilesystemObjects",
       "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CLASSES_ROOT\\Wow6432Node\\CLSID)", kHkeyClassesRoot, L"Wow6432Node\\CLSID",
       "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {LR"(HKEY_CURRENT_CONFIG\\Software)", kHkeyCurrentConfig, L"Software",
       "a first-level key of HKEY_CURRENT_CONFIG"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(Utf8(c.entry));
    m.registry.PlantValue(c.root, c.planted + L"\\Tarvo", L"Level");
    m.kernel.journal.clear();
    ClearLog();
    EXPECT_EQ(registry.DeleteRegKey(registry.SeperateHKEYandKey(c.entry)), 0);
    // The log shows the entry without trailing separators, so they are trimmed from the
    // expectation: an entry ending in "software" and two backslashes is reported as ending in
    // "software". The entry passed to the call keeps them.
    std::wstring shown = c.entry;
    while (!shown.empty() && shown.back() == L'\\') shown.pop_back();
    EXPECT_EQ(Log(), "Error::CDeleteRegistry::DeleteRegKey::Not deleted: " + Utf8(shown) + ", " + c.reason + "\r\n");
    EXPECT_TRUE(m.registry.ValueExists(c.root, c.planted + L"\\Tarvo", L"Level"));
    EXPECT_TRUE(m.kernel.journal.empty());
  }
}

// One spelling of a store of keys: the entry's text before the key path, the root and path
// under which the simulated machine keeps that spelling's keys.
struct Spelling {
  // For the tables that add keys to it, this is only a prefix. In the tables that use the type for
  // whole keys, it is the complete entry.
  std::wstring entry;
  platform::Handle root;
  // Written with single separators, unlike the entry. In prefix tables it ends in a separator or
  // is empty when the keys to be added do not bring their own.
  std::wstring planted;
};

// The same class can be reached through several roots and through the 32-bit view. The test
// crosses every spelling with every key, so a rule that was tied to one root or one view fails on
// the others.
TEST_F(ProtectedKeysTest, EverySpellingOfTheClassesHoldsTheSameWindowsKeys) {
  const std::wstring classes = kUser + L"_Classes";
  const Spelling spellings[] = {
      {LR"(HKEY_CLASSES_ROOT\\)", kHkeyClassesRoot, L""},
      {LR"(HKEY_CLASSES_ROOT\\\)", kHkeyClassesRoot, L""},  // one leading separator, skipped by the open
      {LR"(HKEY_CLASSES_ROOT\\Wow6432Node\\)", kHkeyClassesRoot, L"Wow6432Node\\"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\)", kHkeyLocalMachine, L"SOFTWARE\\Classes\\"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\)", kHkeyLocalMachine,
       L"SOFTWARE\\Classes\\Wow6432Node\\"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Classes\\)", kHkeyLocalMachine,
       L"SOFTWARE\\Wow6432Node\\Classes\\"},
      {LR"(HKEY_LOCAL_MACHINE\\software\\classes\\)", kHkeyLocalMachine, L"SOFTWARE\\Classes\\"},
      {LR"(HKEY_CURRENT_USER\\Software\\Classes\\)", kHkeyCurrentUser, L"Software\\Classes\\"},
      {LR"(HKEY_CURRENT_USER\\Software\\Wow6432Node\\Classes\\)", kHkeyCurrentUser,
       L"Software\\Wow6432Node\\Classes\\"},
      {L"HKEY_USERS\\\\" + kUser + LR"(\\Software\\Classes\\)", kHkeyUsers, kUser + L"\\Software\\Classes\\"},
      {L"HKEY_USERS\\\\" + classes + LR"(\\)", kHkeyUsers, classes + L"\\"},
      {L"HKEY_USERS\\\\" + classes + LR"(\\Wow6432Node\\)", kHkeyUsers, classes + L"\\Wow6432Node\\"},
  };
  // Keys relative to the classes root. Some are written in upper case on purpose, such as EXEFILE
  // beside exefile, and some lie several levels deep, because each level down to a protected key
  // is protected too.
  const wchar_t* const owned[] = {
      L"CLSID",        L"Interface",  L"TypeLib",    L"AppID",   L"*",           L"Directory",
      L"Folder",       L"Drive",      L"AllFilesystemObjects", L"exefile", L".exe", L".dll",
      L".sys",         L".inf",       L".msi",       L"dllfile", L"sysfile",     L"inffile",
      L"Msi.Package",  L"batfile",    L".bat",       L"cmdfile", L".cmd",        L"comfile",
      L".com",         L"lnkfile",    L".lnk",       L"txtfile", L".txt",        L"http",
      L"https",        L"htmlfile",   L".htm",       L".html",   L"regfile",     L".reg",
      L"Unknown",      L"Applications", L"SystemFileAssociations", L"MIME", L"MIME\\Database",
      L"MIME\\Database\\Content Type", L"Protocols", L"PROTOCOLS\\Handler", L"Protocols\\Filter",
      L"Installer",    L"*\\shellex", L"*\\shellex\\ContextMenuHandlers", L"EXEFILE",
  };
  // The expected reason speaks of HKEY_CLASSES_ROOT whichever root the entry names: the location
  // is recognised as the classes before the rules of the named root are considered.
  for (const Spelling& s : spellings)
    for (const wchar_t* key : owned)
      ExpectRefused(s.entry + Doubled(key), s.root, s.planted + key, "a Windows-owned key of HKEY_CLASSES_ROOT");
  // The classes themselves, under each spelling that names them.
  ExpectRefused(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Classes)", kHkeyLocalMachine,
                L"SOFTWARE\\Wow6432Node\\Classes", "the root of HKEY_CLASSES_ROOT");
  // This is a second-level key of HKEY_CURRENT_USER, but it is judged as the root of the classes,
  // so the reason is that one and not a rule for the user's hive.
  ExpectRefused(LR"(HKEY_CURRENT_USER\\Software\\Classes)", kHkeyCurrentUser, L"Software\\Classes",
                "the root of HKEY_CLASSES_ROOT");
  ExpectRefused(L"HKEY_USERS\\\\" + kUser + LR"(\\Software\\Classes)", kHkeyUsers, kUser + L"\\Software\\Classes",
                "the root of HKEY_CLASSES_ROOT");
  // Compare with SOFTWARE\Wow6432Node\Classes above: there the path ends at the classes and is
  // their root, while here Wow6432Node is a key inside the classes and is reported as
  // Windows-owned.
  ExpectRefused(L"HKEY_USERS\\\\" + classes + LR"(\\Wow6432Node)", kHkeyUsers, classes + L"\\Wow6432Node",
                "a Windows-owned key of HKEY_CLASSES_ROOT");
}

// CurrentControlSet stands for one of the numbered sets, so protecting it alone would leave the
// same keys reachable by number. The lower-case 999 shows that neither the case nor a particular
// number matters.
TEST_F(ProtectedKeysTest, EveryControlSetIsProtectedAsTheCurrentOneIs) {
  const Spelling spellings[] = {
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet)", kHkeyLocalMachine, L"SYSTEM\\CurrentControlSet"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001)", kHkeyLocalMachine, L"SYSTEM\\ControlSet001"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet002)", kHkeyLocalMachine, L"SYSTEM\\ControlSet002"},
      {LR"(HKEY_LOCAL_MACHINE\\system\\controlset999)", kHkeyLocalMachine, L"SYSTEM\\ControlSet999"},
  };
  // Each key brings its own leading separator, so the empty one adds nothing and tests the control
  // set itself.
  const wchar_t* const owned[] = {
      L"",
      L"\\Services",
      L"\\Services\\EventLog",
      L"\\Services\\EventLog\\Application",
      L"\\Services\\EventLog\\System",
      L"\\Control",
      L"\\Control\\Class",
      L"\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}",
      L"\\Control\\Session Manager",
      L"\\Control\\Video",
      L"\\Enum",
      L"\\Enum\\PCI",
      L"\\Enum\\Root",
      L"\\Hardware Profiles",
  };
  for (const Spelling& s : spellings)
    for (const wchar_t* key : owned)
      ExpectRefused(s.entry + Doubled(key), s.root, s.planted + key, "a Windows-owned key of HKEY_LOCAL_MACHINE");
}

// HKEY_CURRENT_CONFIG shows the current hardware profile, which is stored below the control sets.
// A path into a profile is therefore judged by the rules of HKEY_CURRENT_CONFIG, for the current
// profile and the numbered ones alike.
TEST_F(ProtectedKeysTest, EveryHardwareProfileIsProtectedAsTheCurrentConfigIs) {
  const Spelling spellings[] = {
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current)", kHkeyLocalMachine,
       L"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Hardware Profiles\\Current)", kHkeyLocalMachine,
       L"SYSTEM\\ControlSet001\\Hardware Profiles\\Current"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\0001)", kHkeyLocalMachine,
       L"SYSTEM\\CurrentControlSet\\Hardware Profiles\\0001"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet002\\hardware profiles\\0000)", kHkeyLocalMachine,
       L"SYSTEM\\ControlSet002\\Hardware Profiles\\0000"},
  };
  const struct {
    // Path below the profile with a leading separator; the empty one is the profile itself.
    const wchar_t* key;
    // The reason depends on the depth below the profile: the profile is the root, Software is a
    // first-level key, and Software\Fonts is Windows-owned.
    const char* reason;
  } owned[] = {
      {L"", "the root of HKEY_CURRENT_CONFIG"},
      {L"\\Software", "a first-level key of HKEY_CURRENT_CONFIG"},
      {L"\\System", "a first-level key of HKEY_CURRENT_CONFIG"},
      {L"\\Software\\Fonts", "a Windows-owned key of HKEY_CURRENT_CONFIG"},
      {L"\\System\\CurrentControlSet", "a Windows-owned key of HKEY_CURRENT_CONFIG"},
      {L"\\System\\CurrentControlSet\\Control", "a Windows-owned key of HKEY_CURRENT_CONFIG"},
      {L"\\System\\CurrentControlSet\\Control\\Video", "a Windows-owned key of HKEY_CURRENT_CONFIG"},
      {L"\\System\\CurrentControlSet\\Services", "a Windows-owned key of HKEY_CURRENT_CONFIG"},
  };
  for (const Spelling& s : spellings)
    for (const auto& o : owned) ExpectRefused(s.entry + Doubled(o.key), s.root, s.planted + o.key, o.reason);
  // Runs the same keys through the root's own name. The empty key is skipped because it names no
  // key below the root, and because "key + 1" drops the leading separator, which an empty text
  // does not have. So \Software\Fonts is passed as Software\Fonts.
  for (const auto& o : owned)
    if (*o.key != L'\0')
      ExpectRefused(LR"(HKEY_CURRENT_CONFIG\\)" + Doubled(o.key + 1), kHkeyCurrentConfig, o.key + 1, o.reason);
}

// 32-bit programs see their own copy of SOFTWARE under Wow6432Node, and the Windows keys exist in
// both. The test requires the same refusal and the same reason in each view.
TEST_F(ProtectedKeysTest, WindowsKeysBelowTheFirstLevelAreRefusedInBothViews) {
  const wchar_t* const owned[] = {
      L"Microsoft\\Windows",
      L"Microsoft\\Windows\\CurrentVersion",
      L"Microsoft\\Windows\\CurrentVersion\\App Paths",
      L"Microsoft\\Windows\\CurrentVersion\\Explorer",
      L"Microsoft\\Windows\\CurrentVersion\\Run",
      L"Microsoft\\Windows\\CurrentVersion\\RunOnce",
      L"Microsoft\\Windows\\CurrentVersion\\Uninstall",
      L"Microsoft\\Windows NT",
      L"Microsoft\\Windows NT\\CurrentVersion",
      L"Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
      L"Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
      L"Policies",
  };
  // The key is turned into a std::wstring before the addition, because the view and the key are
  // both plain pointers and two pointers cannot be added.
  for (const wchar_t* view : {L"SOFTWARE\\", L"SOFTWARE\\Wow6432Node\\"})
    for (const wchar_t* key : owned)
      ExpectRefused(L"HKEY_LOCAL_MACHINE\\\\" + Doubled(view + std::wstring(key)), kHkeyLocalMachine,
                    view + std::wstring(key), "a Windows-owned key of HKEY_LOCAL_MACHINE");
  // These lie under SYSTEM, outside the control sets and without a 32-bit view, so they are tested
  // once each.
  for (const wchar_t* key : {L"SYSTEM\\Select", L"SYSTEM\\Setup", L"SYSTEM\\MountedDevices"})
    ExpectRefused(L"HKEY_LOCAL_MACHINE\\\\" + Doubled(key), kHkeyLocalMachine, key,
                  "a Windows-owned key of HKEY_LOCAL_MACHINE");
  for (const wchar_t* key : {L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                             L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", L"Software\\Policies"}) {
    // HKEY_CURRENT_USER is the hive of the current user and the same keys are reachable through
    // HKEY_USERS, so each key is tried both ways. Only the wording of the reason differs.
    ExpectRefused(L"HKEY_CURRENT_USER\\\\" + Doubled(key), kHkeyCurrentUser, key,
                  "a Windows-owned key of HKEY_CURRENT_USER");
    ExpectRefused(L"HKEY_USERS\\\\" + kUser + L"\\\\" + Doubled(key), kHkeyUsers, kUser + L"\\" + key,
                  "a Windows-owned key of a user's hive");
  }
}

TEST_F(ProtectedKeysTest, LeadingSeparatorsAreReadAsThePlatformReadsThem) {
  // Below HKEY_CLASSES_ROOT one is skipped: "\CLSID" is CLSID, "\TarvoFile" is removed.
  ExpectRefused(LR"(HKEY_CLASSES_ROOT\\\CLSID)", kHkeyClassesRoot, L"CLSID",
                "a Windows-owned key of HKEY_CLASSES_ROOT");
  ExpectRefused(LR"(HKEY_CLASSES_ROOT\\\exefile)", kHkeyClassesRoot, L"exefile",
                "a Windows-owned key of HKEY_CLASSES_ROOT");
  // The value is planted in a subkey, so the removal has to take the whole tree and not just an
  // empty key.
  m.registry.PlantValue(kHkeyClassesRoot, L"TarvoFile\\shell", L"Level");
  m.kernel.journal.clear();
  ClearLog();
  // Of the three backslashes, two separate the root from the key and the third stays as the first
  // character of the key path. It is ignored when HKEY_CLASSES_ROOT is opened, so the key is found
  // and removed.
  EXPECT_EQ(registry.DeleteRegKey(registry.SeperateHKEYandKey(LR"(HKEY_CLASSES_ROOT\\\TarvoFile)")), 1);
  EXPECT_FALSE(m.registry.KeyExists(kHkeyClassesRoot, L"TarvoFile"));
  // The key path reaches the platform with its leading separator still in place: one backslash
  // joins root and path, the other belongs to the path. Protection therefore has to judge the path
  // as the platform will read it.
  EXPECT_EQ(m.kernel.journal, std::vector<std::wstring>{L"SHDeleteKeyW HKEY_CLASSES_ROOT\\\\TarvoFile"});
  EXPECT_EQ(Log(), "Success::CDeleteRegistry::DeleteRegKey::Deleted the Reg Key:\\TarvoFile\r\n");
  // A second separator there, and any one below the other roots, is refused by the platform:
  // the entry names no key, takes nothing and counts as removed.
  const Spelling none[] = {
      {LR"(HKEY_CLASSES_ROOT\\\\CLSID)", kHkeyClassesRoot, L"CLSID"},
      {LR"(HKEY_LOCAL_MACHINE\\\SOFTWARE)", kHkeyLocalMachine, L"SOFTWARE"},
      {LR"(HKEY_LOCAL_MACHINE\\\SYSTEM\\CurrentControlSet\\Services)", kHkeyLocalMachine,
       L"SYSTEM\\CurrentControlSet\\Services"},
      {LR"(HKEY_CURRENT_USER\\\Software)", kHkeyCurrentUser, L"Software"},
      {L"HKEY_USERS\\\\\\" + kUser + LR"(\\Software)", kHkeyUsers, kUser + L"\\Software"},
      {LR"(HKEY_CURRENT_CONFIG\\\Software)", kHkeyCurrentConfig, L"Software"},
  };
  for (const Spelling& c : none) {
    SCOPED_TRACE(Utf8(c.entry));
    m.registry.PlantValue(c.root, c.planted + L"\\Tarvo", L"Level");
    m.kernel.journal.clear();
    ClearLog();
    // The result is 1 and not the 0 of a refusal, since a key that cannot be found has nothing
    // left to remove.
    EXPECT_EQ(registry.DeleteRegKey(registry.SeperateHKEYandKey(c.entry)), 1);
    // Neither a success nor a refusal is logged, which tells this outcome apart from both.
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(m.registry.ValueExists(c.root, c.planted + L"\\Tarvo", L"Level"));
    EXPECT_TRUE(m.kernel.journal.empty());
  }
}

TEST_F(ProtectedKeysTest, TheMakersKeysBesideAndBelowWindowsKeysAreRemoved) {
  const std::wstring classes = kUser + L"_Classes";
  // Each entry lies one step beside or below a protected key. The row with .exefile shows that
  // whole names are compared, as it is neither .exe nor exefile, and in video/x-tarvo the slash is
  // part of one key name and not a separator.
  const Spelling cases[] = {
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\TarvoSvc)", kHkeyLocalMachine,
       L"SYSTEM\\CurrentControlSet\\Services\\TarvoSvc"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\TarvoSvc)", kHkeyLocalMachine,
       L"SYSTEM\\ControlSet001\\Services\\TarvoSvc"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet002\\Services\\EventLog\\System\\TarvoSvc)", kHkeyLocalMachine,
       L"SYSTEM\\ControlSet002\\Services\\EventLog\\System\\TarvoSvc"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0004)",
       kHkeyLocalMachine, L"SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0004"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Hardware Profiles\\0001\\System\\CurrentControlSet\\Control\\Video\\Tarvo)",
       kHkeyLocalMachine,
       L"SYSTEM\\ControlSet001\\Hardware Profiles\\0001\\System\\CurrentControlSet\\Control\\Video\\Tarvo"},
      {LR"(HKEY_CURRENT_CONFIG\\System\\CurrentControlSet\\Control\\Video\\Tarvo)", kHkeyCurrentConfig,
       L"System\\CurrentControlSet\\Control\\Video\\Tarvo"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\TarvoFile)", kHkeyLocalMachine, L"SOFTWARE\\Classes\\TarvoFile"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Classes\\TarvoFile)", kHkeyLocalMachine,
       L"SOFTWARE\\Wow6432Node\\Classes\\TarvoFile"},
      {LR"(HKEY_CURRENT_USER\\Software\\Classes\\TarvoFile)", kHkeyCurrentUser, L"Software\\Classes\\TarvoFile"},
      {L"HKEY_USERS\\\\" + classes + LR"(\\TarvoFile)", kHkeyUsers, classes + L"\\TarvoFile"},
      {LR"(HKEY_CLASSES_ROOT\\Wow6432Node\\CLSID\\{0C1A})", kHkeyClassesRoot, L"Wow6432Node\\CLSID\\{0C1A}"},
      {LR"(HKEY_CLASSES_ROOT\\exefile\\shell\\TarvoOpen)", kHkeyClassesRoot, L"exefile\\shell\\TarvoOpen"},
      {LR"(HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\TarvoCC)", kHkeyClassesRoot,
       L"*\\shellex\\ContextMenuHandlers\\TarvoCC"},
      {LR"(HKEY_CLASSES_ROOT\\SystemFileAssociations\\.tvpl)", kHkeyClassesRoot, L"SystemFileAssociations\\.tvpl"},
      {LR"(HKEY_CLASSES_ROOT\\MIME\\Database\\Content Type\\video/x-tarvo)", kHkeyClassesRoot,
       L"MIME\\Database\\Content Type\\video/x-tarvo"},
      {LR"(HKEY_CLASSES_ROOT\\.exefile)", kHkeyClassesRoot, L".exefile"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\tvcc.exe)",
       kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\tvcc.exe"},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{0C1A})",
       kHkeyLocalMachine, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{0C1A}"},
      {LR"(HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\TarvoHotkeys)", kHkeyCurrentUser,
       L"Software\\Microsoft\\Windows\\CurrentVersion\\Run\\TarvoHotkeys"},
  };
  for (const Spelling& c : cases) {
    SCOPED_TRACE(Utf8(c.entry));
    // The key with a value, and a key beside it that must stay.
    const std::size_t cut = c.planted.find_last_of(L'\\');
    // The neighbour shares the parent of the removed key: ...\Services\TarvoSvc gets
    // ...\Services\Other. A path without a separator, such as .exefile, lies directly under the
    // root, so its neighbour is simply Other.
    const std::wstring sibling = cut == std::wstring::npos ? L"Other" : c.planted.substr(0, cut) + L"\\Other";
    m.registry.PlantValue(c.root, c.planted, L"Level");
    m.registry.PlantValue(c.root, sibling, L"Level");
    m.kernel.journal.clear();
    ClearLog();
    EXPECT_EQ(registry.DeleteRegKey(registry.SeperateHKEYandKey(c.entry)), 1);
    // The key must be gone while its neighbour keeps its value, which shows that the removal did
    // not take the protected parent along.
    EXPECT_FALSE(m.registry.KeyExists(c.root, c.planted));
    EXPECT_TRUE(m.registry.ValueExists(c.root, sibling, L"Level"));
    // Exactly one change is allowed, so a removal that also touched another key or view would fail
    // here.
    EXPECT_EQ(m.kernel.journal.size(), 1u);
    EXPECT_EQ(Log().find("Not deleted"), std::string::npos) << Log();
  }
}

// Run and RunOnce are protected as keys, yet programs enter their own values in them, so single
// values there may be removed. Other Windows-owned keys keep their values as well.
TEST_F(ProtectedKeysTest, ValuesOfWindowsKeysStayUnlessTheKeyHoldsTheProductsValues) {
  const struct {
    // Key path and value name in one text; the last part is the value. An entry ending in Run and
    // TarvoTray means the value TarvoTray of the key Run.
    std::wstring entry;
    platform::Handle root;
    std::wstring key;
    std::wstring value;
    std::string reason;  // empty: the value is removed
  } cases[] = {
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\TarvoTray)", kHkeyLocalMachine,
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"TarvoTray", ""},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\TarvoSetup)",
       kHkeyLocalMachine, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce", L"TarvoSetup", ""},
      {LR"(HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\TarvoHotkeys)", kHkeyCurrentUser,
       L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"TarvoHotkeys", ""},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Level)", kHkeyLocalMachine,
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer", L"Level",
       "a Windows-owned key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\SystemStartOptions)", kHkeyLocalMachine,
       L"SYSTEM\\ControlSet001\\Control", L"SystemStartOptions", "a Windows-owned key of HKEY_LOCAL_MACHINE"},
      {LR"(HKEY_CLASSES_ROOT\\\exefile\\IsShortcut)", kHkeyClassesRoot, L"exefile", L"IsShortcut",
       "a Windows-owned key of HKEY_CLASSES_ROOT"},
      {L"HKEY_USERS\\\\" + kUser + LR"(\\Software\\Classes\\.exe\\Content Type)", kHkeyUsers,
       kUser + L"\\Software\\Classes\\.exe", L"Content Type", "a Windows-owned key of HKEY_CLASSES_ROOT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.entry));
    m.registry.PlantValue(c.root, c.key, c.value);
    m.kernel.journal.clear();
    ClearLog();
    // Uses the splitter that yields root, key and value. The protection is then decided on the key
    // part, not on the full text of the entry.
    const int result = registry.DeleteRegKeyValue(registry.SeperateHKEYKeyandVal(c.entry));
    if (c.reason.empty()) {
      EXPECT_EQ(result, 1);
      EXPECT_FALSE(m.registry.ValueExists(c.root, c.key, c.value));
      // One change means that only the value was deleted and the key that held it was left alone.
      EXPECT_EQ(m.kernel.journal.size(), 1u);
    } else {
      EXPECT_EQ(result, 0);
      // The log names the full entry with the value name, although the reason describes the key.
      EXPECT_EQ(Log(), "Error::CDeleteRegistry::DeleteRegKeyValue::Not deleted: " + Utf8(c.entry) + ", " + c.reason +
                           "\r\n");
      EXPECT_TRUE(m.registry.ValueExists(c.root, c.key, c.value));
      EXPECT_TRUE(m.kernel.journal.empty());
    }
  }
}

// The first removable level in each area. The last row uses the user placeholder, which has to be
// resolved to the simulated user's key before the protection is checked.
TEST_F(ProtectedKeysTest, KeysJustBelowTheProtectedOnesAreRemoved) {
  const KeyCase cases[] = {
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Display)", kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Display", ""},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{0C1A})", kHkeyLocalMachine,
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{0C1A}", ""},
      {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\TarvoCC)", kHkeyLocalMachine,
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\TarvoCC", ""},
      {LR"(HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\tvdisp)", kHkeyLocalMachine,
       L"SYSTEM\\CurrentControlSet\\Services\\tvdisp", ""},
      {LR"(HKEY_CLASSES_ROOT\\TarvoCC.Panel)", kHkeyClassesRoot, L"TarvoCC.Panel", ""},
      {LR"(HKEY_CLASSES_ROOT\\.tvpl)", kHkeyClassesRoot, L".tvpl", ""},
      {LR"(HKEY_CLASSES_ROOT\\CLSID\\{0C1A})", kHkeyClassesRoot, L"CLSID\\{0C1A}", ""},
      {LR"(HKEY_CURRENT_USER\\Software\\Tarvo)", kHkeyCurrentUser, L"Software\\Tarvo", ""},
      {LR"(HKEY_CURRENT_CONFIG\\Software\\Tarvo)", kHkeyCurrentConfig, L"Software\\Tarvo", ""},
      {LR"(HKEY_USERS\\S-1-5-21-***\\Software\\Tarvo)", kHkeyUsers, kUser + L"\\Software\\Tarvo", ""},
  };
  // The log is not cleared between the cases, so the single search after the loop covers all of
  // them.
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(Utf8(c.entry));
    m.registry.PlantValue(c.root, c.planted, L"Level");
    EXPECT_EQ(registry.DeleteRegKey(registry.SeperateHKEYandKey(c.entry)), 1);
    EXPECT_FALSE(m.registry.KeyExists(c.root, c.planted));
  }
  EXPECT_EQ(Log().find("Not deleted"), std::string::npos);
}

TEST_F(ProtectedKeysTest, ValuesOfProtectedKeysStayAndThoseBelowGo) {
  m.registry.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir");
  // With an empty key path the value belongs to the root key itself. This prepares the entry that
  // has only a root and a value name.
  m.registry.PlantValue(kHkeyLocalMachine, L"", L"Level");
  m.registry.PlantValue(kHkeyCurrentUser, L"Software", L"Level");
  m.registry.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"TarvoCC");
  EXPECT_EQ(registry.DeleteRegKeyValue(registry.SeperateHKEYKeyandVal(
                LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ProgramFilesDir)")),
            0);
  // With only one part after the root, that part is the value and the key path is empty, so the
  // entry touches the root itself and is refused for that reason.
  EXPECT_EQ(registry.DeleteRegKeyValue(registry.SeperateHKEYKeyandVal(LR"(HKEY_LOCAL_MACHINE\\Level)")), 0);
  // The trailing separator is dropped before the split; otherwise the value name would be empty
  // and Level would be taken for a key. The expected line shows the entry without it.
  EXPECT_EQ(registry.DeleteRegKeyValue(registry.SeperateHKEYKeyandVal(LR"(HKEY_CURRENT_USER\\Software\\Level\\)")), 0);
  // The log is read before the successful removal below, so it holds just the three refusals in
  // the order of the calls.
  EXPECT_EQ(
      Log(),
      logtest::Lines({"Error::CDeleteRegistry::DeleteRegKeyValue::Not deleted: HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Microsoft\\\\Windows"
                          "\\\\CurrentVersion\\\\ProgramFilesDir, a Windows-owned key of HKEY_LOCAL_MACHINE",
                      "Error::CDeleteRegistry::DeleteRegKeyValue::Not deleted: HKEY_LOCAL_MACHINE\\\\Level, the root of "
                          "HKEY_LOCAL_MACHINE",
                      "Error::CDeleteRegistry::DeleteRegKeyValue::Not deleted: HKEY_CURRENT_USER\\\\Software\\\\Level, a "
                          "first-level key of HKEY_CURRENT_USER"}));
  EXPECT_TRUE(
      m.registry.ValueExists(kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir"));
  EXPECT_TRUE(m.registry.ValueExists(kHkeyLocalMachine, L"", L"Level"));
  EXPECT_TRUE(m.registry.ValueExists(kHkeyCurrentUser, L"Software", L"Level"));
  // Run lies directly below CurrentVersion, whose value was refused above, so this shows that the
  // exception belongs to that one key.
  EXPECT_EQ(registry.DeleteRegKeyValue(registry.SeperateHKEYKeyandVal(
                LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\TarvoCC)")),
            1);
  EXPECT_FALSE(
      m.registry.ValueExists(kHkeyLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"TarvoCC"));
}

// The placeholder *** replaces the rest of a user's key name. Under another root, or with no path
// behind it, it could select a whole hive or a top-level key, so such entries are refused.
TEST_F(ProtectedKeysTest, PlaceholderStandsOnlyForAUsersKeyWithAPathAfterIt) {
  // Keys that the wrong entries could hit: S*** read as a prefix would match both SOFTWARE and
  // SYSTEM.
  m.registry.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo", L"Level");
  m.registry.PlantValue(kHkeyLocalMachine, L"SYSTEM\\Tarvo", L"Level");
  m.registry.PlantValue(kHkeyCurrentUser, L"Software\\Tarvo", L"Level");
  const struct {
    std::wstring entry;
    // Either the rule on the placeholder that was broken or, in the last row, the ordinary
    // protection: the placeholder resolves correctly there, but to a first-level key of the user's
    // hive.
    std::string why;
  } cases[] = {
      {LR"(HKEY_LOCAL_MACHINE\\S***)", "the user-key placeholder stands only for a user's key under HKEY_USERS"},
      {LR"(HKEY_LOCAL_MACHINE\\***\\Tarvo)", "the user-key placeholder stands only for a user's key under HKEY_USERS"},
      {LR"(HKEY_CURRENT_USER\\***\\Tarvo)", "the user-key placeholder stands only for a user's key under HKEY_USERS"},
      {LR"(HKEY_USERS\\S-1-5-21-***)", "the user-key placeholder is not followed by a key path"},
      {LR"(HKEY_USERS\\S-1-5-21-***\\)", "the user-key placeholder is not followed by a key path"},
      {LR"(HKEY_USERS\\S-1-5-21-***\\\\)", "the user-key placeholder is not followed by a key path"},
      {LR"(HKEY_USERS\\S-1-5-21-***\\Software)",
       "it resolves to " + Utf8(kUser) + "\\\\Software, a first-level key of a user's hive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.entry));
    ClearLog();
    EXPECT_EQ(registry.DeleteRegKey(registry.SeperateHKEYandKey(c.entry)), 0);
    std::wstring shown = c.entry;
    while (!shown.empty() && shown.back() == L'\\') shown.pop_back();
    const std::string log = Log();
    // The line is searched for instead of comparing the whole log, so further lines written in the
    // same call do not fail the case. The full log is printed if it is not found.
    EXPECT_NE(log.find("Error::CDeleteRegistry::DeleteRegKey::Not deleted: " + Utf8(shown) + ", " + c.why + "\r\n"),
              std::string::npos)
        << log;
  }
  // The journal is not cleared in the loop, so this one check covers all the entries.
  EXPECT_TRUE(m.kernel.journal.empty());
}

TEST_F(ProtectedKeysTest, PlaceholderNeverResolvesToTheDefaultUserNorAClassesKey) {
  // The empty prefix holds every name; only a security identifier is a user's hive.
  const std::wstring classes = kUser + L"_Classes";
  // Three names that an empty prefix would match but that are no user's hive: the default user,
  // the user's classes key, and a name that only begins like a security identifier. The key
  // searched for is planted under these and not under the real user.
  m.registry.PlantKey(kHkeyUsers, L".DEFAULT\\Software\\Tarvo");
  m.registry.PlantKey(kHkeyUsers, classes + L"\\Software\\Tarvo");
  m.registry.PlantKey(kHkeyUsers, L"S-1-5-21-x\\Software\\Tarvo");
  // The real user is chosen although the key does not exist there: the choice depends on the form
  // of the name, not on who has the key.
  EXPECT_EQ(registry.ResolveUserKeyWildcard({L"HKEY_USERS", LR"(***\\Software\\Tarvo)"}),
            kUser + LR"(\\Software\\Tarvo)");
  // Returns 1 because the resolved key does not exist. The loop and the journal check then confirm
  // that the same path under the other three names was not taken in its place.
  EXPECT_EQ(registry.DeleteRegKey(registry.SeperateHKEYandKey(LR"(HKEY_USERS\\***\\Software\\Tarvo)")), 1);
  for (const std::wstring& user : {std::wstring(L".DEFAULT"), classes, std::wstring(L"S-1-5-21-x")})
    EXPECT_TRUE(m.registry.KeyExists(kHkeyUsers, user + L"\\Software\\Tarvo")) << Utf8(user);
  EXPECT_TRUE(m.kernel.journal.empty());
}

// The key SOFTWARE\Tarvo with its subkey Display is left in place and still answered with 1. A
// trailing separator on the entry must not change this and lead to the removal of the whole tree.
TEST_F(ProtectedKeysTest, TrailingSeparatorKeepsTheVendorRule) {
  m.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Display");
  EXPECT_EQ(registry.DeleteRegKey(registry.SeperateHKEYandKey(LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\)")), 1);
  EXPECT_TRUE(m.registry.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Display"));
  EXPECT_TRUE(m.kernel.journal.empty());
}

}  // namespace
