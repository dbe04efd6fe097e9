#include "Commands.h"

#include <memory>
#include <optional>

#include "CleanupRun.h"
#include "CommandLine.h"
#include "ConsoleOutput.h"
#include "ConsolePorts.h"
#include "ExitCodes.h"
#include "MainWindow.h"
#include "OndixHelperUtility.h"
#include "ParseXML.h"
#include "ProgramState.h"
#include "ResultsFolder.h"
#include "RunProgress.h"
#include "Usage.h"
#include "common/ItemResults.h"
#include "common/ItemsJson.h"
#include "common/LogFile.h"
#include "platform/Platform.h"
#include "preview/Preview.h"
#include "removal/ProtectedLocations.h"
#include "text/Text.h"
#include "undo/Recorder.h"
#include "undo/Restore.h"

namespace cli {
namespace {

// What the document configures, for the progress line: every entry of the engine, and the
// pre-cleanup's install manager, products and device drivers. A count, not a promise: a
// placeholder or a star can stand for more than one item.
const wchar_t kConfiguredEntries[] =
    L"//RVAL | //FILE | //DIRECTORY | //SERVICES/* | //PROCESSES/* | //Applications | //Drivers";

std::size_t ConfiguredItems(const std::wstring& documentPath) {
  CParseXML document;
  if (!document.LoadXML(documentPath)) return 0;
  return 1 + document.GetNodeValues(kConfiguredEntries).size();
}

std::size_t RecordedItems(const results::Record& record) {
  std::size_t n = record.preCleanup.size();
  for (const results::Component& component : record.components) n += component.items.size();
  return n;
}

// Ctrl+C and Ctrl+Break stop the run at its next item; closing the console is left to Windows.
bool OnConsoleEvent(std::uint32_t ctrlType) {
  if (ctrlType != platform::kCtrlCEvent && ctrlType != platform::kCtrlBreakEvent) return false;
  results::RequestStop();
  return true;
}

// The handler for the command's life.
class StopOnCtrlC {
 public:
  explicit StopOnCtrlC(platform::System& system) : system_(system) {
    added_ = system_.SetConsoleCtrlHandler(OnConsoleEvent, true);
  }
  ~StopOnCtrlC() {
    if (added_) (void)system_.SetConsoleCtrlHandler(OnConsoleEvent, false);
  }
  StopOnCtrlC(const StopOnCtrlC&) = delete;
  StopOnCtrlC& operator=(const StopOnCtrlC&) = delete;
  bool added() const { return added_; }

 private:
  platform::System& system_;
  bool added_ = false;
};

// The run's steps and count, from the lines it writes to the log.
class LogToConsole {
 public:
  LogToConsole(ConsoleOutput& out, const results::Record& record) : out_(out), record_(record) {
    SetLogObserver([this](const std::wstring& level, const std::wstring& context, const std::wstring& message) {
      Seen(level, context, message);
    });
  }
  ~LogToConsole() { SetLogObserver(nullptr); }
  LogToConsole(const LogToConsole&) = delete;
  LogToConsole& operator=(const LogToConsole&) = delete;

  std::size_t configured = 0;

 private:
  void Seen(const std::wstring& level, const std::wstring& context, const std::wstring& message) {
    lines_ += text::ToUtf8(level + L"::" + context + L"::" + message) + "\n";
    for (const std::string& line : steps_.Feed(lines_)) out_.Line(line);
    const std::size_t done = RecordedItems(record_);
    if (configured > 0 && done != shown_) {
      shown_ = done;
      out_.Progress(done, configured);
    }
  }

  ConsoleOutput& out_;
  const results::Record& record_;
  frontend::RunProgress steps_;
  std::string lines_;
  std::size_t shown_ = static_cast<std::size_t>(-1);
};

// "registry-key HKEY_LOCAL_MACHINE\SOFTWARE\Tarvo (code 5)".
std::string ItemLine(const results::Item& item) {
  std::string line = text::ToUtf8(results::KindName(item.kind)) + " " +
                     text::ToUtf8(item.target.empty() ? item.entry : item.target);
  if (!item.reason.empty()) line += ": " + text::ToUtf8(item.reason);
  if (item.code != 0) line += " (code " + std::to_string(item.code) + ")";
  return line;
}

std::string CountsText(const results::Record& record) {
  const results::Counts counts = results::CountsOf(record);
  std::string out;
  for (results::Outcome outcome : results::kAllOutcomes) {
    if (counts.Of(outcome) == 0) continue;
    out += (out.empty() ? "" : ", ") + std::to_string(counts.Of(outcome)) + " " +
           text::ToUtf8(results::OutcomeName(outcome));
  }
  return out.empty() ? "no items" : out;
}

// This run's part of the log: from its start line to the end.
std::string RunPartOfLog(const std::string& log, const std::wstring& startLine) {
  if (startLine.empty()) return {};
  const std::size_t at = log.rfind(text::ToUtf8(startLine));
  return at == std::string::npos ? std::string() : log.substr(at);
}

struct Outcome {
  int exitCode = kExitCouldNotRun;
  std::string why;  // for an exit code other than the record's: what happened
  std::vector<std::wstring> wouldRun;
  std::string report, page;
  bool haveReport = false, havePage = false;
  std::string undo;  // run: what the undo bundle holds, one line
};

// The undo bundle's line: where it is and what it holds.
std::string UndoLine(const std::wstring& bundle, const undo::Manifest& m) {
  std::size_t saved = 0, notSaved = 0, cannot = 0;
  for (const undo::Item& i : m.items) {
    if (i.state == undo::State::Saved) ++saved;
    if (i.state == undo::State::NotSaved) ++notSaved;
    if (i.state == undo::State::CannotRestore) ++cannot;
  }
  return "undo: " + std::to_string(saved) + " items saved, " + std::to_string(notSaved) + " not saved, " +
         std::to_string(cannot) + " cannot come back; tarvoclean restore \"" + text::ToUtf8(bundle) + "\" puts them back";
}

// The cleanup (or its preview) over the installed platform, with the console's ports on top.
Outcome Clean(platform::Handle instance, const CommandLine& command, ConsoleOutput& out, LogToConsole& progress,
              const std::wstring& folder) {
  const Verb verb = command.verb;
  Outcome o;
  const platform::Platform& machine = platform::Current();
  // A run saves what each removal takes into <results>\undo before it reaches the machine.
  std::optional<undo::Recorder> recorder;
  const std::wstring bundle = InFolder(folder, L"undo");
  if (verb == Verb::kRun && command.undo) {
    undo::Options options;
    options.bundleFolder = bundle;
    options.maxBytes = command.undoMaxBytes;
    options.ownPaths = {folder, LogFilePath()};
    std::wstring temp;
    if (machine.fileSystem->GetTempPathW(260, temp) != 0 && !temp.empty()) {
      // The report the run writes there, and deletes first when an earlier one is there.
      options.ownPaths.push_back(InFolder(temp, L"report.xml"));
      options.ownPaths.push_back(InFolder(temp, L"report.html"));
    }
    recorder.emplace(machine, options);
    if (const std::uint32_t code = recorder->Begin()) {
      o.why = "the undo folder " + text::ToUtf8(bundle) + " cannot be made (" + std::to_string(code) +
              "); nothing was removed";
      return o;
    }
  }
  std::optional<preview::Preview> view;
  if (verb != Verb::kRun) {
    preview::Options options;
    options.realFiles.push_back(LogFilePath());
    options.realFolders.push_back(folder);
    // The install manager's uninstaller takes its registration away when it runs: the view does
    // the same once its start is kept, so that the rest of the run reads the machine as a run
    // would (the engine's vendor-key rule, the leftover check).
    std::wstring uninstaller, key;
    OndixHelperUtility().Uninstaller(uninstaller, key);
    if (!uninstaller.empty())
      options.uninstallers.push_back({uninstaller, {key}, {key.substr(0, key.find_last_of(L'\\'))}});
    view.emplace(machine, options);
  }
  platform::Platform ports = view ? view->Ports() : recorder ? recorder->Ports() : machine;
  ConsoleUi ui(*machine.system);
  ConsoleSystem system(*ports.system);
  ports.ui = &ui;
  ports.system = &system;
  platform::ScopedPlatform guard(ports);

  const CleanupEnd end = RunCleanup(instance, [&] {
    progress.configured = ConfiguredItems(ConfigXmlPath);
    out.Progress(0, progress.configured);
    return !results::StopRequested();
  });
  if (results::StopRequested()) {
    o.exitCode = kExitStopped;
    o.why = "stopped by Ctrl+C or Ctrl+Break";
  } else if (end == CleanupEnd::kDocumentMissing) {
    o.why = "the configuration document is missing or cannot be read";
  } else if (end == CleanupEnd::kInstallManagerNotRemoved) {
    o.why = "the install manager could not be removed";
  } else if (end == CleanupEnd::kDeclined) {
    o.why = "the cleanup did not run";
  } else if (verb == Verb::kRun) {
    o.exitCode = RunExitCode(results::CurrentRecord());
  } else if (verb == Verb::kVerify) {
    o.exitCode = VerifyExitCode(results::CurrentRecord());
  } else {
    o.exitCode = kExitSuccess;
  }
  if (view) o.wouldRun = view->WouldRun();
  if (recorder) {
    if (const std::uint32_t code = recorder->Finish())
      out.Error("tarvoclean run: the undo bundle could not be written (" + std::to_string(code) + ")");
    o.undo = UndoLine(bundle, recorder->Recorded());
  }
  std::wstring temp;
  if (platform::FileSystemPort().GetTempPathW(260, temp) != 0 && !temp.empty()) {
    o.haveReport = ReadWholeFile(InFolder(temp, L"report.xml"), o.report);
    o.havePage = ReadWholeFile(InFolder(temp, L"report.html"), o.page);
  }
  return o;
}

int RunCommand(platform::Handle instance, const CommandLine& command) {
  platform::System& system = platform::SystemPort();
  ConsoleOutput out(system, command.quiet);
  const std::wstring name = std::wstring(L"tarvoclean ") + VerbName(command.verb);
  const std::string title = text::ToUtf8(name);

  if (!TakeRunMutex()) {
    out.Error(title + ": another run of tarvoclean or TarvoCleanupUtil is in progress");
    out.Result(title + ": exit " + std::to_string(kExitAnotherRun));
    return kExitAnotherRun;
  }

  results::RunInfo run = results::StartRun(name);
  const std::wstring folder =
      command.out.empty() ? DefaultResultsFolder(VerbName(command.verb), system.CurrentLocalTime()) : command.out;
  std::wstring why;
  if (folder.empty()) why = L"the default results folder cannot be named: %SystemRoot% is not set";
  if (why.empty()) (void)PrepareResultsFolder(folder, why);
  if (!why.empty()) {
    out.Error(title + ": " + text::ToUtf8(why) + "; nothing was removed");
    out.Result(title + ": exit " + std::to_string(kExitCouldNotRun));
    return kExitCouldNotRun;
  }

  // Nothing the document names may take the results.
  ProtectedLocations::AddRunFolder(folder);
  ResetProgramState();
  SilentMode = true;
  results::ClearStop();
  results::Record& record = results::CurrentRecord();
  record.Clear();
  record.preview = command.verb != Verb::kRun;

  Outcome o;
  std::wstring startLine;
  {
    StopOnCtrlC stop(system);
    startLine = WriteLogStartLine(name);
    out.Line(title + ": results go to " + text::ToUtf8(folder));
    LogToConsole progress(out, record);
    try {
      o = Clean(instance, command, out, progress, folder);
    } catch (...) {
      o = Outcome{};
      o.why = "an unexpected error ended the run";
      WriteCatchLog(L"tarvoclean");
    }
  }
  ProtectedLocations::ForgetRunFolders();
  WriteLog(L"Info", L"tarvoclean", name + L" exit code: " + std::to_wstring(o.exitCode));

  // The results, through the machine itself: the folder is aside from what a preview keeps.
  run.finished = results::IsoTimeNow();
  run.exitCode = o.exitCode;
  std::vector<std::wstring> unwritten;
  if (!results::WriteItemsJson(InFolder(folder, L"items.json"), run, record)) unwritten.push_back(L"items.json");
  if (o.haveReport && !WriteWholeFile(InFolder(folder, L"report.xml"), o.report)) unwritten.push_back(L"report.xml");
  if (o.havePage && !WriteWholeFile(InFolder(folder, L"report.html"), o.page)) unwritten.push_back(L"report.html");
  std::string log;
  bool logRead = false;
  try {
    logRead = ReadWholeFile(LogFilePath(), log);
  } catch (...) {
    // The log is best effort here as everywhere: the results hold the rest.
  }
  if (!logRead || !WriteWholeFile(InFolder(folder, L"TarvoCleanupUtility.log"), RunPartOfLog(log, startLine)))
    unwritten.push_back(L"TarvoCleanupUtility.log");
  for (const std::wstring& file : unwritten)
    out.Error(title + ": " + text::ToUtf8(InFolder(folder, file)) + " could not be written");

  for (const std::wstring& commandLine : o.wouldRun) out.Line("would run: " + text::ToUtf8(commandLine));
  results::ForEachItem(record, [&](const results::Item& item) {
    if (command.verb == Verb::kVerify && IsLeft(item.outcome))
      out.Line("left: " + ItemLine(item));
    else if (command.verb == Verb::kPreview && item.outcome == results::Outcome::kWouldRemove)
      out.Line("would remove: " + ItemLine(item));
    else if (item.outcome == results::Outcome::kFailed || item.outcome == results::Outcome::kPendingRestart)
      out.Line(text::ToUtf8(results::OutcomeName(item.outcome)) + ": " + ItemLine(item));
  });
  if (!o.undo.empty()) out.Line(o.undo);
  if (!o.why.empty()) out.Error(title + ": " + o.why);
  out.Result(title + ": exit " + std::to_string(o.exitCode) + ": " + CountsText(record) + "; results in " +
             text::ToUtf8(folder));
  return o.exitCode;
}

// restore DIR [/force]: what the bundle holds put back, item by item.
int RunRestore(const CommandLine& command) {
  platform::System& system = platform::SystemPort();
  ConsoleOutput out(system, false);
  const std::string title = "tarvoclean restore";
  if (!TakeRunMutex()) {
    out.Error(title + ": another run of tarvoclean or TarvoCleanupUtil is in progress");
    out.Result(title + ": exit " + std::to_string(kExitAnotherRun));
    return kExitAnotherRun;
  }
  (void)WriteLogStartLine(L"tarvoclean restore");  // the log's part of this command starts there
  const undo::RestoreReport report = undo::Restore(command.bundle, command.force);
  if (report.refused) out.Error(title + ": the bundle is refused, nothing was restored: " + text::ToUtf8(report.error));
  std::size_t restored = 0, notRestored = 0, cannot = 0;
  for (const undo::RestoredItem& i : report.items) {
    const std::string what = text::ToUtf8(std::wstring(undo::KindName(i.kind)) + L" " + i.target);
    if (i.restored) {
      ++restored;
      out.Line("restored: " + what);
    } else if (i.cannotComeBack) {
      ++cannot;
      out.Line("cannot come back: " + what + ": " + text::ToUtf8(i.reason));
    } else {
      ++notRestored;
      out.Line("not restored: " + what + ": " + text::ToUtf8(i.reason));
    }
  }
  const int code = report.ExitCode();
  WriteLog(L"Info", L"tarvoclean", L"tarvoclean restore exit code: " + std::to_wstring(code));
  out.Result(title + ": exit " + std::to_string(code) + ": " + std::to_string(restored) + " restored, " +
             std::to_string(notRestored) + " not restored, " + std::to_string(cannot) + " cannot come back");
  return code;
}

}  // namespace

int RunTarvoClean(platform::Handle instance, const std::vector<std::wstring>& args) {
  auto& system = platform::SystemPort();
  const Parsed parsed = ParseCommandLine(args);
  std::wstring wrong = parsed.error;
  if (parsed.ok && !parsed.command.out.empty() && !IsFullPath(parsed.command.out))
    wrong = L"the results folder \"" + parsed.command.out + L"\" is not a full path (C:\\folder or \\\\server\\share)";
  if (parsed.ok && parsed.command.verb == Verb::kRestore && !IsFullPath(parsed.command.bundle))
    wrong = L"the bundle's folder \"" + parsed.command.bundle + L"\" is not a full path (C:\\folder or \\\\server\\share)";
  if (!wrong.empty()) {
    system.PrintToStandardError("tarvoclean: " + text::ToUtf8(wrong) + "\n\n" + UsageText());
    return kExitBadCommandLine;
  }
  if (parsed.command.verb == Verb::kHelp) {
    system.PrintToStandardOutput(UsageText());
    return kExitSuccess;
  }
  try {
    if (parsed.command.verb == Verb::kRestore) return RunRestore(parsed.command);
    return RunCommand(instance, parsed.command);
  } catch (...) {
    system.PrintToStandardError("tarvoclean: an unexpected error ended the run\n");
    return kExitCouldNotRun;
  }
}

}  // namespace cli
