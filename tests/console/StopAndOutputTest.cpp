// Ctrl+C and Ctrl+Break stop a command at its next item with the results of what was done, and
// what the console shows: a progress line redrawn in place on a console, plain lines when the
// output is redirected, the result line alone with /quiet.
#include <gtest/gtest.h>

#include "ConsoleFixture.h"
#include "ConsoleOutput.h"
#include "ConsolePorts.h"
#include "text/Text.h"

namespace {

using consoletest::ConsoleTest;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The user presses the keys at the command's `changes`-th change once it can be stopped (its
// handler is in place: the results folder is made before).
void PressAfter(sim::Machine& m, std::size_t changes, std::uint32_t event, bool handled = true) {
  m.kernel.changed = [&m, changes, event, handled, seen = std::size_t{0}]() mutable {
    if (m.system.consoleHandlers.empty() || ++seen != changes) return;
    EXPECT_EQ(m.system.RaiseConsoleEvent(event), handled) << "at " << text::ToUtf8(m.kernel.journal.back());
  };
}

TEST_F(ConsoleTest, CtrlCStopsTheRunAtItsNextItemAndTheResultsSayWhatWasDone) {
  for (std::uint32_t event : {platform::kCtrlCEvent, platform::kCtrlBreakEvent}) {
    ConsoleTest::TearDown();
    SCOPED_TRACE(event);
    const std::wstring folder = L"C:\\Results\\stopped" + std::to_wstring(event);
    // Well into the engine's cleanup: the pre-cleanup makes about a hundred changes.
    PressAfter(machine, 200, event);
    EXPECT_EQ(Run({L"run", L"/out", folder}), 1602) << out << err;
    machine.kernel.changed = nullptr;
    EXPECT_TRUE(Has(err, "stopped by Ctrl+C or Ctrl+Break")) << err;
    const std::string items = File(folder + L"\\items.json");
    EXPECT_TRUE(Has(items, "\"exitCode\": 1602,"));
    EXPECT_TRUE(Has(items, "\"outcome\": \"removed\"")) << "what was done is recorded";
    // The handler is gone with the command.
    EXPECT_TRUE(machine.system.consoleHandlers.empty());
  }
  // The first stop left the rest of the document undone: its last component was never reached.
  EXPECT_FALSE(Has(File(L"C:\\Results\\stopped0\\items.json"), "\"key\": \"TarvoChipsetDriver64\""));
}

TEST_F(ConsoleTest, CtrlCBeforeTheCleanupRemovesNothingOfTheDocument) {
  // The first change is the document written to the temporary folder, before the install manager.
  PressAfter(machine, 1, platform::kCtrlCEvent);
  EXPECT_EQ(Run({L"run", L"/out", L"C:\\Results\\stopped"}), 1602) << out << err;
  machine.kernel.changed = nullptr;
  EXPECT_TRUE(Exists(L"C:\\Windows\\System32\\drivers\\tvdisp.sys"));
  EXPECT_TRUE(Exists(L"C:\\Program Files\\Tarvo\\Ondix\\ondix.exe"));
  EXPECT_TRUE(Has(File(L"C:\\Results\\stopped\\items.json"), "\"exitCode\": 1602,"));
}

TEST_F(ConsoleTest, CtrlCDuringAPreviewEndsItWithoutChanges) {
  PressAfter(machine, 1, platform::kCtrlCEvent);
  EXPECT_EQ(Run({L"preview", L"/out", L"C:\\Results\\preview"}), 1602) << out << err;
  machine.kernel.changed = nullptr;
  EXPECT_TRUE(ChangesBeyond(L"C:\\Results\\preview").empty());
}

TEST_F(ConsoleTest, ClosingTheConsoleIsLeftToWindows) {
  PressAfter(machine, 200, platform::kCtrlCloseEvent, false);
  EXPECT_EQ(Run({L"run", L"/out", L"C:\\Results\\run"}), 0);
  machine.kernel.changed = nullptr;
}

TEST_F(ConsoleTest, OnAConsoleTheProgressRedrawsInPlace) {
  machine.system.outputIsConsole = true;
  ASSERT_EQ(Run({L"run", L"/out", L"C:\\Results\\run"}), 0);
  EXPECT_GT(Count(out, "\ritems "), 10u) << out.substr(0, 500);
  EXPECT_EQ(Count(out, "\nitems "), 0u) << "no progress on a line of its own";
  EXPECT_TRUE(Has(out, "Step: cleanup\n"));
  // The result line starts on a clean line: the progress was wiped first.
  const std::size_t result = out.rfind("tarvoclean run: exit 0");
  ASSERT_NE(result, std::string::npos);
  EXPECT_EQ(out[result - 1], '\r');
}

TEST_F(ConsoleTest, RedirectedTheProgressIsPlainLines) {
  ASSERT_EQ(Run({L"run", L"/out", L"C:\\Results\\run"}), 0);
  EXPECT_EQ(Count(out, "\r"), 0u);
  EXPECT_TRUE(Has(out, "\nitems 0 of "));
  // A line at each tenth of the way: a log of the output stays short.
  EXPECT_LE(Count(out, "\nitems "), 12u);
  EXPECT_GE(Count(out, "\nitems "), 5u);
}

TEST_F(ConsoleTest, QuietPrintsTheResultLineAlone) {
  for (bool console : {false, true}) {
    machine.system.outputIsConsole = console;
    ASSERT_EQ(Run({L"run", L"/quiet", L"/out", L"C:\\Results\\run"}), 0);
    EXPECT_EQ(Count(out, "\n"), 1u) << out;
    EXPECT_EQ(out.rfind("tarvoclean run: exit 0: ", 0), 0u) << out;
    EXPECT_EQ(err, "");
  }
}

TEST(ConsoleOutput, AProgressLineIsWipedBeforeALineAndComesBackAfterIt) {
  sim::Machine m;
  m.system.outputIsConsole = true;
  cli::ConsoleOutput out(m.system, false);
  out.Progress(120, 874);
  out.Progress(9, 874);  // shorter: blanks cover what was longer
  out.Line("Step: cleanup");
  out.Result("done");
  EXPECT_EQ(m.system.standardOutput,
            "\ritems 120 of 874"
            "\ritems 9 of 874  "
            "\r                \rStep: cleanup\n"
            "\ritems 9 of 874"
            "\r              \rdone\n");
  EXPECT_EQ(cli::ProgressText(900, 874), "items 900 of 900") << "more met than counted";
}

}  // namespace

namespace {

TEST(ConsoleUi, ABoxIsALineOnStandardErrorAndAgreesToNothingItWasNotAsked) {
  sim::Machine m;
  cli::ConsoleUi ui(m.system);
  struct {
    std::uint32_t type;
    int answer;
  } boxes[] = {{platform::kMbOk | platform::kMbIconWarning, platform::kIdOk},
               {platform::kMbOkCancel, platform::kIdOk},
               {platform::kMbYesNo, platform::kIdNo}};
  for (const auto& box : boxes) EXPECT_EQ(ui.MessageBoxW(platform::kNullHandle, L"Text", L"Caption", box.type), box.answer);
  EXPECT_EQ(m.system.standardError, "Caption: Text\nCaption: Text\nCaption: Text\n");
  EXPECT_EQ(m.system.standardOutput, "");
}

}  // namespace
