// A silent run cut off at any point, then run again: the whole program over the
// demo machine, stopped after its k-th change for every k (a copy of the machine
// taken right after that change is what a power cut or task manager leaves: the
// first k changes, files as far as they were written, nothing closed), then a
// fresh silent run over that copy. The machine it leaves must be the uninterrupted
// run's, item by item, and its log and report well formed.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "Documents.h"
#include "Machine.h"
#include "MachineDescription.h"
#include "Program.h"
#include "ProgramResources.h"
#include "ProgramState.h"
#include "SimLoad.h"
#include "text/Text.h"
#include "platform/Owners.h"

namespace {

const wchar_t kRunOnce[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t kProgramCaption[] = L"Tarvo CleanUninstall Utility";

struct Demo {
  machine::Description description;
  std::string document;
  std::string stylesheet;
};

const Demo& DemoMachine() {
  static const Demo demo = [] {
    Demo d;
    const auto parsed = machine::Parse(fixtures::ReadHostFile(TARVO_DATA_DIR "/demo-machine.txt"));
    if (!parsed.ok()) throw std::runtime_error("demo-machine.txt: " + parsed.errors.front());
    d.description = parsed.description;
    d.document = fixtures::ReadHostFile(TARVO_DATA_DIR "/ONDIXCONFIG.XML");
    d.stylesheet = fixtures::ShippedStylesheet();
    return d;
  }();
  return demo;
}

// The demo machine with the program and the engine's stylesheet laid on it.
void Load(sim::Machine& m) {
  const Demo& demo = DemoMachine();
  if (!machine::LoadIntoSim(demo.description, m).ok()) throw std::runtime_error("demo machine does not load");
  sim::PlantProgramResources(m, demo.document);
  m.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110),
                    demo.stylesheet);
}

// One process of the program: fresh program state, the mutex gone when it ends.
int RunProgram(sim::Machine& m, const std::string& tail) {
  auto guard = m.Install();
  ResetProgramState();
  const int rc = RunTarvoCleanupUtil(tail);
  m.mutexes.ProcessEnded();
  ResetProgramState();
  return rc;
}

std::string RunOnceCommand(sim::Machine& m) {
  auto guard = m.Install();
  platform::RegKey key;
  std::string data;
  std::uint32_t type = 0;
  if (platform::RegistryPort().RegOpenKeyExW(platform::kHkeyLocalMachine, kRunOnce, 0, platform::kKeyRead, key.Receive()) == 0)
    // A missing value leaves the type at 0: no command.
    (void)platform::RegistryPort().RegQueryValueExW(key.Get(), L"TarvoCleanup", type, data);
  return type == platform::kRegSz ? text::ToUtf8(text::FromUtf16Bytes(data)) : std::string();
}

// The next boot: Windows takes the RunOnce value and starts what it named. Returns its exit code,
// or -100 when the value named nothing.
int NextBoot(sim::Machine& m) {
  const std::string command = RunOnceCommand(m);
  if (command.empty()) return -100;
  {
    auto guard = m.Install();
    platform::RegKey key;
    if (platform::RegistryPort().RegOpenKeyExW(platform::kHkeyLocalMachine, kRunOnce, 0, platform::kKeyAllAccess,
                                      key.Receive()) == 0)
      (void)platform::RegistryPort().RegDeleteValueW(key.Get(), L"TarvoCleanup");
  }
  m.windowing.endedByRestart = false;
  return RunProgram(m, CommandLineTail(command));
}

std::wstring LogPath(const sim::Machine& m) { return m.files.tempPath + L"\\TarvoCleanupUtility.log"; }
std::wstring ReportPath(const sim::Machine& m) { return m.files.tempPath + L"\\report.xml"; }

// The page as the stylesheet made it: without the run's items and the rows of its error lines.
std::string PageWithoutThisRun(std::string page) {
  const std::size_t items = page.find("<div id=\"items\">");
  if (items != std::string::npos) {
    const std::size_t end = page.find("</div>\n", items);
    page.erase(items, end == std::string::npos ? std::string::npos : end + 7 - items);
  }
  for (std::size_t at; (at = page.find("<tr><td class=\"error\">")) != std::string::npos;) {
    const std::size_t end = page.find("</td></tr>\n", at);
    page.erase(at, end == std::string::npos ? std::string::npos : end + 11 - at);
  }
  return page;
}

// The lasting state but the log and the item results, whose contents differ from run to run, and the earlier reports
// moved aside (report.xml.<time>.xml): their contents are checked on their own.
std::vector<std::wstring> EndState(const sim::Machine& m) {
  const std::wstring temp = L"FILE " + sim::FoldPath(m.files.tempPath) + L"\\";
  std::vector<std::wstring> lines;
  for (const std::wstring& line : m.StateLines()) {
    const std::wstring folded = sim::FoldPath(line);
    if (folded.rfind(temp, 0) == 0) {
      const std::wstring name = folded.substr(temp.size(), folded.find(L" ATTRIBUTES ") - temp.size());
      if (name == L"TARVOCLEANUPUTILITY.LOG") {
        lines.push_back(L"file (the log)");
        continue;
      }
      // The run's items differ as its lines do: what the cut run removed, the next finds absent.
      if (name == L"REPORT.ITEMS.JSON") {
        lines.push_back(L"file (the item results)");
        continue;
      }
      // The page holds them too, and this run's error lines: the rest of it must agree.
      if (name == L"REPORT.HTML") {
        lines.push_back(line.substr(0, line.find(L" attributes ")) + L" without its items and error lines " +
                        std::to_wstring(std::hash<std::string>()(PageWithoutThisRun(
                            m.files.Content(m.files.tempPath + L"\\report.html")))));
        continue;
      }
      if (name.rfind(L"REPORT.XML.", 0) == 0 && name != L"REPORT.XML.XSL") continue;
    }
    lines.push_back(line);
  }
  return lines;
}

// What one list holds that the other does not, for a readable failure.
std::string Difference(const std::vector<std::wstring>& want, const std::vector<std::wstring>& got) {
  const std::multiset<std::wstring> a(want.begin(), want.end()), b(got.begin(), got.end());
  std::string out;
  for (const auto& line : a)
    if (b.count(line) < a.count(line)) out += "  missing: " + text::ToUtf8(line) + "\n";
  for (const auto& line : b)
    if (a.count(line) < b.count(line)) out += "  extra:   " + text::ToUtf8(line) + "\n";
  return out;
}

// The uninterrupted runs, once per process.
struct Reference {
  std::size_t changes = 0;  // the run's journal
  std::vector<std::wstring> journal;
  std::vector<std::wstring> endState;
  std::size_t packages = 0;
};

std::size_t Packages(const std::string& reportBytes);

const Reference& Uninterrupted() {
  static const Reference reference = [] {
    Reference r;
    sim::Machine m;
    Load(m);
    const std::size_t before = m.kernel.journal.size();
    if (RunProgram(m, "silent") != 0) throw std::runtime_error("the uninterrupted run failed");
    r.journal.assign(m.kernel.journal.begin() + static_cast<std::ptrdiff_t>(before), m.kernel.journal.end());
    r.changes = r.journal.size();
    r.endState = EndState(m);
    r.packages = Packages(m.files.Content(ReportPath(m)));
    return r;
  }();
  return reference;
}

// The interactive run answered OK, then Finish and Yes to the restart, then the resumed run.
const std::vector<std::wstring>& UninterruptedRestart() {
  static const std::vector<std::wstring> state = [] {
    sim::Machine m;
    Load(m);
    m.ui.answers = {platform::kIdOk, platform::kIdYes};
    m.windowing.input = {sim::SimWindowing::Click(kProgramCaption, platform::kIdOk)};
    RunProgram(m, "");
    if (m.shutdown.restarts.empty() || NextBoot(m) != 0) throw std::runtime_error("no resumed run");
    return EndState(m);
  }();
  return state;
}

// Packages of a well-formed report; 0 when it does not parse as one.
std::size_t Packages(const std::string& reportBytes) {
  pugi::xml_document doc;
  if (!doc.load_buffer(reportBytes.data(), reportBytes.size(), pugi::parse_default, pugi::encoding_utf16_le)) return 0;
  if (reportBytes.size() < 2 || static_cast<unsigned char>(reportBytes[0]) != 0xFF ||
      static_cast<unsigned char>(reportBytes[1]) != 0xFE)
    return 0;
  const auto root = doc.child("dorvenreport");
  if (!root || !root.child("resource")) return 0;
  return static_cast<std::size_t>(
      std::distance(root.child("uninstall").children("package").begin(), root.child("uninstall").children("package").end()));
}

bool IsLogLine(const std::string& line) {
  if (line.empty()) return true;
  for (const char* start : {"Info::", "Success::", "Error::", "Exception::"})
    if (line.rfind(start, 0) == 0 && line.find("::", std::char_traits<char>::length(start)) != std::string::npos)
      return true;
  // --- Start Time:Tue Mar 05 14:07:09 2013
  return line.rfind("--- Start Time:", 0) == 0 && line.size() == 15 + 24;
}

// Every line of the log is a log line, a start line or empty, ended by CR LF; answers the problems.
std::string LogProblems(const std::string& log) {
  std::string problems;
  if (!log.empty() && log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") != 0) problems += "no CR LF at the end\n";
  std::size_t at = 0, n = 0;
  while (at < log.size()) {
    std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    const std::string one = log.substr(at, end - at);
    ++n;
    if (one.find('\n') != std::string::npos || one.find('\r') != std::string::npos)
      problems += "line " + std::to_string(n) + ": a bare line break\n";
    else if (!IsLogLine(one))
      problems += "line " + std::to_string(n) + ": " + one + "\n";
    at = end + 2;
  }
  return problems;
}

std::size_t StartLines(const std::string& log) {
  std::size_t n = 0;
  for (std::size_t at = log.find("--- Start Time:"); at != std::string::npos; at = log.find("--- Start Time:", at + 1))
    ++n;
  return n;
}

// The machine as a cut after the run's k-th change leaves it (k = 0: before its first).
std::unique_ptr<sim::Machine> CutAfter(std::size_t k, const std::function<void(sim::Machine&)>& prepare,
                                       const std::string& tail) {
  sim::Machine first;
  Load(first);
  prepare(first);
  auto cut = std::make_unique<sim::Machine>();
  const std::size_t before = first.kernel.journal.size();
  bool taken = false;
  auto take = [&] {
    cut->CopyStateOf(first);
    taken = true;
  };
  if (k == 0) take();
  first.kernel.changed = [&] {
    if (!taken && first.kernel.journal.size() == before + k) take();
  };
  RunProgram(first, tail);
  first.kernel.changed = nullptr;
  if (!taken) return nullptr;
  machine::LayPrograms(DemoMachine().description, *cut, false);
  return cut;
}

void NoPreparation(sim::Machine&) {}

bool StartsWith(const std::wstring& s, const std::wstring& head) { return s.rfind(head, 0) == 0; }

// The two cuts the next run cannot finish (docs/reliability.md, Interrupted runs): what each
// leaves beyond the uninterrupted run's machine, exactly.
struct Leftover {
  std::string why;
  std::function<bool(const std::wstring& line)> isPart;
};

std::optional<Leftover> NamedLeftover(const std::vector<std::wstring>& journal, std::size_t k) {
  if (k == 0 || k >= journal.size()) return std::nullopt;
  const std::wstring& cut = journal[k - 1];
  const std::wstring& next = journal[k];
  // The driver-store package un-published, its store folder not yet taken: no INF of the
  // Windows folder names it any more, so nothing finds it as a package again.
  const std::wstring removed = L" removed ";
  if (StartsWith(cut, L"DriverPackageUninstallW ") && cut.find(L" unpublished ") != std::wstring::npos &&
      StartsWith(next, L"DriverPackageUninstallW ") && next.find(removed) != std::wstring::npos) {
    const std::wstring folder = next.substr(next.find(removed) + removed.size());
    return Leftover{"a store folder whose package was un-published", [folder](const std::wstring& line) {
                      return StartsWith(line, L"folder " + folder + L" ") || StartsWith(line, L"file " + folder + L"\\");
                    }};
  }
  // The install manager's uninstaller cut between its own two steps: its registration is gone,
  // so the next run never starts it again, and its empty parent key keeps the vendor key.
  if (StartsWith(cut, L"SHDeleteKeyW ") && StartsWith(next, L"SHDeleteKeyW ") && k >= 2 &&
      StartsWith(journal[k - 2], L"CreateProcessW ")) {
    const std::wstring parent = next.substr(std::wstring(L"SHDeleteKeyW ").size());
    return Leftover{"the install manager's uninstaller cut halfway", [parent](const std::wstring& line) {
                      return StartsWith(line, L"key ") && StartsWith(parent, line.substr(4));
                    }};
  }
  return std::nullopt;
}

class CutSilentRun : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CutSilentRun, TheNextRunFinishesItAndLeavesTheUninterruptedMachine) {
  const Reference& reference = Uninterrupted();
  const std::size_t k = GetParam();
  ASSERT_LE(k, reference.changes);
  SCOPED_TRACE(k > 0 ? "cut after: " + text::ToUtf8(reference.journal[k - 1]) : std::string("cut before the run"));
  auto machine = CutAfter(k, NoPreparation, "silent");
  ASSERT_TRUE(machine) << "the run made fewer changes than the uninterrupted one";
  const std::string logAtCut = machine->files.Content(LogPath(*machine));

  EXPECT_EQ(RunProgram(*machine, "silent"), 0);
  EXPECT_FALSE(machine->windowing.starved);

  const std::vector<std::wstring> state = EndState(*machine);
  if (const auto leftover = NamedLeftover(reference.journal, k)) {
    // Nothing lost, and nothing kept but the named leftover.
    // The report and its page say what the next run found, the leftover's component not done
    // among it, so their bytes differ from the uninterrupted run's; that both are whole is
    // checked below.
    const std::wstring temp = L"FILE " + sim::FoldPath(machine->files.tempPath) + L"\\";
    const auto isReport = [&temp](const std::wstring& line) {
      const std::wstring folded = sim::FoldPath(line);
      return StartsWith(folded, temp + L"REPORT.XML ") || StartsWith(folded, temp + L"REPORT.HTML ");
    };
    std::multiset<std::wstring> want, got;
    for (const auto& line : reference.endState)
      if (!isReport(line)) want.insert(line);
    std::size_t reports = 0;
    for (const auto& line : state) {
      if (isReport(line)) {
        ++reports;
        continue;
      }
      got.insert(line);
    }
    EXPECT_EQ(reports, 2u) << "the next run's report and page";
    std::size_t extra = 0;
    for (const auto& line : want) {
      auto it = got.find(line);
      EXPECT_TRUE(it != got.end()) << "lost: " << text::ToUtf8(line);
      if (it != got.end()) got.erase(it);
    }
    for (const auto& line : got) {
      EXPECT_TRUE(leftover->isPart(line)) << leftover->why << "; also kept: " << text::ToUtf8(line);
      ++extra;
    }
    EXPECT_GT(extra, 0u) << leftover->why << " leaves nothing: the next run finishes it now";
  } else {
    EXPECT_TRUE(state == reference.endState) << "after the cut at " << k << ":\n"
                                             << Difference(reference.endState, state);
  }

  const std::string log = machine->files.Content(LogPath(*machine));
  EXPECT_EQ(log.compare(0, logAtCut.size(), logAtCut), 0) << "the first run's lines are not kept as they were";
  EXPECT_EQ(LogProblems(log), "");
  EXPECT_EQ(StartLines(log), StartLines(logAtCut) + 1);
  EXPECT_EQ(Packages(machine->files.Content(ReportPath(*machine))), reference.packages)
      << "report.xml is not the whole report";
}

// Every cut; the sanitizer tree, many times slower, takes every TARVO_CUT_STRIDE-th, the last
// and the named ones.
std::vector<std::size_t> EveryCut() {
#ifdef TARVO_CUT_STRIDE
  const std::size_t stride = TARVO_CUT_STRIDE;
#else
  const std::size_t stride = 1;
#endif
  const Reference& reference = Uninterrupted();
  std::vector<std::size_t> cuts;
  for (std::size_t k = 0; k <= reference.changes; ++k)
    if (k % stride == 0 || k == reference.changes || NamedLeftover(reference.journal, k)) cuts.push_back(k);
  return cuts;
}

INSTANTIATE_TEST_SUITE_P(EveryChange, CutSilentRun, ::testing::ValuesIn(EveryCut()));

// A write cut midway: the file holds the first part of what the run wrote. The machine is the
// first run's at its end (every change made), with one file cut to its first `keep` bytes.
struct CutWrite {
  const char* name;
  const wchar_t* file;  // in the temporary folder
  double keep;          // the part of its bytes that stays
};

void PrintTo(const CutWrite& cut, std::ostream* os) { *os << cut.name; }

class CutWriteTest : public ::testing::TestWithParam<CutWrite> {};

TEST_P(CutWriteTest, TheNextRunReplacesWhatWasCutShort) {
  const Reference& reference = Uninterrupted();
  // Every change made and every write but the cut one: the machine at the first run's end.
  sim::Machine first;
  Load(first);
  ASSERT_EQ(RunProgram(first, "silent"), 0);
  auto machine = std::make_unique<sim::Machine>();
  machine->CopyStateOf(first);
  machine::LayPrograms(DemoMachine().description, *machine, false);
  const std::wstring path = machine->files.tempPath + L"\\" + GetParam().file;
  const std::string whole = machine->files.Content(path);
  ASSERT_FALSE(whole.empty());
  std::string part = whole.substr(0, static_cast<std::size_t>(static_cast<double>(whole.size()) * GetParam().keep));
  if (std::wstring(GetParam().file) == L"TarvoCleanupUtility.log") {
    // Into the middle of the last line.
    const std::size_t last = whole.rfind("\r\n", whole.size() - 3);
    part = whole.substr(0, last + 2 + (whole.size() - last - 4) / 2);
  }
  machine->files.PlantFile(path, part);
  const std::string logAtCut = machine->files.Content(LogPath(*machine));

  EXPECT_EQ(RunProgram(*machine, "silent"), 0);
  const std::vector<std::wstring> state = EndState(*machine);
  EXPECT_TRUE(state == reference.endState) << Difference(reference.endState, state);
  EXPECT_EQ(Packages(machine->files.Content(ReportPath(*machine))), reference.packages);
  const std::string log = machine->files.Content(LogPath(*machine));
  EXPECT_EQ(log.compare(0, logAtCut.size(), logAtCut), 0);
  if (std::wstring(GetParam().file) == L"TarvoCleanupUtility.log") {
    // The cut line stands alone; the next run's start line is whole, on a line of its own.
    const std::string partial = logAtCut.substr(logAtCut.rfind("\r\n") + 2);
    ASSERT_FALSE(partial.empty());
    EXPECT_EQ(log.compare(logAtCut.size(), 2 + 15, "\r\n--- Start Time:"), 0)
        << log.substr(logAtCut.size() - partial.size(), 80);
    EXPECT_EQ(LogProblems(log.substr(logAtCut.size())), "");
  } else {
    EXPECT_EQ(LogProblems(log), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CutWriteTest,
    ::testing::Values(CutWrite{"LogMidLine", L"TarvoCleanupUtility.log", 0},
                      CutWrite{"ReportHalfWritten", L"report.xml", 0.5},
                      CutWrite{"ReportByteOrderMarkOnly", L"report.xml", 0.0001},
                      CutWrite{"StylesheetHalfWritten", L"report.xml.xsl", 0.5},
                      CutWrite{"DocumentHalfWritten", L"ONDIXCONFIG.XML", 0.5},
                      CutWrite{"DifxApiHalfWritten", L"difxapi.dll", 0.5}),
    [](const ::testing::TestParamInfo<CutWrite>& info) { return std::string(info.param.name); });

// The restart: the interactive run wrote the RunOnce value and was cut before it asked for the
// restart; the machine goes down and the resumed run comes at the next boot.
TEST(CutBeforeRestart, TheResumedRunComesAtTheNextBootAndFinishesTheJob) {
  const std::vector<std::wstring>& want = UninterruptedRestart();
  auto interactive = [](sim::Machine& m) {
    m.ui.answers = {platform::kIdOk, platform::kIdYes};
    m.windowing.input = {sim::SimWindowing::Click(kProgramCaption, platform::kIdOk)};
  };
  // The change that wrote the value, found in the interactive run's own journal.
  std::size_t k = 0;
  {
    sim::Machine m;
    Load(m);
    interactive(m);
    const std::size_t before = m.kernel.journal.size();
    RunProgram(m, "");
    for (std::size_t i = before; i < m.kernel.journal.size(); ++i)
      if (m.kernel.journal[i].find(L"RunOnce\\TarvoCleanup") != std::wstring::npos) k = i - before + 1;
    ASSERT_GT(k, 0u);
    ASSERT_EQ(m.kernel.journal.back(), L"ExitWindowsEx");
  }
  auto machine = CutAfter(k, interactive, "");
  ASSERT_TRUE(machine);
  EXPECT_TRUE(machine->shutdown.restarts.empty());
  EXPECT_EQ(RunOnceCommand(*machine), "\"C:\\Program Files\\Tarvo\\CleanupUtility\\TarvoCleanupUtil.exe\" silent");
  const std::string logAtCut = machine->files.Content(LogPath(*machine));

  EXPECT_EQ(NextBoot(*machine), 0);
  EXPECT_EQ(RunOnceCommand(*machine), "");
  const std::vector<std::wstring> state = EndState(*machine);
  EXPECT_TRUE(state == want) << Difference(want, state);
  const std::string log = machine->files.Content(LogPath(*machine));
  EXPECT_EQ(StartLines(log), StartLines(logAtCut) + 1);
  EXPECT_NE(log.find("PerformCleanup::Entered PerformCleanup", logAtCut.size()), std::string::npos);
  EXPECT_EQ(LogProblems(log), "");
  EXPECT_GT(Packages(machine->files.Content(ReportPath(*machine))), 0u);
}

}  // namespace
