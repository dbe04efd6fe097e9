// The preview over the adapter itself: a case per port that changes through a preview, sees
// the change through it, and then asks the adapter (the simulated machine on Linux, Windows
// under Wine) that nothing changed.
#include <algorithm>
#include <memory>

#include "Cleanup.h"
#include "ContractEnv.h"
#include "ModuleState.h"
#include "common/LogFile.h"
#include "PlantedPackage.h"
#include "PreCleanupPlanting.h"
#include "RegistryScratch.h"
#include "Sleeper.h"
#include "TestService.h"
#include "preview/Preview.h"
#include "text/Text.h"

namespace {

using contract::ContractTest;
using platform::Handle;
namespace err = platform::err;

// A preview over the installed adapter, installed itself while it lives.
class PreviewContract : public ContractTest {
 protected:
  // Installs a preview over the adapter. platform::Current() has to be read before the guard
  // exists, or the preview would not be built on the adapter. From here on the platform's port
  // functions lead to the preview, so tests plant what they need first.
  void Start() {
    pv = std::make_unique<preview::Preview>(platform::Current(), preview::Options{});
    guard = std::make_unique<platform::ScopedPlatform>(pv->Ports());
  }
  // Back to the adapter alone; what the preview kept is kept.
  void Stop() {
    // The order counts: the guard goes first, so nothing reaches the preview's ports any more,
    // then both lists are copied, and only then is the preview destroyed.
    guard.reset();
    changes = pv->Changes();
    wouldRun = pv->WouldRun();
    pv.reset();
  }
  // Looks for the whole line, exact in wording, case and path, so a changed phrase in the
  // preview's report fails the tests that use this.
  bool Changed(const std::wstring& line) const {
    return std::find(changes.begin(), changes.end(), line) != changes.end();
  }

  // Declared before the guard on purpose. Members are destroyed in reverse order, so when an
  // ASSERT leaves a test before Stop, the preview is uninstalled before it is destroyed.
  std::unique_ptr<preview::Preview> pv;
  std::unique_ptr<platform::ScopedPlatform> guard;
  std::vector<std::wstring> changes, wouldRun;
};

// Sorted, because the order of a folder search is not promised. A folder that cannot be searched
// gives an empty list, the same as one with nothing in it.
std::vector<std::wstring> Listing(const std::wstring& folder) {
  std::vector<std::wstring> names;
  platform::FindData data;
  platform::FindHandle find(platform::FileSystemPort().FindFirstFileW(folder + L"\\*", data));
  if (!find) return names;
  // The first search call has already filled data, so the entry is used before the next one is
  // asked for.
  do {
    if (data.fileName != L"." && data.fileName != L"..") names.push_back(data.fileName);
  } while (platform::FileSystemPort().FindNextFileW(find.Get(), data));
  std::sort(names.begin(), names.end());
  return names;
}

// Returns the code of the first step that fails, 0 if the value was read. It asks for the port at
// each call, so the same helper reads through the preview between Start and Stop and from the
// machine otherwise. If the key does not open, data keeps its old content.
std::int32_t Value(const std::wstring& key, const std::wstring& name, std::string& data) {
  platform::RegKey k;
  if (const auto rc = platform::RegistryPort().RegOpenKeyExW(platform::kHkeyCurrentUser, key, 0, platform::kKeyRead,
                                                             k.Receive()))
    return rc;
  std::uint32_t type = 0;
  return platform::RegistryPort().RegQueryValueExW(k.Get(), name, type, data);
}

// True only if the key opens for reading; any error counts as not there. Like Value, it asks
// whichever platform is installed at the moment.
bool Opens(const std::wstring& key) {
  platform::RegKey k;
  return platform::RegistryPort().RegOpenKeyExW(platform::kHkeyCurrentUser, key, 0, platform::kKeyRead, k.Receive()) == 0;
}

TEST_F(PreviewContract, KeysAndValuesChangedThroughThePreviewStayAsTheyWereOnTheMachine) {
  auto& reg = platform::RegistryPort();
  const std::wstring base = contract::ScratchKeyParent() + L"\\" + env.UniqueName(L"Preview");
  {
    // The inner block closes these handles before the preview starts, so none opened on the
    // adapter is carried into it.
    platform::RegKey key, sub;
    ASSERT_EQ(reg.RegCreateKeyExW(platform::kHkeyCurrentUser, base, platform::kKeyAllAccess, key.Receive()), 0);
    ASSERT_EQ(reg.RegSetValueExW(key.Get(), L"Version", platform::kRegSz, "1.0"), 0);
    ASSERT_EQ(reg.RegSetValueExW(key.Get(), L"Vendor", platform::kRegSz, "Tarvo"), 0);
    ASSERT_EQ(reg.RegCreateKeyExW(key.Get(), L"Display\\Panel", platform::kKeyAllAccess, sub.Receive()), 0);
  }
  Start();
  {
    // Fetched again after Start: reg was taken while the adapter alone was installed and does not
    // stand for the preview.
    auto& through = platform::RegistryPort();
    // These close at the end of the block, while the preview that gave them out is still
    // installed. Stop must not move inside the block.
    platform::RegKey key, made;
    ASSERT_EQ(through.RegOpenKeyExW(platform::kHkeyCurrentUser, base, 0, platform::kKeyAllAccess, key.Receive()), 0);
    EXPECT_EQ(through.RegSetValueExW(key.Get(), L"Version", platform::kRegSz, "2.0"), 0);
    // Written "Vendor" above and deleted as "VENDOR": registry names ignore case, and the preview
    // has to match them the same way.
    EXPECT_EQ(through.RegDeleteValueW(key.Get(), L"VENDOR"), 0);
    EXPECT_EQ(through.RegCreateKeyExW(key.Get(), L"Added", platform::kKeyAllAccess, made.Receive()), 0);
    EXPECT_EQ(through.SHDeleteKeyW(platform::kHkeyCurrentUser, base + L"\\Display"), 0);
    std::string data;
    EXPECT_EQ(Value(base, L"Version", data), 0);
    EXPECT_EQ(data, "2.0");
    EXPECT_EQ(Value(base, L"Vendor", data), static_cast<std::int32_t>(err::kFileNotFound));
    EXPECT_FALSE(Opens(base + L"\\Display\\Panel"));
    EXPECT_TRUE(Opens(base + L"\\Added"));
    std::wstring name;
    // The list must join both sides: Display is still on the machine but hidden, Added exists only
    // in the preview. So Added is at index 0 and index 1 is past the end.
    EXPECT_EQ(through.RegEnumKeyExW(key.Get(), 0, 256, name), 0);
    EXPECT_EQ(name, L"Added");
    EXPECT_EQ(through.RegEnumKeyExW(key.Get(), 1, 256, name), static_cast<std::int32_t>(err::kNoMoreItems));
  }
  Stop();
  EXPECT_TRUE(Changed(L"delete key HKEY_CURRENT_USER\\" + base + L"\\Display"));
  std::string data;
  // The same questions as before Stop, now answered by the machine: 1.0 instead of 2.0, Vendor
  // back, Panel there and Added unknown.
  EXPECT_EQ(Value(base, L"Version", data), 0);
  EXPECT_EQ(data, "1.0");
  EXPECT_EQ(Value(base, L"Vendor", data), 0);
  EXPECT_TRUE(Opens(base + L"\\Display\\Panel"));
  EXPECT_FALSE(Opens(base + L"\\Added"));
  contract::RemoveScratchKey(base);
}

// The user the process runs as names the key below HKEY_USERS that HKEY_CURRENT_USER is: a value
// written through one name reads through the other; through the preview a key deleted by one name
// is gone by the other, and both stay on the machine.
TEST_F(PreviewContract, TheTokensUserNamesTheKeyOfHkeyUsersThatTheCurrentUserIs) {
  auto& reg = platform::RegistryPort();
  std::wstring sid;
  ASSERT_TRUE(platform::SecurityPort().GetTokenUserSidString(sid)) << platform::SystemPort().GetLastError();
  // Each SID text starts with "S-1-". Checking this first keeps a malformed name from failing
  // later as a puzzling missing key.
  ASSERT_EQ(sid.compare(0, 4, L"S-1-"), 0) << text::ToUtf8(sid);
  const std::wstring base = contract::ScratchKeyParent() + L"\\" + env.UniqueName(L"User");
  {
    platform::RegKey key;
    ASSERT_EQ(reg.RegCreateKeyExW(platform::kHkeyCurrentUser, base + L"\\Display", platform::kKeyAllAccess,
                                  key.Receive()),
              0);
    ASSERT_EQ(reg.RegSetValueExW(key.Get(), L"Mode", platform::kRegBinary, "wide"), 0);
  }
  {
    platform::RegKey key;
    // The same key by its other path: the user's SID below HKEY_USERS, then the path used below
    // HKEY_CURRENT_USER.
    ASSERT_EQ(reg.RegOpenKeyExW(platform::kHkeyUsers, sid + L"\\" + base + L"\\Display", 0, platform::kKeyRead,
                                key.Receive()),
              0);
    std::uint32_t type = 0;
    std::string data;
    EXPECT_EQ(reg.RegQueryValueExW(key.Get(), L"Mode", type, data), 0);
    EXPECT_EQ(data, "wide");
  }
  Start();
  {
    auto& through = platform::RegistryPort();
    EXPECT_EQ(through.SHDeleteKeyW(platform::kHkeyUsers, sid + L"\\" + base + L"\\Display"), 0);
    EXPECT_FALSE(Opens(base + L"\\Display"));
    // Deleting by the second name must fail as not found. If the preview kept the two paths apart,
    // it would find the key still there and delete it again.
    EXPECT_EQ(through.SHDeleteKeyW(platform::kHkeyCurrentUser, base + L"\\Display"),
              static_cast<std::int32_t>(err::kFileNotFound));
  }
  Stop();
  // One entry for two calls: the delete that found nothing is not reported as a change.
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_TRUE(Opens(base + L"\\Display"));
  contract::RemoveScratchKey(base);
}

TEST_F(PreviewContract, FilesAndFolderTreesChangedThroughThePreviewStayOnTheDisk) {
  const std::wstring root = env.Scratch();
  ASSERT_TRUE(contract::WriteWholeFile(root + L"\\readme.txt", "read me"));
  ASSERT_EQ(platform::FileSystemPort().SHCreateDirectoryExW(root + L"\\Tree\\Sub"), 0);
  ASSERT_TRUE(contract::WriteWholeFile(root + L"\\Tree\\Sub\\data.bin", "data"));
  ASSERT_TRUE(contract::WriteWholeFile(root + L"\\keep.txt", "keep"));
  Start();
  {
    auto& fs = platform::FileSystemPort();
    EXPECT_TRUE(fs.DeleteFileW(root + L"\\readme.txt"));
    // The shell takes a list of paths, each ended by a null and the list by one more, so two nulls
    // are appended. The flags keep it from showing progress, questions or error boxes.
    EXPECT_EQ(fs.SHFileOperationW(platform::kFoDelete, root + L"\\Tree" + std::wstring(2, L'\0'),
                                  platform::kFofSilent | platform::kFofNoConfirmation | platform::kFofNoErrorUi),
              0);
    EXPECT_TRUE(fs.CreateDirectoryW(root + L"\\Made"));
    EXPECT_TRUE(contract::WriteWholeFile(root + L"\\Made\\new.txt", "new"));
    // Set under the old name just before the move, so the preview has to handle two changes to one
    // file in a row.
    EXPECT_TRUE(fs.SetFileAttributesW(root + L"\\keep.txt", platform::kFileAttributeReadOnly));
    EXPECT_TRUE(fs.MoveFileW(root + L"\\keep.txt", root + L"\\kept.txt"));
    EXPECT_EQ(Listing(root), (std::vector<std::wstring>{L"Made", L"kept.txt"}));
    EXPECT_EQ(contract::ReadWholeFile(root + L"\\Made\\new.txt"), "new");
    // The disk has no kept.txt, so the preview must trace the new name back to the content of
    // keep.txt.
    EXPECT_EQ(contract::ReadWholeFile(root + L"\\kept.txt"), "keep");
    // Only the tree's top folder was named in the delete; a file two levels down must be gone with
    // it.
    EXPECT_EQ(fs.GetFileAttributesW(root + L"\\Tree\\Sub\\data.bin"), platform::kInvalidFileAttributes);
  }
  Stop();
  EXPECT_TRUE(Changed(L"delete folder tree " + root + L"\\Tree"));
  EXPECT_EQ(Listing(root), (std::vector<std::wstring>{L"Tree", L"keep.txt", L"readme.txt"}));
  EXPECT_EQ(contract::ReadWholeFile(root + L"\\readme.txt"), "read me");
  EXPECT_EQ(contract::ReadWholeFile(root + L"\\Tree\\Sub\\data.bin"), "data");
  // Shows that the attribute set through the preview did not reach the disk. A missing file would
  // fail here too, since the invalid value has all bits set.
  EXPECT_EQ(platform::FileSystemPort().GetFileAttributesW(root + L"\\keep.txt") & platform::kFileAttributeReadOnly, 0u);
}

TEST_F(PreviewContract, AServiceStoppedAndDeletedThroughThePreviewRunsOnRegistered) {
  contract::TestServices services;
  const std::wstring name = env.UniqueName(L"TarvoPreviewSvc");
  {
    platform::ServiceHandle made = services.Create(name);
    ASSERT_TRUE(made);
    ASSERT_TRUE(platform::ServicesPort().StartServiceW(made.Get()));
    // Starting a service returns before it is up. The test needs it running, or stopping it
    // through the preview and finding it running afterwards would prove nothing.
    ASSERT_TRUE(contract::WaitForState(made.Get(), platform::kServiceRunning));
  }
  Start();
  {
    auto& scm = platform::ServicesPort();
    platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerAllAccess));
    platform::ServiceHandle service(scm.OpenServiceW(manager.Get(), name, platform::kServiceAllAccess));
    ASSERT_TRUE(service);
    platform::ServiceStatus status;
    EXPECT_TRUE(scm.ControlService(service.Get(), platform::kServiceControlStop, status));
    // Asks again instead of relying on the status that ControlService filled in, so it shows that
    // the preview remembers the stop.
    EXPECT_TRUE(scm.QueryServiceStatus(service.Get(), status));
    EXPECT_EQ(status.currentState, platform::kServiceStopped);
    EXPECT_TRUE(scm.DeleteService(service.Get()));
    // Closed before the next check, because Windows keeps a deleted service until its last handle
    // is closed. Only then can opening it by name answer that it does not exist.
    service.Reset();
    EXPECT_EQ(contract::OpenCode(name), err::kServiceDoesNotExist);
  }
  Stop();
  EXPECT_TRUE(Changed(L"stop service " + name));
  EXPECT_TRUE(Changed(L"delete service " + name));
  EXPECT_EQ(contract::OpenCode(name), 0u);
  platform::ServiceHandle service = services.Open(name);
  ASSERT_TRUE(service);
  // Still registered is not enough: the stop must not have reached the real service either.
  EXPECT_EQ(contract::CurrentState(service.Get()), platform::kServiceRunning);
}

TEST_F(PreviewContract, AProcessEndedThroughThePreviewRunsOnAndNoProgramIsStarted) {
  contract::Sleeper sleeper;
  ASSERT_TRUE(sleeper.Started());
  // The checks below rely on the process name, both in the preview's report and in the count at
  // the end, so the test waits until it can be read.
  ASSERT_TRUE(sleeper.WaitUntilNamed());
  Start();
  {
    auto& procs = platform::ProcessesPort();
    platform::ProcessHandle process(procs.OpenProcess(platform::kProcessTerminate | platform::kSynchronize, false,
                                                      sleeper.Pid()));
    ASSERT_TRUE(process);
    // The 9 is an arbitrary mark: read back below, it shows that the preview answers with the code
    // it was given while the real process has none yet.
    EXPECT_TRUE(procs.TerminateProcess(process.Get(), 9));
    std::uint32_t code = 0;
    EXPECT_TRUE(procs.GetExitCodeProcess(process.Get(), code));
    EXPECT_EQ(code, 9u);
    EXPECT_FALSE(contract::Contains(contract::ProcessIds(), sleeper.Pid()));
    Handle started = platform::kNullHandle;
    std::uint32_t pid = 0;
    // Nothing is run, yet the caller gets a usable handle: waiting on it returns at once, with a
    // timeout of 0, and its exit code is 0. Code that starts a program and waits for it can
    // therefore go on.
    EXPECT_TRUE(procs.CreateProcessW(L"tarvo-sleeper.exe 61", started, pid));
    platform::ProcessHandle owner(started);
    EXPECT_EQ(procs.WaitForSingleObject(started, 0), platform::kWaitObject0);
    EXPECT_TRUE(procs.GetExitCodeProcess(started, code));
    EXPECT_EQ(code, 0u);
  }
  Stop();
  EXPECT_TRUE(Changed(L"end process " + std::to_wstring(sleeper.Pid()) + L" " + contract::Sleeper::kName));
  // Programs that would have been started are kept in a list of their own, apart from the changes,
  // with the command line as given.
  EXPECT_EQ(wouldRun, std::vector<std::wstring>{L"tarvo-sleeper.exe 61"});
  EXPECT_FALSE(sleeper.EndsWithin(0));
  EXPECT_TRUE(contract::Contains(contract::ProcessIds(), sleeper.Pid()));
  // Only the one sleeper of this case runs.
  int sleepers = 0;
  // Counts over all processes by name: a sleeper really started by the preview would have its own
  // id, which the checks on this one's id would miss, and would make the count 2.
  for (const std::uint32_t id : contract::ProcessIds())
    if (contract::Sleeper::BaseName(id) == contract::Sleeper::kName) ++sleepers;
  EXPECT_EQ(sleepers, 1);
}

TEST_F(PreviewContract, ADriverPackageUninstalledThroughThePreviewStaysInTheStore) {
  const std::wstring unique = env.UniqueName(L"tarvoprv");
  contract::PlantedPackage package(unique + L".inf_amd64_1a2b", L"tarvoexample.inf", contract::TinyInf(unique));
  ASSERT_TRUE(package.ok);
  Start();
  {
    // Starts as true, so the false expected below must have been written by the call.
    bool reboot = true;
    EXPECT_EQ(platform::DriverPackagesPort().DriverPackageUninstallW(package.inf, platform::kDriverPackageForce, reboot),
              0u);
    EXPECT_FALSE(reboot);
    EXPECT_FALSE(contract::Exists(package.published));
    EXPECT_FALSE(contract::Exists(package.folder));
    // A second uninstall fails as not found, so the preview treats the package as gone in later
    // calls as well as in file checks.
    EXPECT_EQ(platform::DriverPackagesPort().DriverPackageUninstallW(package.inf, platform::kDriverPackageForce, reboot),
              err::kFileNotFound);
  }
  Stop();
  // The report names the published file without its folder, so just the part after the last
  // backslash is kept, followed by the store folder's name in brackets.
  const std::wstring published = package.published.substr(package.published.find_last_of(L'\\') + 1);
  EXPECT_TRUE(Changed(L"uninstall driver package " + published + L" (" + unique + L".inf_amd64_1a2b)"));
  EXPECT_TRUE(contract::Exists(package.published));
  EXPECT_TRUE(contract::Exists(package.folder));
  EXPECT_TRUE(contract::Exists(package.inf));
}

// The engine itself through the preview: a small document naming a key, a file and a folder
// tree; the run through the preview changes nothing on the machine, and what it says it would
// delete is what the same run then deletes for real.
TEST_F(PreviewContract, TheEngineThroughThePreviewChangesNothingAndWouldDeleteWhatItThenDeletes) {
  const std::wstring unique = env.UniqueName(L"P");
  // The document names this folder without a drive. The checks use root, the same folder on the
  // drive of the Windows folder, so they pass only if the engine looks there.
  const std::wstring folder = L"TarvoPreviewProof\\" + unique;
  std::wstring windows;
  ASSERT_GT(platform::FileSystemPort().GetWindowsDirectoryW(260, windows), 0u);
  const std::wstring drive = windows.substr(0, 2);
  const std::wstring root = drive + L"\\TarvoPreviewProof\\" + unique;
  const std::wstring key = L"Software\\Tarvo\\PreviewProof" + unique;
  const std::wstring document = env.Scratch() + L"\\PREVIEW.XML";
  // Names one key, one file and one folder tree, all under this test's unique name. The four
  // backslashes in the literals become two in the file.
  ASSERT_TRUE(contract::WriteWholeFile(
      document,
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ROOT>\r\n  <TarvoApplications>\r\n"
      "    <Applications Key=\"TarvoPreviewProof\" id=\"{6B1F0C2D-3E4A-4B5C-8D6E-7F8091A2B3C4}\" productver=\"1.0\" size=\"1\">\r\n"
      "      <REGISTRY><RVAL>HKEY_CURRENT_USER\\\\" + text::ToUtf8(contract::Doubled(key)) + "</RVAL></REGISTRY>\r\n"
      "      <FILES><FILE>" + text::ToUtf8(contract::Doubled(folder)) + "\\\\file.txt</FILE></FILES>\r\n"
      "      <DIRECTORIES><DIRECTORY>" + text::ToUtf8(contract::Doubled(folder)) + "\\\\Tree</DIRECTORY></DIRECTORIES>\r\n"
      "    </Applications>\r\n  </TarvoApplications>\r\n</ROOT>\r\n"));
  {
    platform::RegKey k;
    ASSERT_EQ(platform::RegistryPort().RegCreateKeyExW(platform::kHkeyCurrentUser, key, platform::kKeyAllAccess,
                                                       k.Receive()),
              0);
    ASSERT_EQ(platform::RegistryPort().RegSetValueExW(k.Get(), L"Planted", platform::kRegSz, "yes"), 0);
  }
  ASSERT_EQ(platform::FileSystemPort().SHCreateDirectoryExW(root + L"\\Tree\\Sub"), 0);
  ASSERT_TRUE(contract::WriteWholeFile(root + L"\\file.txt", "file"));
  ASSERT_TRUE(contract::WriteWholeFile(root + L"\\Tree\\Sub\\data.bin", "data"));
  // Key, file and deepest file of the tree, in that order. The ports are fetched at each call, so
  // the same lambda reports the preview's view before Stop and the machine's after it.
  auto present = [&] {
    return std::vector<bool>{Opens(key), platform::FileSystemPort().PathFileExistsW(root + L"\\file.txt"),
                             platform::FileSystemPort().PathFileExistsW(root + L"\\Tree\\Sub\\data.bin")};
  };
  ASSERT_EQ(present(), (std::vector<bool>{true, true, true}));

  // Does by hand what Start does, because this preview gets the log file's path and a results
  // folder as options where Start passes none. The order of the two statements matters here as
  // well.
  pv = std::make_unique<preview::Preview>(platform::Current(),
                                          preview::Options{{LogFilePath()}, {env.Scratch() + L"\\results"}});
  guard = std::make_unique<platform::ScopedPlatform>(pv->Ports());
  {
    // The block destroys the engine object while the preview is still installed and before the
    // module state is reset.
    CCleanup cleanup(document);
    ASSERT_EQ(cleanup.ValidateConfigXMLExists(), 1);
    EXPECT_NE(cleanup.PerformCleanup({}), -1);
  }
  // Clears what the first run left in the module, so the run for real below starts from the same
  // state and the two can be compared.
  ResetModuleState();
  // Asked before Stop, so this is the preview's view: to the engine all three are gone. The same
  // question after Stop must find them all.
  EXPECT_EQ(present(), (std::vector<bool>{false, false, false}));
  Stop();
  EXPECT_EQ(present(), (std::vector<bool>{true, true, true}));
  const std::vector<std::wstring> wouldDelete = {L"delete key HKEY_CURRENT_USER\\" + key,
                                                 L"delete file " + root + L"\\file.txt",
                                                 L"delete folder tree " + root + L"\\Tree"};
  // All reported changes in one text, shown only when an expected line is missing. Other lines may
  // be there; the test requires just these three.
  std::string kept;
  for (const std::wstring& line : changes) kept += text::ToUtf8(line) + "\n";
  for (const std::wstring& line : wouldDelete) EXPECT_TRUE(Changed(line)) << text::ToUtf8(line) << " not in:\n" << kept;

  // The same run for real takes exactly those.
  {
    // The preview is gone by now, so the same document and the same calls delete on the machine
    // itself.
    CCleanup cleanup(document);
    ASSERT_EQ(cleanup.ValidateConfigXMLExists(), 1);
    EXPECT_NE(cleanup.PerformCleanup({}), -1);
  }
  ResetModuleState();
  EXPECT_EQ(present(), (std::vector<bool>{false, false, false}));
  // Both calls name the shared parents, not just this test's unique folder and key, so whatever
  // else lies below them is included.
  contract::RemoveTree(drive + L"\\TarvoPreviewProof");
  contract::RemoveScratchKey(L"Software\\Tarvo");
}

}  // namespace
