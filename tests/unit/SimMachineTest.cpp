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
            platform::err::kInfInUseByDevices);
  EXPECT_FALSE(reboot);
  EXPECT_TRUE(m.files.Exists(published));
  EXPECT_TRUE(m.files.Exists(folder));
  EXPECT_EQ(m.driverPackages.DriverPackageUninstallW(folder + L"\\tvdisp.inf", platform::kDriverPackageSilent, reboot),
            platform::err::kInfInUseByDevices);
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

// A 32-bit process on 64-bit Windows: System32 is SysWOW64 but for the folders both views
// share, and Sysnative is System32; a native process, and 32-bit Windows, see the names as they are.
TEST_F(SimMachineTest, ThirtyTwoBitProcessMeetsTheFileSystemsRedirection) {
  m.files.PlantFile(L"C:\\Windows\\System32\\drivers\\native.sys", "64");
  m.files.PlantFile(L"C:\\Windows\\SysWOW64\\drivers\\native.sys", "32");
  m.files.PlantFile(L"C:\\Windows\\System32\\DriverStore\\FileRepository\\tv.inf_1\\tv.inf", "store");
  m.files.PlantFile(L"C:\\Windows\\System32\\drivers\\etc\\hosts", "hosts");
  auto& files = platform::FileSystemPort();
  struct Case {
    const char* what;
    std::uint16_t architecture;
    bool process32;
  };
  for (const Case& c : {Case{"native", platform::kProcessorArchitectureAmd64, false},
                        Case{"32-bit on 64-bit", platform::kProcessorArchitectureAmd64, true},
                        Case{"32-bit Windows", platform::kProcessorArchitectureIntel, true}}) {
    SCOPED_TRACE(c.what);
    m.kernel.architecture = c.architecture;
    m.kernel.process32 = c.process32;
    const bool wow64 = c.process32 && c.architecture == platform::kProcessorArchitectureAmd64;
    EXPECT_EQ(platform::SystemPort().IsWow64Process(), wow64);
    platform::Handle file = files.CreateFileW(L"C:\\Windows\\system32\\DRIVERS\\native.sys", platform::kGenericRead,
                                              platform::kFileShareRead, platform::kOpenExisting, 0);
    ASSERT_NE(file, platform::kInvalidHandle);
    std::string bytes;
    EXPECT_TRUE(files.ReadFile(file, bytes));
    EXPECT_EQ(bytes, wow64 ? "32" : "64");
    EXPECT_TRUE(files.CloseHandle(file));
    EXPECT_EQ(files.PathFileExistsW(L"C:\\Windows\\Sysnative\\drivers\\native.sys"), wow64);
    EXPECT_EQ(files.GetFileAttributesW(L"C:\\Windows\\Sysnative") != platform::kInvalidFileAttributes, wow64);
    EXPECT_TRUE(files.PathFileExistsW(L"C:\\Windows\\System32\\DriverStore\\FileRepository\\tv.inf_1\\tv.inf"));
    EXPECT_TRUE(files.PathFileExistsW(L"C:\\Windows\\System32\\drivers\\etc\\hosts"));
    // Planting and inspection name the files as stored.
    EXPECT_EQ(m.files.Content(L"C:\\Windows\\System32\\drivers\\native.sys"), "64");
  }
  // A file made through the redirected name lands in SysWOW64.
  m.kernel.architecture = platform::kProcessorArchitectureAmd64;
  EXPECT_TRUE(files.DeleteFileW(L"C:\\Windows\\System32\\drivers\\native.sys"));
  EXPECT_FALSE(m.files.Exists(L"C:\\Windows\\SysWOW64\\drivers\\native.sys"));
  EXPECT_TRUE(m.files.Exists(L"C:\\Windows\\System32\\drivers\\native.sys"));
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
    // A failure leaves the length at 0: no node.
    (void)list->get_length(length);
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
