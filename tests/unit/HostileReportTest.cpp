// The report's places taken on a hostile machine: the run keeps its result, says
// in the log that the report was not written, and leaves what holds the name alone.
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace {

using enginetest::Document;
using enginetest::Entry;

const char kAppCode[] = "{8F83EC19-A06B-5E57-A2AB-D78EF320F662}";

class HostileReportTest : public enginetest::EngineTest {};

TEST_F(HostileReportTest, ReportNameTakenByAFolderIsLoggedAndTheFolderStays) {
  files.PlantFile(report + L"\\inside.txt", "kept");
  EXPECT_EQ(Run(Document("", Entry("Applications", "TarvoHelp", kAppCode, ""))), 1);
  EXPECT_EQ(LogLines().back(), "Error::CCleanup::PerformCleanup. Report not written::" + text::ToUtf8(report));
  EXPECT_TRUE(files.IsDir(report));
  EXPECT_EQ(files.Content(report + L"\\inside.txt"), "kept");
}

TEST_F(HostileReportTest, StylesheetNameTakenByAFolderMeansNoReportAndThePreviousOneStays) {
  files.PlantFile(report + L".xsl\\inside.txt", "kept");
  files.PlantFile(report, "previous");
  EXPECT_EQ(Run(Document("", Entry("Applications", "TarvoHelp", kAppCode, ""))), 1);
  EXPECT_EQ(LogLines().back(), "Error::CCleanup::PerformCleanup. Report not written::" + text::ToUtf8(report));
  EXPECT_EQ(files.Content(report), "previous");
  EXPECT_EQ(files.Content(report + L".xsl\\inside.txt"), "kept");
}

}  // namespace
