// The shipped Cleanup.dll over a small document whose entries carry names in other
// scripts, one of every kind (key, value, file, folder, service, process), each with
// an ASCII look-alike on the machine that the document does not name. The program
// always hands the engine its own embedded document (whose names are ASCII), so this
// runs the library as the program drives it, over the real Windows calls under Wine.
#include <gtest/gtest.h>

#include <string>

#include "Cleanup.h"
#include "ContractEnv.h"
#include "PlantedPackage.h"
#include "TestService.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "platform/Owners.h"

namespace {

// Names in the forms Windows keeps them; the document carries them with doubled separators.
const std::wstring kKey = L"Software\\Tarvo\\\u65E5\u672C";                  // 日本
// Each look-alike is what its name becomes when accents are dropped, ß is spelled ss or the script
// is romanised. An engine that matched names loosely, or passed them through a lossy narrow
// conversion, could therefore hit the wrong item.
const std::wstring kKeyLookAlike = L"Software\\Tarvo\\Nihon";
const std::wstring kValueKey = L"Software\\Tarvo\\R\u00E9glages";            // Réglages
const std::wstring kValue = L"Th\u00E8me", kValueLookAlike = L"Theme";      // Thème
// Relative to a drive: the document's FILE entry names no drive, and the test plants the folder
// under C:\.
const std::wstring kFolderOfFiles = L"Program Files\\Tarvo Namen\\Donn\u00E9es";  // Données
const std::wstring kFile = L"\u00E9t\u00E9.txt", kFileLookAlike = L"ete.txt";  // été.txt
const std::wstring kFolder = L"Tarvo\\\u041F\u0443\u043B\u044C\u0442";        // Пульт
const std::wstring kFolderLookAlike = L"Tarvo\\Pult";
const std::wstring kService = L"Tarvo Stra\u00DFe", kServiceLookAlike = L"Tarvo Strasse";  // Straße
const std::wstring kProcess = L"tv\u043F\u0430\u043D\u0435\u043B\u044C.exe";  // tvпанель.exe
const std::wstring kProcessLookAlike = L"tvpanel.exe";

// Copies character by character, writing two backslashes for each one, so Tarvo\Pult with one
// separator comes out with two. Other characters pass unchanged.
std::wstring Doubled(const std::wstring& path) {
  std::wstring out;
  for (wchar_t c : path) out += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
  return out;
}

// The service and process names go in without Doubled because they hold no separator. The folder
// entry starts with %LOCALAPPDATA%, so the engine has to expand it to the same place the test gets
// from Folder.
std::string Document() {
  const std::wstring text =
      L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ROOT>\r\n  <TarvoApplications>\r\n"
      L"    <Applications Key=\"TarvoNamen\" id=\"{7A0C2E14-3B5D-4F6A-8C9E-0D1F2A3B4C5D}\" productver=\"1.0\" size=\"1\">\r\n"
      L"      <REGISTRY>\r\n"
      L"        <RVAL>HKEY_CURRENT_USER\\\\" + Doubled(kKey) + L"</RVAL>\r\n"
      L"        <KVAL>HKEY_CURRENT_USER\\\\" + Doubled(kValueKey + L"\\" + kValue) + L"</KVAL>\r\n"
      L"      </REGISTRY>\r\n"
      L"      <FILES><FILE>" + Doubled(kFolderOfFiles + L"\\" + kFile) + L"</FILE></FILES>\r\n"
      L"      <DIRECTORIES><DIRECTORY>%LOCALAPPDATA%\\\\" + Doubled(kFolder) + L"</DIRECTORY></DIRECTORIES>\r\n"
      L"      <SERVICES><SERVICEDELETE>" + kService + L"</SERVICEDELETE></SERVICES>\r\n"
      L"      <PROCESSES><PROCESSSTOP>" + kProcess + L"</PROCESSSTOP></PROCESSES>\r\n"
      L"    </Applications>\r\n  </TarvoApplications>\r\n</ROOT>\r\n";
  // The text is built wide and converted once, so the bytes match the encoding the XML header
  // declares; the prefix is the UTF-8 byte order mark.
  return "\xEF\xBB\xBF" + text::ToUtf8(text);
}

bool KeyExists(const std::wstring& path) {
  platform::RegKey key;
  return platform::RegistryPort().RegOpenKeyExW(platform::kHkeyCurrentUser, path, 0, platform::kKeyRead, key.Receive()) == 0;
}

// False means either that the key did not open or that the value is missing, so a false result
// alone does not show that the key survived.
bool ValueExists(const std::wstring& path, const std::wstring& name) {
  platform::RegKey key;
  if (platform::RegistryPort().RegOpenKeyExW(platform::kHkeyCurrentUser, path, 0, platform::kKeyRead, key.Receive()) != 0)
    return false;
  std::uint32_t type = 0;
  std::string data;
  return platform::RegistryPort().RegQueryValueExW(key.Get(), name, type, data) == 0;
}

// Returns void because ASSERT_EQ needs that; a failure leaves this helper only, and the test
// carries on.
void PlantValue(const std::wstring& path, const std::wstring& name) {
  platform::RegKey key;
  ASSERT_EQ(platform::RegistryPort().RegCreateKeyExW(platform::kHkeyCurrentUser, path, platform::kKeyAllAccess, key.Receive()), 0);
  // The length 4 is given because the literal holds zero bytes: they are the UTF-16 character 1
  // and its terminator, and without the length the string would end after one byte.
  ASSERT_EQ(platform::RegistryPort().RegSetValueExW(key.Get(), name, platform::kRegSz, std::string("1\0\0\0", 4)), 0);
}

std::wstring Folder(int csidl) {
  std::wstring folder;
  platform::FileSystemPort().SHGetFolderPathW(csidl, 0, folder);
  return folder;
}

std::wstring TempFolder() {
  std::wstring temp;
  platform::FileSystemPort().GetTempPathW(260, temp);
  return temp;
}

std::wstring BesideTheTest(const std::wstring& name) {
  std::wstring self;
  platform::ResourcesPort().GetModuleFileNameW(platform::kNullHandle, self);
  // Keeps the path up to and including the last backslash. Without one, npos + 1 wraps to 0 and
  // the bare name is returned.
  return self.substr(0, self.find_last_of(L'\\') + 1) + name;
}

// Runs a copy of the sleeper under the wanted name, so that the process carries it. A function
// returning a value cannot use ASSERT, so failures are recorded with EXPECT and the caller checks
// the handle.
platform::ProcessHandle StartSleeper(const std::wstring& name) {
  const std::wstring exe = BesideTheTest(name);
  EXPECT_TRUE(contract::WriteWholeFile(exe, contract::ReadWholeFile(BesideTheTest(L"tarvo-sleeper.exe"))));
  platform::Handle raw = platform::kNullHandle;
  std::uint32_t pid = 0;
  EXPECT_TRUE(platform::ProcessesPort().CreateProcessW(L"\"" + exe + L"\" 120", raw, pid));
  return platform::ProcessHandle(raw);
}

TEST(NonAsciiRun, EveryKindOfEntryRemovesItsNamedItemKeepsItsLookAlikeAndLogsTheNameInUtf8) {
  const std::wstring drive = L"C:\\";
  const std::wstring files = drive + kFolderOfFiles;
  const std::wstring local = Folder(platform::kCsidlLocalAppData) + L"\\";
  const std::wstring document = TempFolder() + L"nonascii-document.xml";
  ASSERT_TRUE(contract::WriteWholeFile(document, Document()));

  // The value sits in a subkey, so removing the named key means removing a key that has children.
  PlantValue(kKey + L"\\Sub", L"x");
  PlantValue(kKeyLookAlike, L"x");
  PlantValue(kValueKey, kValue);
  // Both values share one key, so the engine must delete a single value and leave the key
  // standing.
  PlantValue(kValueKey, kValueLookAlike);
  platform::FileSystemPort().SHCreateDirectoryExW(files);
  ASSERT_TRUE(contract::WriteWholeFile(files + L"\\" + kFile, "x"));
  ASSERT_TRUE(contract::WriteWholeFile(files + L"\\" + kFileLookAlike, "x"));
  platform::FileSystemPort().SHCreateDirectoryExW(local + kFolder);
  platform::FileSystemPort().SHCreateDirectoryExW(local + kFolderLookAlike);
  ASSERT_TRUE(contract::WriteWholeFile(local + kFolder + L"\\a.bin", "x"));
  ASSERT_TRUE(contract::WriteWholeFile(local + kFolderLookAlike + L"\\a.bin", "x"));
  contract::TestServices services;
  ASSERT_TRUE(services.Create(kService));
  ASSERT_TRUE(services.Create(kServiceLookAlike));
  platform::ProcessHandle named = StartSleeper(kProcess);
  platform::ProcessHandle lookAlike = StartSleeper(kProcessLookAlike);
  ASSERT_TRUE(named && lookAlike);
  // Taken after planting and before the run, so the later log checks see only what this run
  // appended.
  const std::size_t logStart = contract::ReadWholeFile(LogFilePath()).size();

  int result = 0;
  {
    // The inner block destroys the engine before the checks, which thus see the state after its
    // destructor has run.
    CCleanup* cleanup = new CCleanup(document);
    ASSERT_EQ(cleanup->ValidateConfigXMLExists(), 1);
    result = cleanup->PerformCleanup({});
    delete cleanup;
  }
  EXPECT_EQ(result, 1);

  // EXPECT from here on, so that one failed check neither hides the others nor skips the clean-up
  // below.
  EXPECT_FALSE(KeyExists(kKey));
  EXPECT_TRUE(KeyExists(kKeyLookAlike));
  EXPECT_FALSE(ValueExists(kValueKey, kValue));
  EXPECT_TRUE(ValueExists(kValueKey, kValueLookAlike));
  EXPECT_FALSE(contract::Exists(files + L"\\" + kFile));
  EXPECT_TRUE(contract::Exists(files + L"\\" + kFileLookAlike));
  EXPECT_FALSE(contract::Exists(local + kFolder));
  // Looks for the file inside, so a look-alike folder that was kept but emptied also fails.
  EXPECT_TRUE(contract::Exists(local + kFolderLookAlike + L"\\a.bin"));
  EXPECT_TRUE(contract::WaitUntilGone(kService));
  EXPECT_EQ(contract::OpenCode(kServiceLookAlike), 0u);
  // The named process gets up to ten seconds to end; the zero wait on the next line only polls,
  // and a timeout there means the look-alike is still running.
  EXPECT_EQ(platform::ProcessesPort().WaitForSingleObject(named.Get(), 10000), platform::kWaitObject0);
  EXPECT_EQ(platform::ProcessesPort().WaitForSingleObject(lookAlike.Get(), 0), platform::kWaitTimeout);

  // Each name stands in the log as UTF-8.
  const std::string log = contract::ReadWholeFile(LogFilePath()).substr(logStart);
  for (const std::wstring& name : {kKey.substr(kKey.rfind(L'\\') + 1), kValue, kFile, kFolder.substr(6), kService, kProcess})
    EXPECT_NE(log.find(text::ToUtf8(name)), std::string::npos) << text::ToUtf8(name);
  EXPECT_NE(log.find("Success::CDeleteProcesses::StopeachProcess::Stopped the Process:" + text::ToUtf8(kProcess)),
            std::string::npos);

  // The look-alike still runs, and Windows does not delete the image of a running program, so it
  // is ended and waited for before the copies are deleted.
  platform::ProcessesPort().TerminateProcess(lookAlike.Get(), 1);
  platform::ProcessesPort().WaitForSingleObject(lookAlike.Get(), 10000);
  named.Reset();
  lookAlike.Reset();
  for (const std::wstring& exe : {kProcess, kProcessLookAlike}) platform::FileSystemPort().DeleteFileW(BesideTheTest(exe));
  // The parent folders and the parent key go whole, taking the surviving look-alikes with them.
  contract::RemoveTree(drive + L"Program Files\\Tarvo Namen");
  contract::RemoveTree(local + L"Tarvo");
  platform::RegistryPort().SHDeleteKeyW(platform::kHkeyCurrentUser, L"Software\\Tarvo");
  platform::FileSystemPort().DeleteFileW(document);
}

}  // namespace
