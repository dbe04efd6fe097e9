// Machine descriptions: the parser's lines and errors, and a description laid
// into the simulated machine and read back by the inventory.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Inventory.h"
#include "MachineDescription.h"
#include "ParseXML.h"
#include "Plant.h"
#include "SimLoad.h"
#include "Summary.h"
#include "text/Text.h"
#include "platform/Owners.h"
#include "removal/CDeleteProcesses.h"

namespace {

using machine::Kind;
using machine::Parse;

// Takes one text with a line of every kind through Parse and checks the typed fields. The
// expectations also fix the defaults for options left out and the normal form in which paths are
// stored.
TEST(MachineDescription, ReadsEveryKindWithItsFields) {
  const auto r = Parse(
      "# a machine\n"
      "windows 6.2.9200\n"
      "architecture x86\n"
      "\n"
      "key HKLM\\\\SOFTWARE\\\\Tarvo\\\\Display | view=32\n"
      "value HKEY_CURRENT_USER\\Software\\Tarvo | Level | dword | 0x10\n"
      "value HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo | @ | sz | a=b\n"
      "file %LOCALAPPDATA%\\Tarvo\\x.dat | attributes=readonly+hidden | held | content=hello\n"
      "folder C:\\Program Files\\Tarvo\\\n"
      "service TarvoUpdateSvc | image=C:\\Program Files\\Tarvo\\u.exe | state=running | start=auto\n"
      "service tvdisp | type=kernel | image=\\SystemRoot\\System32\\drivers\\tvdisp.sys\n"
      "process C:\\Program Files\\Tarvo\\tvccpanel.exe\n"
      "product {D1A254A5-1E5F-5655-8D83-14D7F0098319} | {11111111-2222-3333-4444-555555555555} | Tarvo CC | "
      "platform=x64\n"
      "device {4d36e968-e325-11ce-bfc1-08002be10318} | Tarvo Graphics | service=tvdisp | driverkey=0100 | "
      "hardwareid=PCI\\VEN_7C4E&DEV_0900 | inf=oem1.inf\n"
      "package C:\\Windows\\System32\\DriverStore\\FileRepository\\tvdisp.inf_x | inf=tvdisp.inf | published=oem1.inf\n"
      "installmanager C:\\Program Files\\Tarvo\\Ondix\\ | exitcode=3\n");
  // The message reads errors.front(), which is evaluated only when the check fails, so the list is
  // not empty then.
  ASSERT_TRUE(r.ok()) << r.errors.front();
  const auto& d = r.description;
  EXPECT_EQ(d.major, 6u);
  EXPECT_EQ(d.minor, 2u);
  EXPECT_EQ(d.build, 9200u);
  EXPECT_FALSE(d.x64);
  ASSERT_EQ(d.keys.size(), 1u);
  // Written as HKLM with doubled backslashes and stored with the full root name and single ones,
  // so later comparisons meet one spelling.
  EXPECT_EQ(d.keys[0].path, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Display");
  EXPECT_TRUE(d.keys[0].view32);
  ASSERT_EQ(d.values.size(), 2u);
  EXPECT_EQ(d.values[0].type, 4u);
  // Data is held as raw registry bytes: 0x10 as a dword is 10 00 00 00, low byte first. The length
  // 4 is given because the literal holds zero bytes.
  EXPECT_EQ(d.values[0].data, std::string("\x10\0\0\0", 4));
  // "@" stands for the key's default value, whose name is empty.
  EXPECT_EQ(d.values[1].name, L"");
  // Text is stored as UTF-16 with its terminator: three characters and a zero, two bytes each,
  // make 8. The "=" in a=b stays data and is not read as an option.
  EXPECT_EQ(d.values[1].data, std::string("a\0=\0b\0\0\0", 8));
  ASSERT_EQ(d.files.size(), 1u);
  // The names joined by "+" are combined as bits: readonly 1 and hidden 2 give 3.
  EXPECT_EQ(d.files[0].attributes, 0x3u);
  EXPECT_TRUE(d.files[0].held);
  EXPECT_EQ(d.files[0].content, L"hello");
  // The trailing backslash of a folder is dropped. at() throws on an empty list, which fails the
  // test instead of reading past the end.
  EXPECT_EQ(d.folders.at(0).path, L"C:\\Program Files\\Tarvo");
  ASSERT_EQ(d.services.size(), 2u);
  EXPECT_TRUE(d.services[0].running);
  // start=auto becomes 2. The second service names no start and gets 3, and the first names no
  // type and so is not a kernel service.
  EXPECT_EQ(d.services[0].start, 2u);
  EXPECT_FALSE(d.services[0].kernel);
  EXPECT_TRUE(d.services[1].kernel);
  EXPECT_EQ(d.services[1].start, 3u);
  // A process is described by its full path, and Name() gives the last part of it.
  EXPECT_EQ(d.processes.at(0).Name(), L"tvccpanel.exe");
  EXPECT_TRUE(d.products.at(0).x64);
  EXPECT_EQ(d.devices.at(0).hardwareId, L"PCI\\VEN_7C4E&DEV_0900");
  EXPECT_EQ(d.packages.at(0).published, L"oem1.inf");
  // Asserted before the dereferences below, since a description without an installmanager line
  // leaves this unset.
  ASSERT_TRUE(d.installManager);
  EXPECT_EQ(d.installManager->exitCode, 3u);
  // Items in file order, named by what they were written as.
  ASSERT_EQ(d.items.size(), 12u);
  EXPECT_EQ(d.items[0].line, 5);
  EXPECT_EQ(d.items[1].label, L"HKEY_CURRENT_USER\\Software\\Tarvo | Level");
  EXPECT_EQ(d.items[11].kind, Kind::InstallManager);
}

TEST(MachineDescription, RefusesWhatItCannotPlant) {
  // Each case pairs one faulty line with a fragment of its error text, so the wording around the
  // fragment may change without breaking the test. Some lines are well formed but still refused,
  // such as a kernel service described as running, or an install manager folder without its
  // closing backslash.
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"kee HKLM\\SOFTWARE\\x", "unknown kind"},
      {"key SOFTWARE\\Tarvo", "registry root"},
      {"key HKEY_LOCAL_MACHINE", "registry root"},
      {"key HKLM\\SOFTWARE\\x | view=64", "view=32"},
      {"value HKLM\\SOFTWARE\\x | v | dword | twelve", "does not fit"},
      {"value HKLM\\SOFTWARE\\x | v | sz", "needs 4 fields"},
      {"file C:\\x | attributes=archive", "unknown file attribute"},
      {"file C:\\x | colour=red", "unknown option 'colour'"},
      {"service S", "image=PATH"},
      {"service S | image=\\x.sys | type=kernel | state=running", "kernel service"},
      {"process tvccpanel.exe", "full path"},
      {"product {D1A254A5-1E5F-5655-8D83-14D7F0098319} | 1234 | n", "GUIDs"},
      {"package C:\\x | inf=a.inf", "published"},
      {"installmanager C:\\Ondix", "backslash"},
      {"windows seven", "major.minor"},
      {"architecture arm64", "x64 or x86"},
  };
  for (const auto& c : cases) {
    // The comment line in front puts the faulty line second, which shows that skipped lines are
    // counted in the reported number.
    const auto r = Parse(std::string("# first\n") + c.line + "\n");
    ASSERT_EQ(r.errors.size(), 1u) << c.line;
    // rfind with start 0 can match only at index 0, so this is a test for a prefix.
    EXPECT_EQ(r.errors[0].rfind("line 2: ", 0), 0u) << r.errors[0];
    EXPECT_NE(r.errors[0].find(c.why), std::string::npos) << c.line << " -> " << r.errors[0];
    // A refused line leaves no half-filled item behind.
    EXPECT_TRUE(r.description.items.empty()) << c.line;
  }
}

TEST(MachineDescription, PlaceholdersAndViews) {
  // The fields are the roaming folder, the local folder and the user's SID, in that order.
  const machine::Places places{L"C:\\Users\\u\\AppData\\Roaming", L"C:\\Users\\u\\AppData\\Local", L"S-1-5-21-7"};
  // Placeholder names match in any letter case.
  EXPECT_EQ(machine::Resolve(L"%appdata%\\Tarvo\\a", places), L"C:\\Users\\u\\AppData\\Roaming\\Tarvo\\a");
  EXPECT_EQ(machine::Resolve(L"%LOCALAPPDATA%\\Tarvo", places), L"C:\\Users\\u\\AppData\\Local\\Tarvo");
  // Unlike the folder placeholders, %USERSID% is replaced in the middle of a path, where a hive
  // path needs it.
  EXPECT_EQ(machine::Resolve(L"HKEY_USERS\\%USERSID%\\Software", places), L"HKEY_USERS\\S-1-5-21-7\\Software");
  // Only a leading placeholder is a folder.
  EXPECT_EQ(machine::Resolve(L"C:\\%APPDATA%", places), L"C:\\%APPDATA%");

  // Wow6432Node is inserted only when the 32-bit view is asked for, the machine is x64 and the
  // path lies under HKEY_LOCAL_MACHINE\SOFTWARE. The other rows each break one condition: an x86
  // machine, the native view, a path that already has the node and must not get it twice,
  // SOFTWAREX, which merely begins with the same letters, and the user's hive.
  const struct {
    const wchar_t* path;
    bool view32, x64;
    const wchar_t* expected;
  } views[] = {
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo", true, true, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Tarvo"},
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo", true, false, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo"},
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo", false, true, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo"},
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Tarvo", true, true,
       L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Tarvo"},
      {L"HKEY_LOCAL_MACHINE\\SOFTWAREX\\Tarvo", true, true, L"HKEY_LOCAL_MACHINE\\SOFTWAREX\\Tarvo"},
      {L"HKEY_CURRENT_USER\\SOFTWARE\\Tarvo", true, true, L"HKEY_CURRENT_USER\\SOFTWARE\\Tarvo"},
  };
  for (const auto& v : views) EXPECT_EQ(machine::NativeViewPath(v.path, v.view32, v.x64), v.expected) << v.path;
}

// A small machine with one item of every kind the simulated machine holds.
const char* const kSmallMachine =
    "windows 6.2.9200\n"
    "architecture x64\n"
    "key HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Display\n"
    "key HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo | view=32\n"
    "key HKEY_USERS\\%USERSID%\\Software\\Tarvo\\Display\n"
    "value HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Display | Version | sz | 27.20\n"
    "folder C:\\Program Files\\Tarvo\\Control Centre\\Skins\n"
    "file %LOCALAPPDATA%\\Tarvo\\ControlCentre\\settings.xml | attributes=readonly\n"
    "file C:\\Windows\\System32\\drivers\\tvdisp.sys | held\n"
    "service tvdisp | type=kernel | image=\\SystemRoot\\System32\\drivers\\tvdisp.sys\n"
    "service TarvoUpdateSvc | image=C:\\Program Files\\Tarvo\\Update Agent\\tvupdsvc.exe | state=running\n"
    "process C:\\Program Files\\Tarvo\\Control Centre\\tvccpanel.exe\n"
    "package C:\\Windows\\System32\\DriverStore\\FileRepository\\tvdisp.inf_amd64_1a2b | inf=tvdisp.inf | "
    "published=oem7.inf | class={4d36e968-e325-11ce-bfc1-08002be10318}\n"
    "device {4d36e968-e325-11ce-bfc1-08002be10318} | Tarvo Graphics TG-900 | service=tvdisp | driverkey=0100 | "
    "provider=Tarvo | hardwareid=PCI\\VEN_7C4E&DEV_0900 | inf=oem7.inf\n"
    "installmanager C:\\Program Files\\Tarvo\\Ondix\\ | exitcode=0\n";

// Loads the small machine and looks at it twice: directly in the simulated registry, files,
// services and processes, then through the inventory, which must find every item present.
TEST(MachineDescriptionSim, LoadedMachineHoldsEveryItemTheInventoryNames) {
  const auto r = Parse(kSmallMachine);
  ASSERT_TRUE(r.ok()) << r.errors.front();
  sim::Machine m;
  const auto loaded = machine::LoadIntoSim(r.description, m);
  ASSERT_TRUE(loaded.ok()) << loaded.errors.front();

  EXPECT_EQ(m.kernel.version.minor, 2u);
  // The key written with view=32 lands under Wow6432Node because the description says x64.
  EXPECT_TRUE(m.registry.KeyExists(platform::kHkeyLocalMachine, L"SOFTWARE\\Wow6432Node\\Tarvo"));
  // Planted through HKEY_USERS and the SID, read through HKEY_CURRENT_USER: both names lead to the
  // same hive.
  EXPECT_TRUE(m.registry.KeyExists(platform::kHkeyCurrentUser, L"Software\\Tarvo\\Display"));
  // A service line also fills the service's registry key, not just the service list.
  EXPECT_TRUE(m.registry.ValueExists(platform::kHkeyLocalMachine, L"SYSTEM\\CurrentControlSet\\Services\\tvdisp",
                                     L"ImagePath"));
  // driverkey=0100 becomes the subkey below the device's class key, where its driver values are
  // kept.
  EXPECT_TRUE(m.registry.ValueExists(
      platform::kHkeyLocalMachine,
      L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0100", L"MatchingDeviceId"));
  // The install manager is registered in the 32-bit part of the registry although the machine is
  // x64.
  EXPECT_TRUE(m.registry.ValueExists(
      platform::kHkeyLocalMachine, L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install\\Kelby Brisel Install Manager",
      L"InstallDir"));
  EXPECT_EQ(m.files.GetFileAttributesW(m.files.localAppData + L"\\Tarvo\\ControlCentre\\settings.xml"),
            platform::kFileAttributeReadOnly);
  // One package line plants its INF twice with the same content: as tvdisp.inf in the store folder
  // and under its published name oem7.inf in the Windows INF folder.
  EXPECT_EQ(m.files.Content(L"C:\\Windows\\INF\\oem7.inf"),
            m.files.Content(L"C:\\Windows\\System32\\DriverStore\\FileRepository\\tvdisp.inf_amd64_1a2b\\tvdisp.inf"));
  EXPECT_EQ(m.services.State(L"TarvoUpdateSvc"), platform::kServiceRunning);
  EXPECT_EQ(m.services.State(L"tvdisp"), platform::kServiceStopped);
  EXPECT_EQ(m.processes.Running(L"tvccpanel.exe"), 1);
  {
    // While this guard lives, the platform ports lead to m. The inventory is given no machine, so
    // it needs the guard in place.
    auto guard = m.Install();
    // The held file cannot be deleted.
    EXPECT_FALSE(m.files.DeleteFileW(L"C:\\Windows\\System32\\drivers\\tvdisp.sys"));
    EXPECT_EQ(m.kernel.lastError, platform::err::kSharingViolation);

    const auto lines = machine::TakeInventory(r.description, machine::SimPlaces(m), {});
    // One line for each item, in the order of the description. The fixed indexes below rely on it:
    // the two services are items 7 and 8 and the process is item 9.
    ASSERT_EQ(lines.size(), r.description.items.size());
    for (const auto& line : lines)
      EXPECT_EQ(line.presence, machine::Presence::Present) << machine::FormatInventory({line});
    EXPECT_EQ(lines[7].seen, L"stopped");
    EXPECT_EQ(lines[8].seen, L"running");
    EXPECT_EQ(lines[9].seen, L"1 running");
  }
}

// Deletes some of the loaded items by hand and reads the inventory as text. The settings file
// loses its read-only attribute first, since DeleteFileW refuses a read-only file. Of the package
// only the published INF goes.
TEST(MachineDescriptionSim, InventoryNotesWhatIsGone) {
  const auto r = Parse(kSmallMachine);
  ASSERT_TRUE(r.ok());
  sim::Machine m;
  ASSERT_TRUE(machine::LoadIntoSim(r.description, m).ok());
  auto guard = m.Install();
  // Cleanup: the key may be gone already.
  (void)platform::RegistryPort().SHDeleteKeyW(platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Display");
  // Cleanup: the file may be gone already.
  (void)platform::FileSystemPort().SetFileAttributesW(m.files.localAppData + L"\\Tarvo\\ControlCentre\\settings.xml",
                                       platform::kFileAttributeNormal);
  // Cleanup: the file may be gone already.
  (void)platform::FileSystemPort().DeleteFileW(m.files.localAppData + L"\\Tarvo\\ControlCentre\\settings.xml");
  (void)platform::FileSystemPort().DeleteFileW(L"C:\\Windows\\INF\\oem7.inf");

  const std::string text = machine::FormatInventory(machine::TakeInventory(r.description, machine::SimPlaces(m), {}));
  // The value goes with its key; the package is still there by its store folder.
  EXPECT_NE(text.find("absent\tkey\tHKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Display\n"), std::string::npos) << text;
  // Only the key was deleted, yet the value has a line of its own and must be reported as absent
  // too.
  EXPECT_NE(text.find("absent\tvalue\tHKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Display | Version\n"), std::string::npos);
  // Labels keep the text of the description, so the placeholder appears here and not the folder it
  // stands for.
  EXPECT_NE(text.find("absent\tfile\t%LOCALAPPDATA%\\Tarvo\\ControlCentre\\settings.xml\n"), std::string::npos);
  EXPECT_NE(text.find("present\tpackage\tC:\\Windows\\System32\\DriverStore\\FileRepository\\tvdisp.inf_amd64_1a2b"
                      "\tstore folder only\n"),
            std::string::npos);
  // The user's key has the same ending as the deleted machine key and must not be mistaken for it.
  EXPECT_NE(text.find("present\tkey\tHKEY_USERS\\%USERSID%\\Software\\Tarvo\\Display\n"), std::string::npos);
}

TEST(MachineDescriptionSim, RefusesAMachineOfTheOtherArchitecture) {
  const auto r = Parse("architecture x86\nkey HKLM\\SOFTWARE\\Tarvo\n");
  ASSERT_TRUE(r.ok());
  sim::Machine m;
  // Set to the opposite of the description, so that a loader which left it alone would fail the
  // check after loading.
  m.kernel.architecture = platform::kProcessorArchitectureAmd64;
  // The loader sets the machine's architecture from the description, so it plants.
  EXPECT_TRUE(machine::LoadIntoSim(r.description, m).ok());
  EXPECT_EQ(m.kernel.architecture, platform::kProcessorArchitectureIntel);
  // The planter on its own does not change the machine it is given.
  sim::Machine other;
  // Plant takes no machine as an argument; it works on whichever one is installed, so the guard
  // has to be there before the call.
  auto guard = other.Install();
  const auto planted = machine::Plant(r.description, machine::PlantOptions{});
  ASSERT_EQ(planted.errors.size(), 1u);
  EXPECT_NE(planted.errors[0].find("x86"), std::string::npos);
  // The refusal comes before anything is planted, so a mismatch leaves the machine as it was.
  EXPECT_FALSE(other.registry.KeyExists(platform::kHkeyLocalMachine, L"SOFTWARE\\Tarvo"));
}

// Both demo machines, the 64-bit one and the 32-bit one, load whole into a machine of their
// architecture.
TEST(MachineDescriptionSim, DemoMachinesLoadWhole) {
  const struct {
    const char* file;
    bool x64;
  } demos[] = {{"/data/demo-machine.txt", true}, {"/data/demo-machine-x86.txt", false}};
  for (const auto& demo : demos) {
    // Adds the file name to each failure below, as both demos run through the same checks.
    SCOPED_TRACE(demo.file);
    std::ifstream in(std::string(TARVO_SOURCE_DIR) + demo.file, std::ios::binary);
    // A file that cannot be opened stops the test here instead of reaching Parse as empty text.
    ASSERT_TRUE(in);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto r = Parse(bytes);
    ASSERT_TRUE(r.ok()) << r.errors.front();
    EXPECT_EQ(r.description.x64, demo.x64);
    // A new machine for each demo, so that nothing planted by the first can make the second look
    // complete.
    sim::Machine m;
    const auto loaded = machine::LoadIntoSim(r.description, m);
    ASSERT_TRUE(loaded.ok()) << loaded.errors.front();
    EXPECT_EQ(m.kernel.architecture,
              demo.x64 ? platform::kProcessorArchitectureAmd64 : platform::kProcessorArchitectureIntel);
    auto guard = m.Install();
    for (const auto& line : machine::TakeInventory(r.description, machine::SimPlaces(m), {}))
      EXPECT_EQ(line.presence, machine::Presence::Present) << machine::FormatInventory({line});
  }
}

}  // namespace

namespace {

// A document naming part of a small machine; the machine also holds things it does not name.
const char* const kSummaryDocument =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ROOT><TarvoDrivers>"
    "<Drivers Key=\"TarvoAudioDriver\" id=\"{4D36E96C-E325-11CE-BFC1-08002BE10318};tvaudio\" productver=\"6.0\" "
    "size=\"64\"><REGISTRY><RVAL>HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Tarvo\\\\Audio</RVAL></REGISTRY></Drivers>"
    "<Drivers Key=\"TarvoDisplayDriver\" id=\"{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp\" productver=\"27.2\" "
    "size=\"412\"><REGISTRY><RVAL>HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Tarvo\\\\Plosk</RVAL>"
    "<RVAL>HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Tarvo</RVAL></REGISTRY>"
    "<DIRECTORIES><DIRECTORY>Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\tvdisp.inf_*</DIRECTORY>"
    "<DIRECTORY>Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\tvdispco.inf_*</DIRECTORY>"
    "</DIRECTORIES></Drivers></TarvoDrivers><TarvoApplications>"
    "<Applications Key=\"TarvoControlCentre\" id=\"{D1A254A5-1E5F-5655-8D83-14D7F0098319}\" productver=\"8.3\" "
    "size=\"46\"><REGISTRY><RVAL>HKEY_USERS\\\\S-1-5-21-***\\\\Software\\\\Tarvo\\\\ControlCentre</RVAL></REGISTRY>"
    "<FILES><FILE>Program Files\\\\Tarvo\\\\Control Centre\\\\tvcc.ini</FILE>"
    "<FILE>%LOCALAPPDATA%\\\\Tarvo\\\\ControlCentre\\\\layout.dat</FILE></FILES>"
    "<DIRECTORIES><DIRECTORY>Program Files\\\\Tarvo\\\\Control Centre</DIRECTORY></DIRECTORIES>"
    "<SERVICES><SERVICEDELETE>TarvoUpdateSvc</SERVICEDELETE></SERVICES>"
    "<PROCESSES><PROCESSSTOP>tvccpanel.exe</PROCESSSTOP></PROCESSES></Applications>"
    "</TarvoApplications></ROOT>\r\n";

// Fourteen items whose order must match the expected table in the test below. The Partner Overlay
// key and the file under Vexlow are named by nothing in kSummaryDocument: one will stay and the
// other will vanish. The Effects key is not named itself but lies below the named Audio key, and
// the held skin file lies inside a named folder.
const char* const kSummaryMachine =
    "windows 6.2.9200\n"
    "architecture x64\n"
    "key HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Audio\\Effects\n"
    "key HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Plosk\n"
    "key HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\n"
    "key HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Partner Overlay\n"
    "key HKEY_USERS\\%USERSID%\\Software\\Tarvo\\ControlCentre\n"
    "file C:\\Program Files\\Tarvo\\Control Centre\\tvcc.ini\n"
    "file C:\\Program Files\\Tarvo\\Control Centre\\Skins\\blue.skin | held\n"
    "file %LOCALAPPDATA%\\Tarvo\\ControlCentre\\layout.dat\n"
    "folder C:\\Program Files\\Tarvo\\Control Centre\n"
    "file C:\\Program Files\\Vexlow\\pad.exe\n"
    "service TarvoUpdateSvc | image=C:\\Program Files\\Tarvo\\Update Agent\\tvupdsvc.exe | state=running\n"
    "process C:\\Program Files\\Tarvo\\Control Centre\\tvccpanel.exe\n"
    "package C:\\Windows\\System32\\DriverStore\\FileRepository\\tvdisp.inf_amd64_1a2b | inf=tvdisp.inf | "
    "published=oem7.inf\n"
    "package C:\\Windows\\System32\\DriverStore\\FileRepository\\tvdispco.inf_amd64_2c3d | inf=tvdispco.inf | "
    "published=oem8.inf\n";

// No cleanup runs here. The test deletes by hand what a run would have removed, writes the log and
// the report itself, and checks that Summarize gives each item the right fate and reason from the
// two inventories, the document and that record.
TEST(RunSummary, SaysWhatWentAndWhyTheRestStayed) {
  const auto r = Parse(kSummaryMachine);
  ASSERT_TRUE(r.ok()) << r.errors.front();
  const auto& d = r.description;
  sim::Machine m;
  ASSERT_TRUE(machine::LoadIntoSim(d, m).ok());
  // The document has to be in the temporary folder before the parser is asked to load it.
  m.files.PlantFile(m.files.tempPath + L"ONDIXCONFIG.XML", kSummaryDocument);
  auto guard = m.Install();
  CParseXML parser;
  ASSERT_TRUE(parser.LoadXML(m.files.tempPath + L"ONDIXCONFIG.XML"));
  const auto document = machine::ReadDocument(parser);
  ASSERT_EQ(document.size(), 3u);
  // Applications come before drivers in the result although the text lists the drivers first, so
  // the display driver is entry 2. Its two driver-store directories, which end in "*", are counted
  // as patterns.
  EXPECT_EQ(document[0].key, L"TarvoControlCentre");
  EXPECT_EQ(document[2].patterns.size(), 2u);
  const auto places = machine::SimPlaces(m);
  // Must be taken before the deletions below: an item counts as gone only by comparison with this
  // list.
  const auto before = machine::TakeInventory(d, places, {});

  // What a run on Windows 8 with an in-box audio class and one held file would leave.
  auto& reg = platform::RegistryPort();
  auto& files = platform::FileSystemPort();
  // Cleanup: the key may be gone already.
  (void)reg.SHDeleteKeyW(platform::kHkeyUsers,
                   std::wstring(sim::SimRegistry::kUserSid) + L"\\Software\\Tarvo\\ControlCentre");
  // Cleanup: the file may be gone already.
  (void)files.DeleteFileW(L"C:\\Program Files\\Tarvo\\Control Centre\\tvcc.ini");
  (void)files.DeleteFileW(places.localAppData + L"\\Tarvo\\ControlCentre\\layout.dat");
  (void)files.DeleteFileW(L"C:\\Program Files\\Vexlow\\pad.exe");
  (void)files.DeleteFileW(L"C:\\Windows\\INF\\oem7.inf");
  // Cleanup: the folder may be gone already.
  (void)files.SHFileOperationW(platform::kFoDelete,
                         L"C:\\Windows\\System32\\DriverStore\\FileRepository\\tvdisp.inf_amd64_1a2b",
                         platform::kFofSilent | platform::kFofNoConfirmation);
  // Ends the process but leaves the service alone, which is why TarvoUpdateSvc is later expected
  // as kept and still running.
  CDeleteProcesses().StopTarvoProcesses({L"tvccpanel.exe"});
  // The record holds the Windows version 6.2, the log and the report. The log marks the audio
  // driver as in-box, has an error about services that must not be taken for a file's reason, and
  // names the INF of the second package just before its failure line. That path mixes doubled and
  // single backslashes and still has to match the package folder. The report leaves out the audio
  // driver.
  machine::RunRecord run{6, 2,
                         "Info::PerformCleanup::Entered PerformCleanup\n"
                         "Info::CCleanupHelper::IsthisInBoxDriver. InboxDriverName is::TarvoAudioDriver\n"
                         "Error::CDeleteServices::DeleteeachService::nothing about files\n"
                         "Info::CDeleteFiles::DeleteDirs. INFFile Path is: ::C:\\\\Windows\\\\System32\\\\DriverStore"
                         "\\\\FileRepository\\\\tvdispco.inf_amd64_2c3d\\tvdispco.inf\n"
                         "Error::CDeleteFiles::DeleteDirs. Driver NOT uninstalled Sucessfully. Error code is::-536870329\n",
                         "<package>\n\t<description>TarvoControlCentre</description>\n\t<result>Warn</result>\n"
                         "</package>\n<package>\n\t<description>TarvoDisplayDriver</description>\n\t<result>Succeed"
                         "</result>\n</package>\n"};
  // Uses the same description and places as the first inventory, so the two lists match line by
  // line.
  const auto after = machine::TakeInventory(d, places, {});
  const auto fates = machine::Summarize(d, before, after, document, run);
  ASSERT_EQ(fates.size(), d.items.size());

  // Each reason is checked by a fragment. Plosk is named but kept because of the Windows version
  // in the record, and the Tarvo key is named but kept because an unnamed key still lies below it.
  // The Control Centre folder stays because the held skin file is still in it. The file under
  // Vexlow is gone without being named, so it is Taken and not Removed.
  const struct {
    const char* label;
    machine::Fate fate;
    const char* why;
  } expected[] = {
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Audio\\Effects", machine::Fate::Kept,
       "in-box driver, so TarvoAudioDriver"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Plosk", machine::Fate::Kept, "Windows 8"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo", machine::Fate::Kept, "vendor key"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Partner Overlay", machine::Fate::Kept, "not named"},
      {"HKEY_USERS\\%USERSID%\\Software\\Tarvo\\ControlCentre", machine::Fate::Removed,
       "a key entry of TarvoControlCentre"},
      {"C:\\Program Files\\Tarvo\\Control Centre\\tvcc.ini", machine::Fate::Removed, "a file entry"},
      {"C:\\Program Files\\Tarvo\\Control Centre\\Skins\\blue.skin", machine::Fate::Kept, "held open"},
      {"%LOCALAPPDATA%\\Tarvo\\ControlCentre\\layout.dat", machine::Fate::Removed, "a file entry"},
      {"C:\\Program Files\\Tarvo\\Control Centre", machine::Fate::Kept, "still holds"},
      {"C:\\Program Files\\Vexlow\\pad.exe", machine::Fate::Taken, "DOES NOT NAME"},
      {"TarvoUpdateSvc", machine::Fate::Kept, "still running"},
      {"C:\\Program Files\\Tarvo\\Control Centre\\tvccpanel.exe", machine::Fate::Removed, "ended"},
      {"C:\\Windows\\System32\\DriverStore\\FileRepository\\tvdisp.inf_amd64_1a2b", machine::Fate::Removed,
       "driver-store pattern of TarvoDisplayDriver"},
      // The failure line follows the line that names the package's INF.
      {"C:\\Windows\\System32\\DriverStore\\FileRepository\\tvdispco.inf_amd64_2c3d", machine::Fate::Kept,
       "Error code is::-536870329 (ERROR_DRIVER_STORE_DELETE_FAILED)"},
  };
  // Both lists are walked with one index below, so a difference in length has to stop the test
  // first.
  ASSERT_EQ(std::size(expected), fates.size());
  for (std::size_t i = 0; i < fates.size(); ++i) {
    // Checks the label as well, so an item out of order is reported as such and not as a wrong
    // fate.
    EXPECT_EQ(text::ToUtf8(fates[i].item.label), expected[i].label);
    EXPECT_EQ(fates[i].fate, expected[i].fate) << expected[i].label << ": " << text::ToUtf8(fates[i].why);
    EXPECT_NE(text::ToUtf8(fates[i].why).find(expected[i].why), std::string::npos)
        << expected[i].label << ": " << text::ToUtf8(fates[i].why);
  }
  // The vendor key names what keeps it.
  EXPECT_NE(fates[2].why.find(L"Partner Overlay"), std::wstring::npos) << text::ToUtf8(fates[2].why);

  const std::string printed = machine::FormatSummary(fates, document, run);
  // The document names three components but the report holds two results, one of each kind.
  EXPECT_NE(printed.find("Components: 3 in the configuration document, 2 in the report (1 Succeed, 1 Warn)"),
            std::string::npos)
      << printed;
  // In the document but absent from the report, so it is listed as not processed instead of being
  // left out.
  EXPECT_NE(printed.find("  TarvoAudioDriver: not processed\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("  TarvoControlCentre: Warn\n"), std::string::npos) << printed;
  // Each item is counted once: 5 + 8 + 1 = 14, the number of items in the description.
  EXPECT_NE(printed.find("Items: 5 removed, 8 kept, 1 TAKEN THOUGH NOT NAMED\n"), std::string::npos) << printed;

  // An inventory read back from its text is the same inventory; another machine's is refused.
  std::vector<machine::InventoryLine> reread;
  // The later inventory is used because it holds absent items as well as present ones, so both
  // states have to survive the trip through text.
  ASSERT_TRUE(machine::ParseInventory(d, machine::FormatInventory(after), reread));
  EXPECT_EQ(machine::FormatInventory(reread), machine::FormatInventory(after));
  // The text is checked against the description it is read for: the small machine has other items,
  // so the lines do not fit and the call returns false.
  EXPECT_FALSE(machine::ParseInventory(Parse(kSmallMachine).description, machine::FormatInventory(after), reread));
}

}  // namespace

namespace {

// The planted install manager's uninstaller answers the description's exit code, and takes
// the install manager's registration away only when it succeeds.
TEST(MachineDescriptionSim, InstallManagerUninstallerAnswersItsExitCode) {
  // Zero stands for success and the other code for failure; each gets a machine of its own,
  // because a successful uninstall changes the registry.
  for (const std::uint32_t code : {0u, 1603u}) {
    const auto r = Parse(
        "architecture x64\ninstallmanager C:\\Program Files\\Tarvo\\Ondix\\ | exitcode=" + std::to_string(code) + "\n");
    ASSERT_TRUE(r.ok());
    sim::Machine m;
    ASSERT_TRUE(machine::LoadIntoSim(r.description, m).ok());
    auto guard = m.Install();
    auto& procs = platform::ProcessesPort();
    // Started as the program's launcher starts it.
    platform::ProcessInformation info;
    // The path is quoted because it contains a space. The description gives only the install
    // folder; Bin64\Setup.exe below it comes from the loader.
    ASSERT_TRUE(procs.CreateProcessWithAttributesW(
        L"\"C:\\Program Files\\Tarvo\\Ondix\\Bin64\\Setup.exe\" -UNINSTALL ALL", nullptr, false, 0, info));
    // Starting a process yields two handles, one for the process and one for its thread. Both
    // owners are built before the next assertion can leave the test, so neither handle is lost.
    platform::ProcessHandle process(info.process), thread(info.thread);
    std::uint32_t exit = 0;
    // Nothing waits between the start and this call: the simulated uninstaller has its exit code
    // ready by then.
    ASSERT_TRUE(procs.GetExitCodeProcess(process.Get(), exit));
    EXPECT_EQ(exit, code);
    const bool registered =
        m.registry.KeyExists(platform::kHkeyLocalMachine,
                             L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install\\Kelby Brisel Install Manager");
    // The registration must outlive a failed uninstall, so that the install manager still counts
    // as present.
    EXPECT_EQ(registered, code != 0) << code;
    // On success the parent Install key goes too, not just the install manager's own key.
    EXPECT_EQ(m.registry.KeyExists(platform::kHkeyLocalMachine, L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install"),
              code != 0);
    const auto inventory = machine::TakeInventory(r.description, machine::SimPlaces(m), {});
    // The architecture line is not an item, so the install manager is item 0. Its presence follows
    // the registration checked above.
    EXPECT_EQ(inventory.at(0).presence, code != 0 ? machine::Presence::Present : machine::Presence::Absent);
  }
}

}  // namespace
