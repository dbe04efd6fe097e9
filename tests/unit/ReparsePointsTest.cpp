// File and folder entries on a machine with junctions and file links: an entry whose
// removal would pass through a link, is one, or (a folder) holds one anywhere inside is
// refused with its reason, and the machine's journal shows that nothing was removed.
#include <gtest/gtest.h>

#include "Machine.h"
#include "common/LogFile.h"
#include "common/Text.h"
#include "removal/CDeleteFiles.h"
#include "removal/ReparsePoints.h"

namespace {

namespace err = platform::err;

using namespace std::string_literals;

const std::string kEntered = "Info::CDeleteFiles::DeleteFiles::Entered DeleteFiles";
const std::string kDriveC = "Info::CommonHelperUtilities::GetOSDrive::C:\\";
const std::string kLink = " is a junction or symbolic link (a reparse point)";

std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

class ReparsePointsTest : public ::testing::Test {
 protected:
  sim::Machine machine;
  std::unique_ptr<platform::ScopedPlatform> guard = machine.Install();
  sim::SimFileSystem& files = machine.files;

  void SetUp() override {
    files.PlantFile(L"C:\\Tarvo\\Data\\inner.bin", "inner");
    files.PlantFile(L"C:\\Keep\\precious.txt", "precious");
    files.PlantFile(L"C:\\Windows\\notepad.exe", "system");
  }
  std::string Log() { return files.Content(LogFilePath()); }
  // The changes the removal made (the log's own writes are not removals).
  std::vector<std::wstring> Removals() const {
    std::vector<std::wstring> out;
    for (const std::wstring& change : machine.kernel.journal)
      if (change.rfind(L"CreateFileW", 0) != 0 && change.rfind(L"SHCreateDirectoryExW", 0) != 0) out.push_back(change);
    return out;
  }
  void TearDown() override { EXPECT_EQ(files.OpenSearchCount(), 0u) << "a search was left open"; }
};

TEST_F(ReparsePointsTest, EntryThatReachesALinkIsRefusedAndNothingIsRemoved) {
  struct Case {
    const char* what;
    bool folder;
    std::wstring link, target;  // planted before the entry runs
    bool fileLink;
    std::wstring entry;
    std::string reason;  // after "it resolves to <path>, "
  };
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
    machine.kernel.journal.clear();
    if (c.fileLink) {
      files.PlantFileLink(c.link, c.target);
    } else {
      files.PlantJunction(c.link, c.target);
    }
    files.PlantFile(LogFilePath(), "");
    const std::vector<std::wstring> before = files.List(L"C:\\");
    CDeleteFiles worker;
    const int result = c.folder ? worker.DeleteDirs({c.entry}) : worker.DeleteFiles({c.entry});
    EXPECT_EQ(result, -1);
    const std::string context = c.folder ? "DeleteDirs" : "DeleteFiles";
    const std::string refused = "Error::CDeleteFiles::" + context + "::Not deleted: " + text::ToUtf8(c.entry) +
                                ", it resolves to C:\\\\" + text::ToUtf8(c.entry) + ", " + c.reason;
    EXPECT_EQ(Log(), c.folder ? Lines({kDriveC, refused}) : Lines({kEntered, kDriveC, refused}));
    EXPECT_EQ(Removals(), std::vector<std::wstring>{});
    EXPECT_EQ(files.List(L"C:\\"), before);
    EXPECT_EQ(files.Content(L"C:\\Keep\\precious.txt"), "precious");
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
  EXPECT_EQ(Removals(), (std::vector<std::wstring>{L"SHFileOperationW delete C:\\Tarvo\\Data\\inner.bin",
                                                   L"SHFileOperationW delete C:\\Tarvo\\Data",
                                                   L"DeleteFileW C:\\Tarvo\\tvpanel.dll"}));
  EXPECT_TRUE(files.Exists(L"C:\\Tarvo\\Other\\link"));
  EXPECT_EQ(files.Content(L"C:\\Keep\\precious.txt"), "precious");
}

TEST_F(ReparsePointsTest, FolderThatCannotBeLookedIntoIsRefused) {
  files.PlantFile(L"C:\\Tarvo\\Data\\sub\\deep.bin", "x");
  machine.kernel.Fail("FindFirstFileW", L"C:\\\\Tarvo\\\\Data\\sub\\*", err::kAccessDenied);
  EXPECT_EQ(ReparsePoints::Reason(L"C:\\\\Tarvo\\\\Data", true),
            L"the folder C:\\\\Tarvo\\\\Data\\sub inside it could not be looked into (error 5)");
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
    EXPECT_EQ(!ReparsePoints::Reason(c.path, false).empty(), c.refused) << text::ToUtf8(c.path);
  }
}

}  // namespace
