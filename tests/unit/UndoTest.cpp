// The undo bundle over the simulated machine: removals made through the recorder, then
// restored, give the machine back as it was; a bundle whose bytes changed is refused whole;
// what exists at restore is kept unless forced.
#include <gtest/gtest.h>

#include <algorithm>

#include "SimMachineFixture.h"
#include "platform/Owners.h"
#include "text/Text.h"
#include "undo/RegFile.h"
#include "undo/Recorder.h"
#include "undo/Restore.h"
#include "undo/Sha256.h"

namespace {

using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;
using platform::kHkeyUsers;

// ---- SHA-256 against the published vectors ------------------------------------------------
struct ShaCase {
  std::string input;
  const char* digest;
};

// The lengths meet different padding cases of the 64-byte block: 0 and 3 bytes pad within one
// block, 56 bytes leave no room for the 8-byte length and need a second, 112 bytes end 48 into the
// second block and still fit there, and 1000000 is exactly 15625 blocks, so the padding fills a
// block of its own.
TEST(UndoSha256, KnownVectors) {
  const ShaCase cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The length stands in for the input in a failure message, since one of the inputs is a million
  // bytes long.
  for (const ShaCase& c : cases) EXPECT_EQ(undo::Sha256::Hex(c.input), c.digest) << c.input.size() << " bytes";
}

TEST(UndoSha256, PiecesGiveTheDigestOfTheWhole) {
  // Pieces that end inside, at and across the 64-byte block and the 56-byte padding edge.
  std::string whole;
  // The cast keeps the low eight bits, so i = 37 gives 259 - 256 = 3. As 7 is odd, the first 256
  // bytes are all different, and a block that is skipped, repeated or swapped changes the digest.
  for (int i = 0; i < 300; ++i) whole += static_cast<char>(i * 7);
  for (std::size_t cut : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 200u}) {
    // Finish ends a digest, so each cut starts with a new object and carries nothing over from the
    // one before. The two Add calls leave a part-filled block between them except where the cut is
    // 64.
    undo::Sha256 sha;
    sha.Add(whole.substr(0, cut));
    sha.Add(whole.substr(cut));
    std::string hex;
    for (std::uint8_t b : sha.Finish()) {
      static const char kDigits[] = "0123456789abcdef";
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    EXPECT_EQ(hex, undo::Sha256::Hex(whole)) << "cut at " << cut;
  }
}

// ---- the registry file -------------------------------------------------------------------
std::string Bytes(std::initializer_list<int> list) {
  // The list holds ints because values such as 0xEF don't fit a signed char without narrowing.
  // Zero bytes are kept, as each one is appended as a character and not read as the end of a C
  // string.
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// The data of a string value as the registry holds it: UTF-16LE with its ending null, so L"%A%"
// gives eight bytes. text::ToUtf16Le, used for file text below, is the form to join pieces with,
// as it puts no null between them.
std::string Sz(const std::wstring& s) { return text::ToUtf16Bytes(s); }

TEST(UndoRegFile, WritesTheTextRegeditReads) {
  // The 3 is the number of the item the section belongs to. It goes into the file as the comment
  // "; item 3", which regedit skips and ReadRegFile turns back into the section's item.
  undo::RegSection s{3, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo", {}};
  // Four values for four notations: a quoted string with its backslashes and quotes escaped, a
  // dword, typed hex and plain hex. The dword's bytes lie lowest first, so 78 56 34 12 is written
  // as 12345678. The empty name is the key's default value, written as @.
  s.values = {{L"", 1, Sz(L"C:\\Tarvo \"x\"")},
              {L"Count", 4, Bytes({0x78, 0x56, 0x34, 0x12})},
              {L"Path", 2, Sz(L"%A%")},
              {L"Blob", 3, std::string(30, '\x01')}};
  const std::string bytes = undo::WriteRegFile({s});
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const std::wstring text = undo::FromUtf16Le(bytes.substr(2));
  // The Blob line shows where hex data is folded: 11 characters of name and prefix, 22 bytes at 3
  // characters each and the backslash make 78. One more byte would make 81, past the bound of 80
  // checked below. The other 8 of the 30 bytes go on the next line, indented by two spaces.
  const std::wstring expected =
      L"Windows Registry Editor Version 5.00\r\n\r\n"
      L"; item 3\r\n"
      L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo]\r\n"
      L"@=\"C:\\\\Tarvo \\\"x\\\"\"\r\n"
      L"\"Count\"=dword:12345678\r\n"
      L"\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
      L"\"Blob\"=hex:01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,\\\r\n"
      L"  01,01,01,01,01,01,01,01\r\n"
      L"\r\n";
  EXPECT_EQ(text, expected);
  // Each line is measured without its line break. The step of end + 2 counts on the text ending in
  // a line break, as the expected text does.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find(L"\r\n", start);
    EXPECT_LE(end - start, 80u) << text::ToUtf8(text.substr(start, end - start));
    start = end + 2;
  }
}

TEST(UndoRegFile, EveryValueReadsBackAsItsTypeAndBytes) {
  undo::RegSection s{1, L"HKEY_CURRENT_USER\\Software\\Tarvo\\Ωμέγα \U0001D517", {}};
  // Several values have a type whose short notation would lose something: a string without its
  // null, with a line break or with an odd number of bytes can't be told in quotes, and a two-byte
  // dword can't be told in eight digits. Their exact bytes must still come back, so the type alone
  // can't decide how a value is written.
  s.values = {
      {L"sz", 1, Sz(L"Tarvo \\ \"quoted\" Драйвер 驅動 \U0001D517")},
      {L"sz without its null", 1, Bytes({0x41, 0x00})},
      {L"sz with a line break", 1, Sz(L"a\r\nb")},
      {L"sz odd", 1, Bytes({0x41})},
      {L"expand", 2, Sz(L"%ProgramFiles%\\Tarvo")},
      {L"multi", 7, Sz(L"one") + Sz(L"two") + Bytes({0, 0})},
      {L"dword", 4, Bytes({1, 2, 3, 4})},
      {L"short dword", 4, Bytes({1, 2})},
      {L"qword", 11, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
      {L"binary", 3, std::string(500, '\xAB')},
      {L"empty binary", 3, ""},
      {L"none", 0, ""},
      {L"none with bytes", 0, Bytes({0xFF, 0})},
      {L"a type of its own", 0x4000, Bytes({9})},
      {L"", 1, Sz(L"default")},
      {L"name \"quoted\" \\ back", 4, Bytes({0, 0, 0, 0})},
  };
  std::vector<undo::RegSection> read;
  std::wstring error;
  // The second section has no values, so its key line is all there is of it; it must still be read
  // as a section, or an empty key would be lost at restore.
  ASSERT_TRUE(undo::ReadRegFile(undo::WriteRegFile({s, undo::RegSection{2, L"HKEY_USERS\\S-1-5-21-1-2-3-1000\\x", {}}}),
                                read, error))
      << text::ToUtf8(error);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].path, s.path);
  EXPECT_EQ(read[0].item, 1);
  EXPECT_EQ(read[1].item, 2);
  // This must stop the test on a mismatch, because the loop below indexes both lists by the same
  // position. Comparing by position also holds the values to the order they were written in.
  ASSERT_EQ(read[0].values.size(), s.values.size());
  for (std::size_t i = 0; i < s.values.size(); ++i) {
    EXPECT_EQ(read[0].values[i].name, s.values[i].name) << i;
    EXPECT_EQ(read[0].values[i].type, s.values[i].type) << text::ToUtf8(s.values[i].name);
    EXPECT_EQ(read[0].values[i].data, s.values[i].data) << text::ToUtf8(s.values[i].name);
  }
}

TEST(UndoRegFile, RefusesWhatItDoesNotRead) {
  const std::string header = "\xFF\xFE" + text::ToUtf16Le(L"Windows Registry Editor Version 5.00\r\n\r\n");
  struct Case {
    const char* what;
    std::string bytes;
    const wchar_t* error;
  };
  // In the case of the quote in the middle, the line is "a="b": the name ends at the second quote
  // as a=, and the next character is b where an equals sign has to stand.
  const Case cases[] = {
      {"no byte-order mark", text::ToUtf16Le(L"Windows Registry Editor Version 5.00\r\n"), L"no UTF-16LE byte-order mark"},
      {"another header", "\xFF\xFE" + text::ToUtf16Le(L"REGEDIT4\r\n"), L"line 1: not a Windows Registry Editor Version 5.00 file"},
      {"a value before a key", header + text::ToUtf16Le(L"\"a\"=dword:00000001\r\n"), L"line 3: a value before any key"},
      {"bad hex", header + text::ToUtf16Le(L"[HKEY_USERS\\x]\r\n\"a\"=hex:0g\r\n"), L"line 4: bad hex bytes"},
      {"short dword", header + text::ToUtf16Le(L"[HKEY_USERS\\x]\r\n\"a\"=dword:1\r\n"), L"line 4: a dword needs eight hex digits"},
      {"key deletion", header + text::ToUtf16Le(L"[-HKEY_USERS\\x]\r\n"), L"line 3: a key deletion, which this reader does not take"},
      {"a name's quote in its middle", header + text::ToUtf16Le(L"[HKEY_USERS\\x]\r\n\"a=\"b\"\r\n"),
       L"line 4: no '=' after the value name"},
      {"unclosed data", header + text::ToUtf16Le(L"[HKEY_USERS\\x]\r\n\"a\"=\"b\r\n"), L"line 4: bad string data"},
  };
  // The whole message is compared, line number included, so rewording an error in the reader or
  // counting lines another way fails here.
  for (const Case& c : cases) {
    std::vector<undo::RegSection> read;
    std::wstring error;
    EXPECT_FALSE(undo::ReadRegFile(c.bytes, read, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// ---- round trips over the simulated machine ------------------------------------------------
const wchar_t kBundle[] = L"C:\\TarvoResults\\run\\undo";

class UndoTest : public simtest::MachineTest {
 protected:
  // The machine's lasting state, the results folder aside.
  std::vector<std::wstring> State() const {
    std::vector<std::wstring> lines = machine.StateLines();
    // The recorder writes its bundle below this folder, so without the filter the state after a
    // restore could never equal the state before the run. The match is on the path anywhere in a
    // line, which drops registry lines that mention it as well.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::wstring& l) { return l.find(L"C:\\TarvoResults") != std::wstring::npos; }),
                lines.end());
    return lines;
  }

  // Runs `removals` over the recorder and writes its bundle.
  template <class Removals>
  undo::Manifest Record(Removals removals, std::uint64_t maxBytes = undo::kDefaultMaxBytes) {
    undo::Options options;
    options.bundleFolder = kBundle;
    options.maxBytes = maxBytes;
    // Removals below an own path leave no item in the manifest; the last test of the file deletes
    // a report there and finds only its two other items.
    options.ownPaths.push_back(L"C:\\TarvoResults");
    undo::Recorder recorder(machine.Ports(), options);
    EXPECT_EQ(recorder.Begin(), 0u);
    {
      // The recorder stands between the test and the machine only while this object lives, so
      // removals must go through the platform ports to be recorded. What a test does directly on
      // machine passes the recorder by. The scope closes before Finish writes the bundle out.
      platform::ScopedPlatform use(recorder.Ports());
      removals();
    }
    EXPECT_EQ(recorder.Finish(), 0u);
    // A copy is handed back because the recorder ends with this function. Restore never sees it:
    // it works from the bundle folder alone, and tests use the manifest to check what was
    // recorded.
    return recorder.Recorded();
  }

  // Finds where the bundle keeps the copy of a removed file. The path must be spelled exactly as
  // recorded, since the comparison is case-sensitive; a path that was not saved gives an empty
  // string.
  static std::wstring Blob(const undo::Manifest& m, const std::wstring& path) {
    for (const undo::SavedFile& f : m.files)
      if (f.path == path) return std::wstring(kBundle) + L"\\" + f.blob;
    return {};
  }

  // Removes the key with all its subkeys in one call. A failed assertion returns from this helper
  // only, so the caller's remaining removals still run; the same goes for the helpers below.
  static void DeleteKey(platform::Handle root, const std::wstring& path) {
    ASSERT_EQ(platform::RegistryPort().SHDeleteKeyW(root, path), 0) << text::ToUtf8(path);
  }
  static void DeleteFile(const std::wstring& path) {
    ASSERT_TRUE(platform::FileSystemPort().DeleteFileW(path)) << text::ToUtf8(path);
  }
  static void DeleteTree(const std::wstring& path) {
    // The shell takes a list of names, each ended by a null, with one more null to close the list.
    // The appended null ends the name and the string's own terminator closes the list. The flags
    // keep it from showing progress or asking.
    ASSERT_EQ(platform::FileSystemPort().SHFileOperationW(platform::kFoDelete, path + L'\0',
                                                            platform::kFofSilent | platform::kFofNoConfirmation),
              0);
  }
  static void DeleteService(const std::wstring& name) {
    // Windows drops a deleted service only once its last handle is closed, so the handles are held
    // by objects that end with this function. They are destroyed in reverse order, the service
    // before the manager.
    platform::ServiceHandle manager(platform::ServicesPort().OpenSCManagerW(platform::kScManagerConnect));
    platform::ServiceHandle service(platform::ServicesPort().OpenServiceW(manager.Get(), name, platform::kServiceDelete));
    ASSERT_TRUE(platform::ServicesPort().DeleteService(service.Get()));
  }

  // A service with everything a configuration holds, made through the port.
  void PlantConfiguredService() {
    platform::ServiceConfig c;
    c.serviceType = platform::kServiceWin32OwnProcess;
    c.startType = platform::kServiceAutoStart;
    c.errorControl = 0;
    c.binaryPath = L"\"C:\\Program Files\\Tarvo\\Ondix\\ondixsvc.exe\" -service";
    c.loadOrderGroup = L"TarvoGroup";
    // The plus sign marks TarvoBase as a load-order group and not a service. Both kinds share one
    // list, so the prefix has to come back with the name.
    c.dependencies = {L"RpcSs", L"+TarvoBase"};
    c.displayName = L"Ondix Сервис";
    platform::ServiceHandle manager(platform::ServicesPort().OpenSCManagerW(platform::kScManagerCreateService));
    platform::ServiceHandle made(
        platform::ServicesPort().CreateServiceWithConfigW(manager.Get(), L"OndixSvc", c, platform::kServiceQueryStatus));
    ASSERT_TRUE(made);
  }
};

const std::wstring kTarvoKey = L"SOFTWARE\\Tarvo";
const std::wstring kSid = sim::SimRegistry::kUserSid;

// The test plants one of each thing a removal can take, notes the state, removes everything
// through the recorder, restores, and compares the state line by line.
TEST_F(UndoTest, RemovalsThroughTheRecorderComeBackWhole) {
  sim::SimRegistry& reg = machine.registry;
  const std::wstring cjk = L"驅動程式", outsideBmp = L"\U0001D517\U0001F600";
  reg.PlantValue(kHkeyLocalMachine, kTarvoKey, L"", platform::kRegSz, Sz(L"Tarvo"));
  // The value ends in a backslash, which in the registry file stands right before the closing
  // quote; unescaped, it would turn that quote into part of the data.
  reg.PlantValue(kHkeyLocalMachine, kTarvoKey, L"Name", platform::kRegSz, Sz(L"Tarvo \"Display\" C:\\x\\"));
  reg.PlantValue(kHkeyLocalMachine, kTarvoKey, L"Path", platform::kRegExpandSz, Sz(L"%ProgramFiles%\\Tarvo"));
  reg.PlantValue(kHkeyLocalMachine, kTarvoKey, L"List", 7, Sz(L"a") + Sz(L"Драйвер") + Bytes({0, 0}));
  reg.PlantValue(kHkeyLocalMachine, kTarvoKey, L"Count", platform::kRegDword, Bytes({0xEF, 0xBE, 0xAD, 0xDE}));
  reg.PlantValue(kHkeyLocalMachine, kTarvoKey, L"Big", 11, Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  reg.PlantValue(kHkeyLocalMachine, kTarvoKey, L"Raw", platform::kRegBinary, std::string(300, '\x5A'));
  reg.PlantValue(kHkeyLocalMachine, kTarvoKey, L"Nothing", 0, "");
  reg.PlantValue(kHkeyLocalMachine, kTarvoKey + L"\\Οδηγός\\" + cjk, outsideBmp, platform::kRegSz, Sz(outsideBmp));
  // A key with neither values nor subkeys, which comes back only if keys are recorded for
  // themselves and not just through their values.
  reg.PlantKey(kHkeyLocalMachine, kTarvoKey + L"\\Empty");
  // Each number is stored lowest byte first: 2999 is 0x0BB7 and gives B7 0B 00 00. Below 3000 the
  // high part is at most 11, so two bytes hold it.
  for (int i = 0; i < 3000; ++i)
    reg.PlantValue(kHkeyLocalMachine, kTarvoKey + L"\\Many\\Sub" + std::to_wstring(i), L"n", platform::kRegDword,
                   Bytes({i & 0xFF, i >> 8, 0, 0}));
  reg.PlantValue(kHkeyUsers, kSid + L"\\Software\\Tarvo", L"Theme", platform::kRegSz, Sz(L"dark"));
  // Only Gone is deleted from this key. Keep shows that removing and restoring one value leaves
  // its neighbours alone.
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Ondix", L"Keep", platform::kRegSz, Sz(L"stays"));
  reg.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Ondix", L"Gone", platform::kRegBinary, Bytes({1, 2}));

  machine.kernel.clock = platform::LocalTime{2011, 4, 9, 1, 8, 30, 15};
  sim::SimFileSystem& files = machine.files;
  const std::wstring app = L"C:\\Program Files\\Tarvo\\Ondix";
  // The length of 5 is given because the bytes hold a null, at which a plain literal would end.
  // With the 70000 that follow, the file is larger than 64 KiB, so a copy that stops at a null or
  // after one such buffer is noticed.
  files.PlantFile(app + L"\\ondix.exe", std::string("MZ\0\x90\xFF", 5) + std::string(70000, '\x11'));
  files.PlantFile(app + L"\\readme Ωμέγα.txt", "read me", platform::kFileAttributeReadOnly | platform::kFileAttributeArchive);
  files.PlantFile(app + L"\\Data\\a\\deep.bin", std::string(10, '\0'), platform::kFileAttributeHidden);
  files.PlantFile(app + L"\\Data\\b.txt", "");
  files.PlantDir(app + L"\\Data\\empty");
  files.PlantDir(L"C:\\ProgramData\\Tarvo\\Cache");

  // Made through the manager, which writes the service's key as Windows' does.
  {
    platform::Handle manager = machine.services.OpenSCManagerW(platform::kScManagerAllAccess);
    platform::Handle display = machine.services.CreateServiceW(
        manager, L"TarvoDisplay", L"TarvoDisplay", platform::kServiceAllAccess, platform::kServiceWin32OwnProcess,
        platform::kServiceDemandStart, L"C:\\Program Files\\Tarvo\\Services\\TarvoDisplay.exe");
    ASSERT_NE(display, platform::kNullHandle);
    (void)machine.services.CloseServiceHandle(display);
    (void)machine.services.CloseServiceHandle(manager);
  }
  PlantConfiguredService();
  const std::string inf = "[Version]\r\nSignature=\"$Windows NT$\"\r\nProvider=Tarvo\r\n";
  const std::wstring published = machine.driverPackages.PlantPackage(L"tarvodisp.inf_amd64_5f2c", L"tarvodisp.inf", inf);
  files.PlantFile(machine.driverPackages.StoreFolder() + L"\\tarvodisp.inf_amd64_5f2c\\tarvodisp.sys", "driver bytes");
  // The files were planted under the 2011 clock; moving it on to 2013 makes a file time set by the
  // restore differ from the file's own, which is checked at the end.
  machine.kernel.clock = platform::LocalTime{2013, 2, 5, 2, 14, 7, 9};

  const std::vector<std::wstring> before = State();
  const undo::Manifest m = Record([&] {
    DeleteKey(kHkeyLocalMachine, kTarvoKey);
    DeleteKey(kHkeyUsers, kSid + L"\\Software\\Tarvo");
    // The handle may set values but not query them, so the old data of Gone can't be read through
    // it. The recorder has to get the data another way before it forwards the deletion.
    platform::RegKey ondix;
    ASSERT_EQ(platform::RegistryPort().RegOpenKeyExW(kHkeyLocalMachine, L"SOFTWARE\\Ondix", 0, platform::kKeySetValue,
                                                     ondix.Receive()),
              0);
    ASSERT_EQ(platform::RegistryPort().RegDeleteValueW(ondix.Get(), L"Gone"), 0);
    DeleteFile(app + L"\\ondix.exe");
    // A read-only file can't be deleted, so the attribute is cleared first. That change passes
    // through the recorder too but makes no item of its own, as the count of ten below shows.
    ASSERT_TRUE(platform::FileSystemPort().SetFileAttributesW(app + L"\\readme Ωμέγα.txt", platform::kFileAttributeNormal));
    DeleteFile(app + L"\\readme Ωμέγα.txt");
    DeleteTree(app + L"\\Data");
    ASSERT_TRUE(platform::FileSystemPort().RemoveDirectoryW(L"C:\\ProgramData\\Tarvo\\Cache"));
    DeleteService(L"TarvoDisplay");
    DeleteService(L"OndixSvc");
    bool reboot = false;
    ASSERT_EQ(platform::DriverPackagesPort().DriverPackageUninstallW(published, 0, reboot), 0u);
  });
  // Without this, removals that did nothing would let the comparison after the restore pass.
  ASSERT_NE(State(), before);
  EXPECT_FALSE(reg.KeyExists(kHkeyLocalMachine, kTarvoKey));
  EXPECT_FALSE(files.Exists(published));
  for (const undo::Item& i : m.items) {
    EXPECT_EQ(i.state, undo::State::Saved) << text::ToUtf8(i.target) << ": " << text::ToUtf8(i.note);
    EXPECT_TRUE(i.forwarded);
    EXPECT_EQ(i.code, 0u) << text::ToUtf8(i.target);
  }

  const undo::RestoreReport report = undo::Restore(kBundle, false);
  ASSERT_FALSE(report.refused) << text::ToUtf8(report.error);
  for (const undo::RestoredItem& i : report.items)
    EXPECT_TRUE(i.restored) << text::ToUtf8(i.target) << ": " << text::ToUtf8(i.reason);
  EXPECT_EQ(report.ExitCode(), 0);
  // One item for each removing call, whatever it took with it: two keys, one value, two files, one
  // tree, one folder, two services and one driver package. The 3000 subkeys are part of a single
  // item.
  EXPECT_EQ(report.items.size(), 10u);
  const std::vector<std::wstring> after = State();
  // Searching both ways names the lines that were lost and those that were gained, where comparing
  // the two lists would only print both in full. The order of the lines is left out of account.
  for (const std::wstring& line : before)
    EXPECT_NE(std::find(after.begin(), after.end(), line), after.end()) << "lost: " << text::ToUtf8(line);
  for (const std::wstring& line : after)
    EXPECT_NE(std::find(before.begin(), before.end(), line), before.end()) << "gained: " << text::ToUtf8(line);

  // The last-write time is the file's own again, not the restore's.
  platform::FileHandle h(platform::FileSystemPort().CreateFileW(app + L"\\Data\\a\\deep.bin", platform::kGenericRead,
                                                                platform::kFileShareRead, platform::kOpenExisting, 0));
  platform::LocalTime written;
  ASSERT_TRUE(platform::FileSystemPort().GetFileLastWriteLocalTime(h.Get(), written));
  EXPECT_EQ(written.year, 2011);
  EXPECT_EQ(written.month, 4);
  EXPECT_EQ(written.minute, 30);
  EXPECT_EQ(written.second, 15);
}

TEST_F(UndoTest, EachViewAKeyWasReachedInComesBackToThatView) {
  // A 32-bit process on 64-bit Windows: its own view of SOFTWARE is Wow6432Node, and it may
  // ask for the other. Both keys, with their names, come back where they were.
  machine.kernel.process32 = true;
  // Planting takes the real location and pays no heed to the process's view, so the 32-bit key is
  // spelled out with Wow6432Node.
  machine.registry.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Wow6432Node\\Tarvo", L"View", platform::kRegSz, Sz(L"32"));
  machine.registry.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo", L"View", platform::kRegSz, Sz(L"64"));
  const std::vector<std::wstring> before = State();
  Record([] {
    DeleteKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo");  // the process's view: 32-bit
    // SHDeleteKeyW has no argument for a view. The 64-bit one is chosen by opening SOFTWARE with
    // the flag and deleting below that handle, so the recorder must know which view a handle was
    // opened in.
    platform::RegKey software;
    ASSERT_EQ(platform::RegistryPort().RegOpenKeyExW(kHkeyLocalMachine, L"SOFTWARE", 0,
                                                     platform::kKeyAllAccess | platform::kKeyWow6464Key,
                                                     software.Receive()),
              0);
    DeleteKey(software.Get(), L"Tarvo");
  });
  EXPECT_FALSE(machine.registry.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo"));
  EXPECT_FALSE(machine.registry.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Wow6432Node\\Tarvo"));
  std::vector<undo::RegSection> sections;
  std::wstring error;
  // The bundle names each key by its real location, not by the path the process used. Both
  // removals said SOFTWARE\Tarvo, and by that name alone the two sections could not be told apart.
  ASSERT_TRUE(undo::ReadRegFile(machine.files.Content(std::wstring(kBundle) + L"\\undo.reg"), sections, error));
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].path, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Tarvo");
  EXPECT_EQ(sections[1].path, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo");
  EXPECT_EQ(undo::Restore(kBundle, false).ExitCode(), 0);
  EXPECT_EQ(State(), before);
}

TEST_F(UndoTest, AKeyBelowAVolatileOneComesBackVolatile) {
  // HKEY_CURRENT_CONFIG's keys are volatile: only a volatile key can be made below them again.
  for (const wchar_t* path : {L"SYSTEM\\CurrentProfile", L"SYSTEM\\CurrentProfile\\Tarvo"}) {
    // The parent is made first, as its child needs it, and it stays in place throughout: only the
    // child is removed below.
    platform::RegKey key;
    ASSERT_EQ(platform::RegistryPort().RegCreateVolatileKeyW(kHkeyLocalMachine, path, platform::kKeyAllAccess, key.Receive()), 0);
    ASSERT_EQ(platform::RegistryPort().RegSetValueExW(key.Get(), L"Mode", platform::kRegDword, Bytes({1, 0, 0, 0})), 0);
  }
  const std::vector<std::wstring> before = State();
  // The state line carries the word volatile, so the last comparison also fails if the key comes
  // back as an ordinary one. This check makes sure the word is there to compare.
  ASSERT_NE(std::find(before.begin(), before.end(), L"key HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentProfile\\Tarvo volatile"),
            before.end());
  Record([] { DeleteKey(kHkeyLocalMachine, L"SYSTEM\\CurrentProfile\\Tarvo"); });
  EXPECT_EQ(undo::Restore(kBundle, false).ExitCode(), 0);
  EXPECT_EQ(State(), before);
}

TEST_F(UndoTest, WhatCannotComeBackIsListedAndCountsNoFailure) {
  const std::uint32_t pid = machine.processes.Start(L"TarvoTray.exe");
  const undo::Manifest m = Record([&] {
    // Ending the process needs the terminate right alone; the query and read rights are for
    // listing its modules and reading the name.
    platform::ProcessHandle p(platform::ProcessesPort().OpenProcess(
        platform::kProcessTerminate | platform::kProcessQueryInformation | platform::kProcessVmRead, false, pid));
    platform::Handle module = 0;
    std::wstring name;
    ASSERT_TRUE(platform::ProcessesPort().EnumProcessModulesFirst(p.Get(), module));
    ASSERT_NE(platform::ProcessesPort().GetModuleBaseNameW(p.Get(), module, 260, name), 0u);
    ASSERT_TRUE(platform::ProcessesPort().TerminateProcess(p.Get(), 0));
    platform::Handle child = 0;
    std::uint32_t childPid = 0;
    (void)platform::ProcessesPort().CreateProcessW(L"\"" + machine.MsiexecPath() + L"\" /x {0D1E7A2B-0000-4000-8000-00000000A1B2} /qn",
                                                   child, childPid);  // the product is not planted: any answer will do
    if (child != 0) (void)platform::ProcessesPort().CloseHandle(child);
  });
  ASSERT_EQ(m.items.size(), 2u);
  EXPECT_EQ(m.items[0].kind, undo::Kind::Process);
  EXPECT_EQ(m.items[0].target, L"TarvoTray.exe");
  EXPECT_EQ(m.items[1].kind, undo::Kind::Product);
  // CannotRestore is for things no bundle could bring back, such as a running process. It is kept
  // apart from NotSaved, which does make the restore's exit code 1.
  for (const undo::Item& i : m.items) EXPECT_EQ(i.state, undo::State::CannotRestore);
  const undo::RestoreReport report = undo::Restore(kBundle, false);
  ASSERT_EQ(report.items.size(), 2u);
  for (const undo::RestoredItem& i : report.items) {
    EXPECT_FALSE(i.restored);
    EXPECT_TRUE(i.cannotComeBack);
  }
  EXPECT_EQ(report.ExitCode(), 0);
}

TEST_F(UndoTest, ABundleWithOneChangedByteIsRefusedAndNothingRestored) {
  struct Case {
    const char* what;
    std::wstring file;  // in the bundle; empty: the saved file's blob
    bool remove;
    std::wstring named;  // what the error must name
  };
  const Case cases[] = {
      {"a saved file", L"", false, L"does not match its digest"},
      {"the registry file", L"undo.reg", false, L"undo.reg does not match its digest"},
      {"the manifest", L"manifest.txt", false, L"the manifest's own digest does not match"},
      {"a saved file gone", L"", true, L"could not be read (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Planted anew in each round, because the refused restore of the round before left both the
    // key and the file removed.
    machine.registry.PlantValue(kHkeyLocalMachine, kTarvoKey, L"v", platform::kRegSz, Sz(L"x"));
    machine.files.PlantFile(L"C:\\Tarvo\\a.txt", "the file's bytes");
    const undo::Manifest m = Record([] {
      DeleteKey(kHkeyLocalMachine, kTarvoKey);
      DeleteFile(L"C:\\Tarvo\\a.txt");
    });
    const std::wstring target = c.file.empty() ? Blob(m, L"C:\\Tarvo\\a.txt") : std::wstring(kBundle) + L"\\" + c.file;
    if (c.remove) {
      machine.files.Remove(target);
    } else {
      std::string bytes = machine.files.Content(target);
      // Flipping the lowest bit always changes the byte and leaves the file's size as it was, so
      // only a digest can show the difference. The file must not be empty for the index to be
      // valid.
      bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
      machine.files.PlantFile(target, bytes);
    }
    const std::vector<std::wstring> after = State();
    // Forcing overrides what exists on the machine, not a failed digest, so even this call must
    // refuse. The digests are checked before anything is written, or the state below would differ.
    const undo::RestoreReport report = undo::Restore(kBundle, true);
    EXPECT_TRUE(report.refused);
    EXPECT_NE(report.error.find(c.named), std::wstring::npos) << text::ToUtf8(report.error);
    EXPECT_TRUE(report.items.empty());
    // 87 is the Windows code for an invalid parameter, which tells a refused bundle from the 1 of
    // a restore that ran but left something out.
    EXPECT_EQ(report.ExitCode(), 87);
    EXPECT_EQ(State(), after);
  }
}

TEST_F(UndoTest, WhatExistsAtRestoreIsKeptUnlessForced) {
  machine.files.PlantFile(L"C:\\Tarvo\\a.txt", "old bytes");
  machine.files.PlantFile(L"C:\\Tarvo\\same.txt", "same");
  machine.registry.PlantValue(kHkeyLocalMachine, kTarvoKey, L"v", platform::kRegDword, Bytes({1, 0, 0, 0}));
  machine.registry.PlantValue(kHkeyLocalMachine, kTarvoKey, L"w", platform::kRegSz, Sz(L"w"));
  const std::vector<std::wstring> before = State();
  Record([] {
    DeleteFile(L"C:\\Tarvo\\a.txt");
    DeleteFile(L"C:\\Tarvo\\same.txt");
    DeleteKey(kHkeyLocalMachine, kTarvoKey);
  });
  // Made again after the run: one differs, one is what the run took.
  machine.files.PlantFile(L"C:\\Tarvo\\a.txt", "new bytes");
  machine.files.PlantFile(L"C:\\Tarvo\\same.txt", "same");
  machine.registry.PlantValue(kHkeyLocalMachine, kTarvoKey, L"v", platform::kRegDword, Bytes({2, 0, 0, 0}));

  undo::RestoreReport report = undo::Restore(kBundle, false);
  EXPECT_EQ(report.ExitCode(), 1);
  ASSERT_EQ(report.items.size(), 3u);
  EXPECT_FALSE(report.items[0].restored);
  EXPECT_EQ(report.items[0].reason, L"C:\\Tarvo\\a.txt exists now and differs (kept; /force replaces it)");
  // A file that already holds the saved bytes counts as restored, even without force.
  EXPECT_TRUE(report.items[1].restored);
  // One differing value is enough for the whole key's item to count as not restored, though its
  // other values are written. Here v stays 2 while w comes back.
  EXPECT_FALSE(report.items[2].restored);
  EXPECT_EQ(report.items[2].reason,
            L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\v exists now and differs (kept; /force replaces it)");
  EXPECT_EQ(machine.files.Content(L"C:\\Tarvo\\a.txt"), "new bytes");
  EXPECT_TRUE(machine.registry.ValueExists(kHkeyLocalMachine, kTarvoKey, L"w"));  // what was free came back

  // The same bundle serves again: a restore doesn't use it up, and what the first one already put
  // back doesn't stand in the way of the second.
  report = undo::Restore(kBundle, true);
  EXPECT_EQ(report.ExitCode(), 0);
  EXPECT_EQ(State(), before);
}

TEST_F(UndoTest, AFileInUseAtRestoreIsReportedNotRestored) {
  machine.files.PlantFile(L"C:\\Tarvo\\held.dll", "saved bytes");
  machine.files.PlantFile(L"C:\\Tarvo\\free.txt", "free");
  Record([] {
    DeleteFile(L"C:\\Tarvo\\held.dll");
    DeleteFile(L"C:\\Tarvo\\free.txt");
  });
  machine.files.PlantFile(L"C:\\Tarvo\\held.dll", "another program's copy");
  const platform::Handle held = machine.files.HoldOpen(L"C:\\Tarvo\\held.dll");
  ASSERT_NE(held, platform::kInvalidHandle);
  // Force allows a replacement but can't get past another program's handle, so the write fails
  // with 32, a sharing violation. The next item is still tried.
  const undo::RestoreReport report = undo::Restore(kBundle, true);
  ASSERT_EQ(report.items.size(), 2u);
  EXPECT_FALSE(report.items[0].restored);
  EXPECT_EQ(report.items[0].reason, L"C:\\Tarvo\\held.dll could not be written (32)");
  EXPECT_TRUE(report.items[1].restored);
  EXPECT_EQ(report.ExitCode(), 1);
  EXPECT_EQ(machine.files.Content(L"C:\\Tarvo\\held.dll"), "another program's copy");
  EXPECT_EQ(machine.files.Content(L"C:\\Tarvo\\free.txt"), "free");
}

TEST_F(UndoTest, AnItemPastTheSizeBoundIsListedNotSavedAndStillRemoved) {
  // These 40 bytes and the tree's first 50 make 90, within the bound of 100; the second 50 would
  // make 140. The tree is thus given up halfway, and an item is saved whole or not at all.
  machine.files.PlantFile(L"C:\\Tarvo\\small.txt", std::string(40, 's'));
  machine.files.PlantFile(L"C:\\Tarvo\\Tree\\one.bin", std::string(50, '1'));
  machine.files.PlantFile(L"C:\\Tarvo\\Tree\\two.bin", std::string(50, '2'));
  const undo::Manifest m = Record(
      [] {
        DeleteFile(L"C:\\Tarvo\\small.txt");
        DeleteTree(L"C:\\Tarvo\\Tree");  // 100 bytes more: past the bound of 100, half of it copied first
      },
      100);
  // The bound limits what can be undone, not what is removed: the tree goes although its item is
  // not saved.
  EXPECT_FALSE(machine.files.Exists(L"C:\\Tarvo\\Tree"));
  ASSERT_EQ(m.items.size(), 2u);
  EXPECT_EQ(m.items[0].state, undo::State::Saved);
  EXPECT_EQ(m.items[1].state, undo::State::NotSaved);
  EXPECT_EQ(m.items[1].note, L"past the bundle's size bound of 100 bytes");
  EXPECT_TRUE(m.items[1].forwarded);
  ASSERT_EQ(m.files.size(), 1u);  // the tree's first file, copied before the bound was met, is taken back
  EXPECT_EQ(machine.files.List(std::wstring(kBundle) + L"\\files").size(), 2u);  // the folder and one copy

  const undo::RestoreReport report = undo::Restore(kBundle, false);
  ASSERT_EQ(report.items.size(), 2u);
  EXPECT_TRUE(report.items[0].restored);
  EXPECT_FALSE(report.items[1].restored);
  EXPECT_EQ(report.items[1].reason, L"not saved by the run: past the bundle's size bound of 100 bytes");
  EXPECT_EQ(report.ExitCode(), 1);
}

TEST_F(UndoTest, TheRunsOwnFilesAndAFailedRemovalNeedNothingBack) {
  machine.files.PlantFile(L"C:\\TarvoResults\\report.html", "the run's page");
  machine.files.PlantFile(L"C:\\Tarvo\\locked.dll", "locked", platform::kFileAttributeReadOnly);
  machine.files.PlantFile(L"C:\\Tarvo\\held.dll", "held");
  const platform::Handle held = machine.files.HoldOpen(L"C:\\Tarvo\\held.dll");
  const undo::Manifest m = Record([] {
    DeleteFile(L"C:\\TarvoResults\\report.html");
    // The read-only file can be read, so it is saved before the deletion fails. The held one can't
    // even be read, so its item is not saved, yet the deletion is still passed on and gives its
    // own error.
    EXPECT_FALSE(platform::FileSystemPort().DeleteFileW(L"C:\\Tarvo\\locked.dll"));
    EXPECT_EQ(platform::SystemPort().GetLastError(), platform::err::kAccessDenied);  // the caller's own error
    EXPECT_FALSE(platform::FileSystemPort().DeleteFileW(L"C:\\Tarvo\\held.dll"));
    EXPECT_EQ(platform::SystemPort().GetLastError(), platform::err::kSharingViolation);
  });
  ASSERT_EQ(m.items.size(), 2u);
  EXPECT_EQ(m.items[0].target, L"C:\\Tarvo\\locked.dll");
  EXPECT_EQ(m.items[0].code, platform::err::kAccessDenied);
  EXPECT_EQ(m.items[1].state, undo::State::NotSaved);
  EXPECT_EQ(m.items[1].note, L"could not be read (32)");
  EXPECT_EQ(m.items[1].code, platform::err::kSharingViolation);
  // Closed before the restore, so the second item's result comes from its never having been saved
  // and not from the file being in use.
  ASSERT_TRUE(machine.files.CloseHandle(held));
  const undo::RestoreReport report = undo::Restore(kBundle, false);
  ASSERT_EQ(report.items.size(), 2u);
  EXPECT_TRUE(report.items[0].restored);  // it is there with its bytes
  EXPECT_FALSE(report.items[1].restored);
}

}  // namespace
