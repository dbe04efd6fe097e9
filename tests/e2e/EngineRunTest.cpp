// The shipped Cleanup.dll driven as the program drives it, over a Wine prefix
// planted with everything the shipped configuration document names: every
// key, file, folder and driver-store package, its service and a running
// process of its stop list. Afterwards the prefix, the log and the report
// must show exactly what the run was asked to do.
//
// The prefix's Windows version is set by the ctest entry (win7 or win8); the
// case reads it back to know which key Windows 8 keeps. Each case runs in a
// process of its own, as the program runs the cleanup once per process: the
// engine's statuses and packages outlive a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "common/Names.h"
#include "Cleanup.h"
#include "ContractEnv.h"
#include "ParseXML.h"
#include "PlantedPackage.h"
#include "TestService.h"
#include "Wine.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "platform/Owners.h"
#include "removal/CDeleteRegistry.h"
#include "removal/CommonHelperUtilities.h"
#include "removal/MakerNames.h"

namespace {

using Strings = std::list<std::wstring>;

// One component of the document with its items.
struct Component {
  bool driver = false;
  std::wstring key, id;
  std::map<std::wstring, Strings> items;  // item element -> texts
};

const wchar_t* const kItemKinds[] = {L"RVAL", L"KVAL", L"FILE", L"DIRECTORY", L"SERVICEDELETE", L"PROCESSSTOP"};
const wchar_t* const kGroups[] = {L"REGISTRY", L"REGISTRY", L"FILES", L"DIRECTORIES", L"SERVICES", L"PROCESSES"};

std::wstring ShippedDocument() {
  const char* path = std::getenv("TARVO_SHIPPED_DOCUMENT");
  return path ? text::FromUtf8(path) : std::wstring();
}

std::vector<Component> ReadComponents(const std::wstring& path) {
  CParseXML reader;
  std::vector<Component> out;
  if (!reader.LoadXML(path)) return out;
  for (bool driver : {false, true}) {
    const std::wstring prefix =
        driver ? L"ROOT//TarvoDrivers//Drivers[@Key=" : L"ROOT//TarvoApplications//Applications[@Key=";
    for (const XmlNodeInfo& key : driver ? reader.ReadDrivers() : reader.ReadApps()) {
      Component c;
      c.driver = driver;
      c.key = key.text;
      const std::wstring entry = prefix + CParseXML::KeyLiteral(c.key) + L"]";
      c.id = reader.GetSingleNodeValue(entry + L"//@id");
      for (std::size_t k = 0; k < std::size(kItemKinds); ++k)
        c.items[kItemKinds[k]] = reader.GetNodeValues(entry + L"//" + kGroups[k] + L"//" + kItemKinds[k]);
      out.push_back(std::move(c));
    }
  }
  return out;
}

bool Is32BitProcess() { return sizeof(void*) == 4; }

// A registry key as the engine will address it: its root and its path.
struct KeyPath {
  platform::Handle root = platform::kNullHandle;
  std::wstring path;
  bool operator<(const KeyPath& o) const {
    return root != o.root ? root < o.root : names::Compare(path, o.path) == platform::kCstrLessThan;
  }
};

KeyPath ResolveKey(const std::wstring& entry) {
  CDeleteRegistry registry;
  const std::vector<std::wstring> parts = registry.SeperateHKEYandKey(entry);
  if (parts.size() < 2) return {};
  return KeyPath{registry.GetHKEY(parts[0]), registry.HasUserKeyWildcard(parts) ? registry.ResolveUserKeyWildcard(parts)
                                                                                 : parts[1]};
}

bool KeyExists(const KeyPath& k) {
  platform::RegKey key;
  return platform::RegistryPort().RegOpenKeyExW(k.root, k.path, 0, platform::kKeyRead, key.Receive()) == 0;
}

using contract::UnderWine;

// Wine keeps HKEY_CURRENT_CONFIG volatile: a lasting key cannot be made under it
// (ERROR_CHILD_MUST_BE_VOLATILE), where Windows makes one.

enum class Planted { kYes, kNo, kWineRefusesVolatileParent };

Planted PlantKey(const KeyPath& k) {
  platform::RegKey key;
  if (const std::int32_t rc = platform::RegistryPort().RegCreateKeyExW(k.root, k.path, platform::kKeyAllAccess, key.Receive())) {
    if (rc == static_cast<std::int32_t>(platform::err::kChildMustBeVolatile) && k.root == platform::kHkeyCurrentConfig && UnderWine())
      return Planted::kWineRefusesVolatileParent;
    std::printf("RegCreateKeyExW %ls: %d\n", k.path.c_str(), static_cast<int>(rc));
    return Planted::kNo;
  }
  return platform::RegistryPort().RegSetValueExW(key.Get(), L"PlantedBy", platform::kRegSz, std::string("e\0\0\0", 4)) == 0
             ? Planted::kYes
             : Planted::kNo;
}

// The absolute path of a FILE or DIRECTORY entry, as the removal composes it.
std::wstring ItemPath(const std::wstring& entry) {
  for (const auto& [variable, csidl] :
       {std::pair<const wchar_t*, int>{L"%APPDATA%", platform::kCsidlAppData}, {L"%LOCALAPPDATA%", platform::kCsidlLocalAppData}}) {
    if (entry.rfind(variable, 0) == 0) {
      std::wstring folder;
      platform::FileSystemPort().SHGetFolderPathW(csidl, 0, folder);
      return folder + entry.substr(std::wcslen(variable));
    }
  }
  static const std::wstring drive = CommonHelperUtilities().GetOSDrive();
  return drive + entry;
}

std::wstring Parent(const std::wstring& path) {
  std::size_t end = path.find_last_not_of(L'\\');
  end = path.find_last_of(L'\\', end);
  std::wstring parent = path.substr(0, end);
  while (!parent.empty() && parent.back() == L'\\') parent.pop_back();
  return parent;
}

// Single separators, as the Windows calls the planter makes want them.
std::wstring Single(std::wstring path) {
  std::wstring out;
  for (wchar_t c : path)
    if (!(c == L'\\' && !out.empty() && out.back() == L'\\')) out += c;
  return out;
}

// The file a path names, for comparing paths: case-blind, and for a 32-bit process with
// the system folder redirected to SysWOW64 as Windows (and Wine) redirect it.
std::wstring Identity(const std::wstring& path) {
  std::wstring folded;
  names::Upper(Single(path), folded);
  const std::wstring system = L"C:\\WINDOWS\\SYSTEM32";
  if (Is32BitProcess() && folded.rfind(system, 0) == 0 && (folded.size() == system.size() || folded[system.size()] == L'\\'))
    folded.replace(0, system.size(), L"C:\\WINDOWS\\SYSWOW64");
  return folded;
}

bool PlantFile(const std::wstring& path) {
  platform::FileSystemPort().SHCreateDirectoryExW(Single(Parent(path)));
  return contract::WriteWholeFile(Single(path), "planted by the end-to-end run\r\n");
}

// Everything the document names, laid into the prefix; whatever is left is taken away at the end.
class PlantedMachine {
 public:
  explicit PlantedMachine(const std::vector<Component>& components) {
    std::set<std::wstring> packagePatterns;
    for (const Component& c : components) {
      for (const std::wstring& entry : c.items.at(L"RVAL")) {
        const KeyPath k = ResolveKey(entry);
        if (k.root == platform::kNullHandle || k.path.empty()) continue;
        const Planted planted = PlantKey(k);
        EXPECT_NE(planted, Planted::kNo) << text::ToUtf8(entry);
        if (planted == Planted::kYes) keys.insert(k);
        if (planted == Planted::kWineRefusesVolatileParent) notPlantedUnderWine.insert(entry);
      }
      for (const std::wstring& entry : c.items.at(L"FILE")) {
        EXPECT_TRUE(PlantFile(ItemPath(entry))) << text::ToUtf8(entry);
        files.insert(Single(ItemPath(entry)));
      }
      for (const std::wstring& entry : c.items.at(L"DIRECTORY")) {
        if (entry.find(L'*') != std::wstring::npos) {
          packagePatterns.insert(entry);
          continue;
        }
        const std::wstring folder = Single(ItemPath(entry));
        EXPECT_TRUE(PlantFile(folder + L"\\planted.txt")) << text::ToUtf8(entry);
        folders.insert(folder);
      }
      for (const std::wstring& name : c.items.at(L"SERVICEDELETE")) {
        if (!serviceNames.insert(name).second) continue;
        EXPECT_TRUE(services.Create(name)) << text::ToUtf8(name);
      }
      for (const std::wstring& name : c.items.at(L"PROCESSSTOP")) StartProcess(name);
    }
    for (const std::wstring& pattern : packagePatterns) {
      // The store folder of a package: the pattern's last segment with its star filled in.
      std::wstring segment = pattern.substr(pattern.find_last_of(L'\\') + 1);
      segment.pop_back();
      const std::wstring inf = segment.find(L".inf") != std::wstring::npos ? segment.substr(0, segment.find(L".inf") + 4)
                                                                          : segment + L".inf";
      packages.push_back(std::make_unique<contract::PlantedPackage>(segment + L"amd64_e2e0001", inf,
                                                                    contract::TinyInf(segment)));
      packagePattern.push_back(pattern);
      EXPECT_TRUE(packages.back()->ok) << text::ToUtf8(pattern);
    }
  }

  ~PlantedMachine() {
    for (auto& process : processes) {
      if (platform::ProcessesPort().WaitForSingleObject(process.Get(), 0) == platform::kWaitTimeout)
        platform::ProcessesPort().TerminateProcess(process.Get(), 1);
    }
    for (const std::wstring& exe : executables) platform::FileSystemPort().DeleteFileW(exe);
    for (const std::wstring& f : files) platform::FileSystemPort().DeleteFileW(f);
    for (const std::wstring& d : folders) contract::RemoveTree(d);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) platform::RegistryPort().SHDeleteKeyW(it->root, it->path);
  }

  // A copy of tarvo-sleeper.exe under the stop list's name, running.
  void StartProcess(const std::wstring& name) {
    std::wstring self;
    platform::ResourcesPort().GetModuleFileNameW(platform::kNullHandle, self);
    const std::wstring folder = self.substr(0, self.find_last_of(L'\\') + 1);
    const std::wstring exe = folder + name;
    ASSERT_TRUE(contract::WriteWholeFile(exe, contract::ReadWholeFile(folder + L"tarvo-sleeper.exe")));
    executables.push_back(exe);
    platform::Handle raw = platform::kNullHandle;
    std::uint32_t pid = 0;
    ASSERT_TRUE(platform::ProcessesPort().CreateProcessW(L"\"" + exe + L"\" 120", raw, pid));
    processes.emplace_back(raw);
  }

  std::set<KeyPath> keys;
  std::set<std::wstring> notPlantedUnderWine;  // keys Wine cannot hold as Windows does
  std::set<std::wstring> files, folders, serviceNames;
  std::vector<std::unique_ptr<contract::PlantedPackage>> packages;
  std::vector<std::wstring> packagePattern;  // the document's entry of each package
  contract::TestServices services;
  std::vector<platform::ProcessHandle> processes;
  std::vector<std::wstring> executables;
};

std::wstring TempFolder() {
  std::wstring temp;
  platform::FileSystemPort().GetTempPathW(260, temp);
  return temp;
}

std::string Utf16ToUtf8(const std::string& bytes) {
  std::wstring out;
  for (std::size_t i = bytes.rfind("\xFF\xFE", 0) == 0 ? 2 : 0; i + 1 < bytes.size(); i += 2)
    out += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text::ToUtf8(out);
}

std::vector<std::string> LinesFrom(const std::string& log, std::size_t offset) {
  std::vector<std::string> out;
  std::size_t start = offset;
  for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
    out.push_back(log.substr(start, end - start));
  return out;
}

class EngineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    document = ShippedDocument();
    ASSERT_FALSE(document.empty()) << "TARVO_SHIPPED_DOCUMENT names no document";
    components = ReadComponents(document);
    ASSERT_EQ(components.size(), 42u);
    platform::OsVersion v;
    ASSERT_TRUE(platform::SystemPort().GetVersionExW(v));
    windows8 = v.major == 6 && v.minor == 2;
    // Another product's key under the vendor key: the vendor key must stay for it.
    foreign = KeyPath{platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\E2E Foreign Product"};
  }
  void TearDown() override {
    platform::RegistryPort().SHDeleteKeyW(foreign.root, foreign.path);
    platform::RegistryPort().SHDeleteKeyW(platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo");
  }

  // Constructs, loads, runs and deletes as the program does; the run's result.
  int RunAsTheProgram(std::vector<std::wstring> inbox) {
    logOffset = contract::ReadWholeFile(LogFilePath()).size();
    CCleanup* cleanup = new CCleanup(document);
    EXPECT_EQ(cleanup->ValidateConfigXMLExists(), 1);
    const auto start = std::chrono::steady_clock::now();
    const int result = cleanup->PerformCleanup(std::move(inbox));
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    delete cleanup;
    std::printf("PerformCleanup wall time (%s, Windows %s): %.0f ms\n", Is32BitProcess() ? "i686" : "x86_64",
                windows8 ? "8" : "7", ms);
    return result;
  }

  // Whether an application entry, or (in the 32-bit view, where both name one key) any entry
  // listing the redirected name, deletes the key Windows 8 keeps for the drivers.
  bool PloskKept() const {
    if (!windows8) return false;
    for (const Component& c : components) {
      for (const std::wstring& entry : c.items.at(L"RVAL")) {
        const std::wstring path = ResolveKey(entry).path;
        if (!c.driver && names::Same(path, L"SOFTWARE\\\\Tarvo\\\\Plosk")) return false;
        if (Is32BitProcess() && names::Same(path, L"SOFTWARE\\\\Wow6432Node\\\\Tarvo\\\\Plosk")) return false;
      }
    }
    return true;
  }

  // Every processed component's lines in processing order, and no error of the run itself.
  void ExpectRunLines(const std::vector<const Component*>& processed) {
    const std::vector<std::string> lines = LinesFrom(contract::ReadWholeFile(LogFilePath()), logOffset);
    std::vector<std::string> wanted = {"Success::ValidateConfigXMLExists::XML Loaded Sucessfully",
                                       "Info::PerformCleanup::Entered PerformCleanup"};
    for (const Component* c : processed) {
      wanted.push_back(c->driver ? "Info::CreateComponentsFactory::Returning Driver"
                                 : "Info::CreateComponentsFactory::Returning Application");
      wanted.push_back("Info::CCleanup::PerformCleanup. Performing Cleanup for Component::" + text::ToUtf8(c->key));
      wanted.push_back("Info::CCleanupHelper::StartCleanup::Entered StartCleanup");
      wanted.push_back(c->driver ? "Info::CCleanupHelper::StartCleanup::class CDriverUtility Cleanup Functionality"
                                 : "Info::CCleanupHelper::StartCleanup::class CApplicationUtility Cleanup Functionality");
    }
    std::size_t at = 0;
    for (const std::string& w : wanted) {
      while (at < lines.size() && lines[at] != w) ++at;
      ASSERT_LT(at, lines.size()) << "missing, or out of order: " << w;
      ++at;
    }
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("CCleanup::PerformCleanup::Inside Catch"), std::string::npos) << line;
      EXPECT_EQ(line.rfind("Error::CCleanup::PerformCleanup", 0), std::string::npos) << line;
    }
  }

  // The report lists each processed component once, with the result expected for it.
  void ExpectReport(const std::vector<const Component*>& processed, const std::map<std::wstring, std::string>& results) {
    const std::wstring temp = TempFolder();
    const std::string report = Utf16ToUtf8(contract::ReadWholeFile(temp + L"\\report.xml"));
    ASSERT_FALSE(report.empty());
    const std::string uninstall = report.substr(report.find("<uninstall>"));
    std::set<std::wstring> keys;
    for (const Component* c : processed) keys.insert(c->key);
    std::size_t packages = 0;
    for (std::size_t at = 0; (at = uninstall.find("<package>", at)) != std::string::npos; ++at) ++packages;
    EXPECT_EQ(packages, keys.size());
    for (const std::wstring& key : keys) {
      const std::string block = "<description>" + text::ToUtf8(key) + "</description>\n\t<result>" +
                                (results.count(key) ? results.at(key) : "Succeed") + "</result>";
      EXPECT_NE(uninstall.find(block), std::string::npos) << block;
    }
    const std::string page = contract::ReadWholeFile(temp + L"\\report.html");
    for (const std::wstring& key : keys) EXPECT_NE(page.find(text::ToUtf8(key)), std::string::npos);
    // The stylesheet is the library's resource, byte for byte its source beside the document.
    const std::wstring source = document.substr(0, document.find_last_of(L'\\')) + L"\\report.xsl";
    const std::string stylesheet = contract::ReadWholeFile(temp + L"\\report.xml.xsl");
    EXPECT_FALSE(stylesheet.empty());
    EXPECT_EQ(stylesheet, contract::ReadWholeFile(source));
  }

  // Every planted item is gone, except keys the rules keep: a vendor key that still has
  // subkeys, another product's key, and on Windows 8 the drivers' kept key.
  struct Kept {
    std::set<std::wstring> paths;     // files and folders that must stay (their Identity)
    std::set<std::wstring> patterns;  // driver-store entries whose packages must stay
    std::set<KeyPath> keys;           // keys that must stay
    std::set<KeyPath> mayStay;        // keys only skipped entries name (a processed parent may take them)
  };
  void ExpectPlantedItemsGone(const PlantedMachine& planted, const Kept& kept) {
    for (const std::wstring& f : planted.files)
      EXPECT_EQ(contract::Exists(f), kept.paths.count(Identity(f)) == 1) << text::ToUtf8(f);
    for (const std::wstring& d : planted.folders)
      EXPECT_EQ(contract::Exists(d), kept.paths.count(Identity(d)) == 1) << text::ToUtf8(d);
    for (std::size_t i = 0; i < planted.packages.size(); ++i) {
      // No device uses the planted packages: the default uninstall (flags 0) takes them, under
      // Wine too (our difxapi.dll looks at the devices itself, as Windows does).
      const bool stays = kept.patterns.count(planted.packagePattern[i]) == 1;
      EXPECT_EQ(contract::Exists(planted.packages[i]->folder), stays) << text::ToUtf8(planted.packages[i]->folder);
      EXPECT_EQ(contract::Exists(planted.packages[i]->published), stays) << text::ToUtf8(planted.packages[i]->published);
    }
    for (const std::wstring& name : planted.serviceNames) EXPECT_TRUE(contract::WaitUntilGone(name)) << text::ToUtf8(name);
    for (const auto& process : planted.processes)
      EXPECT_EQ(platform::ProcessesPort().WaitForSingleObject(process.Get(), 10000), platform::kWaitObject0);
    for (const KeyPath& k : planted.keys) {
      if (!KeyExists(k) || kept.keys.count(k) || kept.mayStay.count(k)) continue;
      // A vendor key stays when it still had subkeys as its entry came up: later entries
      // may take those subkeys afterwards.
      EXPECT_TRUE(MakerNames::MayBeMakersKey(k.path)) << "left behind: " << text::ToUtf8(k.path);
    }
    for (const KeyPath& k : kept.keys) EXPECT_TRUE(KeyExists(k)) << "not kept: " << text::ToUtf8(k.path);
  }

  std::wstring document;
  std::vector<Component> components;
  bool windows8 = false;
  KeyPath foreign;
  std::size_t logOffset = 0;
};

TEST_F(EngineRun, ShippedDocumentOnAFullyPlantedPrefix) {
  PlantedMachine planted(components);
  ASSERT_FALSE(HasFailure()) << "planting failed";
  ASSERT_EQ(PlantKey(foreign), Planted::kYes);
  for (const std::wstring& entry : planted.notPlantedUnderWine)
    std::printf("not planted (Wine keeps HKEY_CURRENT_CONFIG volatile): %ls\n", entry.c_str());
  EXPECT_EQ(RunAsTheProgram({}), 1);

  std::vector<const Component*> processed;
  for (const Component& c : components) processed.push_back(&c);
  ExpectRunLines(processed);
  ExpectReport(processed, {});
  Kept kept;
  kept.keys = {foreign};
  const KeyPath plosk{platform::kHkeyLocalMachine, L"SOFTWARE\\\\Tarvo\\\\Plosk"};
  if (PloskKept()) {
    kept.keys.insert(plosk);
  } else {
    EXPECT_FALSE(KeyExists(plosk));
  }
  ExpectPlantedItemsGone(planted, kept);
  platform::RegistryPort().SHDeleteKeyW(plosk.root, plosk.path);
}

// True when `path` lies inside one of `folders` (compared as Windows does, case-blind).
bool Inside(const std::wstring& path, const std::set<std::wstring>& folders) {
  for (const std::wstring& f : folders)
    if (Identity(path).rfind(f + L"\\", 0) == 0) return true;
  return false;
}

TEST_F(EngineRun, HeldFileAndAnInboxClass) {
  // The first device class whose drivers alone name some file is served in-box: its driver
  // entries are not touched, however the document spells the class (GUIDs compare in any case).
  std::wstring inboxClass;
  std::vector<const Component*> processed, skipped;
  std::set<std::wstring> processedFolders;
  Kept kept;
  for (const Component& candidate : components) {
    if (!candidate.driver || !kept.paths.empty()) continue;
    inboxClass = candidate.id.substr(0, candidate.id.find(L';'));
    processed.clear();
    skipped.clear();
    processedFolders.clear();
    kept = Kept{};
    for (const Component& c : components)
      (c.driver && names::StartsWith(c.id, inboxClass) ? skipped : processed).push_back(&c);
    std::set<std::wstring> processedPaths, processedPatterns;
    std::set<KeyPath> processedKeys;
    for (const Component* c : processed) {
      for (const std::wstring& e : c->items.at(L"FILE")) processedPaths.insert(Identity(ItemPath(e)));
      for (const std::wstring& e : c->items.at(L"DIRECTORY")) {
        if (e.find(L'*') != std::wstring::npos) processedPatterns.insert(e);
        else processedFolders.insert(Identity(ItemPath(e)));
      }
      for (const std::wstring& e : c->items.at(L"RVAL")) processedKeys.insert(ResolveKey(e));
    }
    for (const Component* c : skipped) {
      for (const std::wstring& e : c->items.at(L"FILE")) {
        const std::wstring path = Identity(ItemPath(e));
        if (!processedPaths.count(path) && !Inside(path, processedFolders)) kept.paths.insert(path);
      }
      for (const std::wstring& e : c->items.at(L"DIRECTORY")) {
        const std::wstring folder = Identity(ItemPath(e));
        if (e.find(L'*') != std::wstring::npos) {
          if (!processedPatterns.count(e)) kept.patterns.insert(e);
        } else if (!processedFolders.count(folder) && !Inside(folder, processedFolders)) {
          kept.paths.insert(folder);
        }
      }
      for (const std::wstring& e : c->items.at(L"RVAL"))
        if (!processedKeys.count(ResolveKey(e))) kept.mayStay.insert(ResolveKey(e));
    }
  }
  ASSERT_FALSE(kept.paths.empty()) << "no device class whose drivers alone name a file";
  std::printf("in-box class: %ls (%u entries skipped)\n", inboxClass.c_str(), static_cast<unsigned>(skipped.size()));
  kept.keys.insert(foreign);
  if (PloskKept()) kept.keys.insert(KeyPath{platform::kHkeyLocalMachine, L"SOFTWARE\\\\Tarvo\\\\Plosk"});

  // One file of a processed application held open without sharing, outside every folder
  // the run deletes: each entry naming it fails its file step, partly or wholly.
  std::wstring held;
  for (const Component* c : processed) {
    if (c->driver || !held.empty()) continue;
    for (const std::wstring& e : c->items.at(L"FILE")) {
      const std::wstring path = Single(ItemPath(e));
      if (held.empty() && c->items.at(L"FILE").size() > 1 && !Inside(path, processedFolders)) held = path;
    }
  }
  ASSERT_FALSE(held.empty());
  std::map<std::wstring, std::string> results;
  int expected = 1;
  for (const Component* c : processed) {
    std::size_t naming = 0;
    for (const std::wstring& e : c->items.at(L"FILE")) naming += Identity(ItemPath(e)) == Identity(held);
    if (naming == 0) continue;
    const bool all = naming == c->items.at(L"FILE").size();
    results[c->key] = all ? "Fail" : "Warn";
    expected = all ? -1 : std::min(expected, 0);
  }

  PlantedMachine planted(components);
  ASSERT_FALSE(HasFailure()) << "planting failed";
  ASSERT_EQ(PlantKey(foreign), Planted::kYes);
  for (const std::wstring& entry : planted.notPlantedUnderWine)
    std::printf("not planted (Wine keeps HKEY_CURRENT_CONFIG volatile): %ls\n", entry.c_str());
  int result = 0;
  {
    platform::FileHandle hold(platform::FileSystemPort().CreateFileW(held, platform::kGenericRead, 0, platform::kOpenExisting, 0));
    ASSERT_TRUE(hold.Valid());
    result = RunAsTheProgram({inboxClass});
  }
  EXPECT_EQ(result, expected);
  ExpectRunLines(processed);
  ExpectReport(processed, results);
  kept.paths.insert(Identity(held));
  ExpectPlantedItemsGone(planted, kept);
  const std::vector<std::string> lines = LinesFrom(contract::ReadWholeFile(LogFilePath()), logOffset);
  for (const Component* c : skipped) {
    const std::string performing = "Info::CCleanup::PerformCleanup. Performing Cleanup for Component::" + text::ToUtf8(c->key);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), performing), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Info::CCleanupHelper::IsthisInBoxDriver. InboxDriverName is::" + text::ToUtf8(c->key)),
              1);
  }
}

}  // namespace
