// View Report over the simulated machine.
#include "ProgramFixture.h"
#include "ReportViewer.h"
#include "text/Text.h"

namespace {

using programtest::ProgramTest;

const wchar_t kDdeKey[] = L"SOFTWARE\\Classes\\HTTP\\shell\\open\\ddeexec\\Application";

class ReportViewerTest : public ProgramTest {
 protected:
  void RegisterBrowser(const std::wstring& name) {
    // The empty value name addresses the key's default value. The data is planted as UTF-16 bytes,
    // the form in which the registry holds strings.
    machine.registry.PlantValue(platform::kHkeyLocalMachine, kDdeKey, L"", platform::kRegSz,
                                text::ToUtf16Bytes(name));
  }
};

TEST_F(ReportViewerTest, RegisteredBrowserGetsTheQuotedReportPath) {
  RegisterBrowser(L"IExplore");
  EXPECT_EQ(GetDefaultBrowser(), L"IExplore");
  onViewReport();
  ASSERT_EQ(machine.shell.requests.size(), 1u);
  const auto& r = machine.shell.requests[0];
  EXPECT_EQ(r.verb, L"open");
  EXPECT_EQ(r.file, L"IExplore");
  // Temp() already ends in a backslash, so the file name follows directly. This case plants no
  // report.html, so the .xml name is expected.
  EXPECT_EQ(r.parameters, L"\"" + Temp() + L"report.xml\"");
  EXPECT_EQ(r.directory, L"");
  EXPECT_EQ(r.show, 1);
  simtest::ExpectNothingLeftOpen(machine);
}

TEST_F(ReportViewerTest, WithoutTheDdeKeyTheReportOpensThroughItsAssociation) {
  // The order matters: both passes share one machine, and the key planted in the second would
  // still be there for a "no key" pass run after it.
  for (bool emptyKey : {false, true}) {
    SCOPED_TRACE(emptyKey ? "key without default value" : "no key");
    machine.shell.requests.clear();
    if (emptyKey) machine.registry.PlantKey(platform::kHkeyLocalMachine, kDdeKey);
    EXPECT_EQ(GetDefaultBrowser(), L"");
    onViewReport();
    ASSERT_EQ(machine.shell.requests.size(), 1u);
    // With no browser to start, the quoted report path moves from the parameters to the file
    // itself, and the parameters stay empty.
    EXPECT_EQ(machine.shell.requests[0].file, L"\"" + Temp() + L"report.xml\"");
    EXPECT_EQ(machine.shell.requests[0].parameters, L"");
  }
}

TEST_F(ReportViewerTest, RenderedPageIsPreferredWhenTheEngineWroteIt) {
  // Both files are present, so the result shows a preference for the .html page and not just a
  // fallback to whichever exists.
  machine.files.PlantFile(Temp() + L"report.xml", "<report/>");
  machine.files.PlantFile(Temp() + L"report.html", "<html/>");
  RegisterBrowser(L"IExplore");
  onViewReport();
  ASSERT_EQ(machine.shell.requests.size(), 1u);
  EXPECT_EQ(machine.shell.requests[0].parameters, L"\"" + Temp() + L"report.html\"");
}

TEST_F(ReportViewerTest, TemporaryFolderWithSpacesStaysOneArgumentAndEachClickIsARequest) {
  // The folder is changed before the first click; the quotes in the expected path keep its two
  // spaces from splitting it.
  machine.files.tempPath = L"C:\\Users\\some one\\Local Temp\\";
  machine.files.PlantDir(machine.files.tempPath);
  onViewReport();
  onViewReport();
  ASSERT_EQ(machine.shell.requests.size(), 2u);
  EXPECT_EQ(machine.shell.requests[1].file, L"\"C:\\Users\\some one\\Local Temp\\report.xml\"");
}

}  // namespace
