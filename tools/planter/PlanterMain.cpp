// tarvo-planter: lays a machine description into the Windows machine it runs
// on (a Wine prefix in the tests), and lists what that machine holds of it.
//   tarvo-planter plant DESC       plant everything but the products (tools/plant.sh installs those)
//   tarvo-planter inventory DESC   one line per item: present or absent
//   tarvo-planter hold DESC        open the description's held files without sharing, and stay
//   tarvo-planter wxs DESC FOLDER  write one WiX source per product; print "platform path" lines
//   tarvo-planter summary DESC DOCUMENT BEFORE AFTER LOG [REPORT]
//                                 what a run removed and kept, and why, from the inventories
//                                 taken before and after it, its log and its report
// Test tooling: what no port covers (creating devices, the user's SID) calls Win32 directly.
#include <objbase.h>
#include <sddl.h>
#include <setupapi.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "Inventory.h"
#include "MachineDescription.h"
#include "ParseXML.h"
#include "Plant.h"
#include "Summary.h"
#include "text/Text.h"

namespace {

// Flushed each time, so a reader of a redirected stdout gets the text at once and not when the
// buffer fills.
void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// An empty result stands for an unreadable file as well as an empty one; callers that need the
// content treat both as failure. Sharing is for reading alone, so the open fails while another
// program has the file open for writing.
std::string ReadFileBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[65536];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  ::CloseHandle(file);
  return bytes;
}

// The trailing backslash is kept, so a file name can be appended directly:
// "C:\t\tarvo-planter.exe" gives "C:\t\".
std::wstring OwnFolder() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self);
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

// Returns the current user's SID as text, or an empty string if any step fails.
std::wstring UserSid() {
  HANDLE token = nullptr;
  std::wstring sid;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
  // The first query has no buffer and is expected to fail; it is made for the size it reports.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    LPWSTR text = nullptr;
    // The SID pointer in TOKEN_USER points into the same buffer, so the buffer must live until the
    // conversion is done. The resulting text is allocated by the system and has to be released
    // with LocalFree.
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      sid = text;
      ::LocalFree(text);
    }
  }
  ::CloseHandle(token);
  return sid;
}

// Empty when Windows has no such folder for the user or the call fails; the result has no trailing
// backslash to rely on.
std::wstring KnownFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  return SUCCEEDED(::SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)) ? std::wstring(path) : std::wstring();
}

// The order of the three values is that of the Places fields: roaming folder, local folder, user
// SID. SimPlaces fills the same structure for the simulated machine.
machine::Places MachinePlaces() {
  return machine::Places{KnownFolder(CSIDL_APPDATA), KnownFolder(CSIDL_LOCAL_APPDATA), UserSid()};
}

bool ClassGuid(const std::wstring& text, GUID& guid) {
  // The copy gives a writable buffer, which also suits headers that declare the parameter without
  // const.
  std::wstring copy = text;
  return SUCCEEDED(::CLSIDFromString(copy.data(), &guid));
}

// Names an item the way the other error messages do. Devices are planted by their index in
// d.devices, so the item with the line number has to be searched for; without a match the text is
// empty.
std::wstring Where(const machine::Description& d, machine::Kind kind, std::size_t index) {
  for (const auto& item : d.items)
    if (item.kind == kind && item.index == index)
      return L"line " + std::to_wstring(item.line) + L": " + text::FromUtf8(machine::KindName(kind)) + L" " +
             item.label;
  return {};
}

// The size passed is in bytes and includes the terminators. A string list ends with a second null:
// the id "ab" is sent as four characters, or 8 bytes with Windows' two-byte wchar_t.
bool SetProperty(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property, const std::wstring& value, bool multi) {
  std::wstring bytes = value;
  bytes.push_back(L'\0');
  if (multi) bytes.push_back(L'\0');
  return ::SetupDiSetDeviceRegistryPropertyW(set, &data, property, reinterpret_cast<const BYTE*>(bytes.data()),
                                             static_cast<DWORD>(bytes.size() * sizeof(wchar_t))) != FALSE;
}

// A root-enumerated device of the class with a generated id, registered so that it is present.
std::string PlantDevice(const machine::Device& device) {
  // Each call creates a new device because the id is generated, so planting the same description
  // twice gives two. The steps form one else-if chain: the first failure skips the rest, and its
  // error code is read at once, before the cleanup call can change it.
  GUID guid;
  if (!ClassGuid(device.classGuid, guid)) return "not a class GUID";
  HDEVINFO set = ::SetupDiCreateDeviceInfoList(&guid, nullptr);
  if (set == INVALID_HANDLE_VALUE) return "SetupDiCreateDeviceInfoList: error " + std::to_string(::GetLastError());
  std::string error;
  SP_DEVINFO_DATA data{};
  // SetupAPI checks this size and rejects the structure if it is not set.
  data.cbSize = sizeof data;
  if (!::SetupDiCreateDeviceInfoW(set, L"TARVO_PLANTED", &guid, device.description.c_str(), nullptr, DICD_GENERATE_ID,
                                  &data))
    error = "SetupDiCreateDeviceInfoW: error " + std::to_string(::GetLastError());
  else if (!::SetupDiRegisterDeviceInfo(set, &data, 0, nullptr, nullptr, nullptr))
    error = "SetupDiRegisterDeviceInfo: error " + std::to_string(::GetLastError());
  else if (!SetProperty(set, data, SPDRP_DEVICEDESC, device.description, false) ||
           (!device.service.empty() && !SetProperty(set, data, SPDRP_SERVICE, device.service, false)) ||
           (!device.hardwareId.empty() && !SetProperty(set, data, SPDRP_HARDWAREID, device.hardwareId, true)) ||
           (!device.provider.empty() && !SetProperty(set, data, SPDRP_MFG, device.provider, false)))
    error = "SetupDiSetDeviceRegistryPropertyW: error " + std::to_string(::GetLastError());
  ::SetupDiDestroyDeviceInfoList(set);
  return error;
}

// Works on single UTF-8 bytes, which is sound because the bytes of a multi-byte character are all
// above the ASCII range. The apostrophe can stay, since the values go into double-quoted
// attributes.
std::string XmlEscape(const std::wstring& s) {
  std::string out;
  for (char c : text::ToUtf8(s)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A product whose one component is a registry value: installing it adds the product to
// Windows Installer's lists and nothing to the file system.
std::string Wxs(const machine::Product& p, std::size_t index) {
  // The component's GUID only has to be stable and distinct per product.
  std::wstring component = p.productCode;
  // Changes the first digit after the brace, so the component's GUID differs from its product's:
  // "{1..." becomes "{A..." and "{A..." becomes "{B...". The product code must have at least two
  // characters.
  component[1] = component[1] == L'A' ? L'B' : L'A';
  const std::string name = XmlEscape(p.name);
  // The index gives each product a registry key of its own, so that removing one does not take
  // another's record. The value is the component's key path, by which Windows Installer tells that
  // it is installed.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
         "  <Product Id=\"" +
         XmlEscape(p.productCode) + "\" Name=\"" + name + "\" Language=\"1033\" Version=\"" + XmlEscape(p.version) +
         "\" Manufacturer=\"Tarvo\" UpgradeCode=\"" + XmlEscape(p.upgradeCode) +
         "\">\n"
         "    <Package InstallerVersion=\"200\" Compressed=\"yes\" InstallScope=\"perMachine\"/>\n"
         "    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n"
         "      <Component Id=\"Record\" Guid=\"" +
         XmlEscape(component) + "\"" + (p.x64 ? " Win64=\"yes\"" : "") +
         ">\n"
         "        <RegistryValue Root=\"HKLM\" Key=\"SOFTWARE\\Tarvo Installer Records\\Product" +
         std::to_string(index) + "\" Name=\"Name\" Type=\"string\" Value=\"" + name +
         "\" KeyPath=\"yes\"/>\n"
         "      </Component>\n"
         "    </Directory>\n"
         "    <Feature Id=\"Main\" Level=\"1\"><ComponentRef Id=\"Record\"/></Feature>\n"
         "  </Product>\n"
         "</Wix>\n";
}

// Returns the exit code for bad usage, so that callers can print and leave in one statement.
int Usage() {
  std::fputs(
      "usage: tarvo-planter plant|inventory DESCRIPTION, hold DESCRIPTION READYFILE, wxs DESCRIPTION FOLDER,\n"
      "       summary DESCRIPTION DOCUMENT BEFORE AFTER LOG [REPORT]\n",
      stderr);
  return 2;
}

}  // namespace

// Exit code 2 means that arguments or input could not be used, 1 that the work itself failed, 0
// that it succeeded. The description is read and parsed before the mode is looked at, so a bad
// description is reported first.
int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return Usage();
  const std::wstring mode = argv[1];
  const std::string bytes = ReadFileBytes(argv[2]);
  if (bytes.empty()) {
    std::fprintf(stderr, "cannot read %s\n", text::ToUtf8(argv[2]).c_str());
    return 2;
  }
  const machine::ParseResult parsed = machine::Parse(bytes);
  // Printed before the check, so that all the parser's errors are seen at once and not just the
  // first.
  for (const auto& e : parsed.errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!parsed.ok()) return 2;
  const machine::Description& d = parsed.description;
  ::CoInitialize(nullptr);

  if (mode == L"plant") {
    machine::PlantOptions options;
    options.places = MachinePlaces();
    const std::wstring helpers = OwnFolder();
    options.processImage = ReadFileBytes(helpers + L"tarvo-sleeper.exe");
    options.serviceImage = ReadFileBytes(helpers + L"tarvo-test-service.exe");
    options.uninstallerImage = ReadFileBytes(helpers + L"tarvo-uninstaller.exe");
    // A volatile key is kept in memory and does not survive a restart. The 64-bit view is
    // requested because a 32-bit planter would otherwise be redirected; closing the handle does
    // not delete the key.
    options.createVolatileKey = [](platform::Handle root, const std::wstring& sub) -> std::int32_t {
      HKEY key = nullptr;
      const LONG rc = ::RegCreateKeyExW(reinterpret_cast<HKEY>(root), sub.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr);
      if (rc == ERROR_SUCCESS) ::RegCloseKey(key);
      return rc;
    };
    int failures = 0;
    // A helper is required just when the description has an item that uses it. The check stands
    // before the first change, so a missing helper leaves the machine as it was.
    if ((options.processImage.empty() && !d.processes.empty()) ||
        (options.serviceImage.empty() && !d.services.empty()) ||
        (options.uninstallerImage.empty() && d.installManager)) {
      std::fputs("the helper programs are not beside tarvo-planter.exe\n", stderr);
      return 1;
    }
    // Devices are created here and not through Plant. A failure is reported with the item's line
    // and the loop goes on.
    for (std::size_t i = 0; i < d.devices.size(); ++i) {
      const std::string error = PlantDevice(d.devices[i]);
      if (error.empty()) continue;
      std::fprintf(stderr, "%s: %s\n", text::ToUtf8(Where(d, machine::Kind::Device, i)).c_str(), error.c_str());
      ++failures;
    }
    const machine::PlantResult result = machine::Plant(d, options);
    for (const auto& e : result.errors) std::fprintf(stderr, "%s\n", e.c_str());
    for (const auto& n : result.notes) Print(n + "\n");
    failures += static_cast<int>(result.errors.size());
    // Each error counts as one item not planted: 10 items with 1 device error and 1 error from
    // Plant print "planted 8 of 10". Notes are shown but not counted.
    Print("planted " + std::to_string(d.items.size() - failures) + " of " + std::to_string(d.items.size()) +
          " items (products are installed by msiexec)\n");
    return failures == 0 ? 0 : 1;
  }
  if (mode == L"inventory") {
    // Its output is what the summary mode later takes as BEFORE and AFTER, so both must be taken
    // with the same description.
    Print(machine::FormatInventory(machine::TakeInventory(d, MachinePlaces(), {})));
    return 0;
  }
  if (mode == L"hold") {
    const machine::Places places = MachinePlaces();
    int held = 0;
    for (const auto& f : d.files) {
      if (!f.held) continue;
      // The share mode of 0 in the call below is what holds the file: while the handle is open,
      // other programs cannot open it to read, write or delete.
      const std::wstring path = machine::Resolve(f.path, places);
      // Never closed: the handle lives as long as this process.
      HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      // One failure ends the program, and Windows then closes the handles already opened, so
      // either all the files are held or none.
      if (h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot hold %s: error %lu\n", text::ToUtf8(path).c_str(), ::GetLastError());
        return 1;
      }
      ++held;
    }
    // Said with a file: a console program's output to a file is no reliable signal under Wine.
    if (argc == 4) {
      // Written after the last file is held, so its appearance tells a waiting script that it can
      // go on. The process then sleeps until it is ended, which is what releases the files.
      HANDLE ready = ::CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (ready == INVALID_HANDLE_VALUE) return 1;
      const std::string line = "holding " + std::to_string(held) + " files\r\n";
      DWORD written = 0;
      ::WriteFile(ready, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      ::CloseHandle(ready);
    }
    ::Sleep(INFINITE);
    return 0;
  }
  if (mode == L"summary" && (argc == 7 || argc == 8)) {
    std::vector<machine::InventoryLine> before, after;
    // Both inventories are checked before the document is loaded, since a summary of mismatched
    // lists would blame the wrong items.
    if (!machine::ParseInventory(d, ReadFileBytes(argv[4]), before) ||
        !machine::ParseInventory(d, ReadFileBytes(argv[5]), after)) {
      std::fputs("the inventories were not taken of this description\n", stderr);
      return 2;
    }
    CParseXML parser;
    if (!parser.LoadXML(argv[3])) {
      std::fprintf(stderr, "cannot read the configuration document %s\n", text::ToUtf8(argv[3]).c_str());
      return 2;
    }
    // An unreadable log arrives as an empty string, and FormatSummary then says that the cleanup
    // did not run. Without a REPORT argument the report is empty and is printed as not written.
    machine::RunRecord run{d.major, d.minor, ReadFileBytes(argv[6]),
                           argc == 8 ? machine::ReportText(ReadFileBytes(argv[7])) : std::string()};
    const auto document = machine::ReadDocument(parser);
    Print(machine::FormatSummary(machine::Summarize(d, before, after, document, run), document, run));
    return 0;
  }
  if (mode == L"wxs" && argc == 4) {
    const std::wstring folder = argv[3];
    for (std::size_t i = 0; i < d.products.size(); ++i) {
      // The same index names the source file, the registry key inside it and the line printed
      // below, so the three must stay in step.
      const std::wstring path = folder + L"\\product" + std::to_wstring(i) + L".wxs";
      const std::string source = Wxs(d.products[i], i);
      HANDLE file =
          ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written = 0;
      // The write is tried just if the file opened, and the handle is closed before the result is
      // judged, so the failure path does not leak it.
      const bool ok = file != INVALID_HANDLE_VALUE &&
                      ::WriteFile(file, source.data(), static_cast<DWORD>(source.size()), &written, nullptr);
      if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
      if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", text::ToUtf8(path).c_str());
        return 1;
      }
      // Prints the platform and the base name without its extension, for example "x64 product0",
      // and just once the source has been written.
      Print(std::string(d.products[i].x64 ? "x64" : "x86") + " product" + std::to_string(i) + "\n");
    }
    return 0;
  }
  // Reached by an unknown mode, and by summary or wxs with the wrong number of arguments, since
  // their conditions include the count.
  return Usage();
}
