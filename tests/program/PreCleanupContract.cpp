// The pre-cleanup over the machine itself: the simulated one on Linux; under
// Wine a real uninstaller stand-in, real MSI products, devices planted with
// SetupAPI and driver packages removed through our difxapi.dll.
#include <algorithm>
#include <list>

#include "ContractEnv.h"
#include "PlantedPackage.h"
#include "PreCleanupPlanting.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "CommonHelperUtility.h"
#include "DeviceClasses.h"
#include "DriverHelperUtility.h"
#include "OndixHelperUtility.h"
#include "StandaloneHelperUtility.h"

namespace {

using contract::ContractTest;
using Names = std::list<std::wstring>;

const std::wstring kDisplayClass = L"{4D36E968-E325-11CE-BFC1-08002BE10318}";
const std::string kLaunch = "CommonHelperUtility::LaunchExeByCreateProcess";

std::string U(const std::wstring& s) { return text::ToUtf8(s); }

std::string ExitLine(int code) {
  return "Info::" + kLaunch + "::Inside bWait of LaunchExeByCreateProcess. Process Exitcode is (" +
         std::to_string(code) + ").\r\n\r\n";
}

class PreCleanupContract : public ContractTest {
 protected:
  void SetUp() override { (void)platform::FileSystemPort().DeleteFileW(LogFilePath()); }  // cleanup: the file may be gone already
  std::string Log() { return contract::ReadWholeFile(LogFilePath()); }
  // A class GUID of this case's own, so planted devices meet no others.
  std::wstring CaseClass(int n = 0) {
    const auto h = std::hash<std::wstring>()(env.UniqueName(L"")) + static_cast<std::size_t>(n);
    wchar_t text[39];
    std::swprintf(text, 39, L"{7C4E%04X-%04X-4A11-9C3D-0000%08X}", static_cast<unsigned>(h & 0xFFFF),
                  static_cast<unsigned>((h >> 16) & 0xFFFF), static_cast<unsigned>(n));
    return text;
  }
  std::wstring WindowsFolder() {
    std::wstring windows;
    // A failure leaves the buffer empty, and the name below is taken as it is.
    (void)platform::FileSystemPort().GetWindowsDirectoryW(260, windows);
    return windows;
  }
};

// --- the process launcher -----------------------------------------------------------------

TEST_F(PreCleanupContract, LauncherOfAMissingProgramLogsCreateProcessFailed2) {
  std::uint32_t exitCode = 4242;  // sentinel: not written when nothing started
  EXPECT_FALSE(CommonHelperUtility().LaunchExeByCreateProcess(L"\"" + env.Scratch() + L"\\absent.exe\" -x", exitCode));
  EXPECT_EQ(exitCode, 4242u);
  EXPECT_EQ(Log(), "Error::" + kLaunch + "::CreateProcess failed (2).\r\n\r\n");
}

TEST_F(PreCleanupContract, LauncherWaitsAndReportsTheExitCodeSigned) {
  struct Case {
    std::uint32_t code;
    bool result;
    int logged;
  };
  for (const Case& c : {Case{0, true, 0}, Case{1603, false, 1603}, Case{0xC0000005u, false, -1073741819}}) {
    // Cleanup: the file may be gone already.
    (void)platform::FileSystemPort().DeleteFileW(LogFilePath());
    const std::wstring program = env.Scratch() + L"\\Code " + std::to_wstring(c.code) + L"\\Un Install.exe";
    contract::PlantedProgram planted(env, program, c.code);
    ASSERT_TRUE(planted.ok);
    const std::wstring line = L"\"" + program + L"\" -UNINSTALL ALL";
    std::uint32_t exitCode = 4242;
    EXPECT_EQ(CommonHelperUtility().LaunchExeByCreateProcess(line, exitCode), c.result) << c.code;
    EXPECT_EQ(exitCode, c.code);
    EXPECT_EQ(Log(), ExitLine(c.logged));
    EXPECT_EQ(planted.CommandLines(), std::vector<std::wstring>{line});
  }
}

// --- the install manager ------------------------------------------------------------------

class OndixContract : public PreCleanupContract {
 protected:
  // The install manager as the machine itself keeps it: a 64-bit Windows (and a 64-bit Wine
  // prefix, and the simulated machine) under Wow6432Node with Bin64, a 32-bit one (a 32-bit
  // prefix) under SOFTWARE with Bin. The case asks the machine rather than assume.
  const bool x64 = platform::SystemPort().GetNativeProcessorArchitecture() == platform::kProcessorArchitectureAmd64;
  contract::PlantedKey vendor{x64 ? L"SOFTWARE\\Wow6432Node\\Kelby Technologies" : L"SOFTWARE\\Kelby Technologies",
                              contract::kKeyWow6464Key};
  const std::wstring manager = L"Install\\Kelby Brisel Install Manager";
  std::wstring InstallDir() { return env.Scratch() + L"\\Kelby Brisel\\Install Manager\\"; }
  std::wstring Uninstaller() { return InstallDir() + (x64 ? L"Bin64\\Setup.exe" : L"Bin\\Setup.exe"); }
};

TEST_F(OndixContract, UninstallerEndingWith0RemovesTheInstallManager) {
  ASSERT_TRUE(vendor.Set(L"InstallDir", InstallDir(), manager));
  contract::PlantedProgram uninstaller(env, Uninstaller(), 0);
  ASSERT_TRUE(uninstaller.ok);
  OndixHelperUtility ondix;
  EXPECT_EQ(ondix.DoesOndixExists(), 1);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(ondix.RemoveOndix(), 0);
  const std::wstring line = L"\"" + Uninstaller() + L"\" -UNINSTALL ALL";
  EXPECT_EQ(uninstaller.CommandLines(), std::vector<std::wstring>{line});
  // The 32-bit branch logs the command line first; the 64-bit branch logs none. Then the
  // exit code, then the success line with the thread's last error.
  const std::string log = Log();
  const std::string head = (x64 ? std::string() : "Info::RemoveOndix::" + U(line) + "\r\n") + ExitLine(0);
  ASSERT_EQ(log.compare(0, head.size(), head), 0) << log;
  EXPECT_EQ(log.find("Info::Remove Ondix::CreateProcess succeeded ("), head.size()) << log;
  EXPECT_EQ(log.substr(log.size() - 6), ").\r\n\r\n");
}

TEST_F(OndixContract, UninstallerEndingWith1603LeavesItNotRemoved) {
  ASSERT_TRUE(vendor.Set(L"InstallDir", InstallDir(), manager));
  contract::PlantedProgram uninstaller(env, Uninstaller(), 1603);
  ASSERT_TRUE(uninstaller.ok);
  EXPECT_EQ(OndixHelperUtility().RemoveOndix(), -1);
  EXPECT_EQ(uninstaller.CommandLines().size(), 1u);
  const std::string command = "Info::RemoveOndix::\"" + U(Uninstaller()) + "\" -UNINSTALL ALL\r\n";
  EXPECT_EQ(Log(), (x64 ? std::string() : command) + ExitLine(1603));
}

TEST_F(OndixContract, MissingKeyOrValueIsNoInstallManager) {
  OndixHelperUtility ondix;
  EXPECT_EQ(ondix.DoesOndixExists(), 0);
  ASSERT_TRUE(vendor.Set(L"Other", L"x", manager));
  EXPECT_EQ(ondix.DoesOndixExists(), 0);
  // An empty command line reaches the launcher, which cannot start it.
  EXPECT_EQ(ondix.RemoveOndix(), -1);
  EXPECT_EQ(Log().rfind("Error::" + kLaunch + "::CreateProcess failed (", 0), 0u) << Log();
}

// --- standalone products ------------------------------------------------------------------

TEST_F(PreCleanupContract, NoRelatedProductAppendsNothingAndLogsNothing) {
  Names products{L"untouched"};
  EXPECT_EQ(StandaloneHelperUtility().DoesStandaloneInstallersExist({contract::kPackageA.upgradeCode}, products), 0);
  EXPECT_EQ(StandaloneHelperUtility().DoesStandaloneInstallersExist({}, products), 0);
  EXPECT_EQ(products, Names{L"untouched"});
  EXPECT_EQ(Log(), "");
}

TEST_F(PreCleanupContract, BothProductsOfAnUpgradeCodeAreFoundAndRemoved) {
  contract::InstalledProduct a(env, contract::kPackageA), b(env, contract::kPackageB);
  ASSERT_TRUE(a.ok && b.ok);
  StandaloneHelperUtility standalone;
  Names products;
  ASSERT_EQ(standalone.DoesStandaloneInstallersExist({contract::kPackageA.upgradeCode}, products), 1);
  std::vector<std::wstring> found(products.begin(), products.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::wstring>{contract::kPackageA.productCode, contract::kPackageB.productCode}));
  std::string expected;
  for (const std::wstring& p : products)
    expected += "Info::StandaloneHelperUtility::DoesStandaloneInstallersExist. ProductCode is::" + U(p) + "\r\n";
  EXPECT_EQ(Log(), expected);

  // Cleanup: the file may be gone already.
  (void)platform::FileSystemPort().DeleteFileW(LogFilePath());
  EXPECT_EQ(standalone.RemoveStandaloneInstallers(products), 0);
  expected.clear();
  for (const std::wstring& p : products)
    expected += "Info::StandaloneHelperUtility::RemoveStandaloneInstallers::" + U(contract::MsiexecPath()) + " /x " +
                U(p) + " /qn REBOOT=ReallySuppress\r\n" + ExitLine(0) +
                "Success::StandaloneHelperUtility::RemoveStandaloneInstallers::Sucessfully Removed the MSI\r\n";
  EXPECT_EQ(Log(), expected);
  // Gone as Windows Installer itself tells: no state, and a second removal knows no such product.
  for (const contract::TestPackage* p : {&contract::kPackageA, &contract::kPackageB}) {
    EXPECT_EQ(platform::InstallerPort().MsiQueryProductStateW(p->productCode), platform::kInstallStateUnknown);
    EXPECT_EQ(contract::RunToEnd(contract::MsiexecPath() + L" /x " + p->productCode + L" /qn"),
              platform::err::kUnknownProduct);
  }
}

// --- installed drivers --------------------------------------------------------------------

TEST_F(PreCleanupContract, DriverIsInstalledOnlyWhenItsImageExistsUnderSystem32) {
  const std::wstring windows = WindowsFolder();
  auto& files = platform::FileSystemPort();
  // Drivers lie in the native system folder: a 32-bit process on 64-bit Windows (the i686 build
  // in a 64-bit prefix) reaches it as Sysnative, its System32 being SysWOW64.
  const std::wstring native = windows + (platform::SystemPort().IsWow64Process() ? L"\\Sysnative" : L"\\System32");
  // The folder may be there already.
  (void)files.SHCreateDirectoryExW(native + L"\\drivers");
  struct Case {
    std::wstring imagePath;   // {u} is the case's unique file name
    std::wstring plantedAt;   // where the image file is laid; empty for nowhere
    bool installed;
  };
  const std::wstring outside = env.Scratch() + L"\\Program Files\\Vendor";
  const std::vector<Case> cases = {
      {L"\\SystemRoot\\System32\\drivers\\{u}.sys", native + L"\\drivers", true},
      {L"system32\\DRIVERS\\{u}.sys", native + L"\\drivers", true},
      {L"\\SystemRoot\\System32\\drivers\\{u}.sys", L"", false},
      {outside + L"\\{u}.sys", outside, false},
      // Only a 32-bit copy, which no driver is loaded from.
      {L"\\SystemRoot\\System32\\drivers\\{u}.sys", windows + L"\\SysWOW64\\drivers", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Cleanup: the file may be gone already.
    (void)files.DeleteFileW(LogFilePath());
    const std::wstring unique = env.UniqueName(L"tv") + std::to_wstring(n++);
    std::wstring image = c.imagePath;
    image.replace(image.find(L"{u}"), 3, unique);
    contract::PlantedKey service(L"System\\CurrentControlSet\\Services\\" + unique);
    ASSERT_TRUE(service.Set(L"ImagePath", image));
    const std::wstring file = c.plantedAt + L"\\" + unique + L".sys";
    if (!c.plantedAt.empty()) {
      // The folder may be there already.
      (void)files.SHCreateDirectoryExW(c.plantedAt);
      ASSERT_TRUE(contract::WriteWholeFile(file, "driver"));
    }
    Names installed;
    EXPECT_EQ(DriverHelperUtility().IsDriverInstalled({L"{4D36E96C-E325-11CE-BFC1-08002BE10318};" + unique}, installed),
              c.installed)
        << U(image);
    EXPECT_EQ(installed.size(), c.installed ? 1u : 0u);
    EXPECT_EQ(Log(), std::string("Info::DriverHelperUtility::IsDriverInstalled::") +
                         (c.installed ? "Path file exists" : "Path DOESNOT file exists") + "\r\n")
        << U(image);
    if (!c.plantedAt.empty()) (void)files.DeleteFileW(file);  // cleanup: the file may be gone already
  }
}

TEST_F(PreCleanupContract, InboxDriverIsTheOperatingSystemsDescriptionOfTheMakersDevice) {
  struct Case {
    std::wstring description;
    bool inbox;
  };
  const std::vector<Case> cases = {
      {L"Kelby Display Adapter (Microsoft)", true},
      {L"TARVO HD AUDIO (MICROSOFT)", true},
      {L"Microsoft Kelby-Display", false},  // "kelby" without its space, and no "tarvo"
      {L"Tarvo Display Adapter", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Cleanup: the file may be gone already.
    (void)platform::FileSystemPort().DeleteFileW(LogFilePath());
    const std::wstring cls = CaseClass(n++);
    contract::PlantedDevice other(env, cls, L"Standard Adapter", L"stdsvc");
    contract::PlantedDevice device(env, cls, c.description, L"tvsvc");
    ASSERT_TRUE(other.ok && device.ok);
    EXPECT_EQ(DriverHelperUtility().IsInboxDriver(WString2Guid(cls)), c.inbox) << U(c.description);
    EXPECT_EQ(Log(), c.inbox ? "Info::DriverHelperUtility::IsInboxDriver::Inbox Driver\r\n" : "") << U(c.description);
  }
}

// Every installed display driver of an in-box class stands in the list: the class comes off
// whole, and the machine is asked once.
TEST_F(PreCleanupContract, BasicDisplayAdapterTakesEveryDisplayEntryOff) {
  const std::wstring other = CaseClass();
  contract::PlantedDevice basic(env, kDisplayClass, L"Microsoft Basic Display Adapter");
  // Present in the other class too: that entry must never be asked about.
  contract::PlantedDevice decoy(env, other, L"Microsoft Basic Display Adapter");
  ASSERT_TRUE(basic.ok && decoy.ok);
  std::vector<std::wstring> inbox{other, kDisplayClass, L"{4D36E96C-E325-11CE-BFC1-08002BE10318}", kDisplayClass,
                                  kDisplayClass};
  EXPECT_TRUE(RemoveBasicDisplayClass(inbox));
  EXPECT_EQ(inbox, (std::vector<std::wstring>{other, L"{4D36E96C-E325-11CE-BFC1-08002BE10318}"}));
  EXPECT_EQ(Log(), "Info::CheckforMSBasicDispAdapter::found microsoft basic display\r\n");
}

// --- the maker's driver packages ----------------------------------------------------------

class UnInstallDriverContract : public PreCleanupContract {
 protected:
  std::string InfFor(const std::wstring& cls) {
    return "; " + U(env.UniqueName(L"")) + "\r\n[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=TarvoTest\r\nClassGuid=" +
           U(cls) + "\r\nProvider=Tarvo\r\nDriverVer=03/05/2013,1.0.0.0\r\n";
  }
  static std::wstring FileName(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }
};

TEST_F(UnInstallDriverContract, MakersPackageFoundByProviderAndVendorIsUninstalled) {
  const std::wstring cls = CaseClass(1), inboxCls = CaseClass(2);
  const std::wstring service = env.UniqueName(L"tvsvc");
  contract::PlantedDevice device(env, cls, L"Tarvo Sample Adapter", service);
  contract::PlantedDevice inboxDevice(env, inboxCls, L"Tarvo Sample Adapter (Microsoft)", L"inboxsvc");
  ASSERT_TRUE(device.ok && inboxDevice.ok);
  contract::PlantedPackage package(env.UniqueName(L"tvpkg") + L".inf_amd64_7c4e", L"tvsample.inf", InfFor(cls));
  ASSERT_TRUE(package.ok);
  contract::PlantedKey classKey(L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + cls);
  contract::PlantedKey inboxClassKey(L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + inboxCls);
  // Microsoft's key and another vendor's come first; only the third is the maker's.
  ASSERT_TRUE(classKey.Set(L"ProviderName", L"Microsoft", L"0000") &&
              classKey.Set(L"MatchingDeviceId", L"pci\\ven_7c4e&dev_0042", L"0000") &&
              classKey.Set(L"InfPath", FileName(package.published), L"0000"));
  ASSERT_TRUE(classKey.Set(L"ProviderName", L"Tarvo", L"0001") &&
              classKey.Set(L"MatchingDeviceId", L"pci\\ven_1234&dev_0042", L"0001") &&
              classKey.Set(L"InfPath", FileName(package.published), L"0001"));
  ASSERT_TRUE(classKey.Set(L"ProviderName", L"Microsoft Corporation", L"0002") &&
              classKey.Set(L"MatchingDeviceId", L"pci\\ven_7c4e&dev_0042", L"0002") &&
              classKey.Set(L"InfPath", FileName(package.published), L"0002"));

  DriverHelperUtility drivers;
  EXPECT_EQ(drivers.GetInfPathNode(classKey.Path()), classKey.Path() + L"\\0002");
  EXPECT_TRUE(IsInfClassMatching(classKey.Path() + L"\\0002"));

  // The in-box class met twice stands in the list twice, in the order met.
  Names entries{inboxCls + L";inboxsvc", cls + L";" + service, inboxCls + L"\tsecond"};
  EXPECT_EQ(drivers.UnInstallDriver(entries), 0);
  EXPECT_EQ(entries, (Names{inboxCls, cls, inboxCls}));
  EXPECT_EQ(drivers.InboxClassList, (std::vector<std::wstring>{inboxCls, inboxCls}));
  const std::wstring inf = WindowsFolder() + L"\\inf\\" + FileName(package.published);
  EXPECT_EQ(Log(), "Info::DriverHelperUtility::IsInboxDriver::Inbox Driver\r\n"
                   "Info::DriverHelperUtility::UnInstallDriver. INFFile Path is: ::" + U(inf) + "\r\n"
                   "Success::DriverHelperUtility::UnInstallDriver::Driver uninstalled Sucessfully\r\n"
                   "Info::DriverHelperUtility::IsInboxDriver::Inbox Driver\r\n");
  EXPECT_FALSE(contract::Exists(package.published));
  EXPECT_FALSE(contract::Exists(package.folder));
}

// A device of the class without a service (as Wine's own display adapter and HID device, which
// come first in their classes) is passed over: the maker's device after it still has its package
// uninstalled.
TEST_F(UnInstallDriverContract, DeviceWithoutAServiceBeforeTheMakersIsPassedOver) {
  const std::wstring cls = CaseClass(3);
  const std::wstring service = env.UniqueName(L"tvsvc");
  contract::PlantedDevice first(env, cls, L"Standard Adapter Without Service");
  contract::PlantedDevice device(env, cls, L"Tarvo Sample Adapter", service);
  ASSERT_TRUE(first.ok && device.ok);
  contract::PlantedPackage package(env.UniqueName(L"tvpkg") + L".inf_amd64_7c4e", L"tvsample.inf", InfFor(cls));
  ASSERT_TRUE(package.ok);
  contract::PlantedKey classKey(L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + cls);
  ASSERT_TRUE(classKey.Set(L"ProviderName", L"Tarvo", L"0000") &&
              classKey.Set(L"MatchingDeviceId", L"pci\\ven_7c4e&dev_0042", L"0000") &&
              classKey.Set(L"InfPath", FileName(package.published), L"0000"));
  Names entries{cls + L";" + service};
  EXPECT_EQ(DriverHelperUtility().UnInstallDriver(entries), 0);
  EXPECT_EQ(Log(), "Info::DriverHelperUtility::UnInstallDriver. INFFile Path is: ::" +
                       U(WindowsFolder() + L"\\inf\\" + FileName(package.published)) +
                       "\r\nSuccess::DriverHelperUtility::UnInstallDriver::Driver uninstalled Sucessfully\r\n");
  EXPECT_FALSE(contract::Exists(package.published));
}

TEST_F(UnInstallDriverContract, PackageThatIsGoneLogsItsCodeAndTheRunGoesOn) {
  const std::wstring cls = CaseClass(1);
  const std::wstring service = env.UniqueName(L"tvsvc");
  contract::PlantedDevice device(env, cls, L"Tarvo Sample Adapter", service);
  ASSERT_TRUE(device.ok);
  contract::PlantedKey classKey(L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + cls);
  ASSERT_TRUE(classKey.Set(L"ProviderName", L"Tarvo", L"0000") &&
              classKey.Set(L"MatchingDeviceId", L"pci\\ven_7c4e&dev_0042", L"0000") &&
              classKey.Set(L"InfPath", L"oem999absent.inf", L"0000"));
  Names entries{cls + L";" + service, cls + L";" + service};
  DriverHelperUtility drivers;
  EXPECT_EQ(drivers.UnInstallDriver(entries), 1);
  const std::string line = "Info::DriverHelperUtility::UnInstallDriver. INFFile Path is: ::" +
                           U(WindowsFolder()) + "\\inf\\oem999absent.inf\r\n"
                           "Error::DriverHelperUtility::UnInstallDriver. Driver NOT uninstalled Sucessfully. "
                           "Error code is::2\r\n";
  EXPECT_EQ(Log(), line + line);
  EXPECT_EQ(entries, (Names{cls, cls}));
}

}  // namespace
