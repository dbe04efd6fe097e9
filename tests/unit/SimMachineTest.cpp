// What the simulated machine enforces where Windows does, beyond the port contracts:
// driver packages that devices use, open searches, the DOM's asynchronous load, and the
// exceptions the kernel raises in place of a call's answer.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "Documents.h"
#include "Machine.h"
#include "SimMachineFixture.h"
#include "ParseXML.h"
#include "common/LogFile.h"

namespace {

namespace err = platform::err;

// Drives the simulated machine's ports directly: a test plants files, packages, keys or faults,
// makes the calls, and then checks the answer, the last error and the state left behind. The
// kernel part is shared by the ports, so a fault scripted there reaches a service, message box or
// XML call alike, and the last error is read from there. The copy tests take a second machine from
// the first with CopyStateOf and compare the two.
class SimMachineTest : public simtest::MachineTest {
 protected:
  // Another name for the fixture's own machine, not a copy: what a test plants through it is what
  // the installed ports see.
  sim::Machine& m = machine;
};

// Removal is tried with no flag, with the silent flag and with the force flag, in that order,
// because only the last may change the machine.
TEST_F(SimMachineTest, PackageAPresentDeviceUsesGoesOnlyWhenForced) {
  const std::string inf = "[Version]\r\nProvider=Tarvo\r\n";
  const std::wstring published = m.driverPackages.PlantPackage(L"tvdisp.inf_amd64_1", L"tvdisp.inf", inf);
  const std::wstring folder = m.driverPackages.StoreFolder() + L"\\tvdisp.inf_amd64_1";
  m.driverPackages.PlantDeviceUsing(published);
  // Starts as true so that the check for false below proves the refused call wrote the value
  // itself.
  bool reboot = true;
  EXPECT_EQ(m.driverPackages.DriverPackageUninstallW(folder + L"\\tvdisp.inf", 0, reboot),
            platform::err::kInfInUseByDevices);
  EXPECT_FALSE(reboot);
  EXPECT_TRUE(m.files.Exists(published));
  EXPECT_TRUE(m.files.Exists(folder));
  // Silence is not force: the silent flag alone meets the same refusal as no flag.
  EXPECT_EQ(m.driverPackages.DriverPackageUninstallW(folder + L"\\tvdisp.inf", platform::kDriverPackageSilent, reboot),
            platform::err::kInfInUseByDevices);
  // A forced removal takes both the published file and the package's store folder, though the call
  // named only the file inside the store.
  EXPECT_EQ(m.driverPackages.DriverPackageUninstallW(folder + L"\\tvdisp.inf", platform::kDriverPackageForce, reboot),
            0u);
  EXPECT_FALSE(m.files.Exists(published));
  EXPECT_FALSE(m.files.Exists(folder));
  // Refused calls are recorded too, so the list holds all three attempts in call order.
  EXPECT_EQ(m.driverPackages.flagsSeen,
            (std::vector<std::uint32_t>{0, platform::kDriverPackageSilent, platform::kDriverPackageForce}));
}

TEST_F(SimMachineTest, ScriptedExceptionComesAfterTheCallsItLetsThroughWhateverAnsweredThem) {
  // The first call is let through by the exception and answered by the earlier fault.
  m.kernel.Fail("DeleteService", L"TvAudio", err::kGenFailure, 1);
  // Lets one matching call through and raises on the next. The fault above also has a count of 1,
  // so the first call uses up both: it gets 31, and the second call throws.
  m.kernel.RaiseAfter("DeleteService", L"TvAudio", 1, 1450);
  // The name is written in another case on purpose, since matching ignores case. The 31 is the
  // value of kGenFailure.
  EXPECT_EQ(m.kernel.TakeFault("DeleteService", L"tvaudio"), std::optional<std::uint32_t>(31));
  // Another service name matches neither script, and it must not use up the one call the exception
  // lets through.
  EXPECT_EQ(m.kernel.TakeFault("DeleteService", L"TvVideo"), std::nullopt);
  // Cleared so that the 1450 found afterwards can only come from the raised exception.
  m.kernel.lastError = 0;
  EXPECT_THROW(m.kernel.TakeFault("DeleteService", L"TvAudio"), std::runtime_error);
  EXPECT_EQ(m.kernel.lastError, 1450u);
  // After clearing, the call that has just thrown is answered normally again.
  m.kernel.ClearFaults();
  EXPECT_EQ(m.kernel.TakeFault("DeleteService", L"TvAudio"), std::nullopt);
}

TEST_F(SimMachineTest, MessageBoxTakesScriptedFaultsAndExceptions) {
  m.kernel.Fail("MessageBoxW", L"Cannot go on", err::kInvalidWindowHandle, 1);
  // The fault is matched by the box's text. A failed box returns 0, sets the last error and is not
  // added to the list of shown boxes.
  EXPECT_EQ(m.ui.MessageBoxW(platform::kNullHandle, L"Cannot go on", L"Tarvo", platform::kMbOk), 0);
  EXPECT_EQ(m.kernel.lastError, 1400u);
  EXPECT_TRUE(m.ui.shown.empty());
  // The fault had a count of 1, so the same text now gets through and is answered with OK.
  EXPECT_EQ(m.ui.MessageBoxW(platform::kNullHandle, L"Cannot go on", L"Tarvo", platform::kMbOk), platform::kIdOk);
  // An empty name matches whatever text the box carries, here "Other".
  m.kernel.Raise("MessageBoxW", L"");
  EXPECT_THROW(m.ui.MessageBoxW(platform::kNullHandle, L"Other", L"Tarvo", platform::kMbOk), std::runtime_error);
  // Only the box that was answered counts; the one that threw left no entry.
  EXPECT_EQ(m.ui.shown.size(), 1u);
}

TEST_F(SimMachineTest, OpenSearchesAreCountedUntilClosed) {
  m.files.PlantFile(L"C:\\Tarvo\\a.inf", "x");
  platform::FindData data;
  const platform::Handle first = m.files.FindFirstFileW(L"C:\\Tarvo\\*", data);
  const platform::Handle second = m.files.FindFirstFileW(L"C:\\Tarvo\\a*", data);
  EXPECT_EQ(m.files.OpenSearchCount(), 2u);
  // A search that finds nothing returns the invalid handle and holds nothing open, so the count
  // stays at 2 and there is nothing to close.
  EXPECT_EQ(m.files.FindFirstFileW(L"C:\\Tarvo\\none*", data), platform::kInvalidHandle);
  EXPECT_EQ(m.files.OpenSearchCount(), 2u);
  EXPECT_TRUE(m.files.FindClose(first));
  // Closing the same handle again fails and must not lower the count a second time, or the search
  // still open would go unnoticed.
  EXPECT_FALSE(m.files.FindClose(first));
  EXPECT_EQ(m.files.OpenSearchCount(), 1u);
  EXPECT_TRUE(m.files.FindClose(second));
  simtest::ExpectNothingLeftOpen(m);
}

// A 32-bit process on 64-bit Windows: System32 is SysWOW64 but for the folders both views
// share, and Sysnative is System32; a native process, and 32-bit Windows, see the names as they are.
TEST_F(SimMachineTest, ThirtyTwoBitProcessMeetsTheFileSystemsRedirection) {
  // The two files share a name but differ in content, so the bytes read later tell which folder a
  // call really reached.
  m.files.PlantFile(L"C:\\Windows\\System32\\drivers\\native.sys", "64");
  m.files.PlantFile(L"C:\\Windows\\SysWOW64\\drivers\\native.sys", "32");
  m.files.PlantFile(L"C:\\Windows\\System32\\DriverStore\\FileRepository\\tv.inf_1\\tv.inf", "store");
  m.files.PlantFile(L"C:\\Windows\\System32\\drivers\\etc\\hosts", "hosts");
  // The calls under test go through the port, as a program's would, while m.files is used to plant
  // and inspect.
  auto& files = platform::FileSystemPort();
  struct Case {
    const char* what;
    std::uint16_t architecture;
    bool process32;
  };
  // The third case has a 32-bit process too, but on 32-bit Windows, so it must behave like the
  // native one.
  for (const Case& c : {Case{"native", platform::kProcessorArchitectureAmd64, false},
                        Case{"32-bit on 64-bit", platform::kProcessorArchitectureAmd64, true},
                        Case{"32-bit Windows", platform::kProcessorArchitectureIntel, true}}) {
    SCOPED_TRACE(c.what);
    m.kernel.architecture = c.architecture;
    m.kernel.process32 = c.process32;
    // Redirection needs both a 32-bit process and a 64-bit system, which of the three cases only
    // the second has.
    const bool wow64 = c.process32 && c.architecture == platform::kProcessorArchitectureAmd64;
    EXPECT_EQ(platform::SystemPort().IsWow64Process(), wow64);
    // The path differs in case from the planted one, so redirection has to recognise the folder
    // whatever its case.
    platform::Handle file = files.CreateFileW(L"C:\\Windows\\system32\\DRIVERS\\native.sys", platform::kGenericRead,
                                              platform::kFileShareRead, platform::kOpenExisting, 0);
    ASSERT_NE(file, platform::kInvalidHandle);
    std::string bytes;
    EXPECT_TRUE(files.ReadFile(file, bytes));
    EXPECT_EQ(bytes, wow64 ? "32" : "64");
    EXPECT_TRUE(files.CloseHandle(file));
    // Sysnative exists only for the redirected process; the other two must find neither the file
    // nor the folder.
    EXPECT_EQ(files.PathFileExistsW(L"C:\\Windows\\Sysnative\\drivers\\native.sys"), wow64);
    EXPECT_EQ(files.GetFileAttributesW(L"C:\\Windows\\Sysnative") != platform::kInvalidFileAttributes, wow64);
    // This file and hosts were planted under System32 alone, so finding them in the redirected
    // case shows that these folders are exempt, although drivers itself is redirected.
    EXPECT_TRUE(files.PathFileExistsW(L"C:\\Windows\\System32\\DriverStore\\FileRepository\\tv.inf_1\\tv.inf"));
    EXPECT_TRUE(files.PathFileExistsW(L"C:\\Windows\\System32\\drivers\\etc\\hosts"));
    // Planting and inspection name the files as stored.
    EXPECT_EQ(m.files.Content(L"C:\\Windows\\System32\\drivers\\native.sys"), "64");
  }
  // A file made through the redirected name lands in SysWOW64.
  m.kernel.architecture = platform::kProcessorArchitectureAmd64;
  // The last case left process32 set, so with the architecture back at amd64 this System32 name
  // means the SysWOW64 file. The real System32 file must survive.
  EXPECT_TRUE(files.DeleteFileW(L"C:\\Windows\\System32\\drivers\\native.sys"));
  EXPECT_FALSE(m.files.Exists(L"C:\\Windows\\SysWOW64\\drivers\\native.sys"));
  EXPECT_TRUE(m.files.Exists(L"C:\\Windows\\System32\\drivers\\native.sys"));
}

TEST_F(SimMachineTest, LoadThatIsNotSynchronousLeavesTheDocumentEmpty) {
  const std::wstring path = m.files.tempPath + L"doc.xml";
  m.files.PlantFile(path, fixtures::AsShipped(fixtures::kReaderDocument));
  // The asynchronous pass never calls put_async, so it tests the document's starting state.
  for (const bool synchronous : {false, true}) {
    SCOPED_TRACE(synchronous ? "synchronous" : "left asynchronous, as MSXML starts");
    std::unique_ptr<platform::XmlDocument> doc;
    ASSERT_EQ(m.xml.CreateDomDocument60(doc), platform::hr::kOk);
    if (synchronous) {
      ASSERT_EQ(doc->put_async(false), platform::hr::kOk);
    }
    bool ok = false;
    // Both passes report success, so a good answer from load does not prove that the document has
    // nodes. A reader has to switch asynchronous loading off first.
    EXPECT_EQ(doc->load(path, ok), platform::hr::kOk);
    EXPECT_TRUE(ok);
    std::unique_ptr<platform::XmlNodeList> list;
    ASSERT_EQ(doc->selectNodes(L"ROOT//TarvoDrivers//@Key", list), platform::hr::kOk);
    // Starts at -1 so that a 0 afterwards was written by the call and is not left over.
    long length = -1;
    // A failure leaves the length at 0: no node.
    (void)list->get_length(length);
    EXPECT_EQ(length, synchronous ? 4 : 0);
  }
}

TEST_F(SimMachineTest, ReasonOfAFailedLoadIsNeverEmpty) {
  // The parser's reason cannot be read: the log still says why the document is missing.
  const std::wstring path = m.files.tempPath + L"broken.xml";
  // Two things go wrong at once: the document does not parse, and asking the parser why fails as
  // well.
  m.files.PlantFile(path, fixtures::AsShipped(fixtures::kBroken));
  m.kernel.Fail("get_parseErrorReason", L"", static_cast<std::uint32_t>(platform::hr::kFail));
  CParseXML reader;
  EXPECT_FALSE(reader.LoadXML(path));
  const std::string log = m.files.Content(LogFilePath());
  const std::string line = "Error::CParseXML::LoadXML::Did not load the xml file because: ";
  // A match at position 0 means the log starts with this text, so nothing was logged before it.
  ASSERT_EQ(log.rfind(line, 0), 0u) << log;
  // The 2 stands for the closing "\r\n": a longer log has at least one character of reason after
  // the prefix.
  EXPECT_GT(log.size(), line.size() + 2) << log;
  // The first line break is also the last two characters, so the log is a single line and the
  // reason contains no break.
  EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;
}

}  // namespace

namespace lasting {

TEST_F(SimMachineTest, FolderNamedWithATrailingSeparatorListsUnderItsName) {
  m.files.PlantDir(L"C:\\Program Files\\Tarvo\\Ondix\\");
  platform::FindData data;
  platform::FindHandle find(m.files.FindFirstFileW(L"C:\\Program Files\\Tarvo\\*", data));
  ASSERT_TRUE(find);
  std::vector<std::wstring> names;
  // The first search call has already filled in an entry, so it is stored before the next one is
  // asked for; a plain while loop would lose ".".
  do names.push_back(data.fileName);
  while (m.files.FindNextFileW(find.Get(), data));
  // The planted trailing separator must neither stay in the name nor add an entry with an empty
  // name.
  EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L"Ondix"}));
}

// A copy is what the next process finds after the running program ended at once: everything it
// changed stays, everything it held open is closed, what other programs hold stays held.
TEST_F(SimMachineTest, CopyKeepsTheChangesAndClosesWhatTheEndedProgramHeld) {
  m.registry.PlantKey(platform::kHkeyCurrentUser, L"Software\\Tarvo\\Display");
  m.files.PlantFile(L"C:\\Tarvo\\held-by-us.txt", "ours");
  m.files.PlantFile(L"C:\\Tarvo\\held-by-another.txt", "theirs");
  m.files.HoldOpen(L"C:\\Tarvo\\held-by-another.txt");
  // Opened with no sharing, so if the copy kept this handle, deleting the file there would be
  // refused.
  const platform::Handle ours = m.files.CreateFileW(L"C:\\Tarvo\\held-by-us.txt", platform::kGenericRead, 0,
                                                    platform::kOpenExisting, 0);
  ASSERT_NE(ours, platform::kInvalidHandle);
  platform::Handle key = platform::kNullHandle;
  ASSERT_EQ(m.registry.RegOpenKeyExW(platform::kHkeyCurrentUser, L"Software\\Tarvo", 0, platform::kKeyAllAccess, key), 0);
  // Deleted before the copy is made, so the copy must show the key as gone while its parent stays.
  ASSERT_EQ(m.registry.SHDeleteKeyW(platform::kHkeyCurrentUser, L"Software\\Tarvo\\Display"), 0);
  m.processes.InstallProgram(L"C:\\Tarvo\\waits.exe", nullptr);
  platform::Handle child = platform::kNullHandle;
  std::uint32_t pid = 0;
  // This process is started through the port and so belongs to the ended program; the one started
  // below through Start does not, and must outlive it.
  ASSERT_TRUE(m.processes.CreateProcessW(L"C:\\Tarvo\\waits.exe", child, pid));
  const std::uint32_t planted = m.processes.Start(L"tvccpanel.exe");

  sim::Machine next;
  next.CopyStateOf(m);
  EXPECT_EQ(next.kernel.journal, m.kernel.journal);
  EXPECT_FALSE(next.registry.KeyExists(platform::kHkeyCurrentUser, L"Software\\Tarvo\\Display"));
  // The current user's key is the user's own key under HKEY_USERS, so the parent can be looked up
  // by that route too.
  EXPECT_TRUE(next.registry.KeyExists(platform::kHkeyUsers, std::wstring(sim::SimRegistry::kUserSid) + L"\\Software\\Tarvo"));
  simtest::ExpectNothingLeftOpen(next);
  EXPECT_TRUE(next.files.DeleteFileW(L"C:\\Tarvo\\held-by-us.txt"));
  // The other program's hold was copied, so the delete fails with a sharing violation, unlike that
  // of our own file above.
  EXPECT_FALSE(next.files.DeleteFileW(L"C:\\Tarvo\\held-by-another.txt"));
  EXPECT_EQ(next.kernel.lastError, platform::err::kSharingViolation);
  EXPECT_FALSE(next.processes.IsRunning(pid)) << "a process the ended program started ends with it";
  EXPECT_TRUE(next.processes.IsRunning(planted));
  // The copy is a machine of its own.
  EXPECT_TRUE(m.files.Exists(L"C:\\Tarvo\\held-by-us.txt"));
  next.registry.PlantKey(platform::kHkeyCurrentUser, L"Software\\Tarvo\\Copy");
  EXPECT_FALSE(m.registry.KeyExists(platform::kHkeyCurrentUser, L"Software\\Tarvo\\Copy"));
  // These are plain handles without an owner object, so the test has to close them itself.
  m.registry.RegCloseKey(key);
  m.files.CloseHandle(ours);
  m.processes.CloseHandle(child);
}

TEST_F(SimMachineTest, CopyRemovesAServiceMarkedForDeletionThatOnlyTheEndedProgramHeldOpen) {
  platform::Handle manager = m.services.OpenSCManagerW(platform::kScManagerAllAccess);
  platform::Handle service = m.services.CreateServiceW(manager, L"tvdisp", L"tvdisp", platform::kServiceAllAccess,
                                                       platform::kServiceKernelDriver, platform::kServiceDemandStart,
                                                       L"\\SystemRoot\\System32\\drivers\\tvdisp.sys");
  ASSERT_NE(service, platform::kNullHandle);
  // Deleting only marks the service while its handle is open, so it is still listed in this
  // machine.
  ASSERT_TRUE(m.services.DeleteService(service));
  ASSERT_TRUE(m.services.State(L"tvdisp").has_value()) << "still listed while a handle is open";
  sim::Machine next;
  // Copying closes the ended program's handles. Here that releases the last hold on the service,
  // so the pending deletion completes in the copy.
  next.CopyStateOf(m);
  EXPECT_FALSE(next.services.State(L"tvdisp").has_value());
  // The manager removes the service, then its key with it.
  ASSERT_GE(next.kernel.journal.size(), 2u);
  EXPECT_EQ(next.kernel.journal[next.kernel.journal.size() - 2], L"service removed tvdisp");
  EXPECT_EQ(next.kernel.journal.back(), L"service manager deleted key SYSTEM\\CurrentControlSet\\Services\\tvdisp");
  std::vector<std::wstring> lines = next.StateLines();
  // Counts the state lines that begin with "service ", so the service must be gone from the
  // listing as well as from the lookup.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::wstring& l) { return l.rfind(L"service ", 0) == 0; }), 0);
  m.services.CloseServiceHandle(service);
  m.services.CloseServiceHandle(manager);
}

}  // namespace lasting
