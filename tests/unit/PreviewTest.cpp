// The preview over the simulated machine: every mutating call of every port, made through the
// preview, leaves the machine's journal empty and its state as it was, while reads through the
// preview see the change; what the preview did not touch reads as the machine; the real files
// and folders are written below all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Machine.h"
#include "SimMachineFixture.h"
#include "platform/Owners.h"
#include "platform/Profile.h"
#include "preview/Preview.h"
#include "text/Text.h"

namespace {

using platform::Handle;
namespace err = platform::err;

const Handle kLm = platform::kHkeyLocalMachine;
const std::wstring kKey = L"SOFTWARE\\Tarvo";
const std::wstring kInf = L"; a driver package of Tarvo's\r\n[Version]\r\nProvider=%Tarvo%\r\n";

// What the preview sees, read through the installed ports.
bool KeyOpens(Handle root, const std::wstring& path, std::int32_t* code = nullptr) {
  // The owner closes the handle on return, so a probe leaves nothing open for the leak check to
  // find. `code` gets the open's own answer, 0 on success too.
  platform::RegKey key;
  const std::int32_t rc = platform::RegistryPort().RegOpenKeyExW(root, path, 0, platform::kKeyRead, key.Receive());
  if (code) *code = rc;
  return rc == 0;
}

// A whole file written through the installed ports.
bool WriteThrough(const std::wstring& path, const std::string& bytes) {
  // Create-always drops what the file held. The handle is closed by the time this returns, so a
  // call that follows can open the file although it was opened here without sharing.
  platform::FileHandle file(platform::FileSystemPort().CreateFileW(path, platform::kGenericWrite, 0, platform::kCreateAlways, 0));
  return file && platform::FileSystemPort().WriteFile(file.Get(), bytes);
}

// An empty answer means either that the key has no subkeys or that it did not open. A case that
// must tell the two apart asks KeyOpens as well.
std::vector<std::wstring> SubKeys(Handle root, const std::wstring& path) {
  std::vector<std::wstring> names;
  platform::RegKey key;
  if (platform::RegistryPort().RegOpenKeyExW(root, path, 0, platform::kKeyRead, key.Receive()) != 0) return names;
  std::wstring name;
  // The index runs from 0 until the port answers anything but 0; a real error ends the list just
  // as the end of the keys does. 256 is the room offered for a name.
  for (std::uint32_t i = 0; platform::RegistryPort().RegEnumKeyExW(key.Get(), i, 256, name) == 0; ++i) names.push_back(name);
  return names;
}

// The names stay in the order the port gives them, which lets a case check that a changed value
// keeps its place and a new one comes last. As with SubKeys, a key that does not open gives an
// empty list.
std::vector<std::wstring> ValueNames(Handle root, const std::wstring& path) {
  std::vector<std::wstring> names;
  platform::RegKey key;
  if (platform::RegistryPort().RegOpenKeyExW(root, path, 0, platform::kKeyRead, key.Receive()) != 0) return names;
  std::wstring name;
  for (std::uint32_t i = 0; platform::RegistryPort().RegEnumValueW(key.Get(), i, 256, name) == 0; ++i) names.push_back(name);
  return names;
}

std::int32_t QueryValue(Handle root, const std::wstring& path, const std::wstring& name, std::string& data) {
  platform::RegKey key;
  // A key that does not open hands back the open's code. kFileNotFound can therefore mean a
  // missing key or a missing value in a key that is there, and the tests use both.
  if (const auto rc = platform::RegistryPort().RegOpenKeyExW(root, path, 0, platform::kKeyRead, key.Receive())) return rc;
  std::uint32_t type = 0;
  return platform::RegistryPort().RegQueryValueExW(key.Get(), name, type, data);
}

std::vector<std::wstring> Listing(const std::wstring& folder) {
  std::vector<std::wstring> names;
  platform::FindData data;
  platform::FindHandle find(platform::FileSystemPort().FindFirstFileW(folder + L"\\*", data));
  if (!find) return names;
  do {
    if (data.fileName != L"." && data.fileName != L"..") names.push_back(data.fileName);
  } while (platform::FileSystemPort().FindNextFileW(find.Get(), data));
  // Sorting makes the expected lists independent of the search order. It goes by character code,
  // capitals before small letters: Bin, Empty, Made, readme.txt.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadBack(const std::wstring& path) {
  auto& files = platform::FileSystemPort();
  platform::FileHandle file(files.CreateFileW(path, platform::kGenericRead, platform::kFileShareRead,
                                              platform::kOpenExisting, 0));
  std::string bytes;
  // The marker differs from every content the tests expect, so a file that cannot be read is not
  // taken for an empty one.
  if (!file || !files.ReadFile(file.Get(), bytes)) return "<unreadable>";
  return bytes;
}

bool ServiceOpens(const std::wstring& name, std::uint32_t* why = nullptr) {
  auto& scm = platform::ServicesPort();
  platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerConnect));
  platform::ServiceHandle service(scm.OpenServiceW(manager.Get(), name, platform::kServiceQueryStatus));
  // Read straight after the open and before the two owners close their handles. It says something
  // only when the answer is false, as a successful open need not clear an older error.
  if (why) *why = platform::SystemPort().GetLastError();
  return bool(service);
}

std::uint32_t ServiceState(const std::wstring& name) {
  auto& scm = platform::ServicesPort();
  platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerConnect));
  platform::ServiceHandle service(scm.OpenServiceW(manager.Get(), name, platform::kServiceQueryStatus));
  platform::ServiceStatus status;
  // Windows numbers its service states from 1, so 0 is free to mean that the service did not open
  // or could not be queried.
  return service && scm.QueryServiceStatus(service.Get(), status) ? status.currentState : 0;
}

// Calls the service with `access` and answers what `call` says.
bool OnService(const std::wstring& name, std::uint32_t access, const std::function<bool(Handle)>& call) {
  // False means that the service did not open or that `call` said no. Both handles are closed
  // before the caller goes on, yet the owners keep the last error across a close, so the cases can
  // read GetLastError after this returns.
  auto& scm = platform::ServicesPort();
  platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerAllAccess));
  platform::ServiceHandle service(scm.OpenServiceW(manager.Get(), name, access));
  return service && call(service.Get());
}

// Reads the installed port by default, which is the preview's view; given `machine.processes` it
// reads the machine below, so the two can be compared.
std::vector<std::uint32_t> Pids(platform::Processes& processes = platform::ProcessesPort()) {
  std::vector<std::uint32_t> ids(1024);
  std::uint32_t got = 0;
  // Sizes are in bytes and an id takes 4: the room is 1024 * 4 = 4096, and an answer of 12 leaves
  // 3 ids after the division below.
  if (!processes.EnumProcesses(ids, 4096, got)) return {};
  ids.resize(got / 4);
  return ids;
}

// Puts a preview between the tests and a small simulated machine. The helpers above read through
// the installed ports and so see the preview, while anything reached through `machine` is the
// state below it. The preview and its guard are made by their member initialisers, before the
// constructor body plants anything; the planting goes to `machine` directly and so is no change of
// the preview's.
class PreviewTest : public simtest::MachineTest {
 protected:
  PreviewTest() {
    machine.registry.PlantValue(kLm, kKey, L"Version", platform::kRegSz, "1.0");
    machine.registry.PlantValue(kLm, kKey, L"Vendor", platform::kRegSz, "Tarvo");
    // Planting this value also brings the keys on the way to it: Display shows up as a subkey of
    // Tarvo beside Audio, with Panel below it.
    machine.registry.PlantValue(kLm, kKey + L"\\Display\\Panel", L"Mode", platform::kRegDword, std::string(4, '\1'));
    machine.registry.PlantKey(kLm, kKey + L"\\Audio");
    machine.files.PlantFile(L"C:\\Tarvo\\readme.txt", "read me");
    machine.files.PlantFile(L"C:\\Tarvo\\Bin\\tool.exe", "MZ");
    machine.files.PlantFile(L"C:\\Tarvo\\Bin\\Sub\\data.bin", "data");
    machine.files.PlantDir(L"C:\\Tarvo\\Empty");
    machine.files.PlantDir(L"C:\\Results");
    machine.services.PlantService(L"TarvoSvc", platform::kServiceRunning);
    machine.services.PlantService(L"TarvoIdle", platform::kServiceStopped);
    pid = machine.processes.Start(L"TarvoTray.exe");
    machine.installer.PlantProduct(product, upgrade);
    published = machine.driverPackages.PlantPackage(L"tarvo.inf_amd64_1a2b", L"tarvo.inf", text::ToUtf8(kInf));
    package = machine.driverPackages.StoreFolder() + L"\\tarvo.inf_amd64_1a2b";
    // Taken after the last planting, with the journal emptied next, so that what the setup did is
    // not held against the preview. A test that plants more and then calls ExpectMachineUnchanged
    // has to take this snapshot again.
    before = machine.StateLines();
    machine.kernel.journal.clear();
  }

  // The guard goes first because it has the preview's ports installed; the preview goes next
  // because it stands on the machine's ports, which the base class still holds.
  void TearDown() override {
    guard.reset();
    preview.reset();
    simtest::MachineTest::TearDown();
  }

  // The machine below has not changed at all.
  void ExpectMachineUnchanged() {
    // The two checks catch different things: a change that was made and then undone leaves the
    // state equal but shows in the journal.
    EXPECT_EQ(machine.kernel.journal, std::vector<std::wstring>{});
    EXPECT_EQ(machine.StateLines(), before);
  }

  // `product` is what the installer answers when asked for the products related to `upgrade`; the
  // tests look for it under that code.
  const std::wstring product = L"{6A1C0E2B-3D4F-4A5B-8C6D-7E8F9A0B1C2D}";
  const std::wstring upgrade = L"{0B1C2D3E-4F5A-4B6C-9D7E-8F9A0B1C2D3E}";
  std::uint32_t pid = 0;
  std::wstring published, package;
  std::vector<std::wstring> before;
  // The first list names single files and the second whole folders that are written on the machine
  // itself; other files stay in the overlay. Declared before `guard`, whose initialiser needs the
  // preview's ports.
  std::unique_ptr<preview::Preview> preview =
      std::make_unique<preview::Preview>(machine.Ports(), preview::Options{{L"C:\\Logs\\run.log"}, {L"C:\\Results"}});
  std::unique_ptr<platform::ScopedPlatform> guard = std::make_unique<platform::ScopedPlatform>(preview->Ports());
};

// One row of the table: `change` runs first, then `seen`, then the last line of the preview's
// record is compared with `changeLine`. `call` has to contain the exact name of the port's call,
// as the coverage test searches for it; more words may stand around it, as in "SHDeleteKeyW of no
// subkey".
struct MutatingCase {
  const char* call;
  std::function<bool()> change;  // made through the preview; true when it answered success
  std::function<void()> seen;    // what the preview reads afterwards
  std::wstring changeLine;       // the line Changes() ends with (empty: none), or the would-run line
  // Chooses the record to compare with: WouldRun() for a program start, an opened document or a
  // restart, Changes() for the rest.
  bool wouldRun = false;
};

// Building the table makes no platform call; the work sits in the lambdas. It can therefore be
// built just to count the rows or to collect their names. The lambdas hold copies of the
// arguments, so a row outlives the vectors and strings it was built from.
std::vector<MutatingCase> Cases(const std::wstring& published, const std::wstring& package, std::uint32_t pid,
                                const std::wstring& product, const std::wstring& upgrade,
                                const std::vector<std::uint32_t>& running) {
  return {
      {"RegCreateKeyExW",
       [] {
         platform::RegKey key;
         // One call makes both missing levels, New and Deep, and the record names the full path of
         // the deepest one.
         return platform::RegistryPort().RegCreateKeyExW(kLm, kKey + L"\\New\\Deep", platform::kKeyAllAccess, key.Receive()) == 0;
       },
       [] {
         EXPECT_TRUE(KeyOpens(kLm, kKey + L"\\New\\Deep"));
         EXPECT_EQ(SubKeys(kLm, kKey), (std::vector<std::wstring>{L"Audio", L"Display", L"New"}));
       },
       L"create key HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\New\\Deep"},
      {"RegCreateVolatileKeyW",
       [] {
         platform::RegKey key;
         return platform::RegistryPort().RegCreateVolatileKeyW(kLm, kKey + L"\\Now", platform::kKeyAllAccess,
                                                               key.Receive()) == 0;
       },
       [] {
         EXPECT_TRUE(KeyOpens(kLm, kKey + L"\\Now"));
         EXPECT_EQ(SubKeys(kLm, kKey), (std::vector<std::wstring>{L"Audio", L"Display", L"Now"}));
       },
       L"create key HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Now"},
      {"RegSetValueExW",
       [] {
         platform::RegKey key;
         // The lower-case "version" hits the existing Version value: its data becomes 2.0 while
         // its name and place stay. Added is new and comes third, and being set last it is also
         // the line the record ends with.
         return platform::RegistryPort().RegOpenKeyExW(kLm, kKey, 0, platform::kKeyAllAccess, key.Receive()) == 0 &&
                platform::RegistryPort().RegSetValueExW(key.Get(), L"version", platform::kRegSz, "2.0") == 0 &&
                platform::RegistryPort().RegSetValueExW(key.Get(), L"Added", platform::kRegSz, "new") == 0;
       },
       [] {
         std::string data;
         EXPECT_EQ(QueryValue(kLm, kKey, L"VERSION", data), 0);
         EXPECT_EQ(data, "2.0");
         EXPECT_EQ(ValueNames(kLm, kKey), (std::vector<std::wstring>{L"Version", L"Vendor", L"Added"}));
       },
       L"set value HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Added"},
      {"RegDeleteValueW",
       [] {
         platform::RegKey key;
         // The first deletion finds Vendor under another case. The second, through the same
         // handle, must already see it gone, and being refused it leaves the VENDOR line as the
         // last of the record.
         return platform::RegistryPort().RegOpenKeyExW(kLm, kKey, 0, platform::kKeyAllAccess, key.Receive()) == 0 &&
                platform::RegistryPort().RegDeleteValueW(key.Get(), L"VENDOR") == 0 &&
                platform::RegistryPort().RegDeleteValueW(key.Get(), L"Vendor") == static_cast<std::int32_t>(err::kFileNotFound);
       },
       [] {
         std::string data;
         EXPECT_EQ(QueryValue(kLm, kKey, L"Vendor", data), static_cast<std::int32_t>(err::kFileNotFound));
         EXPECT_EQ(ValueNames(kLm, kKey), std::vector<std::wstring>{L"Version"});
         platform::RegKey key;
         ASSERT_EQ(platform::RegistryPort().RegOpenKeyExW(kLm, kKey, 0, platform::kKeyRead, key.Receive()), 0);
         std::uint32_t subKeys = 0, values = 0;
         EXPECT_EQ(platform::RegistryPort().RegQueryInfoKeyW(key.Get(), subKeys, values), 0);
         // Two subkeys are Audio and Display; Panel lies a level deeper and is not counted. The
         // one value left is Version.
         EXPECT_EQ(subKeys, 2u);
         EXPECT_EQ(values, 1u);
       },
       L"delete value HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\VENDOR"},
      {"SHDeleteKeyW",
       [] { return platform::RegistryPort().SHDeleteKeyW(kLm, L"software\\tarvo\\DISPLAY") == 0; },
       [] {
         // The deletion was asked for in other case than the key was planted in, and takes Panel
         // along. The record keeps the path as the caller wrote it, so its line ends in DISPLAY.
         std::int32_t code = 0;
         EXPECT_FALSE(KeyOpens(kLm, kKey + L"\\Display", &code));
         EXPECT_EQ(code, static_cast<std::int32_t>(err::kFileNotFound));
         EXPECT_FALSE(KeyOpens(kLm, kKey + L"\\Display\\Panel"));
         EXPECT_EQ(SubKeys(kLm, kKey), std::vector<std::wstring>{L"Audio"});
         EXPECT_EQ(platform::RegistryPort().SHDeleteKeyW(kLm, kKey + L"\\Display"),
                   static_cast<std::int32_t>(err::kFileNotFound));
       },
       L"delete key HKEY_LOCAL_MACHINE\\software\\tarvo\\DISPLAY"},
      {"SHDeleteKeyW of no subkey",
       [] {
         // An empty subkey means the opened key itself: its values and everything below it go,
         // while the key stays.
         platform::RegKey key;
         return platform::RegistryPort().RegOpenKeyExW(kLm, kKey, 0, platform::kKeyAllAccess, key.Receive()) == 0 &&
                platform::RegistryPort().SHDeleteKeyW(key.Get(), L"") == 0;
       },
       [] {
         // This has to be asked as well, because the two empty lists that follow would also come
         // from a key that no longer opens.
         EXPECT_TRUE(KeyOpens(kLm, kKey));
         EXPECT_EQ(SubKeys(kLm, kKey), std::vector<std::wstring>{});
         EXPECT_EQ(ValueNames(kLm, kKey), std::vector<std::wstring>{});
         EXPECT_FALSE(KeyOpens(kLm, kKey + L"\\Audio"));
       },
       L"empty key HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo"},
      {"DeleteFileW",
       [] { return platform::FileSystemPort().DeleteFileW(L"C:\\TARVO\\readme.txt"); },
       [] {
         EXPECT_EQ(platform::FileSystemPort().GetFileAttributesW(L"C:\\Tarvo\\readme.txt"), platform::kInvalidFileAttributes);
         // Only the file is gone and its folder is still there, hence file-not-found; a missing
         // folder on the way gives path-not-found, as in the SHFileOperationW row. It must be read
         // before another call can set a new error.
         EXPECT_EQ(platform::SystemPort().GetLastError(), err::kFileNotFound);
         EXPECT_FALSE(platform::FileSystemPort().PathFileExistsW(L"C:\\Tarvo\\README.TXT"));
         EXPECT_EQ(Listing(L"C:\\Tarvo"), (std::vector<std::wstring>{L"Bin", L"Empty"}));
         EXPECT_FALSE(platform::FileSystemPort().DeleteFileW(L"C:\\Tarvo\\readme.txt"));
       },
       L"delete file C:\\TARVO\\readme.txt"},
      {"RemoveDirectoryW",
       [] { return !platform::FileSystemPort().RemoveDirectoryW(L"C:\\Tarvo\\Bin") && platform::FileSystemPort().RemoveDirectoryW(L"C:\\Tarvo\\Empty"); },
       [] {
         // RemoveDirectoryW takes only an empty folder. Bin holds tool.exe and Sub, so it was
         // refused and is still listed, while Empty went.
         EXPECT_FALSE(platform::FileSystemPort().PathFileExistsW(L"C:\\Tarvo\\Empty"));
         EXPECT_EQ(Listing(L"C:\\Tarvo"), (std::vector<std::wstring>{L"Bin", L"readme.txt"}));
         EXPECT_TRUE(platform::FileSystemPort().PathFileExistsW(L"C:\\Tarvo\\Bin"));
       },
       L"delete folder C:\\Tarvo\\Empty"},
      {"SetFileAttributesW",
       [] { return platform::FileSystemPort().SetFileAttributesW(L"C:\\Tarvo\\readme.txt", platform::kFileAttributeReadOnly); },
       [] {
         EXPECT_EQ(platform::FileSystemPort().GetFileAttributesW(L"C:\\Tarvo\\readme.txt"), platform::kFileAttributeReadOnly);
         // The read-only mark exists only in the overlay, and still the preview refuses the
         // deletion because of it, as Windows does for such a file.
         EXPECT_FALSE(platform::FileSystemPort().DeleteFileW(L"C:\\Tarvo\\readme.txt"));
         EXPECT_EQ(platform::SystemPort().GetLastError(), err::kAccessDenied);
       },
       L"set attributes C:\\Tarvo\\readme.txt 0x1"},
      {"CreateDirectoryW",
       [] { return platform::FileSystemPort().CreateDirectoryW(L"C:\\Tarvo\\Made") && !platform::FileSystemPort().CreateDirectoryW(L"C:\\Nowhere\\Made"); },
       [] {
         // CreateDirectoryW makes one level and needs the parent to be there, so the attempt below
         // C:\Nowhere failed and left no line after the one for Made.
         EXPECT_EQ(platform::FileSystemPort().GetFileAttributesW(L"C:\\Tarvo\\Made"), platform::kFileAttributeDirectory);
         EXPECT_EQ(Listing(L"C:\\Tarvo"), (std::vector<std::wstring>{L"Bin", L"Empty", L"Made", L"readme.txt"}));
         EXPECT_EQ(Listing(L"C:\\Tarvo\\Made"), std::vector<std::wstring>{});
       },
       L"create folder C:\\Tarvo\\Made"},
      {"SHCreateDirectoryExW",
       [] { return platform::FileSystemPort().SHCreateDirectoryExW(L"C:\\Tarvo\\A\\B\\C") == 0; },
       [] {
         // Unlike CreateDirectoryW, this call makes the missing parents too: A, B and C come from
         // one call, recorded as one line for the deepest.
         EXPECT_TRUE(platform::FileSystemPort().PathFileExistsW(L"C:\\Tarvo\\A\\B\\C"));
         EXPECT_EQ(Listing(L"C:\\Tarvo\\A"), std::vector<std::wstring>{L"B"});
         // The result is the error code itself and not a yes or no, so a folder that is there
         // already is told by the return value. B counts as existing although it was made only on
         // the way to C.
         EXPECT_EQ(platform::FileSystemPort().SHCreateDirectoryExW(L"C:\\Tarvo\\A\\B"), static_cast<int>(err::kAlreadyExists));
       },
       L"create folder C:\\Tarvo\\A\\B\\C"},
      {"SHFileOperationW",
       [] {
         // The call takes a list of paths, each ended by a null character and the whole list by
         // one more; with a single path that makes the two nulls added here.
         return platform::FileSystemPort().SHFileOperationW(platform::kFoDelete, std::wstring(L"C:\\Tarvo\\Bin") + L'\0' + L'\0',
                                      platform::kFofSilent | platform::kFofNoConfirmation) == 0;
       },
       [] {
         EXPECT_FALSE(platform::FileSystemPort().PathFileExistsW(L"C:\\Tarvo\\Bin"));
         EXPECT_EQ(platform::FileSystemPort().GetFileAttributesW(L"C:\\Tarvo\\Bin\\Sub\\data.bin"), platform::kInvalidFileAttributes);
         // The folder Sub went along with Bin, so it is the path that is missing and not just the
         // file in it.
         EXPECT_EQ(platform::SystemPort().GetLastError(), err::kPathNotFound);
         EXPECT_EQ(Listing(L"C:\\Tarvo"), (std::vector<std::wstring>{L"Empty", L"readme.txt"}));
         platform::FindData data;
         EXPECT_EQ(platform::FileSystemPort().FindFirstFileW(L"C:\\Tarvo\\Bin\\*", data), platform::kInvalidHandle);
       },
       L"delete folder tree C:\\Tarvo\\Bin"},
      {"MoveFileW",
       [] { return platform::FileSystemPort().MoveFileW(L"C:\\Tarvo\\readme.txt", L"C:\\Tarvo\\Empty\\moved.txt"); },
       [] {
         EXPECT_FALSE(platform::FileSystemPort().PathFileExistsW(L"C:\\Tarvo\\readme.txt"));
         // The bytes are read under the new name although the machine below still holds the file
         // under the old one.
         EXPECT_EQ(ReadBack(L"C:\\Tarvo\\Empty\\moved.txt"), "read me");
         // The target exists only in the overlay and still blocks a second move, as MoveFileW does
         // not overwrite.
         EXPECT_FALSE(platform::FileSystemPort().MoveFileW(L"C:\\Tarvo\\Bin\\tool.exe", L"C:\\Tarvo\\Empty\\moved.txt"));
         EXPECT_EQ(platform::SystemPort().GetLastError(), err::kAlreadyExists);
       },
       L"move file C:\\Tarvo\\readme.txt to C:\\Tarvo\\Empty\\moved.txt"},
      {"CreateFileW and WriteFile",
       [] {
         // Create-always drops the old "read me". The two writes then follow each other at the
         // handle's position, giving "new bytes". The owner closes the file when the lambda ends,
         // so `seen` reads a finished file.
         platform::FileHandle file(platform::FileSystemPort().CreateFileW(L"C:\\Tarvo\\readme.txt", platform::kGenericWrite, 0,
                                                    platform::kCreateAlways, platform::kFileAttributeNormal));
         return file && platform::FileSystemPort().WriteFile(file.Get(), "new ") && platform::FileSystemPort().WriteFile(file.Get(), "bytes");
       },
       [] { EXPECT_EQ(ReadBack(L"C:\\tarvo\\README.txt"), "new bytes"); },
       L"write file C:\\Tarvo\\readme.txt"},
      {"StreamOpen and StreamWrite",
       [] {
         platform::Stream stream;
         // StreamWrite answers the number of bytes taken; "<report/>" has 9.
         return platform::FileSystemPort().StreamOpen(L"C:\\Tarvo\\Empty\\report.xml", L"wb", stream.Receive()) == 0 &&
                platform::FileSystemPort().StreamWrite(stream.Get(), "<report/>") == 9;
       },
       [] {
         EXPECT_EQ(ReadBack(L"C:\\Tarvo\\Empty\\report.xml"), "<report/>");
         EXPECT_EQ(Listing(L"C:\\Tarvo\\Empty"), std::vector<std::wstring>{L"report.xml"});
         EXPECT_TRUE(platform::FileSystemPort().PathFileExistsW(L"C:\\Tarvo\\Empty\\report.xml"));
       },
       L"write file C:\\Tarvo\\Empty\\report.xml"},
      {"ControlService",
       [] {
         // The service is opened in lower case, which is why the record says tarvosvc. The status
         // filled in by the stop already says stopped, so there is no pending state to wait for.
         return OnService(L"tarvosvc", platform::kServiceAllAccess, [](Handle s) {
           platform::ServiceStatus status;
           return platform::ServicesPort().ControlService(s, platform::kServiceControlStop, status) &&
                  status.currentState == platform::kServiceStopped;
         });
       },
       [] {
         EXPECT_EQ(ServiceState(L"TarvoSvc"), platform::kServiceStopped);
         // A second stop must fail, because the overlay remembers the first. The machine's own
         // service is still running, so an attempt passed on to it would have gone differently.
         EXPECT_FALSE(OnService(L"TarvoSvc", platform::kServiceAllAccess, [](Handle s) {
           platform::ServiceStatus status;
           return platform::ServicesPort().ControlService(s, platform::kServiceControlStop, status);
         }));
         EXPECT_EQ(platform::SystemPort().GetLastError(), err::kServiceNotActive);
       },
       L"stop service tarvosvc"},
      {"DeleteService",
       [] {
         return OnService(L"TarvoIdle", platform::kServiceAllAccess,
                          [](Handle s) { return platform::ServicesPort().DeleteService(s); });
       },
       [] {
         // TarvoIdle is stopped and OnService has closed its handles, so nothing keeps the deleted
         // service: it no longer opens, under any case of its name.
         std::uint32_t why = 0;
         EXPECT_FALSE(ServiceOpens(L"TARVOIDLE", &why));
         EXPECT_EQ(why, err::kServiceDoesNotExist);
       },
       L"delete service TarvoIdle"},
      {"DeleteService of a running service",
       [] {
         return OnService(L"TarvoSvc", platform::kServiceAllAccess,
                          [](Handle s) { return platform::ServicesPort().DeleteService(s); });
       },
       [] {
         // Marked for deletion: it stays until it is stopped, and refuses a second mark.
         EXPECT_EQ(ServiceState(L"TarvoSvc"), platform::kServiceRunning);
         EXPECT_FALSE(OnService(L"TarvoSvc", platform::kServiceAllAccess,
                                [](Handle s) { return platform::ServicesPort().DeleteService(s); }));
         EXPECT_EQ(platform::SystemPort().GetLastError(), err::kServiceMarkedForDelete);
       },
       L"delete service TarvoSvc"},
      {"StartServiceW",
       [] {
         // The start takes effect in the overlay at once, so the state read next is running and
         // not start-pending.
         return OnService(L"TarvoIdle", platform::kServiceAllAccess,
                          [](Handle s) { return platform::ServicesPort().StartServiceW(s); });
       },
       [] { EXPECT_EQ(ServiceState(L"TarvoIdle"), platform::kServiceRunning); },
       L"start service TarvoIdle"},
      {"CreateServiceW",
       [] {
         auto& scm = platform::ServicesPort();
         platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerAllAccess));
         platform::ServiceHandle made(scm.CreateServiceW(manager.Get(), L"TarvoNew", L"Tarvo New",
                                                         platform::kServiceAllAccess, platform::kServiceWin32OwnProcess,
                                                         platform::kServiceDemandStart, L"C:\\Tarvo\\svc.exe"));
         // TarvoSvc exists only on the machine, so a new name has to be checked there as well as
         // among the services made in the overlay. The refusal adds no line and the record still
         // ends with TarvoNew.
         platform::ServiceHandle twice(scm.CreateServiceW(manager.Get(), L"TarvoSvc", L"Tarvo", platform::kServiceAllAccess,
                                                          platform::kServiceWin32OwnProcess,
                                                          platform::kServiceDemandStart, L"C:\\Tarvo\\svc.exe"));
         return made && !twice && platform::SystemPort().GetLastError() == err::kServiceExists;
       },
       [] { EXPECT_EQ(ServiceState(L"tarvonew"), platform::kServiceStopped); },
       L"create service TarvoNew"},
      {"CreateServiceWithConfigW",
       [] {
         auto& scm = platform::ServicesPort();
         platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerAllAccess));
         platform::ServiceConfig c;
         c.serviceType = platform::kServiceWin32OwnProcess;
         c.startType = platform::kServiceAutoStart;
         c.binaryPath = L"C:\\Tarvo\\svc.exe";
         c.dependencies = {L"RpcSs"};
         platform::ServiceHandle made(scm.CreateServiceWithConfigW(manager.Get(), L"TarvoMade", c, platform::kServiceAllAccess));
         platform::ServiceConfig read;
         // `c` leaves the display name and the account unset, and both read back filled in: the
         // service's own name and LocalSystem. What was set, such as the dependency on RpcSs,
         // reads back as given.
         return made && scm.QueryServiceConfigW(made.Get(), read) && read.dependencies == c.dependencies &&
                read.displayName == L"TarvoMade" && read.account == L"LocalSystem";
       },
       [] {
         auto& scm = platform::ServicesPort();
         platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerConnect));
         platform::ServiceHandle made(scm.OpenServiceW(manager.Get(), L"tarvomade", platform::kServiceQueryConfig));
         platform::ServiceConfig read;
         EXPECT_TRUE(made && scm.QueryServiceConfigW(made.Get(), read));
         EXPECT_EQ(read.startType, platform::kServiceAutoStart);
         // A service of the machine answers its own configuration through the preview.
         platform::ServiceHandle planted(scm.OpenServiceW(manager.Get(), L"TarvoIdle", platform::kServiceQueryConfig));
         EXPECT_TRUE(planted && scm.QueryServiceConfigW(planted.Get(), read));
         EXPECT_EQ(read.binaryPath, L"C:\\Program Files\\Tarvo\\Services\\TarvoIdle.exe");
       },
       L"create service TarvoMade"},
      {"TerminateProcess",
       [pid] {
         platform::ProcessHandle process(platform::ProcessesPort().OpenProcess(platform::kProcessAllAccessOld, false, pid));
         std::uint32_t code = 0;
         // The handle stays good after the process has ended: it gives the exit code 7 passed to
         // TerminateProcess, and a wait with no time to spare answers at once that the process is
         // over.
         return process && platform::ProcessesPort().TerminateProcess(process.Get(), 7) &&
                platform::ProcessesPort().GetExitCodeProcess(process.Get(), code) && code == 7 &&
                platform::ProcessesPort().WaitForSingleObject(process.Get(), 0) == platform::kWaitObject0;
       },
       [pid] {
         const std::vector<std::uint32_t> pids = Pids();
         // Pids answers an empty list when the enumeration fails, and an empty list would also
         // lack the ended process. This check rules that out.
         EXPECT_FALSE(pids.empty());
         EXPECT_EQ(std::count(pids.begin(), pids.end(), pid), 0);
         EXPECT_FALSE(platform::ProcessHandle(platform::ProcessesPort().OpenProcess(platform::kProcessTerminate, false, pid)));
       },
       L"end process " + std::to_wstring(pid) + L" TarvoTray.exe"},
      {"CreateProcessW",
       [] {
         Handle process = platform::kNullHandle;
         std::uint32_t id = 0, code = 1;
         const bool started = platform::ProcessesPort().CreateProcessW(L"\"C:\\Tarvo\\Bin\\tool.exe\" -go", process, id);
         // The call hands out a bare handle, so an owner takes it at once and closes it whichever
         // of the checks below fails.
         platform::ProcessHandle owner(process);
         // Nothing is started, yet the caller can wait and ask as usual: the wait returns at once
         // and the exit code is 0. `code` begins at 1, so the 0 must come from the call. The id
         // list afterwards is the one the machine had.
         return started && platform::ProcessesPort().WaitForSingleObject(process, platform::kInfinite) == 0 &&
                platform::ProcessesPort().GetExitCodeProcess(process, code) && code == 0;
       },
       [running] { EXPECT_EQ(Pids(), running); },
       L"\"C:\\Tarvo\\Bin\\tool.exe\" -go", true},
      {"CreateProcessWithAttributesW",
       [product] {
         platform::ProcessInformation info;
         // Although the command is only noted as one that would run, the overlay takes the product
         // away, so that what the caller asks next agrees with a successful uninstall.
         const bool started = platform::ProcessesPort().CreateProcessWithAttributesW(
             L"C:\\Windows\\system32\\msiexec.exe /x " + product + L" /qn REBOOT=ReallySuppress", nullptr, false,
             platform::kCreateNoWindow, info);
         // The structure carries two handles and both must be closed, or the leak check at the end
         // of the row fails.
         platform::ProcessHandle process(info.process), thread(info.thread);
         std::uint32_t code = 1;
         return started && platform::ProcessesPort().GetExitCodeProcess(process.Get(), code) && code == 0;
       },
       [product, upgrade] {
         std::wstring found;
         // `product` was the only one planted for this upgrade code, so already index 0 answers
         // that there are no more.
         EXPECT_EQ(platform::InstallerPort().MsiEnumRelatedProductsW(upgrade, 0, 0, found), err::kNoMoreItems);
         EXPECT_EQ(platform::InstallerPort().MsiQueryProductStateW(product), platform::kInstallStateUnknown);
       },
       L"C:\\Windows\\system32\\msiexec.exe /x " + product + L" /qn REBOOT=ReallySuppress", true},
      {"DriverPackageUninstallW",
       [package] {
         // Starts as true so that the false checked below can only come from the call.
         bool reboot = true;
         return platform::DriverPackagesPort().DriverPackageUninstallW(package + L"\\tarvo.inf", 0, reboot) == 0 && !reboot;
       },
       [published, package] {
         auto& files = platform::FileSystemPort();
         // Both traces of the package go together: the published INF and the package's folder in
         // the driver store.
         EXPECT_FALSE(files.PathFileExistsW(published));
         EXPECT_FALSE(files.PathFileExistsW(package));
         bool reboot = false;
         EXPECT_EQ(platform::DriverPackagesPort().DriverPackageUninstallW(package + L"\\tarvo.inf", 0, reboot),
                   err::kFileNotFound);
       },
       L"uninstall driver package oem0.inf (tarvo.inf_amd64_1a2b)"},
      {"SetupCopyOEMInfW",
       [package] {
         std::wstring published;
         // Publishing a package that is there already answers its existing name, oem0.inf. The
         // second INF lies only in the overlay, so the preview has to read it from there, and it
         // gets the next number, oem1.inf. That one alone is the line the record ends with.
         return platform::DriverPackagesPort().SetupCopyOEMInfW(package + L"\\tarvo.inf", published) &&
                published == L"C:\\Windows\\INF\\oem0.inf" &&
                platform::FileSystemPort().CreateDirectoryW(L"C:\\Tarvo\\Other") && WriteThrough(L"C:\\Tarvo\\Other\\other.inf", "other") &&
                platform::DriverPackagesPort().SetupCopyOEMInfW(L"C:\\Tarvo\\Other\\other.inf", published) &&
                published == L"C:\\Windows\\INF\\oem1.inf";
       },
       [] { EXPECT_TRUE(platform::FileSystemPort().PathFileExistsW(L"C:\\Windows\\INF\\oem1.inf")); },
       L"publish driver package C:\\Tarvo\\Other\\other.inf as C:\\Windows\\INF\\oem1.inf"},
      {"SetFileLastWriteLocalTime",
       [] {
         auto& fs = platform::FileSystemPort();
         // Open-existing keeps the file's bytes; the handle is needed only to carry the new time.
         platform::FileHandle file(fs.CreateFileW(L"C:\\Tarvo\\readme.txt", platform::kGenericWrite, 0, platform::kOpenExisting, 0));
         return file && fs.SetFileLastWriteLocalTime(file.Get(), platform::LocalTime{2011, 4, 9, 1, 8, 30, 15});
       },
       [] {
         auto& fs = platform::FileSystemPort();
         // A second handle, opened for reading, must see the time set through the first: it
         // belongs to the file in the overlay and not to the handle that set it.
         platform::FileHandle file(fs.CreateFileW(L"C:\\Tarvo\\readme.txt", platform::kGenericRead, platform::kFileShareRead,
                                                  platform::kOpenExisting, 0));
         platform::LocalTime t;
         EXPECT_TRUE(file && fs.GetFileLastWriteLocalTime(file.Get(), t));
         EXPECT_EQ(t.year, 2011);
         EXPECT_EQ(t.minute, 30);
       },
       L"set the time of file C:\\Tarvo\\readme.txt"},
      {"ShellExecuteW",
       [] {
         // ShellExecuteW reports success by a value above 32; 32 and below are its errors.
         return platform::ShellPort().ShellExecuteW(platform::kNullHandle, L"open", L"C:\\Results\\report.html", L"", L"",
                                                    1) > 32;
       },
       [] {}, L"open C:\\Results\\report.html", true},
      {"AdjustTokenPrivileges and ExitWindowsEx",
       [] {
         auto& sd = platform::ShutdownPort();
         platform::Luid luid;
         platform::Token token;
         // The order matters and the && chain keeps it: the token must be open before a privilege
         // in it can be enabled, and the shutdown privilege must be enabled before Windows accepts
         // a restart. None of the steps before the restart leaves a line after it.
         return sd.OpenProcessToken(platform::kTokenAdjustPrivileges | platform::kTokenQuery, token.Receive()) &&
                sd.LookupPrivilegeValueW(L"SeShutdownPrivilege", luid) &&
                sd.AdjustTokenPrivileges(token.Get(), luid, platform::kSePrivilegeEnabled) &&
                sd.ExitWindowsEx(platform::kEwxReboot | platform::kEwxForce,
                                 platform::kShtdnReasonPlannedOtherMaintenance);
       },
       [] {}, L"restart Windows"},
  };
}

TEST_F(PreviewTest, EveryMutatingCallStaysInTheOverlayAndIsSeenThroughThePreview) {
  // Built here only for its length. The table is built again for each row, with the ids read from
  // the machine below and so untouched by any preview.
  const std::size_t rows = Cases(published, package, pid, product, upgrade, Pids(machine.processes)).size();
  for (std::size_t row = 0; row < rows; ++row) {
    // Each row over a fresh preview of the same machine.
    guard.reset();
    // The guard had to go before this assignment, which destroys the old preview while its ports
    // would otherwise still be installed. A fresh overlay also lets rows use the same files and
    // services without seeing each other's changes.
    preview = std::make_unique<preview::Preview>(machine.Ports(),
                                                 preview::Options{{L"C:\\Logs\\run.log"}, {L"C:\\Results"}});
    guard = std::make_unique<platform::ScopedPlatform>(preview->Ports());
    const MutatingCase c = Cases(published, package, pid, product, upgrade, Pids(machine.processes))[row];
    SCOPED_TRACE(c.call);
    EXPECT_TRUE(c.change());
    c.seen();
    const std::vector<std::wstring> lines = c.wouldRun ? preview->WouldRun() : preview->Changes();
    // Stops the test here because back() of an empty list is undefined. The expectations around it
    // only report, so one wrong answer does not hide the rest.
    ASSERT_FALSE(lines.empty());
    // Both sides become UTF-8 so that a mismatch is printed as readable text.
    EXPECT_EQ(text::ToUtf8(lines.back()), text::ToUtf8(c.changeLine));
    // Checked after `seen`, so that the reads are covered as well as the change: they too must
    // leave no mark on the machine.
    ExpectMachineUnchanged();
    simtest::ExpectNothingLeftOpen(machine, c.call);
  }
}

TEST_F(PreviewTest, EveryMutatingCallThePortsDeclareHasItsRow) {
  // The profile's table (generated from the port headers) names every call that changes the
  // machine: a port that gains one fails here until the preview keeps it and a row proves it.
  // The tray icon's call changes only what the user sees and goes below.
  std::string rows;
  // The bar keeps the end of one row's text from joining the start of the next into a name that no
  // row has. The running ids can be left empty because no lambda is called here.
  for (const MutatingCase& c : Cases(published, package, pid, product, upgrade, {})) rows += std::string(c.call) + "|";
  std::size_t n = 0;
  const platform::profile::CallInfo* calls = platform::profile::Calls(n);
  std::size_t checked = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!calls[i].mutating || std::string(calls[i].port) == "TrayIcon") continue;
    ++checked;
    EXPECT_NE(rows.find(calls[i].call), std::string::npos) << calls[i].port << "::" << calls[i].call << " has no row";
  }
  // Without a lower bound, an empty table or a lost `mutating` mark would let the loop pass with
  // nothing checked.
  EXPECT_GT(checked, 15u);
}

TEST_F(PreviewTest, WhatThePreviewDidNotTouchReadsAsTheMachine) {
  // One deletion in the registry and one among the files give the overlay something to hide; the
  // reads that follow go to their neighbours and to ports that were not changed at all.
  ASSERT_EQ(platform::RegistryPort().SHDeleteKeyW(kLm, kKey + L"\\Audio"), 0);
  ASSERT_TRUE(platform::FileSystemPort().DeleteFileW(L"C:\\Tarvo\\Bin\\tool.exe"));
  std::string data;
  EXPECT_EQ(QueryValue(kLm, kKey, L"Version", data), 0);
  EXPECT_EQ(data, "1.0");
  EXPECT_EQ(QueryValue(kLm, kKey + L"\\Display\\Panel", L"Mode", data), 0);
  EXPECT_EQ(data, std::string(4, '\1'));
  EXPECT_EQ(ValueNames(kLm, kKey), (std::vector<std::wstring>{L"Version", L"Vendor"}));
  EXPECT_EQ(SubKeys(kLm, kKey + L"\\Display"), std::vector<std::wstring>{L"Panel"});
  EXPECT_EQ(QueryValue(kLm, kKey + L"\\Missing", L"Mode", data), static_cast<std::int32_t>(err::kFileNotFound));
  EXPECT_EQ(ReadBack(L"C:\\Tarvo\\Bin\\Sub\\data.bin"), "data");
  // tool.exe was deleted above, so of the two entries planted in Bin only Sub is left, and what
  // Sub holds still comes from the machine.
  EXPECT_EQ(Listing(L"C:\\Tarvo\\Bin"), std::vector<std::wstring>{L"Sub"});
  EXPECT_EQ(Listing(L"C:\\Tarvo\\Bin\\Sub"), std::vector<std::wstring>{L"data.bin"});
  EXPECT_EQ(ServiceState(L"TarvoSvc"), platform::kServiceRunning);
  std::uint32_t why = 0;
  EXPECT_FALSE(ServiceOpens(L"NoSuchService", &why));
  EXPECT_EQ(why, err::kServiceDoesNotExist);
  std::wstring found;
  EXPECT_EQ(platform::InstallerPort().MsiEnumRelatedProductsW(upgrade, 0, 0, found), 0u);
  EXPECT_EQ(found, product);
  const std::vector<std::uint32_t> pids = Pids();
  // Whole lists are compared, so the preview may neither drop nor add an id, nor change their
  // order.
  EXPECT_EQ(pids, Pids(machine.processes));
  EXPECT_EQ(std::count(pids.begin(), pids.end(), pid), 1);
  ExpectMachineUnchanged();
}

TEST_F(PreviewTest, HandleToAKeyDeletedMeanwhileAnswersKeyDeletedEvenOnceTheKeyIsMadeAgain) {
  auto& reg = platform::RegistryPort();
  platform::RegKey old, child;
  ASSERT_EQ(reg.RegOpenKeyExW(kLm, kKey + L"\\Display", 0, platform::kKeyAllAccess, old.Receive()), 0);
  // Opened through the first handle and not by a full path, so the deletion of Display has to
  // reach a handle to a key below it too.
  ASSERT_EQ(reg.RegOpenKeyExW(old.Get(), L"Panel", 0, platform::kKeyRead, child.Receive()), 0);
  ASSERT_EQ(reg.SHDeleteKeyW(kLm, kKey + L"\\Display"), 0);
  std::uint32_t subKeys = 0, values = 0;
  std::wstring name;
  std::uint32_t type = 0;
  std::string data;
  const auto deleted = static_cast<std::int32_t>(err::kKeyDeleted);
  EXPECT_EQ(reg.RegQueryInfoKeyW(old.Get(), subKeys, values), deleted);
  EXPECT_EQ(reg.RegEnumKeyExW(old.Get(), 0, 256, name), deleted);
  // A write through the dead handle is refused as well; were it accepted, it would bring back a
  // value in a key that is gone.
  EXPECT_EQ(reg.RegSetValueExW(old.Get(), L"x", platform::kRegSz, "y"), deleted);
  EXPECT_EQ(reg.RegQueryValueExW(child.Get(), L"Mode", type, data), deleted);
  platform::RegKey again;
  ASSERT_EQ(reg.RegCreateKeyExW(kLm, kKey + L"\\Display", platform::kKeyAllAccess, again.Receive()), 0);
  // The handle belongs to the key that was deleted and not to its path, so making a key of the
  // same name does not revive it.
  EXPECT_EQ(reg.RegQueryInfoKeyW(old.Get(), subKeys, values), deleted);
  // The key made again holds nothing of what the machine's key held.
  EXPECT_EQ(reg.RegQueryInfoKeyW(again.Get(), subKeys, values), 0);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
  // Panel still exists on the machine. The new Display must hide it and not let it show through
  // again.
  EXPECT_FALSE(KeyOpens(kLm, kKey + L"\\Display\\Panel"));
  EXPECT_EQ(SubKeys(kLm, kKey), (std::vector<std::wstring>{L"Audio", L"Display"}));
  // A handle to a deleted key can still be closed, and has to be. Release takes it from the owner
  // first, so that it is not closed a second time at the end of the test.
  EXPECT_EQ(reg.RegCloseKey(old.Release()), 0);
  // No open answered this number, so closing it has to fail and must not pass for a success.
  EXPECT_EQ(reg.RegCloseKey(0x1234), static_cast<std::int32_t>(err::kInvalidHandle));
  ExpectMachineUnchanged();
}

TEST_F(PreviewTest, KeysAreOpenedBelowForReadingOnly) {
  // A key whose ACL only lets it be read opens below for nothing more: the preview asks the
  // machine for read rights whatever the caller asks, and keeps the deletion itself.
  machine.registry.Protect(kLm, kKey + L"\\Audio");
  platform::RegKey key;
  // All access is asked for on a key that allows only reading, and the preview grants it; the
  // rights matter only for changes that stay in the overlay.
  EXPECT_EQ(platform::RegistryPort().RegOpenKeyExW(kLm, kKey + L"\\Audio", 0, platform::kKeyAllAccess, key.Receive()), 0);
  EXPECT_EQ(platform::RegistryPort().SHDeleteKeyW(kLm, kKey + L"\\Audio"), 0);
  EXPECT_FALSE(KeyOpens(kLm, kKey + L"\\Audio"));
  EXPECT_TRUE(machine.registry.KeyExists(kLm, kKey + L"\\Audio"));
  // Only the journal is compared here: the snapshot in `before` was taken before the key was
  // protected.
  EXPECT_EQ(machine.kernel.journal, std::vector<std::wstring>{});
}

TEST_F(PreviewTest, ThirtyTwoBitProcessChangesTheRedirectedKeyOnly) {
  // From here on, paths below SOFTWARE are redirected as Windows does for a 32-bit process:
  // SOFTWARE\Tarvo\Audio means SOFTWARE\Wow6432Node\Tarvo\Audio. Both keys exist, so a deletion of
  // the wrong one would show.
  machine.kernel.process32 = true;
  machine.registry.PlantKey(kLm, L"SOFTWARE\\Wow6432Node\\Tarvo\\Audio");
  ASSERT_EQ(platform::RegistryPort().SHDeleteKeyW(kLm, kKey + L"\\Audio"), 0);
  EXPECT_FALSE(KeyOpens(kLm, kKey + L"\\Audio"));
  // The redirected key named outright is the same key, so it must be gone as well.
  EXPECT_FALSE(KeyOpens(kLm, L"SOFTWARE\\Wow6432Node\\Tarvo\\Audio"));
  platform::RegKey native;
  // The 64-bit flag switches the redirection off, and the native key is found untouched.
  EXPECT_EQ(platform::RegistryPort().RegOpenKeyExW(kLm, kKey + L"\\Audio", 0,
                                                   platform::kKeyRead | platform::kKeyWow6464Key, native.Receive()),
            0);
  // The record names the key that was really meant, after redirection, and not the path the caller
  // gave.
  EXPECT_EQ(text::ToUtf8(preview->Changes().back()),
            "delete key HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Tarvo\\Audio");
  EXPECT_EQ(machine.kernel.journal, std::vector<std::wstring>{});
}

TEST_F(PreviewTest, AnUninstallerKeptAsWouldRunTakesItsRegistrationAwayInTheOverlay) {
  machine.registry.PlantValue(kLm, L"SOFTWARE\\Ondix\\Install\\Manager", L"InstallDir", platform::kRegSz, "C:\\Ondix\\");
  machine.registry.PlantKey(kLm, L"SOFTWARE\\Ondix\\Keep");
  before = machine.StateLines();
  guard.reset();
  preview::Options options{{}, {}};
  // The entry names the program, the keys its run takes away, and the parents that go only if that
  // leaves them empty. The parents stand from the inside out: Install is empty once Manager is
  // gone, while SOFTWARE\Ondix still holds Keep.
  options.uninstallers.push_back({L"C:\\Ondix\\Bin64\\Setup.exe", {L"SOFTWARE\\Ondix\\Install\\Manager"},
                                  {L"SOFTWARE\\Ondix\\Install", L"SOFTWARE\\Ondix"}});
  preview = std::make_unique<preview::Preview>(machine.Ports(), options);
  guard = std::make_unique<platform::ScopedPlatform>(preview->Ports());
  platform::ProcessInformation info;
  // The command line is quoted, in other case and followed by arguments; the preview still has to
  // recognise the program by its path.
  ASSERT_TRUE(platform::ProcessesPort().CreateProcessWithAttributesW(L"\"c:\\ONDIX\\bin64\\setup.exe\" -UNINSTALL ALL",
                                                                     nullptr, false, 0, info));
  platform::ProcessHandle process(info.process), thread(info.thread);
  EXPECT_FALSE(KeyOpens(kLm, L"SOFTWARE\\Ondix\\Install\\Manager"));
  // The parent left empty goes; the one that still holds a key stays.
  EXPECT_FALSE(KeyOpens(kLm, L"SOFTWARE\\Ondix\\Install"));
  EXPECT_EQ(SubKeys(kLm, L"SOFTWARE\\Ondix"), std::vector<std::wstring>{L"Keep"});
  EXPECT_EQ(preview->Changes(),
            (std::vector<std::wstring>{
                L"C:\\Ondix\\Bin64\\Setup.exe takes away key HKEY_LOCAL_MACHINE\\SOFTWARE\\Ondix\\Install\\Manager",
                L"C:\\Ondix\\Bin64\\Setup.exe takes away key HKEY_LOCAL_MACHINE\\SOFTWARE\\Ondix\\Install"}));
  // Another program takes nothing.
  ASSERT_TRUE(platform::ProcessesPort().CreateProcessWithAttributesW(L"C:\\Other\\Setup.exe", nullptr, false, 0, info));
  platform::ProcessHandle other(info.process), otherThread(info.thread);
  // The file name is the same, Setup.exe, but the folder is another one. The count stays at the 2
  // lines from before, so the whole path decides.
  EXPECT_EQ(preview->Changes().size(), 2u);
  ExpectMachineUnchanged();
}

TEST_F(PreviewTest, SearchesByPatternMergeWhatThePreviewWroteAndDeleted) {
  machine.files.PlantFile(L"C:\\Store\\a.inf", "a");
  machine.files.PlantFile(L"C:\\Store\\b.inf", "b");
  machine.files.PlantFile(L"C:\\Store\\b.pnf", "b");
  before = machine.StateLines();
  auto& fs = platform::FileSystemPort();
  // The name is given in other case than the file has, and still a.inf must drop out of the
  // searches below.
  ASSERT_TRUE(fs.DeleteFileW(L"C:\\Store\\A.INF"));
  {
    platform::Stream made;
    // Nothing is written: opening for writing is enough to make an empty file. The inner block
    // closes the stream before the searches begin.
    ASSERT_EQ(fs.StreamOpen(L"C:\\Store\\c.inf", L"wb", made.Receive()), 0);
  }
  auto matching = [&](const std::wstring& pattern) {
    std::vector<std::wstring> names;
    platform::FindData data;
    platform::FindHandle find(fs.FindFirstFileW(L"C:\\Store\\" + pattern, data));
    // A failed search becomes a one-entry list with its error code, so the expectations below can
    // compare names and failures alike; "<2>" is file-not-found.
    if (!find) return std::vector<std::wstring>{L"<" + std::to_wstring(platform::SystemPort().GetLastError()) + L">"};
    do names.push_back(data.fileName);
    while (fs.FindNextFileW(find.Get(), data));
    return names;
  };
  // b.inf comes from the machine and c.inf from the overlay, merged into one list. a.inf is
  // deleted, and b.pnf does not fit the pattern.
  EXPECT_EQ(matching(L"*.inf"), (std::vector<std::wstring>{L"b.inf", L"c.inf"}));
  EXPECT_EQ(matching(L"?.PNF"), std::vector<std::wstring>{L"b.pnf"});
  // Only a.inf would have matched, and it is deleted. The folder is still there, so the answer is
  // file-not-found; the missing folder further down gives path-not-found instead.
  EXPECT_EQ(matching(L"a.*"), std::vector<std::wstring>{L"<2>"});
  EXPECT_EQ(matching(L"c.inf"), std::vector<std::wstring>{L"c.inf"});
  platform::FindData data;
  EXPECT_EQ(fs.FindFirstFileW(L"C:\\NoSuchFolder\\*", data), platform::kInvalidHandle);
  EXPECT_EQ(platform::SystemPort().GetLastError(), err::kPathNotFound);
  ExpectMachineUnchanged();
}

TEST_F(PreviewTest, TheRealFilesAndFoldersAreWrittenBelow) {
  auto& fs = platform::FileSystemPort();
  // C:\Logs is the folder of the real log file and is made without a line in Changes(), which at
  // the end holds other.log alone.
  ASSERT_EQ(fs.SHCreateDirectoryExW(L"C:\\Logs"), 0);
  platform::Stream log;
  // The path differs in case from the one in the options, C:\Logs\run.log, and must still be
  // recognised as the real file.
  ASSERT_EQ(fs.StreamOpen(L"c:\\logs\\RUN.LOG", L"a+b", log.Receive()), 0);
  // Six characters and the two of the line end make 8 bytes; the binary mode keeps "\r\n" as it
  // is.
  EXPECT_EQ(fs.StreamWrite(log.Get(), "a line\r\n"), 8u);
  ASSERT_EQ(fs.StreamClose(log.Release()), 0);
  // The folder is new but lies below C:\Results, and a real folder covers what is made in it, so
  // both run-1 and the file in it are written on the machine.
  ASSERT_EQ(fs.SHCreateDirectoryExW(L"C:\\Results\\run-1"), 0);
  {
    platform::FileHandle items(fs.CreateFileW(L"C:\\Results\\run-1\\items.json", platform::kGenericWrite, 0,
                                              platform::kCreateAlways, platform::kFileAttributeNormal));
    ASSERT_TRUE(items);
    EXPECT_TRUE(fs.WriteFile(items.Get(), "{}"));
  }
  // Beside them, a file that is not real stays in the overlay.
  platform::Stream other;
  // For C:\Logs only the one file was named and not the folder, so a neighbour of the log is
  // treated like any other file.
  ASSERT_EQ(fs.StreamOpen(L"C:\\Logs\\other.log", L"wb", other.Receive()), 0);
  EXPECT_EQ(machine.files.Content(L"C:\\Logs\\run.log"), "a line\r\n");
  EXPECT_EQ(machine.files.Content(L"C:\\Results\\run-1\\items.json"), "{}");
  EXPECT_FALSE(machine.files.Exists(L"C:\\Logs\\other.log"));
  EXPECT_EQ(preview->Changes(), std::vector<std::wstring>{L"write file C:\\Logs\\other.log"});
}

TEST_F(PreviewTest, ADocumentThePreviewWroteLoadsFromAScratchCopyInTheResultsFolder) {
  auto& fs = platform::FileSystemPort();
  {
    // The inner block closes the stream, so the document is complete before it is loaded.
    platform::Stream report;
    ASSERT_EQ(fs.StreamOpen(L"C:\\Tarvo\\report.xml", L"wb", report.Receive()), 0);
    const std::string bytes = "<REPORT><PACKAGE Name=\"Tarvo\"/></REPORT>";
    ASSERT_EQ(fs.StreamWrite(report.Get(), bytes), bytes.size());
  }
  std::unique_ptr<platform::XmlDocument> doc;
  ASSERT_EQ(platform::XmlDomPort().CreateDomDocument60(doc), 0);
  // With async off, load returns only when the document has been read, so `loaded` can be checked
  // straight away.
  ASSERT_EQ(doc->put_async(false), 0);
  bool loaded = false;
  // load is given a path, and the file at that path exists only in the overlay. The preview
  // therefore puts a copy into the results folder, which is really written, and the document is
  // read from there.
  ASSERT_EQ(doc->load(L"C:\\Tarvo\\report.xml", loaded), 0);
  EXPECT_TRUE(loaded);
  std::unique_ptr<platform::XmlNode> node;
  ASSERT_EQ(doc->selectSingleNode(L"/REPORT/PACKAGE", node), 0);
  ASSERT_TRUE(node);
  EXPECT_FALSE(machine.files.Exists(L"C:\\Tarvo\\report.xml"));
  EXPECT_EQ(machine.files.Content(L"C:\\Results\\preview-scratch\\report.xml"),
            "<REPORT><PACKAGE Name=\"Tarvo\"/></REPORT>");
}

// HKEY_CURRENT_USER is HKEY_USERS\<the user>: what the preview does through one name is seen
// through the other, as on the machine, whichever name it was done through.
TEST_F(PreviewTest, TheCurrentUserAndTheUsersKeyOfThatUserAreOneKey) {
  const Handle cu = platform::kHkeyCurrentUser, users = platform::kHkeyUsers;
  const std::wstring user = sim::SimRegistry::kUserSid;
  struct Row {
    const char* what;
    Handle root;  // the name the change goes through
    std::wstring prefix;
  };
  // The third row spells the user's SID with a small s, since key names do not depend on case; the
  // SID is otherwise the one in `user`.
  const Row rows[] = {{"through HKEY_CURRENT_USER", cu, L""},
                      {"through HKEY_USERS\\<the user>", users, user + L"\\"},
                      {"through HKEY_USERS\\<the user> in other case", users, L"s-1-5-21-1111-2222-3333-1000\\"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    machine.registry.PlantValue(cu, L"Software\\Tarvo\\Display", L"Mode", platform::kRegSz, "a");
    machine.registry.PlantKey(cu, L"Software\\Tarvo\\Help");
    // Taken anew for each row, after the planting and before the preview is made, so that the
    // check at the end of the row measures the preview alone.
    before = machine.StateLines();
    machine.kernel.journal.clear();
    guard.reset();
    preview = std::make_unique<preview::Preview>(machine.Ports(), preview::Options{{}, {}});
    guard = std::make_unique<platform::ScopedPlatform>(preview->Ports());
    auto& reg = platform::RegistryPort();
    // Whichever name the row uses, both checks that follow, one through each root, must find the
    // key gone.
    ASSERT_EQ(reg.SHDeleteKeyW(row.root, row.prefix + L"Software\\Tarvo\\Display"), 0);
    std::int32_t code = 0;
    EXPECT_FALSE(KeyOpens(cu, L"Software\\Tarvo\\Display", &code));
    EXPECT_EQ(code, static_cast<std::int32_t>(err::kFileNotFound));
    EXPECT_FALSE(KeyOpens(users, user + L"\\Software\\Tarvo\\Display", &code));
    EXPECT_EQ(code, static_cast<std::int32_t>(err::kFileNotFound));
    // The second deletion, through the other name, finds it gone, as a run does.
    EXPECT_EQ(reg.SHDeleteKeyW(row.root == cu ? users : cu,
                               (row.root == cu ? user + L"\\" : std::wstring()) + L"Software\\Tarvo\\Display"),
              static_cast<std::int32_t>(err::kFileNotFound));
    EXPECT_EQ(SubKeys(users, user + L"\\Software\\Tarvo"), std::vector<std::wstring>{L"Help"});
    // A value set through one name reads through the other; a handle below the user's key too.
    {
      platform::RegKey key;
      // Help exists already, so creating it only opens it and adds no line; that matters for the
      // count of changes below.
      ASSERT_EQ(reg.RegCreateKeyExW(row.root, row.prefix + L"Software\\Tarvo\\Help", platform::kKeyAllAccess,
                                    key.Receive()),
                0);
      ASSERT_EQ(reg.RegSetValueExW(key.Get(), L"Seen", platform::kRegSz, "yes"), 0);
    }
    std::string data;
    EXPECT_EQ(QueryValue(cu, L"Software\\Tarvo\\Help", L"Seen", data), 0);
    EXPECT_EQ(data, "yes");
    {
      // The root here is a handle to the user's own key, and the path below it begins at Software.
      // The preview has to work out from the handle that this is the current user's key too.
      platform::RegKey hive;
      ASSERT_EQ(reg.RegOpenKeyExW(users, user, 0, platform::kKeyAllAccess, hive.Receive()), 0);
      ASSERT_EQ(reg.SHDeleteKeyW(hive.Get(), L"Software\\Tarvo\\Help"), 0);
    }
    EXPECT_FALSE(KeyOpens(cu, L"Software\\Tarvo\\Help"));
    // The three are the deletion of Display, the value Seen and the deletion of Help. The refused
    // second deletion adds nothing.
    EXPECT_EQ(preview->Changes().size(), 3u);
    ExpectMachineUnchanged();
  }
}

TEST_F(PreviewTest, WhenTheUserCannotBeReadTheTwoNamesStayApart) {
  const Handle cu = platform::kHkeyCurrentUser, users = platform::kHkeyUsers;
  const std::wstring user = sim::SimRegistry::kUserSid;
  machine.registry.PlantKey(cu, L"Software\\Tarvo\\Display");
  guard.reset();
  // Set before the new preview is made, so that it finds the user's SID unreadable from its start.
  machine.kernel.Fail("GetTokenUserSidString", L"", err::kAccessDenied);
  preview = std::make_unique<preview::Preview>(machine.Ports(), preview::Options{{}, {}});
  guard = std::make_unique<platform::ScopedPlatform>(preview->Ports());
  ASSERT_EQ(platform::RegistryPort().SHDeleteKeyW(cu, L"Software\\Tarvo\\Display"), 0);
  EXPECT_FALSE(KeyOpens(cu, L"Software\\Tarvo\\Display"));
  // Without the SID the preview cannot tell that the two names mean one key, so the deletion shows
  // only under the name it was made through.
  EXPECT_TRUE(KeyOpens(users, user + L"\\Software\\Tarvo\\Display"));
  // The deletion through the other name succeeds and counts as a second change; where the SID is
  // known, the same call answers file-not-found.
  EXPECT_EQ(platform::RegistryPort().SHDeleteKeyW(users, user + L"\\Software\\Tarvo\\Display"), 0);
  EXPECT_EQ(preview->Changes().size(), 2u);
  EXPECT_EQ(machine.kernel.journal, std::vector<std::wstring>{});
}

// The service manager deletes a service's key (and what is below it) once it removes the
// service: the preview hides it then, not before, and the machine itself does the same.
TEST_F(PreviewTest, ARemovedServiceTakesItsKeyAlongOnceItsLastHandleCloses) {
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\TarvoIdle";
  machine.registry.PlantValue(kLm, key, L"Start", platform::kRegDword, std::string(4, '\3'));
  machine.registry.PlantKey(kLm, key + L"\\Parameters");
  // A neighbour's key, to show that only the removed service's own key goes.
  machine.registry.PlantKey(kLm, L"SYSTEM\\CurrentControlSet\\Services\\TarvoSvc");
  before = machine.StateLines();
  machine.kernel.journal.clear();
  // Run twice, first through the preview and later with the machine's own ports installed, so that
  // the same expectations hold the two to the same behaviour.
  const auto deleteHoldingASecondHandle = [&] {
    auto& scm = platform::ServicesPort();
    platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerAllAccess));
    // This handle keeps the service alive after the deletion; it asks only for status, as any open
    // handle will do.
    platform::ServiceHandle held(scm.OpenServiceW(manager.Get(), L"TarvoIdle", platform::kServiceQueryStatus));
    {
      // The inner block closes the deleting handle, so that from there on `held` is the only one
      // left on the service.
      platform::ServiceHandle service(scm.OpenServiceW(manager.Get(), L"tarvoidle", platform::kServiceDelete));
      ASSERT_TRUE(scm.DeleteService(service.Get()));
    }
    // Only marked while a handle is held: the key stays.
    EXPECT_TRUE(KeyOpens(kLm, key + L"\\Parameters"));
    // Closing the last handle completes the removal, and only then do the key and Parameters below
    // it disappear. The manager's handle is still open and does not hold the service back.
    held.Reset();
    EXPECT_FALSE(ServiceOpens(L"TarvoIdle"));
    EXPECT_FALSE(KeyOpens(kLm, key));
    EXPECT_FALSE(KeyOpens(kLm, key + L"\\Parameters"));
    EXPECT_TRUE(KeyOpens(kLm, L"SYSTEM\\CurrentControlSet\\Services\\TarvoSvc"));
  };
  deleteHoldingASecondHandle();
  EXPECT_EQ(preview->Changes(),
            (std::vector<std::wstring>{L"delete service tarvoidle",
                                       L"the service manager takes away key HKEY_LOCAL_MACHINE\\" + key}));
  ExpectMachineUnchanged();
  // The preview is taken away before the machine's own ports are installed. Both pointers are then
  // empty, which makes the resets in TearDown harmless.
  guard.reset();
  preview.reset();
  {
    SCOPED_TRACE("the machine itself");
    auto installed = machine.Install();
    deleteHoldingASecondHandle();
  }
  // Asked of the machine directly: this time the key is really gone and not merely hidden.
  EXPECT_FALSE(machine.registry.KeyExists(kLm, key));
}

// msiexec /x takes the product's registration: its Uninstall key in whichever view it is (a
// 32-bit package's below Wow6432Node), from a 64-bit process or a 32-bit one; another
// product's stays.
TEST_F(PreviewTest, AProductMsiexecWouldRemoveTakesItsUninstallRegistrationAlong) {
  const std::wstring uninstall = L"Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const std::wstring other = L"{3C2B1A09-8F7E-4D6C-9B5A-4F3E2D1C0B9A}";
  const std::wstring commandLine = L"C:\\Windows\\system32\\msiexec.exe /x " + product + L" /qn";
  struct Row {
    const char* what;
    bool process32;
    std::wstring view;  // where the product's key is, below SOFTWARE
  };
  const Row rows[] = {{"a 64-bit package, a 64-bit process", false, L""},
                      {"a 32-bit package, a 64-bit process", false, L"Wow6432Node\\"},
                      {"a 64-bit package, a 32-bit process", true, L""},
                      {"a 32-bit package, a 32-bit process", true, L"Wow6432Node\\"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A machine of its own for each row, because the second half of the row really uninstalls the
    // product and the next row needs it back.
    sim::Machine m;
    m.kernel.architecture = platform::kProcessorArchitectureAmd64;
    m.kernel.process32 = row.process32;
    m.installer.PlantProduct(product, upgrade);
    m.installer.PlantProduct(other, upgrade);
    m.registry.PlantValue(kLm, L"SOFTWARE\\" + row.view + uninstall + product, L"DisplayName", platform::kRegSz, "a");
    // The other product is registered in both views, so that taking a key from either one by
    // mistake would show.
    m.registry.PlantKey(kLm, L"SOFTWARE\\" + uninstall + other);
    m.registry.PlantKey(kLm, L"SOFTWARE\\Wow6432Node\\" + uninstall + other);
    m.files.PlantFile(m.MsiexecPath(), "MZ");
    const std::vector<std::wstring> was = m.StateLines();
    m.kernel.journal.clear();
    // Runs first through the preview and then on the machine itself, so that both must answer
    // alike. The product is looked for in both views although it was planted in one; the other
    // product must still be found in both.
    const auto uninstallProduct = [&] {
      platform::ProcessInformation info;
      ASSERT_TRUE(platform::ProcessesPort().CreateProcessWithAttributesW(commandLine, nullptr, false,
                                                                         platform::kCreateNoWindow, info));
      platform::ProcessHandle process(info.process), thread(info.thread);
      ASSERT_EQ(platform::ProcessesPort().WaitForSingleObject(process.Get(), platform::kInfinite), 0u);
      for (const wchar_t* view : {L"", L"Wow6432Node\\"}) {
        platform::RegKey key;
        // The 64-bit flag turns redirection off, so the path means exactly what it says. Without
        // it a 32-bit process would look in Wow6432Node for both rounds of the loop and never see
        // the native key.
        EXPECT_EQ(platform::RegistryPort().RegOpenKeyExW(kLm, L"SOFTWARE\\" + std::wstring(view) + uninstall + product,
                                                         0, platform::kKeyRead | platform::kKeyWow6464Key,
                                                         key.Receive()),
                  static_cast<std::int32_t>(err::kFileNotFound));
        EXPECT_EQ(platform::RegistryPort().RegOpenKeyExW(kLm, L"SOFTWARE\\" + std::wstring(view) + uninstall + other,
                                                         0, platform::kKeyRead | platform::kKeyWow6464Key,
                                                         key.Receive()),
                  0);
      }
    };
    {
      preview::Preview view(m.Ports(), preview::Options{{}, {}});
      platform::ScopedPlatform through(view.Ports());
      uninstallProduct();
      const std::vector<std::wstring> changes = view.Changes();
      // One line for the product and one for its key: the view that held no key for it adds none.
      ASSERT_EQ(changes.size(), 2u);
      EXPECT_EQ(changes[0], L"uninstall product " + product);
      EXPECT_EQ(changes[1], L"msiexec takes away key HKEY_LOCAL_MACHINE\\SOFTWARE\\" + row.view + uninstall + product);
      EXPECT_EQ(m.kernel.journal, std::vector<std::wstring>{});
      // Compared before the second half begins, since the real uninstall there does change the
      // machine.
      EXPECT_EQ(m.StateLines(), was);
    }
    {
      SCOPED_TRACE("the machine itself");
      auto installed = m.Install();
      uninstallProduct();
    }
  }
}

}  // namespace
