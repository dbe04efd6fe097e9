// The front end's progress lines, read from a run's log as it grows.
#include <gtest/gtest.h>

#include "RunProgress.h"

namespace {

// Feeds a sample log to one RunProgress and compares all the lines it returns, then checks the
// closing sentence for each result code. Joined turns each returned list into text with a newline
// after every line, so an empty list adds nothing and the results of successive Feed calls can
// simply be appended before the one comparison.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(RunProgress, OneLinePerStepAndComponent) {
  const std::string log =
      "\r\n03/05/13 14:07:09 TarvoCleanupUtil started\r\n\r\n"
      "Info::Main::ONDIXCONFIGXML Path is:C:\\Temp\\\\ONDIXCONFIG.XML\r\n"
      "Info::Main::Ondix Exists\r\n"
      "Info::CommonHelperUtility::LaunchExeByCreateProcess::exit code 0\r\n"
      "Success::Main::Ondix Removed Successfully\r\n"
      "Info::DriverHelperUtility::IsDriverInstalled::Path file exists\r\n"
      "Info::DriverHelperUtility::UnInstallDriver. INFFile Path is: ::C:\\windows\\inf\\oem13.inf\r\n"
      "Success::DriverHelperUtility::UnInstallDriver::Driver uninstalled Sucessfully\r\n"
      "Info::Main::Added ({4D36E96C-E325-11CE-BFC1-08002BE10318}) to InBox Driver List\n\r\n"
      "Info::StandaloneHelperUtility::DoesStandaloneInstallersExist. ProductCode is::{F6A7}\r\n"
      "Info::StandaloneHelperUtility::RemoveStandaloneInstallers::C:\\windows\\system32\\msiexec.exe /x {F6A7} /qn\r\n"
      "Success::StandaloneHelperUtility::RemoveStandaloneInstallers::Sucessfully Removed the MSI\r\n"
      "Info::PerformCleanup::Entered PerformCleanup\r\n"
      "Info::CCleanup::PerformCleanup. Performing Cleanup for Component::TarvoControlCentre\r\n"
      "Info::CDeleteFiles::DeleteTarvoFiles::Entered\r\n"
      "Error::CDeleteFiles::DeleteeachFile::held\r\n"
      "Info::CCleanupHelper::IsthisInBoxDriver. InboxDriverName is::TarvoAudioDriver\r\n"
      "Info::CCleanup::PerformCleanup. Performing Cleanup for Component::TarvoDisplayDriver\r\n";
  // One object must serve both Feed calls, because it carries what was already read and which step
  // is current from one call to the next.
  frontend::RunProgress progress;
  // Fed in two pieces, cut inside a line: each line is read once, when it is whole.
  const std::size_t cut = log.find("Ondix Removed") + 4;
  // The cut falls four characters into "Ondix Removed", so this piece ends in
  // "Success::Main::Ondi". That unfinished line must give no output yet.
  std::string printed = Joined(progress.Feed(log.substr(0, cut)));
  // The second call gets the whole log again, not just the rest. A reader that started over would
  // print the first steps twice, and one that skipped the cut line would lose "removed by its
  // uninstaller".
  printed += Joined(progress.Feed(log));
  // A step heading appears once, before its first detail. Log lines such as "exit code 0" and
  // "DeleteTarvoFiles::Entered" leave no text of their own, while an error is indented below the
  // component being cleaned.
  EXPECT_EQ(printed,
            "Run started: 03/05/13 14:07:09 TarvoCleanupUtil started\n"
            "Step: payload\n"
            "  configuration document written: C:\\Temp\\\\ONDIXCONFIG.XML\n"
            "Step: install manager\n"
            "  found; running its uninstaller\n"
            "  removed by its uninstaller\n"
            "Step: installed drivers\n"
            "  a driver of the document is installed\n"
            "Step: driver packages\n"
            "  uninstalling C:\\windows\\inf\\oem13.inf\n"
            "  uninstalled\n"
            "Step: in-box drivers\n"
            "  Added ({4D36E96C-E325-11CE-BFC1-08002BE10318}) to InBox Driver List\n"
            "Step: standalone products\n"
            "  installed: {F6A7}\n"
            "  running C:\\windows\\system32\\msiexec.exe /x {F6A7} /qn\n"
            "  removed\n"
            "Step: cleanup\n"
            "  component TarvoControlCentre\n"
            "    Error in CDeleteFiles::DeleteeachFile: held\n"
            "  component TarvoAudioDriver: skipped, its class has an in-box driver\n"
            "  component TarvoDisplayDriver\n");
}

// The code is not a process exit code: 1 is full success, 0 is success with warnings and -1 is
// failure. A value outside these three, here 2, gives an empty sentence.
TEST(RunProgress, FinishSentences) {
  EXPECT_EQ(frontend::FinishSentence(1), "The TarvoCleanupUtility has successfully completed.");
  EXPECT_EQ(frontend::FinishSentence(0), "The TarvoCleanupUtility has completed with warnings.");
  EXPECT_EQ(frontend::FinishSentence(-1), "The TarvoCleanupUtility has not completed successfully.");
  EXPECT_EQ(frontend::FinishSentence(2), "");
}

}  // namespace
