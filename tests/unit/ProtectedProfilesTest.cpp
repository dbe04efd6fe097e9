// The folders of the people and of the run itself: every profile the machine lists
// (wherever it lies), each profile's data folders, the temporary folder and this run's
// files in it; and the forms a protected folder may be reached by (a share's root, a
// hashed short name, a path that skips Windows' parsing). A refused entry deletes
// nothing (the journal stays empty) and counts as not removed.
#include <gtest/gtest.h>

#include "Machine.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteFiles.h"
#include "removal/ProtectedLocations.h"

namespace {

// Two levels of this key matter. Its subkeys, one per account, hold the path of a profile, while
// the ProfilesDirectory value lies on the key itself and names the folder in which profiles are
// kept.
const std::wstring kProfileList = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
// The expected log is compared whole, so this text keeps its line end. The drive is logged before
// the refusal, also for an entry that begins with a variable.
const std::string kDriveLine = "Info::CommonHelperUtilities::GetOSDrive::C:\\\r\n";

std::string Utf8(const std::wstring& s) { return text::ToUtf8(s); }

// A machine with a second account whose profile lies outside the Users folder, named
// through a variable as Windows writes it, and with something inside every folder a
// refused entry names.
class Profiles {
 public:
  // Members are initialised before this body runs, so the simulated machine is already installed
  // when LogFilePath is asked for below.
  Profiles() {
    m.registry.PlantValue(platform::kHkeyLocalMachine, kProfileList + L"\\S-1-5-21-1111-2222-3333-1001",
                          L"ProfileImagePath", platform::kRegExpandSz,
                          text::ToUtf16Bytes(L"%SystemDrive%\\Profiles\\other"));
    // A file at the end of each path makes the folders above it exist too. Were they absent, an
    // entry that slipped past the check would find nothing to delete, and an empty journal would
    // prove nothing.
    for (const wchar_t* path :
         {L"C:\\Profiles\\other\\NTUSER.DAT", L"C:\\Profiles\\other\\AppData\\LocalLow\\Other\\a.dat",
          L"C:\\Profiles\\other\\AppData\\Local\\Other\\a.dat", L"C:\\Profiles\\other\\AppData\\Roaming\\Other\\a.dat",
          L"C:\\Users\\Another\\AppData\\Local\\Other\\a.dat", L"C:\\Users\\Another\\AppData\\LocalLow\\Other\\a.dat",
          L"C:\\Users\\someone\\AppData\\LocalLow\\Other\\a.dat",
          L"C:\\Windows\\system32\\config\\systemprofile\\AppData\\Local\\a.dat"})
      m.files.PlantFile(path, "x");
    // Names are appended to this path directly, so it has to end with a separator.
    const std::wstring temp = m.files.tempPath;
    // The file entries of kRefused aim at these names, two of them in another spelling:
    // Difxapi.DLL for difxapi.dll, and Dir.txt with a trailing dot.
    for (const wchar_t* name : {L"ONDIXCONFIG.XML", L"difxapi.dll", L"TarvoCleanupUtility.log", L"report.xml",
                                L"report.xml.xsl", L"report.html", L"Dir.txt"})
      m.files.PlantFile(temp + name, "x");
    // This folder is not one of the run's files, so it can show that other content of the
    // temporary folder is still removable.
    m.files.PlantFile(temp + L"Tarvo\\setup.tmp", "x");
    // The loop above gave the log some content. Emptying it lets a test compare the log from its
    // first byte.
    ClearLog();  // the log is one of the run's files
    // Emptied after the planting, so that a change found here later comes from the entries under
    // test.
    m.kernel.journal.clear();
  }
  // The order of these two members matters: the guard is made from the machine and is destroyed
  // before it, so the installed platform does not outlive the machine behind it.
  sim::Machine m;
  std::unique_ptr<platform::ScopedPlatform> guard = m.Install();
  std::string Log() { return m.files.Content(LogFilePath()); }
  void ClearLog() { m.files.PlantFile(LogFilePath(), ""); }
};

// An entry is spelled as the configuration spells it, with doubled separators, so four backslashes
// in a literal are two in the text.
struct Refused {
  std::wstring entry;
  bool folder;           // a folder entry; else a file entry
  // A plain entry gets the drive and a doubled separator in front, so Profiles becomes
  // C:\\Profiles. A variable is replaced by its folder with single separators, and the rest keeps
  // its doubled ones, as in C:\Users\someone\AppData\Local\\Temp.
  std::string resolved;  // the composed path as the line shows it
  std::string reason;
};

// An entry is judged by the folder or file it means, but the log shows the path as composed. So
// Local\\..\\LocalLow is refused as LocalLow, and a different case, a trailing separator or a
// trailing dot does not get an entry past the check, yet each of these stays visible in the
// resolved text.
const Refused kRefused[] = {
    // A profile the profile list names, outside the Users folder, and its data folders.
    {L"Profiles\\\\other", true, "C:\\\\Profiles\\\\other", "a user's profile folder"},
    {L"Profiles", true, "C:\\\\Profiles", "a folder that holds a user's profile folder"},
    {L"Profiles\\\\other\\\\AppData", true, "C:\\\\Profiles\\\\other\\\\AppData", "a user's application-data folder"},
    {L"Profiles\\\\other\\\\AppData\\\\LocalLow", true, "C:\\\\Profiles\\\\other\\\\AppData\\\\LocalLow",
     "a user's application-data folder"},
    {L"profiles\\\\OTHER\\\\appdata\\\\local\\\\", true, "C:\\\\profiles\\\\OTHER\\\\appdata\\\\local\\\\",
     "a user's application-data folder"},
    {L"Profiles\\\\other\\\\AppData\\\\Roaming", true, "C:\\\\Profiles\\\\other\\\\AppData\\\\Roaming",
     "a user's application-data folder"},
    // The system's own profile, under the Windows folder.
    {L"Windows\\\\system32\\\\config\\\\systemprofile\\\\AppData\\\\Local", true,
     "C:\\\\Windows\\\\system32\\\\config\\\\systemprofile\\\\AppData\\\\Local", "a user's application-data folder"},
    // Another account in the Users folder, which the profile list does not name.
    {L"Users\\\\Another\\\\AppData\\\\Local", true, "C:\\\\Users\\\\Another\\\\AppData\\\\Local",
     "a user's application-data folder"},
    {L"Users\\\\Another\\\\AppData\\\\LocalLow", true, "C:\\\\Users\\\\Another\\\\AppData\\\\LocalLow",
     "a user's application-data folder"},
    {L"%LOCALAPPDATA%\\\\..\\\\LocalLow", true, "C:\\Users\\someone\\AppData\\Local\\\\..\\\\LocalLow",
     "a user's application-data folder"},
    // The temporary folder and the run's own files in it.
    {L"%LOCALAPPDATA%\\\\Temp", true, "C:\\Users\\someone\\AppData\\Local\\\\Temp", "the temporary folder"},
    {L"%LOCALAPPDATA%\\\\Temp\\\\ONDIXCONFIG.XML", false,
     "C:\\Users\\someone\\AppData\\Local\\\\Temp\\\\ONDIXCONFIG.XML", "a file of this run"},
    {L"%LOCALAPPDATA%\\\\temp\\\\Difxapi.DLL", false, "C:\\Users\\someone\\AppData\\Local\\\\temp\\\\Difxapi.DLL",
     "a file of this run"},
    {L"%LOCALAPPDATA%\\\\Temp\\\\TarvoCleanupUtility.log", false,
     "C:\\Users\\someone\\AppData\\Local\\\\Temp\\\\TarvoCleanupUtility.log", "a file of this run"},
    {L"%LOCALAPPDATA%\\\\Temp\\\\report.xml", false, "C:\\Users\\someone\\AppData\\Local\\\\Temp\\\\report.xml",
     "a file of this run"},
    {L"%LOCALAPPDATA%\\\\Temp\\\\report.xml.xsl", false,
     "C:\\Users\\someone\\AppData\\Local\\\\Temp\\\\report.xml.xsl", "a file of this run"},
    {L"%LOCALAPPDATA%\\\\Temp\\\\report.html", false, "C:\\Users\\someone\\AppData\\Local\\\\Temp\\\\report.html",
     "a file of this run"},
    {L"%LOCALAPPDATA%\\\\Temp\\\\Dir.txt.", false, "C:\\Users\\someone\\AppData\\Local\\\\Temp\\\\Dir.txt.",
     "a file of this run"},
    // Hashed short names: the first two letters, four hexadecimal digits, a tilde and a number.
    {L"PRA1B2~1", true, "C:\\\\PRA1B2~1", "Program Files (a short name may stand for it)"},
    {L"Windows\\\\SY0F3C~2", true, "C:\\\\Windows\\\\SY0F3C~2", "a system folder (a short name may stand for it)"},
    {L"Profiles\\\\other\\\\AP9D1E~1", true, "C:\\\\Profiles\\\\other\\\\AP9D1E~1",
     "a user's application-data folder (a short name may stand for it)"},
    {L"%LOCALAPPDATA%\\\\TE4B7A~1", true, "C:\\Users\\someone\\AppData\\Local\\\\TE4B7A~1",
     "the temporary folder (a short name may stand for it)"},
};

TEST(ProtectedProfilesTest, EntriesThatNameAProfileOrTheRunsFilesDeleteNothing) {
  // A new machine for each row keeps the log and the journal of one entry out of the next.
  for (const Refused& c : kRefused) {
    SCOPED_TRACE(Utf8(c.entry));
    Profiles p;
    CDeleteFiles worker;
    // A refusal makes the whole call return -1, for files and for folders alike.
    EXPECT_EQ(c.folder ? worker.DeleteDirs({c.entry}) : worker.DeleteFiles({c.entry}), -1);
    const std::string context = c.folder ? "DeleteDirs" : "DeleteFiles";
    // DeleteFiles logs a line on entry and DeleteDirs does not, so the expected start of the log
    // depends on the kind of entry.
    const std::string entered = c.folder ? "" : "Info::CDeleteFiles::DeleteFiles::Entered DeleteFiles\r\n";
    // Comparing the whole log also shows that nothing was logged after the refusal, such as an
    // attempt to delete.
    EXPECT_EQ(p.Log(), entered + kDriveLine + "Error::CDeleteFiles::" + context + "::Not deleted: " + Utf8(c.entry) +
                           ", it resolves to " + c.resolved + ", " + c.reason + "\r\n");
    EXPECT_TRUE(p.m.kernel.journal.empty());
  }
}

TEST(ProtectedProfilesTest, WhatLiesInsideAProfilesDataFoldersIsRemoved) {
  Profiles p;
  // Three entries give 1, not 3: the result is a status for the call and not a count. Each entry
  // lies one level below a folder that is itself refused in kRefused.
  EXPECT_EQ(CDeleteFiles().DeleteDirs({L"Profiles\\\\other\\\\AppData\\\\LocalLow\\\\Other",
                                       L"Users\\\\Another\\\\AppData\\\\Local\\\\Other", L"%LOCALAPPDATA%\\\\Temp\\\\Tarvo"}),
            1);
  // No such file was planted, and the call still returns 1. The name begins with report.xml, so
  // this also shows that a file of the run is matched by its full name and not by its beginning.
  EXPECT_EQ(CDeleteFiles().DeleteFiles({L"%LOCALAPPDATA%\\\\Temp\\\\report.xml.bak"}), 1);
  EXPECT_FALSE(p.m.files.Exists(L"C:\\Profiles\\other\\AppData\\LocalLow\\Other"));
  EXPECT_FALSE(p.m.files.Exists(L"C:\\Users\\Another\\AppData\\Local\\Other"));
  EXPECT_FALSE(p.m.files.Exists(p.m.files.tempPath + L"Tarvo"));
  EXPECT_TRUE(p.m.files.Exists(p.m.files.tempPath + L"report.xml"));
  EXPECT_EQ(p.Log().find("Not deleted"), std::string::npos);
}

TEST(ProtectedProfilesTest, ProfileListIsReadWithItsVariablesExpandedAsWindowsExpandsThem) {
  Profiles p;
  // The registry type is a parameter because the rows below differ in it: one path is stored as
  // plain text, the others as text with variables.
  const auto plant = [&p](const std::wstring& sid, const std::wstring& path, std::uint32_t type) {
    p.m.registry.PlantValue(platform::kHkeyLocalMachine, kProfileList + L"\\" + sid, L"ProfileImagePath", type,
                            text::ToUtf16Bytes(path));
  };
  plant(L"S-1-5-21-1-2-3-1002", L"%SYSTEMDRIVE%\\Home\\third", platform::kRegExpandSz);  // names are case-blind
  plant(L"S-1-5-21-1-2-3-1003", L"D:\\Accounts\\fourth", platform::kRegSz);
  plant(L"S-1-5-21-1-2-3-1004", L"%NoSuchVariable%\\fifth", platform::kRegExpandSz);  // stays as written
  // This value covers accounts without a subkey of their own: a direct child of C:\People counts
  // as a profile folder, though no profile named anyone is listed.
  p.m.registry.PlantValue(platform::kHkeyLocalMachine, kProfileList, L"ProfilesDirectory", platform::kRegExpandSz,
                          text::ToUtf16Bytes(L"%SystemDrive%\\People"));
  // The table is built after the planting, because it takes the profile list from the machine.
  const ProtectedLocations table = ProtectedLocations::OfThisMachine();
  EXPECT_EQ(table.FolderReason(L"C:\\Home\\third"), L"a user's profile folder");
  EXPECT_EQ(table.FolderReason(L"D:\\Accounts\\fourth\\AppData\\Roaming"), L"a user's application-data folder");
  EXPECT_EQ(table.FolderReason(L"C:\\People\\anyone"), L"a user's profile folder");
  EXPECT_EQ(table.FolderReason(L"C:\\People\\anyone\\AppData\\LocalLow"), L"a user's application-data folder");
  // Protection does not spread to everything below a profile: a folder inside Documents may still
  // be deleted.
  EXPECT_EQ(table.FolderReason(L"C:\\People\\anyone\\Documents\\Tarvo"), L"");
  EXPECT_EQ(table.FolderReason(L"C:\\Home\\third\\Documents\\Tarvo"), L"");
  // The unknown variable is not replaced by nothing or by the drive, so this path matches no
  // listed profile.
  EXPECT_EQ(table.FolderReason(L"C:\\fifth"), L"");
  // Reading the list opens registry keys, and each of them has to be closed again.
  EXPECT_EQ(p.m.registry.OpenHandleCount(), 0u);
}

TEST(ProtectedProfilesTest, AProfileListThatCannotBeReadStillLeavesTheUsersFolderProtected) {
  Profiles p;
  // The failure is tied to the call and to the full key path, so it strikes the opening of the
  // profile list itself.
  p.m.kernel.Fail("RegOpenKeyExW", L"HKEY_LOCAL_MACHINE\\" + kProfileList, platform::err::kAccessDenied);
  const ProtectedLocations table = ProtectedLocations::OfThisMachine();
  // This folder was known from the profile list alone, so its protection goes with the list. The
  // two checks below rest on other sources and still hold.
  EXPECT_EQ(table.FolderReason(L"C:\\Profiles\\other"), L"");
  EXPECT_EQ(table.FolderReason(L"C:\\Users\\Another\\AppData\\LocalLow"), L"a user's application-data folder");
  EXPECT_EQ(table.FolderReason(L"C:\\Users\\someone\\AppData\\Local\\Temp\\report.html"), L"a file of this run");
}

TEST(ProtectedProfilesTest, ShareRootsAndPathsThatSkipWindowsParsingAreJudgedAsTheFolderTheyName) {
  Profiles p;
  const ProtectedLocations table = ProtectedLocations::OfThisMachine();
  const struct {
    std::wstring path;
    std::wstring reason;
  } cases[] = {
      {L"\\\\server\\share", L"a drive root"},
      {L"\\\\server\\share\\", L"a drive root"},
      {L"//server/share/", L"a drive root"},
      {L"\\\\server\\share\\Tarvo\\..", L"a drive root"},
      {L"\\\\server", L"a drive root"},
      {L"\\\\?\\UNC\\server\\share", L"a drive root"},
      {L"\\\\?\\C:\\", L"a drive root"},
      {L"\\\\?\\C:\\Windows", L"the Windows folder"},
      {L"\\\\.\\C:\\Program Files", L"Program Files"},
      {L"\\\\?\\C:\\Users\\Another\\AppData", L"a user's application-data folder"},
      {L"\\\\server\\share\\Tarvo", L""},
      {L"\\\\?\\C:\\Program Files\\Tarvo", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(table.FolderReason(c.path), c.reason) << Utf8(c.path);
}

TEST(ProtectedProfilesTest, AKnownFolderOnAShareKeepsTheShareAndItsFolder) {
  // Folder redirection puts the roaming folder on a server.
  Profiles p;
  // The roaming folder is now the root of a share, so %APPDATA% on its own resolves to a place
  // that may not be deleted.
  p.m.files.appData = L"\\\\server\\share";
  p.m.files.PlantFile(L"\\\\server\\share\\Other\\a.dat", "x");
  p.m.kernel.journal.clear();
  // Four ways to the same root: the variable alone, with a trailing separator, by way of a
  // subfolder and back, and with a step up that cannot leave the share.
  for (const std::wstring& entry : {std::wstring(L"%APPDATA%"), std::wstring(L"%APPDATA%\\\\"),
                                    std::wstring(L"%APPDATA%\\\\Other\\\\.."), std::wstring(L"%APPDATA%\\\\..")}) {
    SCOPED_TRACE(Utf8(entry));
    // Without this, the refusal logged for an earlier entry could satisfy the search made for a
    // later one.
    p.ClearLog();
    EXPECT_EQ(CDeleteFiles().DeleteDirs({entry}), -1);
    // The text is checked up to the entry, which leaves the resolved path and the reason open.
    EXPECT_NE(p.Log().find("Error::CDeleteFiles::DeleteDirs::Not deleted: " + Utf8(entry)), std::string::npos)
        << p.Log();
  }
  // This has to be checked before the next call, which really removes a folder.
  EXPECT_TRUE(p.m.kernel.journal.empty());
  EXPECT_EQ(CDeleteFiles().DeleteDirs({L"%APPDATA%\\\\Other"}), 1);
  EXPECT_FALSE(p.m.files.Exists(L"\\\\server\\share\\Other"));
}

}  // namespace
