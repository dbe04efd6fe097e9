// The report writer over the simulated machine: the bytes of report.xml, the
// stylesheet beside it and the previous report moved aside.
#include <gtest/gtest.h>

#include "CCleanupReport.h"
#include "EngineFixture.h"

namespace {

namespace err = platform::err;

using enginetest::FromUtf16Le;

// The path is joined from string literals at compile time, so TARVO_UNIT_DIR must be a literal
// too, without a trailing slash.
std::string ReadFixture(const char* name) {
  return fixtures::ReadHostFile(std::string(TARVO_UNIT_DIR "/expected/") + name);
}

class CCleanupReportTest : public enginetest::EngineTest {
 protected:
  CCleanupReport writer;
  // Base class members are initialised first, so `report` already holds its path here. The writer
  // has to derive the same name by itself, because WriteReport is given the report's path alone.
  const std::wstring stylesheet = report + L".xsl";
  platform::Handle Module() { return machine.resources.GetModuleHandleW(L"Cleanup.dll"); }
  // The name fills both the second and the last field of PackageData.
  static PackageData Package(const std::wstring& name, const std::wstring& version, std::int32_t size) {
    return PackageData{size, name, version, name};
  }
};

// The second package gets no SetPackageResult call, so the expected file also fixes how a package
// without a status is written.
TEST_F(CCleanupReportTest, BytesAreTheExpectedFileWithEscapedValuesAndAPackageWithoutStatus) {
  writer.AddPackage(Package(L"Tarvo & <Audio>", L"1.0 \"beta\"", 0));
  writer.AddPackage(Package(L"TarvoPanel", L"2'1", 90));
  writer.SetPackageResult(L"Tarvo & <Audio>", 1);
  ASSERT_TRUE(writer.WriteReport(Module(), report));
  EXPECT_EQ(files.Content(report), ReadFixture("two-packages-report.xml"));
  EXPECT_EQ(files.Content(stylesheet), fixtures::ShippedStylesheet());
}

// XML 1.0 allows no control character such as 0x16, no U+FFFF and no lone surrogate such as
// 0xD800. Each must come out as U+FFFD, which is EF BF BD in UTF-8, while the tab is allowed and
// stays.
TEST_F(CCleanupReportTest, CharactersXmlCannotCarryAreWrittenAsReplacementCharacters) {
  writer.AddPackage(Package(std::wstring(L"Tarvo") + L'\x16' + L"Panel", L"1.0\uFFFF", 1));
  writer.AddPackage(Package(std::wstring(L"Tarvo") + static_cast<wchar_t>(0xD800) + L"Audio\u00E9", L"2\t1", 2));
  ASSERT_TRUE(writer.WriteReport(Module(), report));
  const std::string text = FromUtf16Le(files.Content(report));
  EXPECT_NE(text.find("<description>Tarvo\xEF\xBF\xBDPanel</description>"), std::string::npos) << text;
  EXPECT_NE(text.find("<version>1.0\xEF\xBF\xBD</version>"), std::string::npos);
  // The literal is split before "Audio" because a hex escape takes in every hex digit that
  // follows, and the A would be read as part of \xBD.
  EXPECT_NE(text.find("<description>Tarvo\xEF\xBF\xBD" "Audio\xC3\xA9</description>"), std::string::npos);
  EXPECT_NE(text.find("<version>2\t1</version>"), std::string::npos);
}

TEST_F(CCleanupReportTest, OneMachineFactEachForTheSystemSection) {
  machine.kernel.version = {6, 2, 9200, 2};
  machine.kernel.architecture = platform::kProcessorArchitectureIntel;
  // The month counts from 0 and the fourth number is the weekday: 11 is December, the 21st, a
  // Monday, at 09:05:03.
  machine.kernel.clock = {2026, 11, 21, 1, 9, 5, 3};
  ASSERT_TRUE(writer.WriteReport(Module(), report));
  const std::string text = ReportText();
  EXPECT_NE(text.find("    <time>12/21/26 09:05:03</time>\n"), std::string::npos) << text;
  EXPECT_NE(text.find("     <OS>Windows 8</OS>\n     <OSType>Windows 32 bit OS</OSType>\n"), std::string::npos);
  // No packages: both sections open and close with nothing between.
  EXPECT_NE(text.find("  <exist>\n  </exist>\n  <uninstall>\n  </uninstall>\n"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

// A second package with exactly the same name is dropped and the first version stays. Names differ
// by case, so three calls leave two packages.
TEST_F(CCleanupReportTest, PackagesByFirstNameAndResultsByStatus) {
  writer.AddPackage(Package(L"TarvoAudio", L"1", 1));
  writer.AddPackage(Package(L"TarvoAudio", L"2", 2));
  writer.AddPackage(Package(L"tarvoaudio", L"3", 3));
  ASSERT_EQ(writer.Packages().size(), 2u);
  EXPECT_EQ(writer.Packages()[0].version, L"1");
  struct Case {
    int status;
    const wchar_t* result;
  };
  for (const Case& c : {Case{1, L"Succeed"}, Case{0, L"Warn"}, Case{-1, L"Fail"}, Case{2, L"Fail"}}) {
    writer.SetPackageResult(L"TarvoAudio", c.status);
    EXPECT_EQ(writer.Packages()[0].result, c.result) << c.status;
  }
  // A result for an unknown name adds no package and touches no other one.
  writer.SetPackageResult(L"TarvoMissing", 1);
  EXPECT_EQ(writer.Packages()[1].result, L"");
}

// The clock stands at 5 March 2013, 14:07:09 while the old report is planted and a day later when
// the new one is written, so the name can only match if it comes from the file's own write time.
TEST_F(CCleanupReportTest, PreviousReportIsMovedToTheTimeItWasLastWritten) {
  machine.kernel.clock = {2013, 2, 5, 2, 14, 7, 9};
  files.PlantFile(report, "previous");
  machine.kernel.clock = {2013, 2, 6, 3, 8, 0, 0};
  ASSERT_TRUE(writer.WriteReport(Module(), report));
  EXPECT_EQ(files.Content(temp + L"\\report.xml.2013_03_05_14.07.09.xml"), "previous");
  EXPECT_NE(files.Content(report), "previous");
}

// No clock is set here, so the taken name fits only while the fixture starts at 5 March 2013,
// 14:07:09.
TEST_F(CCleanupReportTest, PreviousReportIsOverwrittenWhenItsTimeStampedNameIsTaken) {
  const std::wstring taken = temp + L"\\report.xml.2013_03_05_14.07.09.xml";
  files.PlantFile(taken, "earlier");
  files.PlantFile(report, "previous");
  ASSERT_TRUE(writer.WriteReport(Module(), report));
  EXPECT_EQ(files.Content(taken), "earlier");
  // A reverse search from position 0 can match nowhere else, so this asks whether the text begins
  // with the declaration.
  EXPECT_EQ(FromUtf16Le(files.Content(report)).rfind("<?xml version=\"1.0\"?>\n", 0), 0u);
}

TEST_F(CCleanupReportTest, PreviousReportWhoseTimeCannotBeReadIsOverwritten) {
  files.PlantFile(report, "previous");
  machine.kernel.Fail("GetFileTime", report, err::kAccessDenied);
  ASSERT_TRUE(writer.WriteReport(Module(), report));
  EXPECT_EQ(files.List(temp).size(), 3u);  // the folder, the stylesheet and the new report
  EXPECT_NE(files.Content(report), "previous");
}

// The stylesheet is created before the old report is moved, so a failure there must leave the old
// report under its own name.
TEST_F(CCleanupReportTest, StylesheetThatCannotBeCreatedMeansNoReportAndNoMove) {
  files.PlantFile(report, "previous");
  machine.kernel.Fail("StreamOpen", stylesheet, err::kAccessDenied);
  EXPECT_FALSE(writer.WriteReport(Module(), report));
  EXPECT_EQ(files.Content(report), "previous");
  EXPECT_EQ(files.List(temp).size(), 2u);
}

// By the time the report itself fails, the two earlier steps are done and are not undone: the old
// report stays under its time-stamped name.
TEST_F(CCleanupReportTest, ReportThatCannotBeCreatedFailsAfterTheStylesheetAndTheMove) {
  files.PlantFile(report, "previous");
  machine.kernel.Fail("StreamOpen", report, err::kAccessDenied);
  EXPECT_FALSE(writer.WriteReport(Module(), report));
  EXPECT_EQ(files.Content(stylesheet), fixtures::ShippedStylesheet());
  EXPECT_EQ(files.Content(temp + L"\\report.xml.2013_03_05_14.07.09.xml"), "previous");
  EXPECT_FALSE(files.Exists(report));
}

// The null module handle makes the stylesheet resource impossible to find. That alone does not
// fail the report.
TEST_F(CCleanupReportTest, MissingStylesheetResourceLeavesAnEmptyStylesheetAndWritesTheReport) {
  EXPECT_TRUE(writer.WriteReport(platform::kNullHandle, report));
  EXPECT_TRUE(files.Exists(stylesheet));
  EXPECT_EQ(files.Content(stylesheet), "");
  EXPECT_TRUE(files.Exists(report));
}

}  // namespace
