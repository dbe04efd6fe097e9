#include "common/LogFile.h"

#include <cstdio>

#include "text/Text.h"

namespace {

constexpr std::uint32_t kMaxPath = 260;
constexpr std::size_t kLineBufferChars = 520;
const wchar_t kLogName[] = L"\\TarvoCleanupUtility.log";

// PathAppendW: one backslash between the folder and the name.
std::wstring PathAppend(std::wstring folder, std::wstring more) {
  while (!more.empty() && more.front() == L'\\') more.erase(0, 1);
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder + more;
}

// What a text-mode stream stores for the line: every line feed as CR LF;
// characters outside ASCII as UTF-8.
std::string OnDisk(const std::wstring& line) {
  std::string out;
  for (char c : text::ToUtf8(line)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void Write(CLogFile& log, const std::wstring& text) {
  // The log is best effort: a line that cannot be written is lost, never a fault of the run.
  (void)platform::FileSystemPort().StreamWrite(log.file.Get(), OnDisk(text));
}

void Warn(const wchar_t* text) {
  // The box only informs: its answer is not asked for.
  (void)platform::UiPort().MessageBoxW(platform::kNullHandle, text, L"Warning", platform::kMbOk);
}

}  // namespace

std::wstring LogFilePath() {
  std::wstring temp;
  // A failure leaves the buffer empty, and the name below is taken as it is.
  (void)platform::FileSystemPort().GetTempPathW(kMaxPath, temp);
  return PathAppend(temp, kLogName);
}

void CLogFile::Open() {
  if (!enabled) return;
  std::wstring folder = path.substr(0, path.find_last_of(L'\\') == std::wstring::npos ? 0 : path.find_last_of(L'\\'));
  auto& files = platform::FileSystemPort();
  if (!files.PathFileExistsW(folder)) {
    if (files.SHCreateDirectoryExW(folder) != 0) {
      Warn(L"Unable to create folder");
      return;
    }
  }
  platform::Handle stream = platform::kNullHandle;
  // Binary append: the CR LF of text mode is composed here, so both platforms store the same bytes.
  // An unopened log leaves `stream` empty, which the owner below checks.
  (void)files.StreamOpen(path, L"a+b", stream);
  if (stream == platform::kNullHandle) {
    Warn(L"Unable to open log file for writing");
    return;
  }
  file.Reset(stream);
  // The log is best effort: a line that cannot be written is lost, never a fault of the run.
  (void)files.StreamSeekEnd(file.Get());
}

void CLogFile::WriteLine(const std::wstring& level, const std::wstring& context, const std::wstring& message) {
  if (!enabled || !file) return;
  try {
    // The level is the only part formatted into the fixed line buffer; a level that
    // cannot fit is the one failure the format reports.
    if (level.size() >= kLineBufferChars) {
      Write(*this, L"Buffer overflow\n");
      return;
    }
    // Longer lines are written whole rather than cut at the buffer's size.
    Write(*this, level + L"::" + context + L"::" + message + L"\n");
  } catch (...) {
  }
}

std::wstring CLogFile::WriteStartLine(const std::wstring& command) {
  if (!enabled || !file) return {};
  static const wchar_t* const kDays[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
  static const wchar_t* const kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                           L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  const platform::LocalTime t = platform::SystemPort().CurrentLocalTime();
  // The C runtime's asctime form: "Tue Mar 05 14:07:09 2013\n".
  wchar_t when[64];
  std::swprintf(when, sizeof when / sizeof when[0], L"%ls %ls %02d %02d:%02d:%02d %d\n", kDays[t.weekday % 7],
                kMonths[t.month % 12], t.day, t.hour, t.minute, t.second, t.year);
  std::wstring line = std::wstring(L"--- ") + L"Start Time:" + when;
  // asctime's form ends in its own line break; a command goes before it.
  if (!command.empty()) line = line.substr(0, line.size() - 1) + L" Command:" + command + L"\n";
  Write(*this, L"\n");
  Write(*this, line + L"\n");
  return line.substr(0, line.size() - 1);
}

void CLogFile::Close() {
  if (enabled && file) file.Reset();
}

namespace {

// The open log of the current session, with the file system it was opened through.
struct Kept {
  int depth = 0;
  CLogFile log;
  platform::FileSystem* files = nullptr;
};

Kept& KeptLog() {
  static Kept kept;
  return kept;
}

// The session's open log for `path`, opening it on first use; null outside a session
// or while the file cannot be opened.
CLogFile* SessionLog(const std::wstring& path) {
  Kept& kept = KeptLog();
  if (kept.depth == 0) return nullptr;
  // A stream of another platform (a test's machine that is gone) is forgotten, not closed.
  if (kept.log.file && kept.files != &platform::FileSystemPort()) (void)kept.log.file.Release();
  if (kept.log.file && kept.log.path != path) kept.log.Close();
  if (!kept.log.file) {
    kept.log.enabled = true;
    kept.log.path = path;
    kept.files = &platform::FileSystemPort();
    kept.log.Open();
  }
  return kept.log.file ? &kept.log : nullptr;
}

}  // namespace

LogSession::LogSession() { ++KeptLog().depth; }

LogSession::~LogSession() {
  Kept& kept = KeptLog();
  if (--kept.depth == 0 && kept.log.file && kept.files == &platform::FileSystemPort()) kept.log.Close();
  if (kept.depth == 0) (void)kept.log.file.Release();
}

namespace {
LogObserver& Observer() {
  static LogObserver observer;
  return observer;
}
}  // namespace

void SetLogObserver(LogObserver observer) { Observer() = std::move(observer); }

void WriteLog(const std::wstring& level, const std::wstring& context, const std::wstring& message) {
  auto& system = platform::SystemPort();
  const std::uint32_t lastError = system.GetLastError();
  try {
    const std::wstring path = LogFilePath();
    if (KeptLog().depth > 0) {
      if (CLogFile* log = SessionLog(path)) {
        log->WriteLine(level, context, message);
        // The log is best effort: a line that cannot be written is lost, never a fault of the run.
        (void)platform::FileSystemPort().StreamFlush(log->file.Get());
      }
    } else {
      CLogFile log;
      log.enabled = true;
      log.path = path;
      log.Open();
      log.WriteLine(level, context, message);
      log.Close();
    }
    if (Observer()) Observer()(level, context, message);
  } catch (...) {
  }
  // Callers read the last error of their own call after logging; the log's file calls must not replace it.
  system.SetLastError(lastError);
}

void WriteLogStartLine() { (void)WriteLogStartLine(std::wstring()); }

std::wstring WriteLogStartLine(const std::wstring& command) {
  std::wstring line;
  try {
    CLogFile log;
    log.enabled = true;
    log.path = LogFilePath();
    log.Open();
    line = log.WriteStartLine(command);
    log.Close();
  } catch (...) {
  }
  return line;
}

namespace {
const wchar_t kInsideCatch[] = L"Inside Catch";
}  // namespace

void WriteCatchLog(const std::wstring& context, const wchar_t* level) { WriteLog(level, context, kInsideCatch); }

void WriteCatchLogWithLastError(const std::wstring& context) {
  try {
    const std::uint32_t code = platform::SystemPort().GetLastError();
    WriteLog(L"Exception", context, std::wstring(kInsideCatch) + L" :Error Code is:" + text::SignedDecimal(code));
  } catch (...) {
  }
}
