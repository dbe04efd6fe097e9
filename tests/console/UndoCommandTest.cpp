// tarvoclean run writes the undo bundle of the demo machine into its results, and restore puts
// back what it holds: the machine equals the one before the run for every registry, file,
// folder, service and driver-package item (products and processes cannot come back, and are
// listed as such); a bundle with one changed byte is refused; /noundo writes none.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "ConsoleFixture.h"
#include "text/Text.h"

namespace {

using consoletest::ConsoleTest;

const wchar_t kResults[] = L"C:\\Results\\run";
const wchar_t kBundle[] = L"C:\\Results\\run\\undo";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines only one side holds, each marked "-" (before only) or "+" (now only).
std::vector<std::string> Difference(std::vector<std::wstring> before, std::vector<std::wstring> now) {
  std::sort(before.begin(), before.end());
  std::sort(now.begin(), now.end());
  std::vector<std::wstring> gone, added;
  std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(gone));
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
  std::vector<std::string> out;
  for (const std::wstring& l : gone) out.push_back("- " + text::ToUtf8(l));
  for (const std::wstring& l : added) out.push_back("+ " + text::ToUtf8(l));
  return out;
}

const wchar_t kInfFolder[] = L"file C:\\Windows\\INF\\oem";

class UndoCommandTest : public ConsoleTest {
 protected:
  // The machine's lasting state but for what cannot come back (products, processes, and the
  // install manager's registration, which its own uninstaller takes, and a product's registration
  // under Uninstall, which msiexec takes with the product), the results folder, the log
  // and the report the run leaves in the temporary folder. A published INF counts by its bytes:
  // the store names a package added back with the lowest free oemN.inf, as Windows does.
  std::vector<std::wstring> State() const {
    std::vector<std::wstring> lines;
    const std::wstring temp = machine.files.tempPath;
    for (const std::wstring& l : machine.StateLines()) {
      if (l.rfind(L"product ", 0) == 0 || l.rfind(L"process ", 0) == 0 || l.find(L"C:\\Results") != std::wstring::npos ||
          l.find(temp) != std::wstring::npos || l.find(L"Kelby Technologies\\Install") != std::wstring::npos ||
          l.find(L"\\CurrentVersion\\Uninstall\\{") != std::wstring::npos)
        continue;
      if (l.rfind(kInfFolder, 0) == 0)
        lines.push_back(L"published INF" + l.substr(l.find(L" attributes ")));
      else
        lines.push_back(l);
    }
    return lines;
  }
};

TEST_F(UndoCommandTest, RestoreGivesTheDemoMachineBackButForWhatCannotComeBack) {
  const std::vector<std::wstring> before = State();
  ASSERT_EQ(Run({L"run", L"/out", kResults}), 0) << out << err;
  EXPECT_TRUE(Has(out, "undo: ")) << out;
  EXPECT_TRUE(Has(out, "tarvoclean restore \"C:\\Results\\run\\undo\" puts them back")) << out;
  EXPECT_TRUE(Exists(std::wstring(kBundle) + L"\\manifest.txt"));
  EXPECT_TRUE(Exists(std::wstring(kBundle) + L"\\undo.reg"));
  ASSERT_NE(State(), before);

  ASSERT_EQ(Run({L"restore", kBundle}), 0) << out << err;
  EXPECT_EQ(err, "");
  EXPECT_FALSE(Has(out, "not restored: ")) << out;
  EXPECT_TRUE(Has(out, "restored: file ")) << out;
  EXPECT_TRUE(Has(out, "restored: registry-key ")) << out;
  EXPECT_TRUE(Has(out, "cannot come back: product ")) << out;
  EXPECT_TRUE(Has(out, "tarvoclean restore: exit 0: ")) << out;
  for (const std::string& line : Difference(before, State())) ADD_FAILURE() << "differs after restore: " << line;

  // A second restore finds everything in place: nothing to replace, nothing refused.
  EXPECT_EQ(Run({L"restore", kBundle}), 0) << out;
}

TEST_F(UndoCommandTest, ABundleWithOneChangedByteIsRefusedAndNothingRestored) {
  ASSERT_EQ(Run({L"run", L"/out", kResults}), 0) << out << err;
  const std::wstring reg = std::wstring(kBundle) + L"\\undo.reg";
  std::string bytes = File(reg);
  ASSERT_GT(bytes.size(), 100u);
  bytes[100] = static_cast<char>(bytes[100] ^ 0x20);
  machine.files.PlantFile(reg, bytes);
  const std::vector<std::wstring> after = State();
  EXPECT_EQ(Run({L"restore", kBundle, L"/force"}), 87);
  EXPECT_TRUE(Has(err, "the bundle is refused, nothing was restored: C:\\Results\\run\\undo\\undo.reg does not match")) << err;
  EXPECT_TRUE(Has(out, "tarvoclean restore: exit 87")) << out;
  EXPECT_EQ(State(), after);
}

TEST_F(UndoCommandTest, NoUndoWritesNoBundleAndASmallBoundListsWhatItDidNotSave) {
  ASSERT_EQ(Run({L"run", L"/out", L"C:\\Results\\plain", L"/noundo"}), 0) << out << err;
  EXPECT_FALSE(Exists(L"C:\\Results\\plain\\undo"));
  EXPECT_FALSE(Has(out, "undo: "));
}

TEST_F(UndoCommandTest, APastTheBoundItemIsRemovedAndRestoreSaysItWasNotSaved) {
  ASSERT_EQ(Run({L"run", L"/out", kResults, L"/undo-max", L"0"}), 0) << out << err;
  EXPECT_FALSE(Exists(L"C:\\Program Files\\Tarvo\\Control Centre\\tvcc.exe"));  // removed all the same
  EXPECT_TRUE(Has(out, " not saved, ")) << out;
  EXPECT_EQ(Run({L"restore", kBundle}), 1);
  EXPECT_TRUE(Has(out, "not restored: file C:\\Program Files\\Tarvo\\Control Centre\\tvcc.exe: not saved by the run: "
                       "past the bundle's size bound of 0 bytes"))
      << out;
  EXPECT_FALSE(Exists(L"C:\\Program Files\\Tarvo\\Control Centre\\tvcc.exe"));
}

TEST_F(UndoCommandTest, AMissingBundleIsRefused) {
  EXPECT_EQ(Run({L"restore", L"C:\\NoSuchBundle"}), 87);
  EXPECT_TRUE(Has(err, "C:\\NoSuchBundle\\manifest.txt could not be read (")) << err;
}

}  // namespace
