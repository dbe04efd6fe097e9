// The pre-cleanup over the simulated machine where Wine cannot stage the case:
// a 32-bit Windows, scripted faults, values longer than their buffers.
#include <gtest/gtest.h>

#include <list>

#include "Machine.h"
#include "SimMachineFixture.h"
#include "common/ItemResults.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "CommonHelperUtility.h"
#include "DeviceClasses.h"
#include "DriverHelperUtility.h"
#include "OndixHelperUtility.h"
#include "StandaloneHelperUtility.h"

namespace {

namespace err = platform::err;

using Names = std::list<std::wstring>;
using platform::kHkeyLocalMachine;

// Class GUIDs stand in upper case here. An entry for the driver helper is such a GUID, a delimiter
// and a service name, for example kAudioClass + L";tvaudio".
const std::wstring kAudioClass = L"{4D36E96C-E325-11CE-BFC1-08002BE10318}";
// The upgrade code the products are planted under. The search takes upgrade codes and gives back
// product codes, so the tests need both kinds of GUID.
const std::wstring kUpgrade = L"{D1A254A5-1E5F-5655-8D83-14D7F0098319}";
// Two product codes let a test script a fault for one and see that the other is still handled.
const std::wstring kProductA = L"{5E0C7A41-2B6D-4C1E-9F3A-7C4E00000A01}";
const std::wstring kProductB = L"{5E0C7A41-2B6D-4C1E-9F3A-7C4E00000B01}";

// The log is compared as UTF-8 bytes, so wide expected text goes through here first. It also makes
// wide text readable in failure messages.
std::string U(const std::wstring& s) { return text::ToUtf8(s); }
// The exact text the launcher logs once a child has ended. It closes with two line ends, so the
// next expected line starts after a blank one; a test that joins lines must not add its own
// separator.
std::string ExitLine(int code) {
  return "Info::CommonHelperUtility::LaunchExeByCreateProcess::Inside bWait of LaunchExeByCreateProcess. "
         "Process Exitcode is (" + std::to_string(code) + ").\r\n\r\n";
}

// Gives the tests of one simulated machine short ways to read its log and plant services. Most
// checks compare the whole log text, so an extra, missing or reordered line fails them as surely
// as a wrong result.
class PreCleanupTest : public simtest::MachineTest {
 protected:
  // Reads empty as long as nothing has been logged, which the tests use to prove that a case was
  // passed over in silence.
  std::string Log() { return machine.files.Content(LogFilePath()); }
  // Takes the whole log away, so the next Log() shows just what was written since. Needed where
  // one test checks several calls in turn.
  void ClearLog() { machine.files.Remove(LogFilePath()); }
  // The parse result is dereferenced directly, so the text must be a well-formed GUID. Broken GUID
  // texts go straight to WString2Guid instead.
  platform::Guid Class(const std::wstring& text) { return *sim::GuidFromText(text); }
  // Plants just the ImagePath value, in the expandable string type, and stores the path as given.
  // The caller therefore chooses the form under test, such as \SystemRoot\System32\... or the
  // relative System32\...
  void PlantService(const std::wstring& name, const std::wstring& imagePath) {
    machine.registry.PlantValue(kHkeyLocalMachine, L"System\\CurrentControlSet\\Services\\" + name, L"ImagePath",
                                platform::kRegExpandSz, text::ToUtf16Bytes(imagePath));
  }
};

TEST_F(PreCleanupTest, ChildGetsTheThreeEntryDescriptorNoWindowAndInheritableHandle) {
  machine.processes.InstallProgram(L"C:\\Tools\\u.exe", [](const std::wstring&) { return 0u; });
  std::uint32_t code = 9;
  EXPECT_TRUE(CommonHelperUtility().LaunchExeByCreateProcess(L"C:\\Tools\\u.exe", code));
  ASSERT_EQ(machine.processes.launches.size(), 1u);
  const sim::Launch& launch = machine.processes.launches[0];
  // In SDDL this is a DACL of three allow entries, each inherited by objects and containers and
  // each granting generic all: to the local system, the built-in administrators and the creator
  // owner. The whole text is compared, so a changed order fails too.
  EXPECT_EQ(launch.securityText, L"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GA;;;CO)");
  EXPECT_TRUE(launch.inheritHandle);
  EXPECT_EQ(launch.flags, platform::kCreateNoWindow);
  // The converted descriptor is allocated for the caller, who has to free it once the child has
  // been created.
  EXPECT_EQ(machine.security.Outstanding(), 0u);
  simtest::ExpectNothingLeftOpen(machine);
}

TEST_F(PreCleanupTest, DescriptorThatCannotBeBuiltIsLoggedAndTheChildStartsWithDefaultSecurity) {
  machine.kernel.Fail("ConvertStringSecurityDescriptorToSecurityDescriptorW", L"", err::kNotEnoughMemory);
  machine.processes.InstallProgram(L"C:\\Tools\\u.exe", [](const std::wstring&) { return 0u; });
  std::uint32_t code = 9;
  // A missing descriptor costs an error line, not the launch: the call still returns true and one
  // child is started. The 8 in that line is the scripted kNotEnoughMemory, and it comes before the
  // child's exit line.
  EXPECT_TRUE(CommonHelperUtility().LaunchExeByCreateProcess(L"C:\\Tools\\u.exe", code));
  ASSERT_EQ(machine.processes.launches.size(), 1u);
  EXPECT_EQ(machine.processes.launches[0].securityText, L"");
  EXPECT_EQ(Log(), "Error::CommonHelperUtility::LaunchExeByCreateProcess::Security descriptor not built. "
                   "Error code is 8\r\n" + ExitLine(0));
}

TEST_F(PreCleanupTest, ThirtyTwoBitWindowsRunsBinSetupAndLogsTheCommandLine) {
  // The architecture alone decides two things checked below: which registry key is read, the one
  // without Wow6432Node, and which subfolder holds the uninstaller, Bin and not Bin64.
  machine.kernel.architecture = platform::kProcessorArchitectureIntel;
  const std::wstring dir = L"C:\\Program Files\\Kelby\\Brisel Manager\\";
  machine.registry.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Kelby Technologies\\Install\\Kelby Brisel Install Manager",
                              L"InstallDir", platform::kRegSz, text::ToUtf16Bytes(dir));
  // The 64-bit key must not be the one read on this machine.
  machine.registry.PlantValue(kHkeyLocalMachine,
                              L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install\\Kelby Brisel Install Manager",
                              L"InstallDir", platform::kRegSz, text::ToUtf16Bytes(L"C:\\Elsewhere\\"));
  // Collects the command lines the planted program receives, so the test can check both that it
  // ran once and the exact quoting.
  std::vector<std::wstring> seen;
  machine.processes.InstallProgram(dir + L"Bin\\Setup.exe", [&](const std::wstring& line) {
    seen.push_back(line);
    machine.kernel.lastError = err::kAlreadyExists;  // the success line carries whatever the thread's last error is
    return 0u;
  });
  OndixHelperUtility ondix;
  // The two calls use different conventions: the test for presence gives 1 or 0, the removal gives
  // 0 for success and -1 for none.
  EXPECT_EQ(ondix.DoesOndixExists(), 1);
  EXPECT_EQ(ondix.RemoveOndix(), 0);
  // The folder contains spaces, so the program path has to be quoted. Without the quotes Windows
  // would try C:\Program as the program first.
  const std::wstring line = L"\"" + dir + L"Bin\\Setup.exe\" -UNINSTALL ALL";
  EXPECT_EQ(seen, std::vector<std::wstring>{line});
  // The order is fixed: the command line before the launch, the exit line after the wait, then the
  // success line. Its 183 is the kAlreadyExists the program left behind and says nothing about the
  // outcome.
  EXPECT_EQ(Log(), "Info::RemoveOndix::" + U(line) + "\r\n" + ExitLine(0) +
                       "Info::Remove Ondix::CreateProcess succeeded (183).\r\n\r\n");
}

TEST_F(PreCleanupTest, ThirtyTwoBitProgramOnSixtyFourBitWindowsReadsTheWow6432NodeKeyAndRunsBin64) {
  // Just the program's own bitness changes here. The key and the folder still follow Windows:
  // Wow6432Node and Bin64, where a 32-bit Windows gives the plain key and Bin.
  machine.kernel.process32 = true;  // the i686 build on 64-bit Windows
  const std::wstring dir = L"C:\\Program Files (x86)\\Kelby\\Brisel\\";
  machine.registry.PlantValue(kHkeyLocalMachine,
                              L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install\\Kelby Brisel Install Manager",
                              L"InstallDir", platform::kRegSz, text::ToUtf16Bytes(dir));
  std::vector<std::wstring> seen;
  machine.processes.InstallProgram(dir + L"Bin64\\Setup.exe", [&](const std::wstring& line) {
    seen.push_back(line);
    return 0u;
  });
  // Two separate objects are used on purpose of this check: RemoveOndix finds the install folder
  // itself and does not depend on an earlier DoesOndixExists on the same object.
  EXPECT_EQ(OndixHelperUtility().DoesOndixExists(), 1);
  EXPECT_EQ(OndixHelperUtility().RemoveOndix(), 0);
  EXPECT_EQ(seen, std::vector<std::wstring>{L"\"" + dir + L"Bin64\\Setup.exe\" -UNINSTALL ALL"});
}

// Only a folder named from a drive's root is an install folder: anything else would have the
// elevated program start a program found from the current folder, the current drive or
// another machine.
TEST_F(PreCleanupTest, InstallDirThatIsNoLocalFolderPathIsNoInstallManager) {
  const std::wstring key = L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install\\Kelby Brisel Install Manager";
  struct Case {
    std::wstring dir;
    std::wstring uninstaller;  // empty: no install manager
  };
  const std::vector<Case> cases = {
      {L"", L""},
      {L"Ondix", L""},
      {L".\\Ondix\\", L""},
      {L"\\Ondix\\", L""},                    // the current drive's root
      {L"C:Ondix\\", L""},                    // drive C's current folder
      {L"\\\\server\\share\\Ondix\\", L""},   // another machine's program
      {L"\\\\?\\C:\\Program Files\\Tarvo\\Ondix\\", L""},
      {L"C:\\" + std::wstring(257, L'a'), L""},  // longer than its 260 characters
      {L"C:\\x\" C:\\evil\\", L""},
      {L"C:\\Program Files\\Tarvo\\Ondix\\", L"C:\\Program Files\\Tarvo\\Ondix\\Bin64\\Setup.exe"},
      // Without its last backslash: the same folder, the uninstaller below it.
      {L"C:\\Program Files\\Tarvo\\Ondix", L"C:\\Program Files\\Tarvo\\Ondix\\Bin64\\Setup.exe"},
      {L"d:/Tarvo/Ondix/", L"d:/Tarvo/Ondix/Bin64\\Setup.exe"},
      {L"C:\\" + std::wstring(256, L'a'), L"C:\\" + std::wstring(256, L'a') + L"\\Bin64\\Setup.exe"},  // 259 fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U(c.dir));
    // Overwrites the one InstallDir value, so each round sees its own folder.
    machine.registry.PlantValue(kHkeyLocalMachine, key, L"InstallDir", platform::kRegSz, text::ToUtf16Bytes(c.dir));
    // The machine is shared by all rounds and its launch list grows, so it is emptied before the
    // check for no launch.
    machine.processes.launches.clear();
    std::vector<std::wstring> seen;
    // Whatever a relative path could reach is there to be started.
    const std::vector<std::wstring> reachable = {L"C:\\Windows\\system32\\OndixBin64\\Setup.exe",
                                                 L"C:\\OndixBin64\\Setup.exe", L"OndixBin64\\Setup.exe",
                                                 L"C:\\Program Files\\Tarvo\\OndixBin64\\Setup.exe", c.uninstaller};
    // The OndixBin64 names are what plain joining would give for a folder without its last
    // backslash: Ondix + Bin64\Setup.exe is OndixBin64\Setup.exe. As these programs exist, a
    // wrongly built or relative path would start something and be seen, not just fail quietly.
    for (const std::wstring& program : reachable)
      if (!program.empty())
        machine.processes.InstallProgram(program, [&seen](const std::wstring& line) {
          seen.push_back(line);
          return 0u;
        });
    // Both calls must agree. A refused folder means not present (0) and nothing removed (-1), just
    // as if no install manager were there.
    EXPECT_EQ(OndixHelperUtility().DoesOndixExists(), c.uninstaller.empty() ? 0 : 1);
    EXPECT_EQ(OndixHelperUtility().RemoveOndix(), c.uninstaller.empty() ? -1 : 0);
    if (c.uninstaller.empty()) {
      // Two proofs that a refused folder starts nothing: no launch is recorded and none of the
      // planted programs received a command line.
      EXPECT_TRUE(machine.processes.launches.empty());
      EXPECT_TRUE(seen.empty());
    } else {
      // Comparing the full line shows that the intended program ran, and ran once, although a
      // similarly named one was there to be started.
      EXPECT_EQ(seen, std::vector<std::wstring>{L"\"" + c.uninstaller + L"\" -UNINSTALL ALL"});
    }
  }
}

TEST_F(PreCleanupTest, EnumerationErrorEndsThatUpgradeCodeWithAnErrorLine) {
  const std::wstring other = L"{948D3198-012E-5130-A032-F68073D25D5E}";
  machine.installer.PlantProduct(kProductA, kUpgrade);
  machine.installer.PlantProduct(kProductB, other);
  // The fault is tied to kUpgrade, so the enumeration of the other code works. Product A is
  // planted under the failing code, and its absence from the result comes from the fault alone.
  machine.kernel.Fail("MsiEnumRelatedProductsW", kUpgrade, platform::err::kBadConfiguration);
  Names products;
  // Three codes take three paths: a scripted failure, a text Windows Installer itself rejects with
  // 87, and a good code. The first two do not end the search, and one product found is enough for
  // the result 1.
  EXPECT_EQ(StandaloneHelperUtility().DoesStandaloneInstallersExist({kUpgrade, L"not a guid", other}, products), 1);
  EXPECT_EQ(products, Names{kProductB});
  EXPECT_EQ(Log(),
            "Error::StandaloneHelperUtility::DoesStandaloneInstallersExist::MsiEnumRelatedProductsW failed (1610) for " +
                U(kUpgrade) + "\r\n"
                "Error::StandaloneHelperUtility::DoesStandaloneInstallersExist::MsiEnumRelatedProductsW failed (87) for "
                "not a guid\r\n"
                "Info::StandaloneHelperUtility::DoesStandaloneInstallersExist. ProductCode is::" + U(kProductB) + "\r\n");
}

TEST_F(PreCleanupTest, OneFailingAndOneSucceedingRemovalGiveOneSuccessLine) {
  machine.installer.PlantProduct(kProductA, kUpgrade);
  machine.installer.PlantProduct(kProductB, kUpgrade);
  // Tied to product A, so its msiexec run ends with kInstallFailure, 1603, while product B is
  // removed normally.
  machine.kernel.Fail("msiexec", kProductA, err::kInstallFailure);
  Names products{kProductA, kProductB};
  // One removal that ends with 0 makes the whole call return 0, even though the other failed. A
  // caller cannot read from this result that all products are gone.
  EXPECT_EQ(StandaloneHelperUtility().RemoveStandaloneInstallers(products), 0);
  const std::string msiexec = "Info::StandaloneHelperUtility::RemoveStandaloneInstallers::C:\\Windows\\system32\\msiexec.exe /x ";
  // Each product gives its command line and its exit line before the next is started. The success
  // line stands once at the end, not once per removed product.
  EXPECT_EQ(Log(), msiexec + U(kProductA) + " /qn REBOOT=ReallySuppress\r\n" + ExitLine(1603) + msiexec +
                       U(kProductB) + " /qn REBOOT=ReallySuppress\r\n" + ExitLine(0) +
                       "Success::StandaloneHelperUtility::RemoveStandaloneInstallers::Sucessfully Removed the MSI\r\n");
  EXPECT_TRUE(machine.installer.Installed(kProductA));
  EXPECT_FALSE(machine.installer.Installed(kProductB));
}

TEST_F(PreCleanupTest, AllRemovalsFailingOrNoneToDoIsMinusOne) {
  Names none;
  // An empty list gives the same -1 as a list in which every removal failed.
  EXPECT_EQ(StandaloneHelperUtility().RemoveStandaloneInstallers(none), -1);
  machine.kernel.Fail("msiexec", L"", err::kSuccessRebootRequired);  // a restart asked for is not a removal
  machine.installer.PlantProduct(kProductA, kUpgrade);
  Names products{kProductA, kProductB};
  // Neither entry ends with exit code 0, so the call gives -1 and logs no success. The per-product
  // record is finer: there the same restart code is kept as kPendingRestart, not as a failure.
  EXPECT_EQ(StandaloneHelperUtility().RemoveStandaloneInstallers(products), -1);
  EXPECT_EQ(Log().find("Success::"), std::string::npos);
}

TEST_F(PreCleanupTest, DriverIdsSplitAtAnyDelimiterAndDuplicatesStay) {
  machine.files.PlantFile(L"C:\\Windows\\System32\\drivers\\tvaudio.sys");
  PlantService(L"tvaudio", L"\\SystemRoot\\System32\\drivers\\tvaudio.sys");
  // The list starts with an entry of its own to show that found drivers are appended and earlier
  // content is left alone.
  Names installed{L"kept"};
  // The first three entries name the same driver through a semicolon, a tab and a blank. The
  // fourth has no service name and the fifth names a service without a key, so those two add
  // nothing.
  EXPECT_TRUE(DriverHelperUtility().IsDriverInstalled(
      {kAudioClass + L";tvaudio", kAudioClass + L"\ttvaudio", kAudioClass + L" tvaudio;extra", kAudioClass + L";",
       L"{4D36E96C-E325-11CE-BFC1-08002BE10318};absent"},
      installed));
  // What is stored is rebuilt as class, semicolon, service whatever delimiter came in, and a third
  // part such as "extra" is dropped. The three equal entries all stay, in input order.
  EXPECT_EQ(installed, (Names{L"kept", kAudioClass + L";tvaudio", kAudioClass + L";tvaudio", kAudioClass + L";tvaudio"}));
  Names none;
  EXPECT_FALSE(DriverHelperUtility().IsDriverInstalled({}, none));
  EXPECT_TRUE(none.empty());
}

// The i686 build on 64-bit Windows: its System32 is SysWOW64, where no driver lies. The image is
// looked for in the native folder, through Sysnative; on 32-bit Windows System32 is the one.
TEST_F(PreCleanupTest, ThirtyTwoBitProgramFindsDriversInTheNativeSystemFolder) {
  struct Case {
    const char* what;
    std::uint16_t architecture;
    bool process32;
    const wchar_t* plantedAt;
    bool installed;
  };
  // The third row is the one that catches a wrong folder: a 32-bit program whose System32 is
  // redirected would find the SysWOW64 copy and wrongly report the driver as installed.
  const Case cases[] = {
      {"64-bit program, 64-bit Windows", platform::kProcessorArchitectureAmd64, false, L"System32", true},
      {"32-bit program, 64-bit Windows", platform::kProcessorArchitectureAmd64, true, L"System32", true},
      {"32-bit program, 64-bit Windows, only a 32-bit copy", platform::kProcessorArchitectureAmd64, true, L"SysWOW64",
       false},
      {"32-bit program, 32-bit Windows", platform::kProcessorArchitectureIntel, true, L"System32", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A machine per row keeps them apart. The System32 file planted for one row would otherwise
    // still be there in the SysWOW64 row and turn its expected false into true.
    sim::Machine m;
    auto g = m.Install();
    m.kernel.architecture = c.architecture;
    m.kernel.process32 = c.process32;
    // The file's real folder changes from row to row, while the ImagePath below always says
    // System32. Only the resolving of the path is thus under test.
    m.files.PlantFile(std::wstring(L"C:\\Windows\\") + c.plantedAt + L"\\drivers\\tvaudio.sys");
    m.registry.PlantValue(kHkeyLocalMachine, L"System\\CurrentControlSet\\Services\\tvaudio", L"ImagePath",
                          platform::kRegExpandSz, text::ToUtf16Bytes(L"\\SystemRoot\\System32\\drivers\\tvaudio.sys"));
    Names installed;
    EXPECT_EQ(DriverHelperUtility().IsDriverInstalled({kAudioClass + L";tvaudio"}, installed), c.installed);
    // A driver that is looked for leaves exactly one line, found or not. The odd wording is part
    // of the expected text and must match to the letter.
    EXPECT_EQ(m.files.Content(LogFilePath()),
              std::string("Info::DriverHelperUtility::IsDriverInstalled::") +
                  (c.installed ? "Path file exists" : "Path DOESNOT file exists") + "\r\n");
  }
}

TEST_F(PreCleanupTest, ImagePathOrComposedPathTooLongCountsAsNotInstalled) {
  const std::wstring deep = L"\\SystemRoot\\System32\\drivers\\" + std::wstring(240, L'd') + L".sys";
  // The image of "deep" really exists, so a refusal cannot be put down to a missing file.
  machine.files.PlantFile(L"C:\\Windows\\SYSTEM32\\DRIVERS\\" + std::wstring(240, L'D') + L".SYS");
  PlantService(L"deep", deep);  // fits its 260 characters; with the Windows folder it would not
  PlantService(L"long", L"\\SystemRoot\\System32\\" + std::wstring(260, L'x'));
  Names installed;
  // Both services are passed over without a line. That differs from a path that could be composed
  // and led to no file, which logs "Path DOESNOT file exists".
  EXPECT_FALSE(DriverHelperUtility().IsDriverInstalled({kAudioClass + L";deep", kAudioClass + L";long"}, installed));
  EXPECT_TRUE(installed.empty());
  EXPECT_EQ(Log(), "");
}

TEST_F(PreCleanupTest, DeviceDescriptionLongerThanItsBufferIsPassedOver) {
  // The text holds "(Microsoft)" near its start, so a reader that accepted the cut-off part of a
  // too long description would take this for an in-box driver.
  machine.devices.PlantDevice(Class(kAudioClass), L"Tarvo (Microsoft) " + std::wstring(250, L'x'), L"a");
  EXPECT_FALSE(DriverHelperUtility().IsInboxDriver(Class(kAudioClass)));
  // The long device stays in the class ahead of this one. The answer turns true, so the scan goes
  // past a description it cannot read and does not end there.
  machine.devices.PlantDevice(Class(kAudioClass), L"Tarvo (Microsoft)", L"a");
  EXPECT_TRUE(DriverHelperUtility().IsInboxDriver(Class(kAudioClass)));
  // Two searches ran, one finding nothing and one stopping at a match; both must have released
  // their device set.
  EXPECT_EQ(machine.devices.OpenSets(), 0u);
}

TEST_F(PreCleanupTest, ClassThatCannotBeEnumeratedStopsTheUninstallAtOnce) {
  const std::wstring second = L"{745A17A0-74D3-11D0-B6FE-00A0C90F57DA}";
  // Tied to the first class, so the second could be enumerated if the walk went on.
  machine.kernel.Fail("SetupDiGetClassDevsW", kAudioClass, platform::err::kInvalidParameter);
  Names entries{kAudioClass + L";tvaudio", second + L";tvhid"};
  DriverHelperUtility drivers;
  EXPECT_EQ(drivers.UnInstallDriver(entries), 1);
  // UnInstallDriver changes the caller's list in place: an entry it reaches is cut down to its
  // class GUID before the devices are enumerated. The second entry keeps its service name, which
  // shows it was never reached.
  EXPECT_EQ(entries, (Names{kAudioClass, second + L";tvhid"}));
  EXPECT_TRUE(drivers.InboxClassList.empty());
}

TEST_F(PreCleanupTest, UnreadableClassGuidOfTheMatchingDeviceStopsTheUninstall) {
  machine.devices.PlantDevice(Class(kAudioClass), L"Tarvo Audio", L"tvaudio");
  // The fault key is the device description, # and the property number; 8 is the class GUID
  // property of SetupAPI. The service name is still readable, so the device does match the entry
  // first.
  machine.kernel.Fail("SetupDiGetDeviceRegistryPropertyW", L"Tarvo Audio#8", platform::err::kInvalidParameter);
  Names entries{kAudioClass + L";tvaudio"};
  // The error is met inside the device loop, so the result 1 has to come together with a closed
  // device set and no package lookup in the log.
  EXPECT_EQ(DriverHelperUtility().UnInstallDriver(entries), 1);
  EXPECT_EQ(machine.devices.OpenSets(), 0u);
  EXPECT_EQ(Log(), "");
}

// The maker's driver key and package of a class, for the device loop's cases.
class MakersPackageTest : public PreCleanupTest {
 protected:
  // Plants the driver key 0000 of the class with the maker's values and a package it names;
  // returns the package's published INF.
  std::wstring PlantMakersPackage(const std::wstring& classText, const std::wstring& folder) {
    // The smallest INF these tests need: the version section with its class GUID and provider.
    const std::string inf = "[Version]\r\nClassGuid=" + U(classText) + "\r\nProvider=Tarvo\r\n";
    const std::wstring published = machine.driverPackages.PlantPackage(folder, L"tv.inf", inf);
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + classText + L"\\0000";
    // The driver key stores the INF as a bare file name, so the folder is cut from the published
    // path: everything after the last backslash. The provider is not Microsoft and the device id
    // holds the vendor text in lower case, as GetInfPathNode demands of a key.
    for (const auto& [name, value] :
         std::vector<std::pair<std::wstring, std::wstring>>{{L"ProviderName", L"Tarvo"},
                                                             {L"MatchingDeviceId", L"pci\\ven_7c4e&dev_0001"},
                                                             {L"InfPath", published.substr(published.rfind(L'\\') + 1)}})
      machine.registry.PlantValue(kHkeyLocalMachine, key, name, platform::kRegSz, text::ToUtf16Bytes(value));
    return published;
  }
};

// A device of the class whose service cannot be told (none at all, 13, as the display class's
// own adapter under Wine; or another error) is not the entry's: the maker's device after it
// still has its package uninstalled.
TEST_F(MakersPackageTest, DeviceWithoutAReadableServiceIsPassedOverAndTheDevicesAfterItStillCount) {
  const std::wstring hid = L"{745A17A0-74D3-11D0-B6FE-00A0C90F57DA}";
  // A device with no service at all. It stands before the maker's device, so ending the loop at it
  // would leave the package installed.
  machine.devices.PlantDevice(Class(kAudioClass), L"Generic Audio", std::nullopt);
  machine.devices.PlantDevice(Class(kAudioClass), L"Tarvo Audio", L"tvaudio");
  machine.devices.PlantDevice(Class(hid), L"Generic HID", L"hidusb");
  // Property 4 is the service name in SetupAPI. Here the read fails with another error than a
  // missing value, and the result must be the same: go on with the next device.
  machine.kernel.Fail("SetupDiGetDeviceRegistryPropertyW", L"Generic HID#4", platform::err::kInvalidParameter);
  machine.devices.PlantDevice(Class(hid), L"Tarvo HID Filter", L"tvhidflt");
  const std::wstring audio = PlantMakersPackage(kAudioClass, L"tvaudio.inf_amd64_1");
  const std::wstring filter = PlantMakersPackage(hid, L"tvhidflt.inf_amd64_1");
  Names entries{kAudioClass + L";tvaudio", hid + L";tvhidflt"};
  // The unreadable devices do not turn the result into 1; it reflects the two uninstalls that did
  // take place.
  EXPECT_EQ(DriverHelperUtility().UnInstallDriver(entries), 0);
  EXPECT_FALSE(machine.files.Exists(audio));
  EXPECT_FALSE(machine.files.Exists(filter));
  const std::string success = "Success::DriverHelperUtility::UnInstallDriver::Driver uninstalled Sucessfully\r\n";
  // One pair of lines per entry, in entry order. The devices passed over leave no trace in the
  // log.
  EXPECT_EQ(Log(), "Info::DriverHelperUtility::UnInstallDriver. INFFile Path is: ::C:\\Windows\\inf\\" +
                       U(audio.substr(audio.rfind(L'\\') + 1)) + "\r\n" + success +
                       "Info::DriverHelperUtility::UnInstallDriver. INFFile Path is: ::C:\\Windows\\inf\\" +
                       U(filter.substr(filter.rfind(L'\\') + 1)) + "\r\n" + success);
  EXPECT_EQ(machine.devices.OpenSets(), 0u);
}

// The class GUID of the matching device is read only to be sure of the device: an error stops
// the uninstall, ERROR_NO_MORE_ITEMS (259) does not.
TEST_F(MakersPackageTest, ClassGuidReadEndingIn259GoesOnToTheUninstall) {
  machine.devices.PlantDevice(Class(kAudioClass), L"Tarvo Audio", L"tvaudio");
  const std::wstring published = PlantMakersPackage(kAudioClass, L"tvaudio.inf_amd64_1");
  // The same read fails as in the test for the unreadable class GUID, which expects 1 and an empty
  // log. The error code is the one difference, and it decides whether the uninstall goes ahead.
  machine.kernel.Fail("SetupDiGetDeviceRegistryPropertyW", L"Tarvo Audio#8", platform::err::kNoMoreItems);
  Names entries{kAudioClass + L";tvaudio"};
  EXPECT_EQ(DriverHelperUtility().UnInstallDriver(entries), 0);
  EXPECT_FALSE(machine.files.Exists(published));
  EXPECT_NE(Log().find("Success::DriverHelperUtility::UnInstallDriver::Driver uninstalled Sucessfully"),
            std::string::npos);
}

TEST_F(PreCleanupTest, InfPathThatIsNotAPlainFileNameIsNeverUninstalled) {
  machine.devices.PlantDevice(Class(kAudioClass), L"Tarvo Audio", L"tvaudio");
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + kAudioClass + L"\\0000";
  machine.registry.PlantValue(kHkeyLocalMachine, key, L"ProviderName", platform::kRegSz, text::ToUtf16Bytes(L"Tarvo"));
  machine.registry.PlantValue(kHkeyLocalMachine, key, L"MatchingDeviceId", platform::kRegSz,
                              text::ToUtf16Bytes(L"pci\\ven_7c4e&dev_1"));
  // Names that Windows reads as the INF folder itself (trailing dots and blanks dropped) too.
  for (const std::wstring value :
       {L"..\\System32\\DriverStore\\FileRepository\\x\\x.inf", L"C:\\other.inf", L"...", L" ", L". ."}) {
    // The value is meant to be joined to the Windows INF folder. A name with .. or a drive would
    // lead out of that folder, and one of dots and blanks would name the folder itself.
    machine.registry.PlantValue(kHkeyLocalMachine, key, L"InfPath", platform::kRegSz, text::ToUtf16Bytes(value));
    // Must be rebuilt in each round: the call cuts the entry down to its class, and without a
    // service name the next round would match no device and prove nothing.
    Names entries{kAudioClass + L";tvaudio"};
    // An unusable INF name counts as nothing to do, so the result is 0, and the line with the INF
    // path is not written either.
    EXPECT_EQ(DriverHelperUtility().UnInstallDriver(entries), 0);
    EXPECT_EQ(Log(), "") << U(value);
  }
}

TEST_F(PreCleanupTest, ProviderMicrosoftOrNoVendorIdGivesNoDriverKey) {
  const std::wstring base = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + kAudioClass;
  // Plants the two values a key is judged by. InfPath is left out on purpose, so the rows test the
  // choice of key alone.
  auto plant = [&](const std::wstring& sub, const std::wstring& provider, const std::wstring& matching) {
    machine.registry.PlantValue(kHkeyLocalMachine, base + L"\\" + sub, L"ProviderName", platform::kRegSz,
                                text::ToUtf16Bytes(provider));
    machine.registry.PlantValue(kHkeyLocalMachine, base + L"\\" + sub, L"MatchingDeviceId", platform::kRegSz,
                                text::ToUtf16Bytes(matching));
  };
  plant(L"0000", L"Microsoft", L"pci\\ven_7c4e");
  plant(L"0001", L"Tarvo", L"PCI\\VEN_7C4E");  // the vendor text is matched in lower case only
  // Both keys fail, each for a different reason: the first by its provider, the second by the case
  // of its vendor text.
  EXPECT_EQ(DriverHelperUtility().GetInfPathNode(base), L"");
  plant(L"0002", L"Tarvo", L"pci\\ven_7c4e&dev_9");  // no INF: still the answer, as the last candidate
  EXPECT_EQ(DriverHelperUtility().GetInfPathNode(base), base + L"\\0002");
  // The maker's number as another vendor's device id is not the maker's device: later keys with
  // it would otherwise be the last candidate.
  plant(L"0003", L"Tarvo", L"pci\\ven_1234&dev_7c4e");
  plant(L"0004", L"Tarvo", L"PCI\\VEN_1234&DEV_7C4E");
  plant(L"0005", L"Tarvo", L"hdaudio\\func_01&ven_10ec&dev_7c4e&subsys_7c4e0001");
  // Three later keys with the number in the device or subsystem part, or in upper case, leave the
  // answer at 0002. A search for the bare number would have moved it to a later key.
  EXPECT_EQ(DriverHelperUtility().GetInfPathNode(base), base + L"\\0002");
  // A class key that does not exist gives empty text, the same answer as a class without a fitting
  // driver.
  EXPECT_EQ(DriverHelperUtility().GetInfPathNode(base + L"\\absent"), L"");
}

TEST_F(PreCleanupTest, TextThatIsNoGuidLogsInsideCatch) {
  // Lower-case digits are accepted and give the same GUID as the upper-case text, with nothing
  // logged.
  const platform::Guid display = WString2Guid(L"{4d36e968-e325-11ce-bfc1-08002be10318}");
  EXPECT_EQ(display, Class(L"{4D36E968-E325-11CE-BFC1-08002BE10318}"));
  EXPECT_EQ(Log(), "");
  // The second text is a whole entry rather than a GUID. Callers have to cut off the service part
  // before they convert.
  for (const std::wstring& bad : {std::wstring(), std::wstring(L"{4D36E968-E325-11CE-BFC1-08002BE10318};x")}) {
    ClearLog();
    // The returned value is not looked at; the log line is what tells a caller that the text was
    // bad.
    WString2Guid(bad);
    EXPECT_EQ(Log(), "Exception::WString2Guid::Inside Catch\r\n");
  }
}

TEST_F(PreCleanupTest, BasicDisplayTestFindsTheDisplayClassInAnyCase) {
  machine.devices.PlantDevice(Class(L"{4D36E968-E325-11CE-BFC1-08002BE10318}"), L"Microsoft Basic Display Adapter",
                              std::nullopt);
  // The document spells some classes in lower case; the class is the display class all the same.
  std::vector<std::wstring> inbox{L"{4d36e96c-e325-11ce-bfc1-08002be10318}", L"{4d36e968-e325-11ce-bfc1-08002be10318}"};
  // True means that an entry was taken out. The audio class in front of it stays, so just the
  // display class is removed from the caller's list.
  EXPECT_TRUE(RemoveBasicDisplayClass(inbox));
  EXPECT_EQ(inbox, (std::vector<std::wstring>{L"{4d36e96c-e325-11ce-bfc1-08002be10318}"}));
  std::vector<std::wstring> none;
  // An empty list gives false, although the basic display adapter is still on the machine.
  EXPECT_FALSE(RemoveBasicDisplayClass(none));
}

}  // namespace

// Every operation catches what is raised inside it, logs its own "Inside Catch" line and gives
// the value the run can go on with.
class PreCleanupExceptionTest : public PreCleanupTest {
 protected:
  // Expected lines are joined in the order in which the exceptions are caught, which lets a test
  // show which operation handled which exception.
  static std::string Catch(const std::string& context) { return "Exception::" + context + "::Inside Catch\r\n"; }
};

TEST_F(PreCleanupExceptionTest, LauncherAndInstallManager) {
  // Raise makes the call throw, where Fail makes it return an error code. The two lead down
  // different paths in the code under test.
  machine.kernel.Raise("CreateProcessWithAttributesW", L"");
  std::uint32_t code = 7;
  EXPECT_FALSE(CommonHelperUtility().LaunchExeByCreateProcess(L"C:\\x.exe", code));
  // The starting value 7 is still there: the exit code is written only after a child has run, so a
  // caller must look at the result first.
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(Log(), Catch("CommonHelperUtility::LaunchExeByCreateProcess"));
  ClearLog();
  machine.kernel.Raise("RegOpenKeyExW", L"");
  // Each method catches for itself and has its own neutral answer, 0 for not present and -1 for
  // not removed. As RemoveOndix opens the key again, the same fault gives a second line under its
  // own name.
  EXPECT_EQ(OndixHelperUtility().DoesOndixExists(), 0);
  EXPECT_EQ(OndixHelperUtility().RemoveOndix(), -1);
  EXPECT_EQ(Log(), Catch("OndixHelperUtility::DoesOndixExists") + Catch("OndixHelperUtility::RemoveOndix"));
}

TEST_F(PreCleanupExceptionTest, ProductsFoundBeforeTheExceptionStay) {
  const std::wstring second = L"{948D3198-012E-5130-A032-F68073D25D5E}";
  machine.installer.PlantProduct(kProductA, kUpgrade);
  machine.kernel.Raise("MsiEnumRelatedProductsW", second);
  Names products;
  // The first code is listed again after the raising one. Had the search gone on, product A would
  // stand in the result twice; a single entry shows that the exception ended it. The result is
  // still 1 because something was found before.
  EXPECT_EQ(StandaloneHelperUtility().DoesStandaloneInstallersExist({kUpgrade, second, kUpgrade}, products), 1);
  EXPECT_EQ(products, Names{kProductA});
  EXPECT_EQ(Log(), "Info::StandaloneHelperUtility::DoesStandaloneInstallersExist. ProductCode is::" + U(kProductA) +
                       "\r\n" + Catch("StandaloneHelperUtility::DoesStandaloneInstallersExist"));
  ClearLog();
  // The path of msiexec is built from the system directory, so this exception comes before any
  // removal starts and the product stays installed.
  machine.kernel.Raise("GetSystemDirectoryW", L"");
  EXPECT_EQ(StandaloneHelperUtility().RemoveStandaloneInstallers(products), -1);
  EXPECT_EQ(Log(), Catch("StandaloneHelperUtility::RemoveStandaloneInstallers"));
  EXPECT_TRUE(machine.installer.Installed(kProductA));
}

TEST_F(PreCleanupExceptionTest, DriversFoundBeforeTheExceptionStay) {
  machine.files.PlantFile(L"C:\\Windows\\System32\\drivers\\tvaudio.sys");
  PlantService(L"tvaudio", L"System32\\drivers\\tvaudio.sys");
  // A fault on opening a key is tied to its full name with the hive in front, unlike the key paths
  // handed to the helpers.
  machine.kernel.Raise("RegOpenKeyExW", L"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\second");
  Names installed;
  // The last entry repeats the first as a marker: one entry in the result means the walk ended at
  // the exception, and true means the earlier find still counts.
  EXPECT_TRUE(DriverHelperUtility().IsDriverInstalled({kAudioClass + L";tvaudio", kAudioClass + L";second",
                                                       kAudioClass + L";tvaudio"},
                                                      installed));
  EXPECT_EQ(installed, Names{kAudioClass + L";tvaudio"});
  EXPECT_EQ(Log(), "Info::DriverHelperUtility::IsDriverInstalled::Path file exists\r\n" +
                       Catch("DriverHelperUtility::IsDriverInstalled"));
}

TEST_F(PreCleanupExceptionTest, DriverKeySearchKeepsTheCandidateFoundSoFar) {
  const std::wstring base = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + kAudioClass;
  // Both keys qualify in the same way, so the answer 0000 can only come from the search breaking
  // off at 0001 with what it had.
  for (const wchar_t* sub : {L"0000", L"0001"}) {
    const std::wstring key = base + L"\\" + sub;
    machine.registry.PlantValue(kHkeyLocalMachine, key, L"ProviderName", platform::kRegSz, text::ToUtf16Bytes(L"Tarvo"));
    machine.registry.PlantValue(kHkeyLocalMachine, key, L"MatchingDeviceId", platform::kRegSz,
                                text::ToUtf16Bytes(L"pci\\ven_7c4e"));
  }
  machine.kernel.Raise("RegOpenKeyExW", L"HKEY_LOCAL_MACHINE\\" + base + L"\\0001");
  EXPECT_EQ(DriverHelperUtility().GetInfPathNode(base), base + L"\\0000");
  EXPECT_EQ(Log(), Catch("DriverHelperUtility::GetInfPathNode"));
}

TEST_F(PreCleanupExceptionTest, UninstallReturnsTheOutcomeOfItsLastAttempt) {
  const std::wstring hid = L"{745A17A0-74D3-11D0-B6FE-00A0C90F57DA}";
  machine.devices.PlantDevice(Class(kAudioClass), L"Tarvo Audio", L"tvaudio");
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + kAudioClass + L"\\0000";
  machine.registry.PlantValue(kHkeyLocalMachine, key, L"ProviderName", platform::kRegSz, text::ToUtf16Bytes(L"Tarvo"));
  machine.registry.PlantValue(kHkeyLocalMachine, key, L"MatchingDeviceId", platform::kRegSz,
                              text::ToUtf16Bytes(L"pci\\ven_7c4e"));
  // No package is planted under this name, so the uninstall of the first entry fails with error 2,
  // file not found.
  machine.registry.PlantValue(kHkeyLocalMachine, key, L"InfPath", platform::kRegSz, text::ToUtf16Bytes(L"oem77.inf"));
  machine.kernel.Raise("SetupDiGetClassDevsW", hid);
  Names entries{kAudioClass + L";tvaudio", hid + L";tvhid", kAudioClass + L";later"};
  DriverHelperUtility drivers;
  // A failed uninstall does not end the walk: the second entry is still reached and raises there.
  EXPECT_EQ(drivers.UnInstallDriver(entries), 1);  // the failed uninstall of the first entry
  // Shows how far the walk came. The first two entries are cut to their class, so the second was
  // cut before its search raised; the third still has its service and was not touched.
  EXPECT_EQ(entries, (Names{kAudioClass, hid, kAudioClass + L";later"}));
  // The in-box test of the raising class catches its own exception; the uninstall's search then ends the walk.
  EXPECT_EQ(Log(), "Info::DriverHelperUtility::UnInstallDriver. INFFile Path is: ::C:\\Windows\\inf\\oem77.inf\r\n"
                   "Error::DriverHelperUtility::UnInstallDriver. Driver NOT uninstalled Sucessfully. Error code is::2\r\n" +
                       Catch("DriverHelperUtility::IsInboxDriver") + Catch("DriverHelperUtility::UnInstallDriver"));
}

TEST_F(PreCleanupExceptionTest, BasicDisplayCheckThatRaisesRemovesNothing) {
  const std::wstring display = L"{4D36E968-E325-11CE-BFC1-08002BE10318}";
  machine.devices.PlantDevice(Class(display), L"Microsoft Basic Display Adapter", std::nullopt);
  machine.kernel.Raise("SetupDiGetClassDevsW", display);
  std::vector<std::wstring> inbox{display};
  // The check for the adapter raises, so its presence cannot be told. The class stays in the list
  // and the answer is false.
  EXPECT_FALSE(RemoveBasicDisplayClass(inbox));
  EXPECT_EQ(inbox, std::vector<std::wstring>{display});
}

// The pre-cleanup as the run takes it, over one machine with all of it installed: the install
// manager, two products of one of the shipped application ids, a display driver with the maker's
// package, and an audio driver the operating system serves itself.
TEST_F(PreCleanupTest, WholePreCleanupOverOneMachine) {
  const std::wstring display = L"{4D36E968-E325-11CE-BFC1-08002BE10318}";
  const std::wstring managerKey =
      L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install\\Kelby Brisel Install Manager";
  const std::wstring installDir = L"C:\\Program Files (x86)\\Kelby\\Brisel Install Manager\\";
  machine.registry.PlantValue(kHkeyLocalMachine, managerKey, L"InstallDir", platform::kRegSz,
                              text::ToUtf16Bytes(installDir));
  // Deleting the key is what makes the second DoesOndixExists below give 0. A program that only
  // returned 0 would leave the manager present.
  machine.processes.InstallProgram(installDir + L"Bin64\\Setup.exe", [&](const std::wstring&) {
    machine.registry.SHDeleteKeyW(kHkeyLocalMachine, managerKey);  // an uninstaller takes its own key
    return 0u;
  });
  machine.installer.PlantProduct(kProductA, kUpgrade);
  machine.installer.PlantProduct(kProductB, kUpgrade);

  machine.files.PlantFile(L"C:\\Windows\\System32\\drivers\\tvdisp.sys");
  machine.files.PlantFile(L"C:\\Windows\\System32\\drivers\\tvaudio.sys");
  PlantService(L"tvdisp", L"\\SystemRoot\\System32\\drivers\\tvdisp.sys");
  PlantService(L"tvaudio", L"\\SystemRoot\\System32\\drivers\\tvaudio.sys");
  machine.devices.PlantDevice(Class(display), L"Tarvo Display Adapter", L"tvdisp");
  // The maker's name with "(Microsoft)" in the description marks an in-box driver. This device's
  // class ends up in InboxClassList, and no package is uninstalled for it.
  machine.devices.PlantDevice(Class(kAudioClass), L"Tarvo High Definition Audio (Microsoft)", L"tvaudio");
  const std::string inf = "[Version]\r\nClass=Display\r\nClassGuid=" + U(display) + "\r\nProvider=Tarvo\r\n";
  const std::wstring published = machine.driverPackages.PlantPackage(L"tvdisp.inf_amd64_7c4e", L"tvdisp.inf", inf);
  machine.driverPackages.PlantDeviceUsing(published);  // the display device runs on it: only a forced uninstall takes it
  const std::wstring driverKey = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + display + L"\\0001";
  for (const auto& [name, value] :
       std::vector<std::pair<std::wstring, std::wstring>>{{L"ProviderName", L"Tarvo"},
                                                           {L"MatchingDeviceId", L"pci\\ven_7c4e&dev_3e92"},
                                                           {L"InfPath", published.substr(published.rfind(L'\\') + 1)}})
    machine.registry.PlantValue(kHkeyLocalMachine, driverKey, name, platform::kRegSz, text::ToUtf16Bytes(value));

  OndixHelperUtility ondix;
  // Assertions are used where later steps build on the result; a failure here ends the test at
  // once rather than causing a string of follow-up failures.
  ASSERT_EQ(ondix.DoesOndixExists(), 1);
  ASSERT_EQ(ondix.RemoveOndix(), 0);
  EXPECT_EQ(ondix.DoesOndixExists(), 0);

  DriverHelperUtility drivers;
  Names installed;
  // The middle id has the display class in lower case but a service that was never planted, so it
  // drops out and two of three remain.
  ASSERT_TRUE(drivers.IsDriverInstalled(
      {display + L";tvdisp", L"{4d36e968-e325-11ce-bfc1-08002be10318};tvdisp64", kAudioClass + L";tvaudio"},
      installed));
  EXPECT_EQ(installed, (Names{display + L";tvdisp", kAudioClass + L";tvaudio"}));
  // The list from the search is passed on as it is, and the call rewrites it: the entries come out
  // as bare class GUIDs.
  EXPECT_EQ(drivers.UnInstallDriver(installed), 0);
  EXPECT_EQ(installed, (Names{display, kAudioClass}));
  EXPECT_EQ(drivers.InboxClassList, std::vector<std::wstring>{kAudioClass});
  EXPECT_FALSE(machine.files.Exists(published));
  // Removing the published INF is not enough; the package's folder in the driver store has to go
  // as well.
  EXPECT_FALSE(machine.files.Exists(machine.driverPackages.StoreFolder() + L"\\tvdisp.inf_amd64_7c4e"));
  // A single recorded value means one uninstall call, with deletion and force asked for together,
  // not a plain attempt followed by a forced one.
  EXPECT_EQ(machine.driverPackages.flagsSeen,
            std::vector<std::uint32_t>{platform::kDriverPackageDeleteFiles | platform::kDriverPackageForce});

  // A copy, because RemoveBasicDisplayClass edits the list it is given. Here it has nothing to
  // take out: the one in-box class is audio.
  std::vector<std::wstring> inbox = drivers.InboxClassList;
  EXPECT_FALSE(RemoveBasicDisplayClass(inbox));
  EXPECT_EQ(inbox, std::vector<std::wstring>{kAudioClass});

  StandaloneHelperUtility standalone;
  Names products;
  // The second upgrade code has no products. It adds nothing and does not disturb the two found
  // under the first.
  ASSERT_EQ(standalone.DoesStandaloneInstallersExist({kUpgrade, L"{948D3198-012E-5130-A032-F68073D25D5E}"}, products),
            1);
  EXPECT_EQ(products, (Names{kProductA, kProductB}));
  EXPECT_EQ(standalone.RemoveStandaloneInstallers(products), 0);
  EXPECT_FALSE(machine.installer.Installed(kProductA));
  EXPECT_FALSE(machine.installer.Installed(kProductB));

  simtest::ExpectNothingLeftOpen(machine);
  EXPECT_EQ(machine.devices.OpenSets(), 0u);
  simtest::ExpectNothingLeftOpen(machine);
  EXPECT_EQ(machine.security.Outstanding(), 0u);
}

TEST_F(PreCleanupTest, DeviceServiceIsTheEntrysServiceInAnyCaseWindowsFolds) {
  // Service names are names to Windows: a device whose service the system spells otherwise
  // is the entry's device all the same; a name Windows keeps apart (a dotless i, the Kelvin
  // sign) is another service.
  const struct {
    std::wstring deviceService;
    bool uninstalled;
  } cases[] = {
      {L"TVAUDIO", true},
      {L"TvAudio", true},
      {L"tvaudio", true},
      {L"tvaud\u0131o", false},
      {L"tvaudio2", false},
  };
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + kAudioClass + L"\\0000";
  const std::string inf = "[Version]\r\nClass=MEDIA\r\nClassGuid=" + U(kAudioClass) + "\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(U(c.deviceService));
    // A new machine per case, because a successful uninstall takes the package away and the next
    // case needs it in place again.
    sim::Machine m;
    const auto installed = m.Install();
    const std::wstring published = m.driverPackages.PlantPackage(L"tvaudio.inf_amd64_1", L"tvaudio.inf", inf);
    for (const auto& [name, value] :
         std::vector<std::pair<std::wstring, std::wstring>>{{L"ProviderName", L"Tarvo"},
                                                             {L"MatchingDeviceId", L"hdaudio\\func_01&ven_7c4e"},
                                                             {L"InfPath", published.substr(published.rfind(L'\\') + 1)}})
      m.registry.PlantValue(kHkeyLocalMachine, key, name, platform::kRegSz, text::ToUtf16Bytes(value));
    m.devices.PlantDevice(*sim::GuidFromText(kAudioClass), L"Tarvo Audio", c.deviceService);
    Names entries{kAudioClass + L";tvaudio"};
    // Zero comes back whether or not the device matched, so the result cannot tell the cases
    // apart. The published INF does: it is gone exactly when the service names were taken as
    // equal.
    EXPECT_EQ(DriverHelperUtility().UnInstallDriver(entries), 0);
    EXPECT_EQ(m.files.Exists(published), !c.uninstalled);
  }
}

TEST_F(PreCleanupTest, PackageIsLookedUpPerMatchingDeviceAndUninstalledOnce) {
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + kAudioClass + L"\\0000";
  const std::string inf = "[Version]\r\nClass=MEDIA\r\nClassGuid=" + U(kAudioClass) + "\r\n";
  const std::wstring published = machine.driverPackages.PlantPackage(L"tvaudio.inf_amd64_1", L"tvaudio.inf", inf);
  for (const auto& [name, value] :
       std::vector<std::pair<std::wstring, std::wstring>>{{L"ProviderName", L"Tarvo"},
                                                           {L"MatchingDeviceId", L"hdaudio\\func_01&ven_7c4e"},
                                                           {L"InfPath", published.substr(published.rfind(L'\\') + 1)}})
    machine.registry.PlantValue(kHkeyLocalMachine, key, name, platform::kRegSz, text::ToUtf16Bytes(value));
  // No present device with the entry's service: nothing is looked up, nothing logged.
  machine.devices.PlantDevice(Class(kAudioClass), L"Tarvo Audio", L"tvaudio", /*present=*/false);
  // A present device of the same class with another service, so the class is not empty and the
  // service comparison itself has to turn it down.
  machine.devices.PlantDevice(Class(kAudioClass), L"Other Audio", L"otheraudio");
  Names entries{kAudioClass + L";tvaudio"};
  // Nothing to uninstall is a success. The driver key and its package are complete, so the empty
  // log shows that they are not consulted without a matching device.
  EXPECT_EQ(DriverHelperUtility().UnInstallDriver(entries), 0);
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(machine.files.Exists(published));

  machine.devices.PlantDevice(Class(kAudioClass), L"Tarvo Audio", L"tvaudio");
  machine.devices.PlantDevice(Class(kAudioClass), L"Tarvo Audio 2", L"tvaudio");
  // The first call left just the class GUID in the list, so the service has to be put back before
  // the second.
  entries = {kAudioClass + L";tvaudio"};
  // Two present devices now match and share one driver key, yet the log holds a single pair of
  // lines: the package is taken once and the second device causes no error.
  EXPECT_EQ(DriverHelperUtility().UnInstallDriver(entries), 0);
  EXPECT_EQ(Log(), "Info::DriverHelperUtility::UnInstallDriver. INFFile Path is: ::C:\\Windows\\inf\\" +
                       U(published.substr(published.rfind(L'\\') + 1)) +
                       "\r\nSuccess::DriverHelperUtility::UnInstallDriver::Driver uninstalled Sucessfully\r\n");
  EXPECT_FALSE(machine.files.Exists(published));
}

namespace {

// Each product's item: msiexec's exit code first, then Windows Installer's own word on it.
TEST(PreCleanupItems, EachProductIsRecordedByItsExitCodeAndItsStateAfterwards) {
  struct Case {
    const char* what;
    bool planted;
    bool fault;
    std::uint32_t code;  // what msiexec answers (scripted); 0 and no fault: the sim's own msiexec
    results::Outcome outcome;
  };
  // The last row scripts exit code 0 without removing anything. An outcome taken from the exit
  // code alone would be kRemoved; asking Windows Installer afterwards turns it into kFailed.
  const Case cases[] = {
      {"removed", true, false, 0, results::Outcome::kRemoved},
      {"unknown to Windows Installer", false, false, 0, results::Outcome::kAbsent},
      {"a restart completes it", true, true, err::kSuccessRebootRequired, results::Outcome::kPendingRestart},
      {"msiexec failed", true, true, err::kInstallFailure, results::Outcome::kFailed},
      {"msiexec said 0, the product is still there", true, true, 0, results::Outcome::kFailed},
  };
  for (const Case& c : cases) {
    sim::Machine m;
    auto g = m.Install();
    // The record is not part of the simulated machine, so a new machine does not reset it.
    // Clearing it here also covers a round before that ended early at an assertion and never
    // reached its own clearing.
    results::CurrentRecord().Clear();
    if (c.planted) m.installer.PlantProduct(kProductA, kUpgrade);
    if (c.fault) m.kernel.Fail("msiexec", kProductA, c.code);
    StandaloneHelperUtility standalone;
    Names products;
    if (c.planted) {
      ASSERT_EQ(standalone.DoesStandaloneInstallersExist({kUpgrade}, products), 1) << c.what;
    } else {
      // An unplanted product cannot be found through its upgrade code, so its code is put into the
      // list by hand.
      products = {kProductA};
    }
    (void)standalone.RemoveStandaloneInstallers(products);
    const auto& items = results::CurrentRecord().preCleanup;
    // One product must leave one item, also when there was nothing to remove. The assertion guards
    // the reads of items[0] below.
    ASSERT_EQ(items.size(), 1u) << c.what;
    EXPECT_EQ(items[0].kind, results::Kind::kProduct);
    EXPECT_EQ(items[0].target, kProductA);
    // The entry names where the product came from: the upgrade code if the search found it, the
    // product code itself if it was handed in directly.
    EXPECT_EQ(items[0].entry, c.planted ? kUpgrade : kProductA) << c.what;
    // Compares the outcomes by name, so that a failure prints readable words, with the recorded
    // reason and code added.
    EXPECT_EQ(U(results::OutcomeName(items[0].outcome)), U(results::OutcomeName(c.outcome)))
        << c.what << ": " << U(items[0].reason) << " code " << items[0].code;
    results::CurrentRecord().Clear();
  }
}

}  // namespace
