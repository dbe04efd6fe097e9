// tarvo-sim-run: the whole of TarvoCleanupUtil over a simulated machine loaded
// from a machine description. It answers the program's questions from its
// flags (or asks the terminal, when it is one), prints one progress line per
// step and component as the run's log grows, the finish sentence, and what
// was removed and what was kept and why; the log, the report and its page go
// into the folder the user names.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>
#include <algorithm>
#include <string>

#include "Inventory.h"
#include "Machine.h"
#include "MachineDescription.h"
#include "ParseXML.h"
#include "Program.h"
#include "ProgramResources.h"
#include "ProgramState.h"
#include "RunProgress.h"
#include "SimLoad.h"
#include "Summary.h"
#include "common/ItemResults.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "platform/Owners.h"
#include "preview/Preview.h"
#include "platform/Ui.h"

namespace {

constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;

struct Options {
  std::string description;
  std::string document = TARVO_SOURCE_DIR "/data/ONDIXCONFIG.XML";
  std::string out;
  bool silent = false;
  std::string consent;  // "ok", "cancel" or empty: ask the terminal, or ok
  std::string restart;  // "yes", "no" or empty: ask the terminal, or no
  bool viewReport = false;
  bool preview = false;  // the silent run through the preview: nothing on the machine changes
};

constexpr const char* kUsage =
    "usage: tarvo-sim-run [--silent | --preview] [--consent ok|cancel] [--restart yes|no] [--view-report]\n"
    "                     [--document CONFIG.XML] --out FOLDER DESCRIPTION\n";

constexpr const char* kHelp =
    "Runs the whole of TarvoCleanupUtil over a simulated Windows machine loaded from\n"
    "DESCRIPTION (a machine description, docs/machine-description.md; data/demo-machine.txt\n"
    "is the demo installation), prints a line per step and component as the run goes, the\n"
    "finish sentence, and what was removed and what was kept and why.\n"
    "\n"
    "  --out FOLDER          where the run's files go: TarvoCleanupUtility.log, report.xml,\n"
    "                        report.xml.xsl, report.html, report.items.json, console.txt (what the\n"
    "                        program printed),\n"
    "                        inventory-before.txt, inventory-after.txt and summary.txt (needed)\n"
    "  --silent              run as `TarvoCleanupUtil silent`: no consent box, no finish dialog\n"
    "  --preview             the silent run through the preview (copy-on-write ports): prints\n"
    "                        every change it would make (\"change: ...\") and every program it\n"
    "                        would start (\"would run: ...\"); the machine stays as it was, but\n"
    "                        for the run's log and the preview's scratch folder\n"
    "  --consent ok|cancel   the answer to the consent box of an interactive run (cancel: the\n"
    "                        cleanup does not run); without it a terminal is asked, else ok\n"
    "  --restart yes|no      the answer to Finish's restart question (yes: the machine restarts\n"
    "                        and the resumed silent run from RunOnce follows); without it a\n"
    "                        terminal is asked, else no\n"
    "  --view-report         press View Report in the finish dialog before Finish\n"
    "  --document CONFIG.XML the configuration document the program carries (default: the\n"
    "                        shipped data/ONDIXCONFIG.XML)\n"
    "  --help, -h            this text\n"
    "\n"
    "Exit code: the program's own (0 for every normal end), or 2 when the command line, the\n"
    "description or the document cannot be used; 3 when a preview changed the machine.\n";

int Fail(const std::string& why) {
  std::fprintf(stderr, "tarvo-sim-run: %s\n", why.c_str());
  return 2;
}

int Usage(const std::string& why) {
  std::fprintf(stderr, "tarvo-sim-run: %s\n%s(tarvo-sim-run --help explains every option)\n", why.c_str(),
               kUsage);
  return 2;
}

bool ReadHostFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Sends the process's standard output to a file while it lives; the front end's own lines go to
// the terminal all the same.
class ConsoleToFile {
 public:
  explicit ConsoleToFile(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    FILE* target = std::fopen(file.c_str(), "w");
    if (saved_ < 0 || target == nullptr) return;
    dup2(fileno(target), STDOUT_FILENO);
    std::fclose(target);
    terminal = fdopen(dup(saved_), "w");
  }
  ~ConsoleToFile() {
    std::fflush(stdout);
    if (terminal) std::fclose(terminal);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
  }
  ConsoleToFile(const ConsoleToFile&) = delete;
  ConsoleToFile& operator=(const ConsoleToFile&) = delete;
  static inline FILE* terminal = nullptr;  // where the front end prints while the console is taken

 private:
  int saved_ = -1;
};

FILE* Terminal() { return ConsoleToFile::terminal ? ConsoleToFile::terminal : stdout; }

// Prints the progress lines the log has gained since the last call.
class ProgressPrinter {
 public:
  explicit ProgressPrinter(sim::Machine& m) : machine_(m) {}
  void Flush() {
    for (const auto& line : progress_.Feed(machine_.files.Content(LogFilePath())))
      std::fprintf(Terminal(), "%s\n", line.c_str());
    std::fflush(Terminal());
  }

 private:
  sim::Machine& machine_;
  frontend::RunProgress progress_;
};

// The program's message boxes: shown on the terminal, answered from the flags or by the user.
class AnsweringUi : public platform::Ui {
 public:
  AnsweringUi(const Options& o, ProgressPrinter& progress) : options_(o), progress_(progress) {}

  int MessageBoxW(platform::Handle, const std::wstring& text, const std::wstring& caption,
                  std::uint32_t type) override {
    progress_.Flush();
    std::fprintf(Terminal(), "[box] %s: %s\n", text::ToUtf8(caption).c_str(), text::ToUtf8(text).c_str());
    const std::uint32_t buttons = type & 0xF;
    int answer = kIdOk;
    if (buttons == 1)
      answer = Ask(options_.consent, "ok", "cancel", kIdOk, kIdCancel);  // MB_OKCANCEL
    else if (buttons == 4)
      answer = Ask(options_.restart, "yes", "no", kIdYes, kIdNo);  // MB_YESNO
    std::fprintf(Terminal(), "[answer] %s\n", answer == kIdOk       ? "OK"
                                 : answer == kIdCancel ? "Cancel"
                                 : answer == kIdYes    ? "Yes"
                                                       : "No");
    return answer;
  }

 private:
  static int Ask(const std::string& given, const char* first, const char* second, int firstId, int secondId) {
    if (given == first) return firstId;
    if (given == second) return secondId;
    // Without a flag or a terminal: go on with the cleanup, and do not restart.
    if (!isatty(STDIN_FILENO)) return firstId == kIdYes ? secondId : firstId;
    for (;;) {
      std::fprintf(Terminal(), "answer %s or %s: ", first, second);
      std::fflush(Terminal());
      std::string line;
      if (!std::getline(std::cin, line)) return secondId;
      if (line == first) return firstId;
      if (line == second) return secondId;
    }
  }
  const Options& options_;
  ProgressPrinter& progress_;
};

// The command the program left in RunOnce for the resumed run; empty when none.
std::string RunOnceCommand(sim::Machine&, const std::wstring& runOnce) {
  platform::RegKey key;
  if (platform::RegistryPort().RegOpenKeyExW(platform::kHkeyLocalMachine, runOnce, 0, platform::kKeyRead,
                                             key.Receive()) != 0)
    return {};
  std::uint32_t type = 0;
  std::string data;
  if (platform::RegistryPort().RegQueryValueExW(key.Get(), L"TarvoCleanup", type, data) != 0) return {};
  return text::ToUtf8(text::FromUtf16Bytes(data));
}

bool CopyOut(sim::Machine& m, const std::wstring& file, const std::filesystem::path& folder) {
  const std::wstring path = m.files.tempPath + file;
  if (!m.files.Exists(path)) return false;
  std::ofstream(folder / text::ToUtf8(file), std::ios::binary) << m.files.Content(path);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The option's value, which must be one of `allowed` when that is given; the message names
    // the option and the value it was given.
    std::string why;
    auto value = [&](std::string& into, const char* first = nullptr, const char* second = nullptr) {
      if (i + 1 >= argc) {
        why = a + " needs a value" + (first ? std::string(" (") + first + " or " + second + ")" : std::string());
        return false;
      }
      into = argv[++i];
      if (first && into != first && into != second) {
        why = a + " takes " + first + " or " + second + ", not \"" + into + "\"";
        return false;
      }
      return true;
    };
    if (a == "--help" || a == "-h") {
      std::printf("%s\n%s", kUsage, kHelp);
      return 0;
    }
    if (a == "--silent")
      o.silent = true;
    else if (a == "--preview")
      o.preview = o.silent = true;
    else if (a == "--view-report")
      o.viewReport = true;
    else if (a == "--consent" || a == "--restart" || a == "--document" || a == "--out") {
      const bool ok = a == "--consent"    ? value(o.consent, "ok", "cancel")
                      : a == "--restart"  ? value(o.restart, "yes", "no")
                      : a == "--document" ? value(o.document)
                                          : value(o.out);
      if (!ok) return Usage(why);
    } else if (!a.empty() && a[0] == '-')
      return Usage("unknown option \"" + a + "\"");
    else if (o.description.empty())
      o.description = a;
    else
      return Usage("one description only: \"" + o.description + "\", then \"" + a + "\"");
  }
  if (o.description.empty() || o.out.empty()) return Usage("a description and --out FOLDER are needed");

  std::string descriptionText, document;
  if (!ReadHostFile(o.description, descriptionText)) return Fail("cannot read \"" + o.description + "\"");
  if (!ReadHostFile(o.document, document)) return Fail("cannot read \"" + o.document + "\"");
  const machine::ParseResult parsed = machine::Parse(descriptionText);
  for (const auto& e : parsed.errors) std::fprintf(stderr, "%s: %s\n", o.description.c_str(), e.c_str());
  if (!parsed.ok()) return 2;
  const machine::Description& d = parsed.description;

  sim::Machine m;
  const machine::SimLoadResult loaded = machine::LoadIntoSim(d, m);
  for (const auto& e : loaded.errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!loaded.ok()) return 2;
  sim::PlantProgramResources(m, document);
  // The engine's stylesheet, as Cleanup.dll carries it.
  std::string stylesheet;
  if (ReadHostFile(TARVO_SOURCE_DIR "/data/report.xsl", stylesheet))
    m.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110),
                      stylesheet);
  std::printf("Machine: %s: Windows %u.%u, %s, %zu items\n", o.description.c_str(), d.major, d.minor,
              d.x64 ? "x64" : "x86", d.items.size());

  ProgressPrinter progress(m);
  AnsweringUi ui(o, progress);
  platform::Platform ports = m.Ports();
  ports.ui = &ui;
  const machine::Places places = machine::SimPlaces(m);
  // A preview writes the log for real (the progress lines read it) and copies the report it
  // loads for the page into its scratch folder; nothing else reaches the machine.
  const std::wstring scratch = m.files.tempPath + L"TarvoPreview";
  const std::vector<std::wstring> machineBefore = m.StateLines();
  std::unique_ptr<preview::Preview> pv;
  std::wstring logPath;
  {
    platform::ScopedPlatform machineOnly(ports);
    logPath = LogFilePath();
  }
  if (o.preview) {
    preview::Options options{{logPath}, {scratch}, {}};
    // The install manager's uninstaller takes its registration away, as the machine's own does
    // (machine::LayPrograms).
    if (d.installManager) {
      const std::wstring key = machine::InstallManagerKey(d.x64);
      options.uninstallers.push_back({d.installManager->folder + machine::InstallManagerUninstaller(d.x64), {key},
                                      {key.substr(0, key.find_last_of(L'\\'))}});
    }
    pv = std::make_unique<preview::Preview>(ports, std::move(options));
  }
  platform::ScopedPlatform guard(pv ? pv->Ports() : ports);
  std::vector<machine::InventoryLine> before, after;
  std::map<std::wstring, std::string> previewFiles;
  int rc = 0;
  {
    before = machine::TakeInventory(d, places, {});
    // The finish dialog is answered as a user would: View Report first when asked, then Finish.
    const std::wstring finishCaption = L"Tarvo CleanUninstall Utility";
    if (o.viewReport) m.windowing.input.push_back(sim::SimWindowing::Click(finishCaption, 1000));
    m.windowing.input.push_back(sim::SimWindowing::Click(finishCaption, kIdOk));
    std::printf("Run: TarvoCleanupUtil%s%s\n", o.silent ? " silent" : " (interactive)", pv ? ", through the preview" : "");
    ResetProgramState();
    // Through the preview a removal that went through is one the run would make.
    results::CurrentRecord().preview = pv != nullptr;
    {
      // What the program writes to its console (the registry removal lists the user hives it
      // searches) goes to a file of its own, so that the progress lines stay readable.
      ConsoleToFile console(std::filesystem::path(o.out) / "console.txt");
      rc = RunTarvoCleanupUtil(o.silent ? "silent" : "");
      progress.Flush();
      // A granted restart runs what the machine's RunOnce key names, once, and takes the value.
      const std::wstring runOnce = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
      std::string command;
      if (!m.shutdown.restarts.empty() &&
          (command = RunOnceCommand(m, runOnce)).size() > 0) {
        std::fprintf(Terminal(), "Windows restarts; RunOnce starts: %s\n", command.c_str());
        platform::RegKey key;
        if (platform::RegistryPort().RegOpenKeyExW(platform::kHkeyLocalMachine, runOnce, 0, platform::kKeyAllAccess,
                                                   key.Receive()) == 0)
          // The value may be gone already.
          (void)platform::RegistryPort().RegDeleteValueW(key.Get(), L"TarvoCleanup");
        ResetProgramState();
        rc = RunTarvoCleanupUtil(CommandLineTail(command));
        progress.Flush();
      }
    }
    after = machine::TakeInventory(d, places, {});
    // What the run wrote, read as the preview sees it (only the log is on the machine).
    if (pv)
      for (const wchar_t* file : {L"report.xml", L"report.xml.xsl", L"report.html", L"report.items.json"}) {
        const std::wstring path = m.files.tempPath + file;
        platform::FileHandle h(platform::FileSystemPort().CreateFileW(path, platform::kGenericRead,
                                                                      platform::kFileShareRead,
                                                                      platform::kOpenExisting, 0));
        std::string bytes;
        if (h && platform::FileSystemPort().ReadFile(h.Get(), bytes)) previewFiles[file] = bytes;
      }
  }
  int changed = 0;
  if (pv) {
    for (const std::wstring& line : pv->Changes()) std::printf("change: %s\n", text::ToUtf8(line).c_str());
    for (const std::wstring& line : pv->WouldRun()) std::printf("would run: %s\n", text::ToUtf8(line).c_str());
    // The machine is as it was, but for the log and the scratch folder.
    auto lasting = [&](std::vector<std::wstring> lines) {
      std::vector<std::wstring> kept;
      for (const std::wstring& line : lines)
        if (line.find(logPath) == std::wstring::npos && line.find(scratch) == std::wstring::npos)
          kept.push_back(line);
      return kept;
    };
    const std::vector<std::wstring> was = lasting(machineBefore), is = lasting(m.StateLines());
    for (const std::wstring& line : was)
      if (std::find(is.begin(), is.end(), line) == is.end())
        ++changed, std::printf("Machine changed: gone or altered: %s\n", text::ToUtf8(line).c_str());
    for (const std::wstring& line : is)
      if (std::find(was.begin(), was.end(), line) == was.end())
        ++changed, std::printf("Machine changed: new: %s\n", text::ToUtf8(line).c_str());
    std::printf("Preview: %zu changes, %zu programs it would run; %s\n", pv->Changes().size(), pv->WouldRun().size(),
                changed ? "the machine changed" : "the machine is unchanged by the preview");
  }
  const std::string log = m.files.Content(LogFilePath());
  const bool cleaned = log.find("::PerformCleanup::Entered PerformCleanup") != std::string::npos;
  std::printf("Exit code: %d\n", rc);
  if (cleaned)
    std::printf("Result: %s\n", frontend::FinishSentence(CleanupResult).c_str());
  else
    std::printf("Result: the cleanup did not run\n");
  for (const auto& opened : m.shell.requests)
    std::printf("Opened with the shell: %s %s\n", text::ToUtf8(opened.file).c_str(),
                text::ToUtf8(opened.parameters).c_str());
  if (!m.shutdown.restarts.empty()) std::printf("Windows restarts (the program asked for it)\n");

  // The run's files, then what happened to each item and why.
  std::filesystem::create_directories(o.out);
  const std::filesystem::path out(o.out);
  for (const wchar_t* file :
       {L"TarvoCleanupUtility.log", L"report.xml", L"report.xml.xsl", L"report.html", L"report.items.json"})
    if (!pv || !previewFiles.count(file)) CopyOut(m, file, out);
  for (const auto& [file, bytes] : previewFiles) std::ofstream(out / text::ToUtf8(file), std::ios::binary) << bytes;
  std::ofstream(out / "inventory-before.txt") << machine::FormatInventory(before);
  std::ofstream(out / "inventory-after.txt") << machine::FormatInventory(after);
  std::string summary;
  {
    // The run deletes its copy of the document when it finishes; the summary reads its own.
    const std::wstring copy = L"C:\\tarvo-sim-run\\ONDIXCONFIG.XML";
    m.files.PlantFile(copy, document);
    CParseXML parser;
    if (parser.LoadXML(copy)) {
      const std::string report =
          pv ? previewFiles[L"report.xml"] : m.files.Content(m.files.tempPath + L"report.xml");
      const machine::RunRecord record{d.major, d.minor, log,
                                      report.empty() ? std::string() : machine::ReportText(report)};
      const auto entries = machine::ReadDocument(parser);
      summary = machine::FormatSummary(machine::Summarize(d, before, after, entries, record), entries, record);
    }
  }
  std::printf("\n%s", summary.c_str());
  std::ofstream(out / "summary.txt") << summary;
  std::printf("\nlog:    %s\n", (out / "TarvoCleanupUtility.log").c_str());
  if (std::filesystem::exists(out / "report.xml")) std::printf("report: %s\n", (out / "report.xml").c_str());
  if (std::filesystem::exists(out / "report.html")) std::printf("page:   %s\n", (out / "report.html").c_str());
  return changed ? 3 : rc;
}
