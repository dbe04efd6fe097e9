// tarvoclean run over the demo machine: the silent program's cleanup without its windows, the
// exit code from the record's outcomes, the stop on Ctrl+C, the run that cannot start, and
// the results folder.
#include <gtest/gtest.h>

#include <functional>

#include "ConsoleFixture.h"
#include "platform/Errors.h"
#include "text/Text.h"

namespace {

using consoletest::ConsoleTest;
namespace err = platform::err;

const wchar_t kResults[] = L"C:\\Results\\run";
const wchar_t kUninstaller[] = L"C:\\Program Files\\Tarvo\\Ondix\\Bin64\\Setup.exe";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ConsoleTest, RunCleansTheDemoMachineAndWritesItsResults) {
  ASSERT_EQ(Run({L"run", L"/out", kResults}), 0) << out << err;
  EXPECT_FALSE(Exists(L"C:\\Windows\\System32\\drivers\\tvdisp.sys"));
  EXPECT_FALSE(Exists(L"C:\\Program Files\\Tarvo\\Ondix\\ondix.exe"));
  EXPECT_EQ(err, "");

  const std::string items = File(std::wstring(kResults) + L"\\items.json");
  EXPECT_TRUE(Has(items, "\"command\": \"tarvoclean run\"")) << items.substr(0, 400);
  EXPECT_TRUE(Has(items, "\"exitCode\": 0,"));
  EXPECT_TRUE(Has(items, "\"failed\": 0,"));
  // The pre-cleanup's items and the engine's in one record.
  for (const char* kind : {"install-manager", "product", "device-driver", "registry-key", "file", "service"})
    EXPECT_TRUE(Has(items, std::string("\"kind\": \"") + kind + "\"")) << kind;
  // The report and its page are the run's own, copied; the log holds this run from its start line.
  EXPECT_EQ(File(std::wstring(kResults) + L"\\report.xml"), File(machine.files.tempPath + L"report.xml"));
  EXPECT_EQ(File(std::wstring(kResults) + L"\\report.html"), File(machine.files.tempPath + L"report.html"));
  const std::string log = File(std::wstring(kResults) + L"\\TarvoCleanupUtility.log");
  EXPECT_EQ(log.rfind("--- Start Time:", 0), 0u) << log.substr(0, 200);
  EXPECT_TRUE(Has(log.substr(0, log.find('\n')), " Command:tarvoclean run\r"));
  EXPECT_TRUE(Has(log, "Info::Main::Leftover check: 0 of "));
  EXPECT_TRUE(Has(log, "Info::tarvoclean::tarvoclean run exit code: 0"));
  // A line per step, and the result line last.
  for (const char* step : {"Step: install manager", "Step: driver packages", "Step: standalone products", "Step: cleanup"})
    EXPECT_TRUE(Has(out, step)) << step;
  EXPECT_TRUE(Has(out, "tarvoclean run: exit 0: ")) << out;
  EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1).rfind("tarvoclean run: exit 0", 0), 0u);
  // Never a restart, never a window: the desktop is the only one.
  EXPECT_TRUE(machine.shutdown.restarts.empty());
  EXPECT_EQ(machine.windowing.windows.size(), 1u);
}

TEST_F(ConsoleTest, TheSecondRunAndTheLogsEarlierRunsStayOutOfTheResults) {
  ASSERT_EQ(Run({L"run", L"/out", L"C:\\Results\\first"}), 0);
  ASSERT_EQ(Run({L"run", L"/out", kResults}), 0) << out << err;
  const std::string log = File(std::wstring(kResults) + L"\\TarvoCleanupUtility.log");
  EXPECT_EQ(log.find("tarvoclean run exit code"), log.rfind("tarvoclean run exit code")) << "one run's part only";
  // The program's own log holds both.
  const std::string whole = File(machine.files.tempPath + L"TarvoCleanupUtility.log");
  EXPECT_NE(whole.find("tarvoclean run exit code"), whole.rfind("tarvoclean run exit code"));
}

struct Ending {
  const char* name;
  std::function<void(sim::Machine&)> arrange;
  int exitCode;
  const char* printed;  // on standard output or standard error
};

void FailDriverFile(sim::Machine& m) {
  m.kernel.Fail("DeleteFileW", L"C:\\Windows\\System32\\drivers\\tvdisp.sys", err::kAccessDenied);
}
void MarkUpdateService(sim::Machine& m) { m.kernel.Fail("OpenServiceW", L"TarvoUpdateSvc", err::kServiceMarkedForDelete); }

const Ending kEndings[] = {
    {"nothing_left", [](sim::Machine&) {}, 0, "tarvoclean run: exit 0: "},
    {"an_item_failed", FailDriverFile, 1, "drivers\\\\tvdisp.sys: the file could not be deleted (code 5)"},
    {"a_service_waits_for_the_restart", MarkUpdateService, 3010, "pending-restart: service TarvoUpdateSvc"},
    {"a_failure_outweighs_a_restart",
     [](sim::Machine& m) {
       FailDriverFile(m);
       MarkUpdateService(m);
     },
     1, "failed: file"},
    // The run cannot start: 1603, and nothing of the document is touched.
    {"the_document_is_not_carried", [](sim::Machine& m) { m.kernel.Fail("FindResourceW", L"#133", err::kResourceTypeNotFound); },
     1603, "the configuration document is missing or cannot be read"},
    {"the_install_manager_stays",
     [](sim::Machine& m) { m.kernel.Fail("CreateProcessWithAttributesW", kUninstaller, err::kAccessDenied); },
     1603, "the install manager could not be removed"},
    // A call that throws where nothing of the run catches it.
    {"an_unexpected_exception", [](sim::Machine& m) { m.kernel.Raise("GetTempPathW", L""); }, 1603,
     "an unexpected error ended the run"},
};

class RunEnding : public ConsoleTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(RunEnding, TheExitCodeAndTheResultsAgree) {
  const Ending& e = GetParam();
  e.arrange(machine);
  const int rc = Run({L"run", L"/out", kResults});
  EXPECT_EQ(rc, e.exitCode) << out << err;
  EXPECT_TRUE(Has(out + err, e.printed)) << out << err;
  // items.json says the same exit code.
  const std::string items = File(std::wstring(kResults) + L"\\items.json");
  EXPECT_TRUE(Has(items, "\"exitCode\": " + std::to_string(rc) + ",")) << items.substr(0, 400);
  if (rc == 1603 && std::string(e.name) != "an_unexpected_exception") {
    EXPECT_TRUE(Exists(L"C:\\Windows\\System32\\drivers\\tvdisp.sys")) << "nothing removed";
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, RunEnding, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
