// Expected log lines, written as tables of lines: Lines joins them as the log writes them
// (each ended by CR LF), and the lines every removal writes stand here once.
#pragma once
#include <string>
#include <vector>

namespace logtest {

// The log's bytes for these lines, each ended by CR LF.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// The line of a code the removals accept as done. Its message ends in a line feed, which the
// log writes as CR LF: in the log an empty line follows it.
inline std::string AcceptedLine(int code) {
  return "Info::CommonHelperUtilities::IsAcceptableReturnCode::Inside Acceptable Return Code and return code is (" +
         std::to_string(code) + ").\r\n";
}

// The line of an operation that caught an exception, with the thread's last error.
inline std::string CaughtLine(const std::string& context, int code) {
  return "Exception::" + context + "::Inside Catch :Error Code is:" + std::to_string(code);
}

}  // namespace logtest
