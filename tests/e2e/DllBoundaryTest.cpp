// CCleanup through the real Cleanup.dll: the object is allocated here, the
// strings and lists it returns are built in the library and freed here.
#include <gtest/gtest.h>

#include "Cleanup.h"
#include "ContractEnv.h"
#include "Documents.h"
#include "common/LogFile.h"

namespace {

using Strings = std::list<std::wstring>;

class DllBoundary : public contract::ContractTest {};

TEST_F(DllBoundary, ListsBuiltInTheLibraryAreFreedInTheProgram) {
  const std::wstring path = env.Scratch() + L"\\ONDIXCONFIG.XML";
  ASSERT_TRUE(contract::WriteWholeFile(path, fixtures::AsShipped(fixtures::kReaderDocument)));
  for (int round = 0; round < 3; ++round) {
    CCleanup* cleanup = new CCleanup(path);
    ASSERT_EQ(cleanup->ValidateConfigXMLExists(), 1);
    Strings apps = cleanup->GetStandaloneAppInfo();
    EXPECT_EQ(apps, (Strings{L"{8F83EC19-A06B-5E57-A2AB-D78EF320F662}", L"{8F83EC19-A06B-5E57-A2AB-D78EF320F662}"}));
    Strings drivers = cleanup->GetStandaloneDrvInfo();
    ASSERT_EQ(drivers.size(), 4u);
    EXPECT_EQ(drivers.front(), L"{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp");
    // Grow and shrink what the library built: the program's allocator takes it over.
    apps.push_back(std::wstring(300, L'x'));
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
  EXPECT_EQ(contract::ReadWholeFile(LogFilePath()), before);
}

TEST_F(DllBoundary, BrokenDocumentGivesZeroThroughMsxml) {
  const std::wstring path = env.Scratch() + L"\\broken.xml";
  ASSERT_TRUE(contract::WriteWholeFile(path, fixtures::AsShipped(fixtures::kBroken)));
  CCleanup cleanup(path);
  EXPECT_EQ(cleanup.ValidateConfigXMLExists(), 0);
  EXPECT_EQ(cleanup.GetStandaloneAppInfo(), Strings{});
}

}  // namespace
