// File and folder entries on a machine with junctions and file links: an entry whose
// removal would pass through a link, is one, or (a folder) holds one anywhere inside is
// refused with its reason, and the machine's journal shows that nothing was removed.
#include <gtest/gtest.h>

#include <functional>

#include "Machine.h"
#include "LogLines.h"
#include "SimMachineFixture.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteFiles.h"
#include "removal/ReparsePoints.h"

namespace {

namespace err = platform::err;

using namespace std::string_literals;

// These texts carry no line ends, since the expected log is put together by Lines.
const std::string kEntered = "Info::CDeleteFiles::DeleteFiles::Entered DeleteFiles";
const std::string kDriveC = "Info::CommonHelperUtilities::GetOSDrive::C:\\";
// The leading space lets this follow each of the three openings used below: "which", "the folder
// ... on its way" and "... inside it".
const std::string kLink = " is a junction or symbolic link (a reparse point)";

using logtest::Lines;

class ReparsePointsTest : public simtest::MachineTest {
 protected:
  // A short name for the file system of the base class's machine. The base is built first, so the
  // reference is valid from the start.
  sim::SimFileSystem& files = machine.files;

  void SetUp() override {
    // One file to be removed with its folder, and two that lie where the links lead. If a removal
    // followed a link, the second or third would be lost.
    files.PlantFile(L"C:\\Tarvo\\Data\\inner.bin", "inner");
    files.PlantFile(L"C:\\Keep\\precious.txt", "precious");
    files.PlantFile(L"C:\\Windows\\notepad.exe", "system");
  }
  std::string Log() { return files.Content(LogFilePath()); }
  // The changes the removal made (the log's own writes are not removals).
  std::vector<std::wstring> Removals() const {
    std::vector<std::wstring> out;
    // A search backwards from position 0 can match only at the start, so this drops the changes
    // that begin with one of the two names. A deletion whose path merely contains such a name is
    // kept.
    for (const std::wstring& change : machine.kernel.journal)
      if (change.rfind(L"CreateFileW", 0) != 0 && change.rfind(L"SHCreateDirectoryExW", 0) != 0) out.push_back(change);
    return out;
  }
};

TEST_F(ReparsePointsTest, EntryThatReachesALinkIsRefusedAndNothingIsRemoved) {
  // The link is planted as a junction or as a file link according to fileLink, while folder
  // chooses the call that receives the entry.
  struct Case {
    const char* what;
    bool folder;
    std::wstring link, target;  // planted before the entry runs
    bool fileLink;
    std::wstring entry;
    std::string reason;  // after "it resolves to <path>, "
  };
  // The reasons show how a path was put together. The entry keeps its doubled separators, and
  // names found by looking inside are added with single ones, as in C:\\Tarvo\\Data\link. A link
  // on the way is named by its own path, and an entry that is itself a link is called "which".
  const Case cases[] = {
      {"a folder holding a junction to a folder outside it", true, L"C:\\Tarvo\\Data\\link", L"C:\\Keep", false,
       L"Tarvo\\\\Data", "C:\\\\Tarvo\\\\Data\\link inside it" + kLink},
      {"a junction deep inside the folder", true, L"C:\\Tarvo\\Data\\a\\b\\link", L"C:\\Windows", false,
       L"Tarvo\\\\Data", "C:\\\\Tarvo\\\\Data\\a\\b\\link inside it" + kLink},
      {"a file link inside the folder", true, L"C:\\Tarvo\\Data\\precious.txt", L"C:\\Keep\\precious.txt", true,
       L"Tarvo\\\\Data", "C:\\\\Tarvo\\\\Data\\precious.txt inside it" + kLink},
      {"a folder entry that is itself a junction", true, L"C:\\Tarvo\\Cache", L"C:\\Keep", false,
       L"Tarvo\\\\Cache", "which" + kLink},
      // The text passes the protected-location check; Windows reads it as C:\Windows.
      {"a folder entry through a junction to the drive root", true, L"C:\\Tarvo\\Root", L"C:\\", false,
       L"Tarvo\\\\Root\\\\Windows", "the folder C:\\\\Tarvo\\\\Root on its way" + kLink},
      {"a file entry that is a file link", false, L"C:\\Tarvo\\tvpanel.dll", L"C:\\Keep\\precious.txt", true,
       L"Tarvo\\\\tvpanel.dll", "which" + kLink},
      {"a file entry through a junction", false, L"C:\\Tarvo\\Shared", L"C:\\Windows", false,
       L"Tarvo\\\\Shared\\\\notepad.exe", "the folder C:\\\\Tarvo\\\\Shared on its way" + kLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One machine serves all the cases, so the journal and the log are reset for each.
    machine.kernel.journal.clear();
    if (c.fileLink) {
      files.PlantFileLink(c.link, c.target);
    } else {
      files.PlantJunction(c.link, c.target);
    }
    files.PlantFile(LogFilePath(), "");
    // Taken after the link and the empty log are in place, so the comparison below also shows that
    // the link itself was left alone.
    const std::vector<std::wstring> before = files.List(L"C:\\");
    CDeleteFiles worker;
    const int result = c.folder ? worker.DeleteDirs({c.entry}) : worker.DeleteFiles({c.entry});
    EXPECT_EQ(result, -1);
    const std::string context = c.folder ? "DeleteDirs" : "DeleteFiles";
    // The entry has no variable, so its resolved path is the drive, a doubled separator and the
    // entry as written.
    const std::string refused = "Error::CDeleteFiles::" + context + "::Not deleted: " + text::ToUtf8(c.entry) +
                                ", it resolves to C:\\\\" + text::ToUtf8(c.entry) + ", " + c.reason;
    EXPECT_EQ(Log(), c.folder ? Lines({kDriveC, refused}) : Lines({kEntered, kDriveC, refused}));
    // The journal would show a removal even if the listing afterwards looked the same, and the
    // listing would show a loss that the journal did not name.
    EXPECT_EQ(Removals(), std::vector<std::wstring>{});
    EXPECT_EQ(files.List(L"C:\\"), before);
    EXPECT_EQ(files.Content(L"C:\\Keep\\precious.txt"), "precious");
    // Three cases use the same folder, so a link left behind could be the one found in a later
    // case and give the wrong reason.
    files.Remove(c.link);
  }
}

TEST_F(ReparsePointsTest, FoldersAndFilesWithoutLinksAreRemovedAsBefore) {
  // A junction elsewhere on the machine changes nothing for an entry that does not reach it.
  files.PlantJunction(L"C:\\Tarvo\\Other\\link", L"C:\\Keep");
  files.PlantFile(L"C:\\Tarvo\\tvpanel.dll", "x");
  CDeleteFiles worker;
  EXPECT_EQ(worker.DeleteDirs({L"Tarvo\\\\Data"}), 1);
  EXPECT_EQ(worker.DeleteFiles({L"Tarvo\\\\tvpanel.dll"}), 1);
  // The order is part of the expectation: a folder's content goes before the folder. Folders are
  // removed through SHFileOperationW and single files through DeleteFileW, and the journal shows
  // single separators although the entries had doubled ones.
  EXPECT_EQ(Removals(), (std::vector<std::wstring>{L"SHFileOperationW delete C:\\Tarvo\\Data\\inner.bin",
                                                   L"SHFileOperationW delete C:\\Tarvo\\Data",
                                                   L"DeleteFileW C:\\Tarvo\\tvpanel.dll"}));
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\Other\\link"));
  EXPECT_EQ(files.Content(L"C:\\Keep\\precious.txt"), "precious");
}

TEST_F(ReparsePointsTest, FolderThatCannotBeLookedIntoIsRefused) {
  files.PlantFile(L"C:\\Tarvo\\Data\\sub\\deep.bin", "x");
  // The failure is tied to the exact search text, so it has to be spelled as the look inside
  // composes it: the given path unchanged, then a single separator, the subfolder and the pattern.
  machine.kernel.Fail("FindFirstFileW", L"C:\\\\Tarvo\\\\Data\\sub\\*", err::kAccessDenied);
  // A folder that cannot be listed might hold a link, so the failure is itself a reason to refuse.
  // The second argument asks for the look inside a folder.
  EXPECT_EQ(ReparsePoints::Reason(L"C:\\\\Tarvo\\\\Data", true),
            L"the folder C:\\\\Tarvo\\\\Data\\sub inside it could not be looked into (error 5)");
  // A call that raises, rather than returning an error, also ends as a reason and does not reach
  // the caller. It strikes at C:\Tarvo, on the way to the entry.
  machine.kernel.Raise("GetFileAttributesW", L"C:\\Tarvo");
  EXPECT_EQ(ReparsePoints::Reason(L"C:\\Tarvo\\Data", true), L"what it holds could not be looked at");
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\Data\\sub\\deep.bin"));
}

TEST_F(ReparsePointsTest, WayIsReadFromBelowTheRootAsWindowsReadsIt) {
  files.PlantJunction(L"C:\\Tarvo\\Link", L"C:\\Keep");
  struct Case {
    std::wstring path;
    bool refused;
  };
  // The s suffix keeps the characters after an embedded null in the string. The text before the
  // null decides: one path ends at Link and is refused, the other ends at C:\Tarvo and is not.
  // Linked shows that whole names are compared, and the missing folder shows that an absent name
  // is no reason to refuse.
  const Case cases[] = {
      {L"C:\\Tarvo\\Link", true},
      {L"C:\\Tarvo\\Link\\", true},
      {L"C:/Tarvo/Link/precious.txt", true},
      {L"C:\\\\Tarvo\\\\Link\\\\precious.txt", true},
      // Read up to the first null, as Windows reads a path.
      {L"C:\\Tarvo\\Link\0x"s, true},
      {L"C:\\Tarvo\0\\Link\\x"s, false},
      {L"C:\\Tarvo\\Linked\\x", false},
      {L"C:\\Tarvo", false},
      {L"C:\\", false},
      {L"C:\\Tarvo\\Missing\\x", false},
  };
  for (const Case& c : cases) {
    // An empty reason means that the path may be removed. With false, the path and its way are
    // checked but no folder is looked into.
    EXPECT_EQ(!ReparsePoints::Reason(c.path, false).empty(), c.refused) << text::ToUtf8(c.path);
  }
}

// A file system whose listings a test writes: `listing(folder)` gives the names (and
// attributes) of a search in `folder`; everything else is the simulated machine's.
class ScriptedListings : public sim::SimFileSystem {
 public:
  using Listing = std::function<std::vector<platform::FindData>(const std::wstring& folder)>;
  ScriptedListings(sim::Kernel& kernel, Listing listing) : SimFileSystem(kernel), listing_(std::move(listing)) {}
  // Counts searches begun, including those that find nothing, so a test can put a limit on the
  // walk.
  std::size_t searches = 0;

  platform::Handle FindFirstFileW(const std::wstring& pattern, platform::FindData& data) override {
    ++searches;
    // The pattern ends in a separator and a mask, so C:\Tarvo\* gives the folder C:\Tarvo.
    std::vector<platform::FindData> entries = listing_(pattern.substr(0, pattern.find_last_of(L'\\')));
    // An empty listing is a failed search: no handle is handed out and nothing is recorded as
    // open.
    if (entries.empty()) {
      SetLastError(2);
      return platform::kInvalidHandle;
    }
    // The first entry is copied out before the list is moved into the table, and the stored
    // position starts at 1 because entry 0 has been delivered.
    data = entries[0];
    const platform::Handle h = next_++;
    open_[h] = {std::move(entries), 1};
    return h;
  }
  bool FindNextFileW(platform::Handle find, platform::FindData& data) override {
    // The names are bound by reference, so advancing the position changes the stored search and
    // not a copy. A handle that is not open makes at() throw.
    auto& [entries, next] = open_.at(find);
    if (next >= entries.size()) {
      SetLastError(18);
      return false;
    }
    data = entries[next++];
    return true;
  }
  // Closing the same handle twice returns false the second time, since its record is gone.
  bool FindClose(platform::Handle find) override { return open_.erase(find) == 1; }
  std::size_t Open() const { return open_.size(); }

 private:
  // The error code goes to the installed platform, so this class needs a ScopedPlatform in force
  // while it is searched.
  void SetLastError(std::uint32_t code) { platform::SystemPort().SetLastError(code); }
  Listing listing_;
  platform::Handle next_ = 0x5000;
  std::map<platform::Handle, std::pair<std::vector<platform::FindData>, std::size_t>> open_;
};

// Counts separators, so C:\Tarvo\d is 1. The path needs single separators and at least one of
// them; with none the subtraction would wrap around.
std::size_t Depth(const std::wstring& folder) {
  return static_cast<std::size_t>(std::count(folder.begin(), folder.end(), L'\\')) - 1;  // C:\Tarvo is 0
}

TEST(ReparsePointsBounds, ListingsThatNeverEndAreRefusedAtTheirBound) {
  const platform::FindData kFolder{platform::kFileAttributeDirectory, L"d"};
  const platform::FindData kFile{platform::kFileAttributeArchive, L"f.bin"};
  // C:\Tarvo followed by 129 folders, the first depth that is refused.
  const std::wstring deep = L"C:\\Tarvo" + [] {
    std::wstring p;
    for (int i = 0; i < 129; ++i) p += L"\\d";
    return p;
  }();
  struct Case {
    const char* what;
    ScriptedListings::Listing listing;
    std::wstring reason;
  };
  // The bounds are tested in pairs, the last size accepted and the first refused. With a subfolder
  // in every listing down to depth 127, the deepest folder lies at 128 and is accepted; without
  // that stop the walk meets one at 129. For entries the pair is 100000 and 100001, all in one
  // folder.
  const Case cases[] = {
      // Each listing names the folder itself, its parent and nothing: none is entered.
      {"names that are no thing in the folder",
       [&](const std::wstring&) {
         return std::vector<platform::FindData>{{platform::kFileAttributeDirectory, L""},
                                                {platform::kFileAttributeDirectory, L"."},
                                                {platform::kFileAttributeDirectory, L".."},
                                                kFile};
       },
       L""},
      {"a tree exactly as deep as is looked into",
       [&](const std::wstring& folder) {
         return Depth(folder) < 128 ? std::vector<platform::FindData>{kFile, kFolder} : std::vector<platform::FindData>{kFile};
       },
       L""},
      {"a folder in every folder, without end",
       [&](const std::wstring&) { return std::vector<platform::FindData>{kFile, kFolder}; },
       L"the folder " + deep + L" inside it lies more than 128 folders deep, deeper than is looked into"},
      {"a folder of exactly as many entries as are looked at",
       [&](const std::wstring& folder) {
         return Depth(folder) == 0 ? std::vector<platform::FindData>(100000, kFile) : std::vector<platform::FindData>{};
       },
       L""},
      {"one entry more",
       [&](const std::wstring& folder) {
         return Depth(folder) == 0 ? std::vector<platform::FindData>(100001, kFile) : std::vector<platform::FindData>{};
       },
       L"it holds more than 100000 files and folders, more than are looked at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Machine machine;
    // The scripted file system stands in for the machine's own, while the other ports stay as they
    // are. The guard is declared last, so it is gone before the objects it refers to.
    ScriptedListings files(machine.kernel, c.listing);
    // Only the searches are scripted, so the starting folder has to exist for the other calls.
    files.PlantDir(L"C:\\Tarvo");
    platform::Platform ports = machine.Ports();
    ports.fileSystem = &files;
    platform::ScopedPlatform guard(ports);
    EXPECT_EQ(ReparsePoints::Reason(L"C:\\Tarvo", true), c.reason);
    // A walk that stops early at a bound still has to close the searches it began.
    EXPECT_EQ(files.Open(), 0u) << "a search was left open";
    // Listing depths 0 to 128 takes 129 searches, so this limit shows that an endless tree is not
    // followed further.
    EXPECT_LE(files.searches, 130u);
  }
}

TEST_F(ReparsePointsTest, FolderDeeperThanIsLookedIntoIsRefusedAndKept) {
  std::wstring below;  // 129 folders, one more than is looked into
  for (int i = 0; i < 129; ++i) below += L"\\d";
  // The file in the deepest folder makes the whole chain exist, and its survival is checked at the
  // end.
  files.PlantFile(L"C:\\Tarvo\\Deep" + below + L"\\bottom.bin", "x");
  files.PlantFile(LogFilePath(), "");
  machine.kernel.journal.clear();
  CDeleteFiles worker;
  EXPECT_EQ(worker.DeleteDirs({L"Tarvo\\\\Deep"}), -1);
  // Deep itself counts as depth 0, so the 129th folder below it is the one named in the reason.
  EXPECT_EQ(Log(), Lines({kDriveC, "Error::CDeleteFiles::DeleteDirs::Not deleted: Tarvo\\\\Deep, it resolves to "
                                   "C:\\\\Tarvo\\\\Deep, the folder C:\\\\Tarvo\\\\Deep" +
                                       text::ToUtf8(below) +
                                       " inside it lies more than 128 folders deep, deeper than is looked into"}));
  EXPECT_EQ(Removals(), std::vector<std::wstring>{});
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\Deep" + below + L"\\bottom.bin"));
}

TEST_F(ReparsePointsTest, FolderPlantedWithDoubledSeparatorsIsLookedIntoOnceAndRemoved) {
  // The configuration's own spelling: every name of the tree is listed by its name, so the
  // look inside ends and the folder goes.
  files.PlantFile(L"C:\\Program Files\\\\Tarvo\\\\Panel\\\\panel.exe", "x");
  files.PlantDir(L"C:\\Program Files\\\\Tarvo\\\\Cache\\\\");
  EXPECT_EQ(ReparsePoints::Reason(L"C:\\\\Program Files\\\\Tarvo", true), L"");
  CDeleteFiles worker;
  EXPECT_EQ(worker.DeleteDirs({L"Program Files\\\\Tarvo"}), 1);
  // Asked for with single separators, so a folder left under either spelling would be found.
  EXPECT_FALSE(files.Exists(L"C:\\Program Files\\Tarvo"));
  // The parent folder has to survive the removal of the one folder in it.
  EXPECT_TRUE(files.Exists(L"C:\\Program Files"));
}

}  // namespace
