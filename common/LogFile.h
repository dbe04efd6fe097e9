// The diagnostic log both deliverables append to: TarvoCleanupUtility.log in
// the temporary folder, one "level::context::message" line per call.
#pragma once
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
  // The run's start line between two empty lines (the program writes it once per run).
  void WriteStartLine();
  // Closes the stream when enabled and open.
  void Close();

  platform::Stream file;
  bool enabled = false;
  std::wstring path;
};

// The log file's full path: the temporary folder joined with the log's name.
std::wstring LogFilePath();

// Opens, writes one line and closes; never throws and leaves the thread's last error as it was.
void WriteLog(const std::wstring& level, const std::wstring& context, const std::wstring& message);

// Opens the log and writes the start line of a run.
void WriteLogStartLine();
