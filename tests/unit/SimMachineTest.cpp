// What the simulated machine enforces where Windows does, beyond the port contracts:
// driver packages that devices use, open searches, and the DOM's asynchronous load.
#include <gtest/gtest.h>

#include "Documents.h"
#include "Machine.h"
#include "ParseXML.h"
#include "common/LogFile.h"

namespace {

class SimMachineTest : public ::testing::Test {
 protected:
  sim::Machine m;
  std::unique_ptr<platform::ScopedPlatform> guard = m.Install();
};

TEST_F(SimMachineTest, PackageAPresentDeviceUsesGoesOnlyWhenForced) {
  const std::string inf = "[Version]\r\nProvider=Tarvo\r\n";
  const std::wstring published = m.driverPackages.PlantPackage(L"tvdisp.inf_amd64_1", L"tvdisp.inf", inf);
  const std::wstring folder = m.driverPackages.StoreFolder() + L"\\tvdisp.inf_amd64_1";
  m.driverPackages.PlantDeviceUsing(published);
  bool reboot = true;
  EXPECT_EQ(m.driverPackages.DriverPackageUninstallW(folder + L"\\tvdisp.inf", 0, reboot),
            platform::kErrorInfInUseByDevices);
  EXPECT_FALSE(reboot);
  EXPECT_TRUE(m.files.Exists(published));
  EXPECT_TRUE(m.files.Exists(folder));
  EXPECT_EQ(m.driverPackages.DriverPackageUninstallW(folder + L"\\tvdisp.inf", platform::kDriverPackageSilent, reboot),
            platform::kErrorInfInUseByDevices);
  EXPECT_EQ(m.driverPackages.DriverPackageUninstallW(folder + L"\\tvdisp.inf", platform::kDriverPackageForce, reboot),
            0u);
  EXPECT_FALSE(m.files.Exists(published));
  EXPECT_FALSE(m.files.Exists(folder));
  EXPECT_EQ(m.driverPackages.flagsSeen,
            (std::vector<std::uint32_t>{0, platform::kDriverPackageSilent, platform::kDriverPackageForce}));
}

TEST_F(SimMachineTest, OpenSearchesAreCountedUntilClosed) {
  m.files.PlantFile(L"C:\\Tarvo\\a.inf", "x");
  platform::FindData data;
  const platform::Handle first = m.files.FindFirstFileW(L"C:\\Tarvo\\*", data);
  const platform::Handle second = m.files.FindFirstFileW(L"C:\\Tarvo\\a*", data);
  EXPECT_EQ(m.files.OpenSearchCount(), 2u);
  EXPECT_EQ(m.files.FindFirstFileW(L"C:\\Tarvo\\none*", data), platform::kInvalidHandle);
  EXPECT_EQ(m.files.OpenSearchCount(), 2u);
  EXPECT_TRUE(m.files.FindClose(first));
  EXPECT_FALSE(m.files.FindClose(first));
  EXPECT_EQ(m.files.OpenSearchCount(), 1u);
  EXPECT_TRUE(m.files.FindClose(second));
  EXPECT_EQ(m.files.OpenSearchCount(), 0u);
}

TEST_F(SimMachineTest, LoadThatIsNotSynchronousLeavesTheDocumentEmpty) {
  const std::wstring path = m.files.tempPath + L"doc.xml";
  m.files.PlantFile(path, fixtures::AsShipped(fixtures::kReaderDocument));
  for (const bool synchronous : {false, true}) {
    SCOPED_TRACE(synchronous ? "synchronous" : "left asynchronous, as MSXML starts");
    std::unique_ptr<platform::XmlDocument> doc;
    ASSERT_EQ(m.xml.CreateDomDocument60(doc), platform::hr::kOk);
    if (synchronous) {
      ASSERT_EQ(doc->put_async(false), platform::hr::kOk);
    }
    bool ok = false;
    EXPECT_EQ(doc->load(path, ok), platform::hr::kOk);
    EXPECT_TRUE(ok);
    std::unique_ptr<platform::XmlNodeList> list;
    ASSERT_EQ(doc->selectNodes(L"ROOT//TarvoDrivers//@Key", list), platform::hr::kOk);
    long length = -1;
    list->get_length(length);
    EXPECT_EQ(length, synchronous ? 4 : 0);
  }
}

TEST_F(SimMachineTest, ReasonOfAFailedLoadIsNeverEmpty) {
  // The parser's reason cannot be read: the log still says why the document is missing.
  const std::wstring path = m.files.tempPath + L"broken.xml";
  m.files.PlantFile(path, fixtures::AsShipped(fixtures::kBroken));
  m.kernel.Fail("get_parseErrorReason", L"", static_cast<std::uint32_t>(platform::hr::kFail));
  CParseXML reader;
  EXPECT_FALSE(reader.LoadXML(path));
  const std::string log = m.files.Content(LogFilePath());
  const std::string line = "Error::CParseXML::LoadXML::Did not load the xml file because: ";
  ASSERT_EQ(log.rfind(line, 0), 0u) << log;
  EXPECT_GT(log.size(), line.size() + 2) << log;
  EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;
}

}  // namespace
