// CCleanup through the real Cleanup.dll: the object is allocated here, the
// strings and lists it returns are built in the library and freed here.
#include <gtest/gtest.h>

#include "Cleanup.h"
#include "ContractEnv.h"
#include "Documents.h"
#include "Links.h"
#include "RegistryScratch.h"
#include "common/LogFile.h"
#include "text/Text.h"

namespace {

using Strings = std::list<std::wstring>;

// Runs CCleanup across the library boundary, checking both memory ownership and results. Each case
// builds its input under the scratch folder, constructs CCleanup on a document path and calls
// ValidateConfigXMLExists before asking for lists or a cleanup. The log file is shared state that
// outlasts a single object, so cases that check it first note its content or size and then compare
// against that.
class DllBoundary : public contract::ContractTest {};

TEST_F(DllBoundary, ListsBuiltInTheLibraryAreFreedInTheProgram) {
  const std::wstring path = env.Scratch() + L"\\ONDIXCONFIG.XML";
  ASSERT_TRUE(contract::WriteWholeFile(path, fixtures::AsShipped(fixtures::kReaderDocument)));
  for (int round = 0; round < 3; ++round) {
    CCleanup* cleanup = new CCleanup(path);
    ASSERT_EQ(cleanup->ValidateConfigXMLExists(), 1);
    Strings apps = cleanup->GetStandaloneAppInfo();
    // The same id is expected twice: the list keeps one entry per application and does not merge
    // duplicates.
    EXPECT_EQ(apps, (Strings{L"{8F83EC19-A06B-5E57-A2AB-D78EF320F662}", L"{8F83EC19-A06B-5E57-A2AB-D78EF320F662}"}));
    Strings drivers = cleanup->GetStandaloneDrvInfo();
    // This must be an assertion that stops the case, because front() on an empty list is
    // undefined.
    ASSERT_EQ(drivers.size(), 4u);
    EXPECT_EQ(drivers.front(), L"{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp");
    // Grow and shrink what the library built: the program's allocator takes it over.
    apps.push_back(std::wstring(300, L'x'));
    // Growing by 500 characters outruns the string's existing buffer, so the one obtained in the
    // library is released here and replaced by one allocated here.
    drivers.front().append(500, L'y');
    drivers.clear();
    delete cleanup;
  }
}

TEST_F(DllBoundary, MissingDocumentGivesZeroAndNoLine) {
  const std::string before = contract::ReadWholeFile(LogFilePath());
  CCleanup* cleanup = new CCleanup(env.Scratch() + L"\\absent.xml");
  EXPECT_EQ(cleanup->ValidateConfigXMLExists(), 0);
  delete cleanup;
  // The whole file is compared, so even one line logged for the absent document fails the case.
  EXPECT_EQ(contract::ReadWholeFile(LogFilePath()), before);
}

TEST_F(DllBoundary, BrokenDocumentGivesZeroThroughMsxml) {
  const std::wstring path = env.Scratch() + L"\\broken.xml";
  ASSERT_TRUE(contract::WriteWholeFile(path, fixtures::AsShipped(fixtures::kBroken)));
  CCleanup cleanup(path);
  EXPECT_EQ(cleanup.ValidateConfigXMLExists(), 0);
  // The getter is called although loading failed: it must still return an empty list.
  EXPECT_EQ(cleanup.GetStandaloneAppInfo(), Strings{});
}

// Wine's shell follows a link inside a folder it deletes (into the target, which it empties
// and removes): the shipped library must never hand it such a folder.
TEST_F(DllBoundary, CleanupLeavesWhatAJunctionInsideANamedFolderPointsAt) {
  const std::wstring base = env.Scratch();
  const std::wstring holder = base + L"\\holder", outside = base + L"\\outside";
  auto& files = platform::FileSystemPort();
  ASSERT_EQ(files.SHCreateDirectoryExW(holder), 0);
  ASSERT_EQ(files.SHCreateDirectoryExW(outside), 0);
  ASSERT_TRUE(contract::WriteWholeFile(holder + L"\\inner.bin", "inner"));
  ASSERT_TRUE(contract::WriteWholeFile(outside + L"\\keep.txt", "keep"));
  contract::Links links(env);
  ASSERT_TRUE(links.Junction(holder + L"\\link", outside));

  const std::wstring entry = contract::Doubled(holder.substr(3));
  const std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ROOT>\n  <TarvoApplications>\n"
                               "    <Applications Key=\"TarvoLinked\" id=\"{5B2D7E41-0C9A-5F36-B8E2-7A4C1D9F3E60}\" "
                               "productver=\"1.0\" size=\"1\">\n      <DIRECTORIES>\n        <DIRECTORY>" +
                               text::ToUtf8(entry) +
                               "</DIRECTORY>\n      </DIRECTORIES>\n    </Applications>\n  </TarvoApplications>\n</ROOT>\n";
  const std::wstring path = base + L"\\ONDIXCONFIG.XML";
  ASSERT_TRUE(contract::WriteWholeFile(path, fixtures::AsShipped(document)));
  // Only text past this offset is searched, so lines from earlier runs cannot satisfy the check.
  const std::size_t logStart = contract::ReadWholeFile(LogFilePath()).size();
  CCleanup cleanup(path);
  ASSERT_EQ(cleanup.ValidateConfigXMLExists(), 1);
  EXPECT_EQ(cleanup.PerformCleanup({}), -1);

  // Rebuilds the path as the log prints it: the three-character drive prefix, one more backslash,
  // then the entry.
  const std::string composed = text::ToUtf8(holder.substr(0, 3) + L"\\" + entry);
  const std::string log = contract::ReadWholeFile(LogFilePath()).substr(logStart);
  EXPECT_NE(log.find("Error::CDeleteFiles::DeleteDirs::Not deleted: " + text::ToUtf8(entry) + ", it resolves to " +
                     composed + ", " + composed + "\\link inside it is a junction or symbolic link (a reparse point)\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(contract::ReadWholeFile(outside + L"\\keep.txt"), "keep");
  // The holder's own file must survive too: the folder is refused before anything in it is
  // deleted, not abandoned halfway at the link.
  EXPECT_EQ(contract::ReadWholeFile(holder + L"\\inner.bin"), "inner");
}

}  // namespace
