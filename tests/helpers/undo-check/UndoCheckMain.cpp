// tarvo-undo-check.exe: removals through the undo recorder over the Win32 adapter, the bundle
// restored, and the machine compared with what was planted (registry values by type and
// bytes, files by bytes, attributes and last-write time, the service by its configuration);
// then the keys removed once more and the bundle's undo.reg given to `reg import`, and the
// registry compared again. Exit 0 when every comparison holds; each difference is printed.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/Owners.h"
#include "platform/Platform.h"
#include "text/Text.h"
#include "undo/Recorder.h"
#include "undo/Restore.h"
#include "undo/Sha256.h"

namespace {

using platform::Handle;

const wchar_t kBase[] = L"C:\\TarvoUndoCheck";
const wchar_t kBundle[] = L"C:\\TarvoUndoCheck-results\\undo";
const wchar_t kMachineKey[] = L"SOFTWARE\\TarvoUndoCheck";
const wchar_t kUserKey[] = L"Software\\TarvoUndoCheck";
const wchar_t kService[] = L"TarvoUndoCheckSvc";
constexpr int kManySubkeys = 1500;
const char kInf[] =
    "; tarvo undo check\r\n[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Sample\r\n"
    "ClassGuid={78A1C341-4539-11D3-B88D-00C04FAD5171}\r\nProvider=Tarvo\r\nDriverVer=03/05/2013,1.0.0.0\r\n";

std::wstring SystemFolder() {
  std::wstring dir;
  (void)platform::FileSystemPort().GetSystemDirectoryW(260, dir);  // empty: nothing below is found
  return dir;
}
std::wstring PackageFolder() { return SystemFolder() + L"\\DriverStore\\FileRepository\\tarvoundocheck.inf_amd64_0001"; }
std::wstring InfFolder() {
  const std::wstring system = SystemFolder();
  return system.substr(0, system.find_last_of(L'\\')) + L"\\INF";
}
std::wstring published;  // the package's oemN.inf as planted

int failures = 0;
void Fail(const std::string& what) {
  std::printf("FAIL %s\n", what.c_str());
  ++failures;
}

std::string Sz(const std::wstring& s) { return text::ToUtf16Bytes(s); }
std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

void SetValue(Handle root, const std::wstring& path, const std::wstring& name, std::uint32_t type,
              const std::string& data) {
  platform::RegKey key;
  if (platform::RegistryPort().RegCreateKeyExW(root, path, platform::kKeyAllAccess, key.Receive()) != 0 ||
      platform::RegistryPort().RegSetValueExW(key.Get(), name, type, data) != 0)
    Fail("plant value " + text::ToUtf8(path + L"\\" + name));
}

void WriteFile(const std::wstring& path, const std::string& bytes, std::uint32_t attributes) {
  platform::FileSystem& fs = platform::FileSystemPort();
  const std::wstring parent = path.substr(0, path.find_last_of(L'\\'));
  (void)fs.SHCreateDirectoryExW(parent);  // 183 when it is there
  platform::FileHandle h(fs.CreateFileW(path, platform::kGenericWrite, 0, platform::kCreateAlways, 0));
  platform::LocalTime t{2012, 6, 14, 4, 9, 41, 27};
  if (!h || !fs.WriteFile(h.Get(), bytes) || !fs.SetFileLastWriteLocalTime(h.Get(), t)) Fail("plant " + text::ToUtf8(path));
  h.Reset();
  if (!fs.SetFileAttributesW(path, attributes)) Fail("attributes of " + text::ToUtf8(path));
}

void Plant() {
  const Handle hklm = platform::kHkeyLocalMachine, hkcu = platform::kHkeyCurrentUser;
  const std::wstring m = kMachineKey;
  SetValue(hklm, m, L"", platform::kRegSz, Sz(L"Tarvo"));
  SetValue(hklm, m, L"Name", platform::kRegSz, Sz(L"Tarvo \"Display\" C:\\x\\"));
  SetValue(hklm, m, L"Path", platform::kRegExpandSz, Sz(L"%ProgramFiles%\\Tarvo"));
  SetValue(hklm, m, L"List", 7, Sz(L"a") + Sz(L"Драйвер") + Bytes({0, 0}));
  SetValue(hklm, m, L"Count", platform::kRegDword, Bytes({0xEF, 0xBE, 0xAD, 0xDE}));
  SetValue(hklm, m, L"Big", 11, Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  SetValue(hklm, m, L"Raw", platform::kRegBinary, std::string(300, '\x5A'));
  SetValue(hklm, m, L"Nothing", 0, "");
  SetValue(hklm, m, L"None with bytes", 0, Bytes({0xFF, 0x00, 0x10}));
  SetValue(hklm, m, L"Unterminated", platform::kRegSz, Bytes({0x41, 0x00, 0x42, 0x00}));
  SetValue(hklm, m + L"\\Οδηγός\\驅動程式", L"\U0001D517\U0001F600", platform::kRegSz, Sz(L"\U0001D517"));
  for (int i = 0; i < kManySubkeys; ++i)
    SetValue(hklm, m + L"\\Many\\Sub" + std::to_wstring(i), L"n", platform::kRegDword, Bytes({i & 0xFF, i >> 8, 0, 0}));
  SetValue(hkcu, kUserKey, L"Theme", platform::kRegSz, Sz(L"dark"));
  SetValue(hkcu, kUserKey, L"Gone", platform::kRegBinary, Bytes({1, 2}));

  const std::wstring base = kBase;
  WriteFile(base + L"\\ondix.exe", std::string("MZ\0\x90\xFF", 5) + std::string(70000, '\x11'), platform::kFileAttributeArchive);
  WriteFile(base + L"\\readme Ωμέγα.txt", "read me", platform::kFileAttributeReadOnly | platform::kFileAttributeArchive);
  WriteFile(base + L"\\Data\\a\\deep.bin", std::string(10, '\0'), platform::kFileAttributeHidden | platform::kFileAttributeArchive);
  WriteFile(base + L"\\Data\\b.txt", "", platform::kFileAttributeArchive);
  (void)platform::FileSystemPort().SHCreateDirectoryExW(base + L"\\Data\\empty");  // checked by the state

  WriteFile(PackageFolder() + L"\\tarvoundocheck.inf", kInf, platform::kFileAttributeArchive);
  WriteFile(PackageFolder() + L"\\tarvoundocheck.sys", "driver bytes", platform::kFileAttributeArchive);
  // Published as Windows publishes it (Wine 8's SetupCopyOEMInfW keeps the INF's own name).
  for (int n = 900; n < 1000 && published.empty(); ++n)
    if (platform::FileSystemPort().GetFileAttributesW(InfFolder() + L"\\oem" + std::to_wstring(n) + L".inf") ==
        platform::kInvalidFileAttributes)
      published = InfFolder() + L"\\oem" + std::to_wstring(n) + L".inf";
  WriteFile(published, kInf, platform::kFileAttributeArchive);

  platform::ServiceConfig c;
  c.serviceType = platform::kServiceWin32OwnProcess;
  c.startType = platform::kServiceDemandStart;
  c.errorControl = 0;
  c.binaryPath = L"\"C:\\TarvoUndoCheck\\svc.exe\" -service";
  c.loadOrderGroup = L"TarvoGroup";
  c.dependencies = {L"RpcSs"};
  c.displayName = L"Tarvo Undo Check Сервис";
  platform::ServiceHandle manager(platform::ServicesPort().OpenSCManagerW(platform::kScManagerAllAccess));
  platform::ServiceHandle made(platform::ServicesPort().CreateServiceWithConfigW(manager.Get(), kService, c,
                                                                                 platform::kServiceQueryStatus));
  if (!made) Fail("create the service: " + std::to_string(platform::SystemPort().GetLastError()));
}

std::string Hex(const std::string& data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : data) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

void RegistryLines(Handle root, const std::wstring& path, std::vector<std::string>& lines) {
  platform::RegKey key;
  if (platform::RegistryPort().RegOpenKeyExW(root, path, 0, platform::kKeyRead, key.Receive()) != 0) return;
  lines.push_back("key " + text::ToUtf8(path));
  std::wstring name;
  std::map<std::wstring, std::string> values;  // in name order: reg import may write them in any
  for (std::uint32_t i = 0; platform::RegistryPort().RegEnumValueW(key.Get(), i, 16384, name) == 0; ++i) {
    std::uint32_t type = 0;
    std::string data;
    if (platform::RegistryPort().RegQueryValueExW(key.Get(), name, type, data) == 0)
      values[name] = std::to_string(type) + " " + Hex(data);
  }
  for (const auto& [n, v] : values) lines.push_back("value " + text::ToUtf8(path + L"\\" + n) + " = " + v);
  std::vector<std::wstring> children;
  for (std::uint32_t i = 0; platform::RegistryPort().RegEnumKeyExW(key.Get(), i, 256, name) == 0; ++i)
    children.push_back(name);
  for (const std::wstring& child : children) RegistryLines(root, path + L"\\" + child, lines);
}

std::vector<std::string> Registry() {
  std::vector<std::string> lines;
  RegistryLines(platform::kHkeyLocalMachine, kMachineKey, lines);
  RegistryLines(platform::kHkeyCurrentUser, kUserKey, lines);
  return lines;
}

void FileLines(const std::wstring& path, std::vector<std::string>& lines) {
  platform::FileSystem& fs = platform::FileSystemPort();
  const std::uint32_t attributes = fs.GetFileAttributesW(path);
  if (attributes == platform::kInvalidFileAttributes) return;
  char attr[16];
  std::snprintf(attr, sizeof attr, "%x", attributes);
  if ((attributes & platform::kFileAttributeDirectory) == 0) {
    platform::FileHandle h(fs.CreateFileW(path, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting, 0));
    std::string bytes;
    platform::LocalTime t;
    if (!h || !fs.ReadFile(h.Get(), bytes) || !fs.GetFileLastWriteLocalTime(h.Get(), t)) Fail("read " + text::ToUtf8(path));
    char when[40];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month + 1, t.day, t.hour, t.minute, t.second);
    lines.push_back("file " + text::ToUtf8(path) + " attributes " + attr + " bytes " + std::to_string(bytes.size()) +
                    " sha256 " + undo::Sha256::Hex(bytes) + " written " + when);
    return;
  }
  lines.push_back("folder " + text::ToUtf8(path) + " attributes " + attr);
  std::map<std::wstring, int> names;
  platform::FindData data;
  const Handle find = fs.FindFirstFileW(path + L"\\*", data);
  if (find == platform::kInvalidHandle) return;
  do {
    if (data.fileName != L"." && data.fileName != L"..") names[data.fileName] = 0;
  } while (fs.FindNextFileW(find, data));
  (void)fs.FindClose(find);  // a search of ours
  for (const auto& [name, unused] : names) FileLines(path + L"\\" + name, lines);
}

// Whether an INF in the INF folder holds the package's INF: restore publishes it again under the
// name SetupCopyOEMInfW gives it (Windows: the lowest free oemN.inf; Wine 8: the INF's own name).
void PublishedLines(std::vector<std::string>& lines) {
  platform::FileSystem& fs = platform::FileSystemPort();
  platform::FindData data;
  const Handle find = fs.FindFirstFileW(InfFolder() + L"\\*.inf", data);
  if (find == platform::kInvalidHandle) return;
  do {
    platform::FileHandle h(fs.CreateFileW(InfFolder() + L"\\" + data.fileName, platform::kGenericRead,
                                          platform::kFileShareRead, platform::kOpenExisting, 0));
    std::string bytes;
    if (h && fs.ReadFile(h.Get(), bytes) && bytes == kInf) lines.push_back("published package INF " + text::ToUtf8(data.fileName));
  } while (fs.FindNextFileW(find, data));
  (void)fs.FindClose(find);  // a search of ours
}

std::vector<std::string> State() {
  std::vector<std::string> lines = Registry();
  FileLines(kBase, lines);
  FileLines(PackageFolder(), lines);
  PublishedLines(lines);
  platform::ServiceHandle manager(platform::ServicesPort().OpenSCManagerW(platform::kScManagerConnect));
  platform::ServiceHandle service(platform::ServicesPort().OpenServiceW(manager.Get(), kService, platform::kServiceQueryConfig));
  platform::ServiceConfig c;
  if (service && platform::ServicesPort().QueryServiceConfigW(service.Get(), c)) {
    std::string line = "service " + text::ToUtf8(kService) + " type " + std::to_string(c.serviceType) + " start " +
                       std::to_string(c.startType) + " error " + std::to_string(c.errorControl) + " image " +
                       text::ToUtf8(c.binaryPath) + " group " + text::ToUtf8(c.loadOrderGroup) + " account " +
                       text::ToUtf8(c.account) + " display " + text::ToUtf8(c.displayName);
    for (const std::wstring& d : c.dependencies) line += " depends " + text::ToUtf8(d);
    lines.push_back(line);
  }
  return lines;
}

// A published INF counts by its bytes, not its name: the store names it when it is added again.
std::string Comparable(const std::string& line) {
  return line.compare(0, 22, "published package INF ") == 0 ? "published package INF" : line;
}

void Compare(const char* when, const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  std::map<std::string, int> count;
  for (const std::string& l : expected) ++count[Comparable(l)];
  for (const std::string& l : actual) --count[Comparable(l)];
  int shown = 0;
  for (const auto& [line, n] : count)
    if (n != 0 && shown++ < 20) Fail(std::string(when) + (n > 0 ? ": missing " : ": extra ") + line);
  std::printf("%s: %zu lines expected, %zu found\n", when, expected.size(), actual.size());
}

void DeleteService() {
  platform::ServiceHandle manager(platform::ServicesPort().OpenSCManagerW(platform::kScManagerConnect));
  platform::ServiceHandle service(platform::ServicesPort().OpenServiceW(manager.Get(), kService, platform::kServiceDelete));
  if (!service || !platform::ServicesPort().DeleteService(service.Get())) Fail("delete the service");
}

void RemoveThroughTheRecorder() {
  undo::Options options;
  options.bundleFolder = kBundle;
  undo::Recorder recorder(platform::DefaultPlatform(), options);
  if (recorder.Begin() != 0) Fail("make the bundle's folder");
  {
    platform::ScopedPlatform use(recorder.Ports());
    platform::Registry& reg = platform::RegistryPort();
    platform::FileSystem& fs = platform::FileSystemPort();
    if (reg.SHDeleteKeyW(platform::kHkeyLocalMachine, kMachineKey) != 0) Fail("delete the machine key");
    platform::RegKey user;
    if (reg.RegOpenKeyExW(platform::kHkeyCurrentUser, kUserKey, 0, platform::kKeySetValue, user.Receive()) != 0 ||
        reg.RegDeleteValueW(user.Get(), L"Gone") != 0)
      Fail("delete the user value");
    user.Reset();
    if (reg.SHDeleteKeyW(platform::kHkeyCurrentUser, kUserKey) != 0) Fail("delete the user key");
    const std::wstring base = kBase;
    if (!fs.DeleteFileW(base + L"\\ondix.exe")) Fail("delete ondix.exe");
    if (!fs.SetFileAttributesW(base + L"\\readme Ωμέγα.txt", platform::kFileAttributeNormal) ||
        !fs.DeleteFileW(base + L"\\readme Ωμέγα.txt"))
      Fail("delete the read-only file");
    if (fs.SHFileOperationW(platform::kFoDelete, base + L"\\Data" + L'\0',
                            platform::kFofSilent | platform::kFofNoConfirmation | platform::kFofNoErrorUi) != 0)
      Fail("delete the folder tree");
    DeleteService();
    bool reboot = false;
    const std::uint32_t rc = platform::DriverPackagesPort().DriverPackageUninstallW(published, platform::kDriverPackageForce, reboot);
    if (rc != 0) Fail("uninstall the package " + text::ToUtf8(published) + ": " + std::to_string(rc));
  }
  if (recorder.Finish() != 0) Fail("write the bundle");
  for (const undo::Item& i : recorder.Recorded().items)
    if (i.state != undo::State::Saved) Fail("not saved: " + text::ToUtf8(i.target + L": " + i.note));
  std::printf("recorded %zu items, %llu bytes copied\n", recorder.Recorded().items.size(),
              static_cast<unsigned long long>(recorder.CopiedBytes()));
}

int RegImport() {
  std::wstring system;
  (void)platform::FileSystemPort().GetSystemDirectoryW(260, system);  // an empty answer fails the start below
  platform::Handle process = 0;
  std::uint32_t pid = 0;
  if (!platform::ProcessesPort().CreateProcessW(L"\"" + system + L"\\reg.exe\" import \"" + kBundle + L"\\undo.reg\"",
                                                process, pid))
    return -1;
  platform::ProcessHandle owner(process);
  (void)platform::ProcessesPort().WaitForSingleObject(process, platform::kInfinite);  // the exit code says the rest
  std::uint32_t code = 0;
  if (!platform::ProcessesPort().GetExitCodeProcess(process, code)) return -1;
  return static_cast<int>(code);
}

}  // namespace

int wmain() {
  // A former run's leftovers would be compared too.
  (void)platform::RegistryPort().SHDeleteKeyW(platform::kHkeyLocalMachine, kMachineKey);  // 2 when absent
  (void)platform::RegistryPort().SHDeleteKeyW(platform::kHkeyCurrentUser, kUserKey);
  (void)platform::FileSystemPort().SHFileOperationW(
      platform::kFoDelete, std::wstring(kBase) + L'\0' + L"C:\\TarvoUndoCheck-results" + L'\0' + PackageFolder() + L'\0',
      platform::kFofSilent | platform::kFofNoConfirmation | platform::kFofNoErrorUi);

  for (const std::string& line : State())
    if (line.compare(0, 22, "published package INF ") == 0)
      (void)platform::FileSystemPort().DeleteFileW(InfFolder() + L"\\" + text::FromUtf8(line.substr(22)));  // checked below
  Plant();
  const std::vector<std::string> before = State();
  std::printf("planted: %zu lines\n", before.size());
  RemoveThroughTheRecorder();
  // What the removals left: the planted folder itself, emptied.
  Compare("after the removals", {"folder " + text::ToUtf8(kBase) + " attributes 10"}, State());

  const undo::RestoreReport report = undo::Restore(kBundle, false);
  if (report.refused) Fail("bundle refused: " + text::ToUtf8(report.error));
  for (const undo::RestoredItem& i : report.items)
    if (!i.restored) Fail("not restored: " + text::ToUtf8(i.target + L": " + i.reason));
  std::printf("restore exit code %d\n", report.ExitCode());
  Compare("after restore", before, State());

  // The same registry file through Windows' own reader.
  (void)platform::RegistryPort().SHDeleteKeyW(platform::kHkeyLocalMachine, kMachineKey);
  (void)platform::RegistryPort().SHDeleteKeyW(platform::kHkeyCurrentUser, kUserKey);
  const int rc = RegImport();
  std::printf("reg import exit code %d\n", rc);
  if (rc != 0) Fail("reg import answered " + std::to_string(rc));
  std::vector<std::string> registryBefore;
  for (const std::string& l : before)
    if (l.compare(0, 4, "key ") == 0 || l.compare(0, 6, "value ") == 0) registryBefore.push_back(l);
  Compare("after reg import", registryBefore, Registry());

  std::printf(failures == 0 ? "undo check passed\n" : "undo check failed: %d\n", failures);
  return failures == 0 ? 0 : 1;
}
