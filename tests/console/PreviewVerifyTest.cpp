// tarvoclean preview and verify over the demo machine: the same run over the copy-on-write
// view, nothing changed but the log and the results; verify's exit code says whether any
// configured item is on the machine.
#include <gtest/gtest.h>

#include "ConsoleFixture.h"
#include "MachineDescription.h"
#include "SimLoad.h"
#include "platform/Errors.h"
#include "text/Text.h"

namespace {

using consoletest::ConsoleTest;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(ConsoleTest, PreviewChangesNothingButTheLogAndSaysWhatARunWouldDo) {
  ASSERT_EQ(Run({L"preview", L"/out", L"C:\\Results\\preview"}), 0) << out << err;
  // The only changes: the log (appended to as every run does) and the results folder.
  const std::wstring log = sim::FoldPath(machine.files.tempPath + L"TarvoCleanupUtility.log");
  for (const std::wstring& change : ChangesBeyond(L"C:\\Results\\preview"))
    ADD_FAILURE() << "changed: " << text::ToUtf8(change);
  for (const std::wstring& change : machine.kernel.journal) {
    const std::wstring folded = sim::FoldPath(change);
    if (folded.find(sim::FoldPath(L"C:\\Results\\preview")) != std::wstring::npos) continue;
    EXPECT_NE(folded.find(log), std::wstring::npos) << "changed in the temporary folder: " << text::ToUtf8(change);
  }
  EXPECT_TRUE(Exists(L"C:\\Windows\\System32\\drivers\\tvdisp.sys"));
  EXPECT_TRUE(machine.processes.launches.empty()) << "a program was started";
  // The uninstaller and msiexec are named as they would run.
  EXPECT_TRUE(Has(out, "would run: \"C:\\Program Files\\Tarvo\\Ondix\\Bin64\\Setup.exe\" -UNINSTALL ALL")) << out;
  EXPECT_TRUE(Has(out, "would run: C:\\Windows\\system32\\msiexec.exe /x {F6A7B3B8-EE43-56E2-A49D-28DF11B83BE4}"));
  EXPECT_TRUE(Has(out, "would remove: file C:\\\\Windows\\\\System32\\\\drivers\\\\tvdisp.sys"));
  const std::string items = File(L"C:\\Results\\preview\\items.json");
  EXPECT_TRUE(Has(items, "\"command\": \"tarvoclean preview\""));
  EXPECT_TRUE(Has(items, "\"outcome\": \"would-remove\""));
  EXPECT_FALSE(Has(items, "\"outcome\": \"removed\""));
  // The report the preview made is copied from the view, never written to the machine.
  EXPECT_FALSE(File(L"C:\\Results\\preview\\report.xml").empty());
  EXPECT_FALSE(Exists(machine.files.tempPath + L"report.xml"));
  EXPECT_TRUE(Has(File(L"C:\\Results\\preview\\TarvoCleanupUtility.log"), " Command:tarvoclean preview\r\n"));
}

TEST_F(ConsoleTest, VerifyFindsWhatIsLeftBeforeTheRunAndNothingAfterIt) {
  ASSERT_EQ(Run({L"verify", L"/out", L"C:\\Results\\before"}), 1) << out << err;
  EXPECT_TRUE(Has(out, "left: file C:\\\\Windows\\\\System32\\\\drivers\\\\tvdisp.sys")) << out;
  EXPECT_TRUE(ChangesBeyond(L"C:\\Results\\before").empty());
  const std::size_t leftBefore = Count(out, "\nleft: ");
  const std::string items = File(L"C:\\Results\\before\\items.json");
  EXPECT_EQ(Count(items, "\"outcome\": \"would-remove\"") + Count(items, "\"outcome\": \"failed\""), leftBefore);

  ASSERT_EQ(Run({L"run", L"/out", L"C:\\Results\\run"}), 0) << out << err;
  EXPECT_EQ(Run({L"verify", L"/out", L"C:\\Results\\after"}), 0) << out << err;
  EXPECT_EQ(Count(out, "left: "), 0u) << out;
  EXPECT_TRUE(Has(File(L"C:\\Results\\after\\items.json"), "\"exitCode\": 0,"));
}

TEST_F(ConsoleTest, VerifyCountsAnItemTheRunCouldNotRemove) {
  machine.kernel.Fail("DeleteFileW", L"C:\\Windows\\System32\\drivers\\tvdisp.sys", platform::err::kAccessDenied);
  ASSERT_EQ(Run({L"run", L"/out", L"C:\\Results\\run"}), 1);
  machine.kernel.ClearFaults();
  EXPECT_EQ(Run({L"verify", L"/out", L"C:\\Results\\after"}), 1);
  EXPECT_EQ(Count(out, "left: "), 1u) << out;
  EXPECT_TRUE(Has(out, "left: file C:\\\\Windows\\\\System32\\\\drivers\\\\tvdisp.sys"));
}

TEST_F(ConsoleTest, PreviewOfAMachineWithoutTheDocumentCannotRun) {
  machine.kernel.Fail("FindResourceW", L"#133", platform::err::kResourceTypeNotFound);
  EXPECT_EQ(Run({L"preview", L"/out", L"C:\\Results\\preview"}), 1603);
  EXPECT_TRUE(Has(err, "the configuration document is missing or cannot be read")) << err;
}

}  // namespace

namespace {

using consoletest::ConsoleTestX86;

// The install manager goes only when its uninstaller runs, which a preview never starts: the
// view takes its registration away as the uninstaller would, so it reads as a run would leave
// it (would-remove, not a leftover check's "still present"). Verify counts it as left on a
// machine where nothing else of the installation is.
TEST_F(ConsoleTestX86, VerifyCountsTheInstallManagerAsLeft) {
  ASSERT_EQ(Run({L"run", L"/out", L"C:\\Results\\run"}), 0) << out << err;
  ASSERT_EQ(Run({L"verify", L"/out", L"C:\\Results\\clean"}), 0) << out;
  const auto parsed = machine::Parse("windows 6.1.7601\narchitecture x86\ninstallmanager C:\\Program Files\\Tarvo\\Ondix\\ | exitcode=0\n");
  ASSERT_TRUE(parsed.ok()) << parsed.errors.front();
  ASSERT_TRUE(machine::LoadIntoSim(parsed.description, machine).ok());
  machine.kernel.journal.clear();
  EXPECT_EQ(Run({L"verify", L"/out", L"C:\\Results\\after"}), 1) << out;
  // The install manager, and the folder and the maker's key its planting made, which the
  // document names.
  EXPECT_EQ(Count(out, "left: "), 3u) << out;
  EXPECT_TRUE(Has(out, "left: install-manager HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelby Technologies\\Install\\"
                       "Kelby Brisel Install Manager\n")) << out;
  EXPECT_TRUE(Has(out, "left: folder C:\\\\Program Files\\\\Tarvo\n")) << out;
  EXPECT_TRUE(Has(out, "left: registry-key HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelby Technologies\n")) << out;
  EXPECT_TRUE(Has(File(L"C:\\Results\\after\\items.json"),
                  "\"kind\": \"install-manager\", \"entry\": \"Ondix\", \"target\": \"HKEY_LOCAL_MACHINE\\\\SOFTWARE"
                  "\\\\Kelby Technologies\\\\Install\\\\Kelby Brisel Install Manager\", \"outcome\": \"would-remove\""));
  EXPECT_TRUE(ChangesBeyond(L"C:\\Results\\after").empty());
}

}  // namespace
