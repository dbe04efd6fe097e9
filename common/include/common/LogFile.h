// The diagnostic log both deliverables append to: TarvoCleanupUtility.log in
// the temporary folder, one "level::context::message" line per call.
#pragma once
#include <functional>
#include <string>

#include "platform/Owners.h"

class CLogFile {
 public:
  CLogFile() = default;
  ~CLogFile() { Close(); }
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // Creates the log folder when missing and opens the file for appending; shows a
  // warning box and leaves the file closed when either fails.
  void Open();
  // Composes one line and writes it; does nothing while disabled or closed.
  void WriteLine(const std::wstring& level, const std::wstring& context, const std::wstring& message);
  // The run's start line between two empty lines (the program writes it once per run); with a
  // command, the line ends in " Command:" and the command. Answers the line without its break.
  std::wstring WriteStartLine(const std::wstring& command = std::wstring());
  // Closes the stream when enabled and open.
  void Close();

  platform::Stream file;
  bool enabled = false;
  std::wstring path;
};

// The log file's full path: the temporary folder joined with the log's name.
std::wstring LogFilePath();

// Opens, writes one line and closes; never throws and leaves the thread's last error as it was.
// Inside a LogSession the file stays open between lines; every line is flushed all the same.
void WriteLog(const std::wstring& level, const std::wstring& context, const std::wstring& message);

// The log's pieces every caller writes alike; a code in a line is text::SignedDecimal (0xFFFFFFFF is "-1").
// An operation that caught an exception: "Exception::context::Inside Catch" (or another level).
void WriteCatchLog(const std::wstring& context, const wchar_t* level = L"Exception");
// The same with the thread's last error: "Exception::context::Inside Catch :Error Code is:N".
void WriteCatchLogWithLastError(const std::wstring& context);

// Keeps this module's log open from its first line to the session's end, for a stretch in
// which no other deliverable writes (the engine's cleanup run): under Wine an open and a
// close cost more than a hundred times the line itself. Each line is still flushed before
// WriteLog returns, so it is in the file as soon as it would be without the session; a
// line whose open fails is retried (and warned about) by the next line, as without it.
// Sessions nest; the outermost one closes the file. One thread, as the log itself.
class LogSession {
 public:
  LogSession();
  ~LogSession();
  LogSession(const LogSession&) = delete;
  LogSession& operator=(const LogSession&) = delete;
};

// Opens the log and writes the start line of a run.
void WriteLogStartLine();
// The same naming the command that runs ("--- Start Time:... Command:tarvoclean run"); answers
// the line as written, without its line break.
std::wstring WriteLogStartLine(const std::wstring& command);

// Told of every line WriteLog is given, after it is written (the console program shows the
// run's steps from them). One observer for the module; an empty function ends it. The thread's
// last error is kept across it.
using LogObserver = std::function<void(const std::wstring& level, const std::wstring& context,
                                       const std::wstring& message)>;
void SetLogObserver(LogObserver observer);
