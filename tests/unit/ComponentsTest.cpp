// The two component classes over the simulated machine: which removal handles
// a list, how registry results fold, and the lines each class adds.
#include <gtest/gtest.h>

#include "CApplicationUtility.h"
#include "CDriverUtility.h"
#include "EngineFixture.h"

namespace {

using platform::kHkeyLocalMachine;
using Items = std::list<std::wstring>;
using enginetest::Lines;

class ComponentsTest : public enginetest::EngineTest {
 protected:
  CDriverUtility driver{L"TarvoAudio"};
  CApplicationUtility application{L"TarvoPanel"};
};

// The fold gives 1 when every key went, 0 for a mixture and -1 when none did. With failing = 2,
// TvA and TvB fail and TvC goes, which makes 0.
TEST_F(ComponentsTest, RegistryKeysFoldIntoTheStepStatus) {
  // A raw string keeps both backslashes, so the items carry doubled separators while the planted
  // keys have single ones; the removal has to find the same key from either form.
  const Items keys = {LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvA)", LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvB)",
                      LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\TvC)"};
  struct Case {
    const char* what;
    int failing;  // how many of the three deletions fail with a code that is not accepted
    int expected;
  };
  for (const Case& c : {Case{"all deleted", 0, 1}, Case{"one deleted", 2, 0}, Case{"none deleted", 3, -1}}) {
    // A machine for each case keeps the planned failures of one case out of the next. The guard
    // has to live until the component calls are done.
    sim::Machine m;
    auto g = m.Install();
    const wchar_t* names[] = {L"TvA", L"TvB", L"TvC"};
    for (int i = 0; i < 3; ++i) {
      m.registry.PlantKey(kHkeyLocalMachine, std::wstring(L"SOFTWARE\\") + names[i]);
      if (i < c.failing) m.kernel.Fail("SHDeleteKeyW", std::wstring(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\") + names[i], 1);
    }
    // The application runs after the driver has deleted what it could. It must still reach the
    // same status, so a key that is already absent counts as handled: with failing = 2, counting
    // the absent TvC as failed would give -1 instead of 0.
    for (Components* component : {static_cast<Components*>(&driver), static_cast<Components*>(&application)})
      EXPECT_EQ(component->CleanupRegisrty(keys, 0), c.expected) << c.what;
  }
}

TEST_F(ComponentsTest, RegistryValuesFoldIntoTheStepStatus) {
  machine.registry.PlantValue(kHkeyLocalMachine, L"SOFTWARE\\Tarvo", L"Path");
  EXPECT_EQ(application.CleanupRegisrty({LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Path)"}, 1), 1);
  EXPECT_FALSE(machine.registry.ValueExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo", L"Path"));
  // An unknown mode counts no item as handled.
  EXPECT_EQ(application.CleanupRegisrty({LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Path)"}, 7), -1);
  // An empty list gives 0, the same number as a mixed result, so the status alone does not tell
  // the two apart.
  EXPECT_EQ(application.CleanupRegisrty({}, 0), 0);
}

TEST_F(ComponentsTest, OnWindows8OnlyTheDriverKeepsThePloskKey) {
  machine.kernel.version = {6, 2, 9200, 2};
  const std::wstring plosk = LR"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Plosk)";
  machine.registry.PlantKey(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Plosk");
  // A skipped key is reported as handled, although it stays. The driver goes first because the
  // application really deletes the key.
  EXPECT_EQ(driver.CleanupRegisrty({plosk}, 0), 1);
  EXPECT_TRUE(machine.registry.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Plosk"));
  EXPECT_EQ(Lines(Log()).back(), "Info::CDriverUtility::CleanupRegisrty::skipped reg deletion");
  EXPECT_EQ(application.CleanupRegisrty({plosk}, 0), 1);
  EXPECT_FALSE(machine.registry.KeyExists(kHkeyLocalMachine, L"SOFTWARE\\Tarvo\\Plosk"));
  EXPECT_EQ(Log().find("CApplicationUtility::CleanupRegisrty::skipped"), std::string::npos);
}

TEST_F(ComponentsTest, ServicesByModeAndTheApplicationsEntryLine) {
  machine.services.PlantService(L"TvAudioSrv", platform::kServiceRunning);
  EXPECT_EQ(driver.ClearServices({}, 0), 0);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(application.ClearServices({}, 0), 0);
  EXPECT_EQ(Log(), "Info::CApplicationUtility::ClearServices::Entered Apputility ClearServices\r\n");
  // An unknown mode gives 0 here, whereas CleanupRegisrty answers -1 for one.
  EXPECT_EQ(driver.ClearServices({L"TvAudioSrv"}, 9), 0);
  // The calls build on each other: mode 1 stops the running service, and mode 2 needs it stopped
  // to show that it starts it again.
  EXPECT_EQ(driver.ClearServices({L"TvAudioSrv"}, 1), 1);
  EXPECT_EQ(machine.services.State(L"TvAudioSrv"), platform::kServiceStopped);
  EXPECT_EQ(driver.ClearServices({L"TvAudioSrv"}, 2), 1);
  EXPECT_EQ(machine.services.State(L"TvAudioSrv"), platform::kServiceRunning);
  EXPECT_EQ(driver.ClearServices({L"TvAudioSrv"}, 0), 1);
}

TEST_F(ComponentsTest, ProcessesOnlyInModeZero) {
  machine.processes.Start(L"tvpanel.exe");
  EXPECT_EQ(application.ClearProcesses({L"tvpanel.exe"}, 1), 0);
  EXPECT_EQ(application.ClearProcesses({}, 0), 0);
  EXPECT_EQ(machine.processes.Running(L"tvpanel.exe"), 1);
  EXPECT_EQ(application.ClearProcesses({L"tvpanel.exe"}, 0), 1);
  EXPECT_EQ(machine.processes.Running(L"tvpanel.exe"), 0);
}

TEST_F(ComponentsTest, FilesAnnounceThemselvesUnderTheirClassAndDirectoriesDoNot) {
  files.PlantFile(L"C:\\Tarvo\\tv.dll", "x");
  // The item names no drive, so the removal puts one in front: Tarvo\\tv.dll becomes the planted
  // file on C:.
  EXPECT_EQ(driver.ClearFiles({L"Tarvo\\\\tv.dll"}), 1);
  EXPECT_EQ(Lines(Log()).front(), "Info::CDriverUtility::ClearFiles::Entered ClearFiles");
  EXPECT_FALSE(files.Exists(L"C:\\Tarvo\\tv.dll"));
  ClearLog();
  files.PlantDir(L"C:\\Tarvo\\Panel");
  EXPECT_EQ(application.ClearDirectories({L"Tarvo\\\\Panel"}), 1);
  EXPECT_EQ(Log().find("CApplicationUtility"), std::string::npos);
  EXPECT_FALSE(files.Exists(L"C:\\Tarvo\\Panel"));
}

}  // namespace
