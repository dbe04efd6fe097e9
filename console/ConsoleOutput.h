// What the console program prints: a line per step, a progress line (items done of items
// configured) that redraws in place on a console and is printed as plain lines when the output
// is redirected, and the result line; "/quiet" keeps the result line alone. Messages go to
// standard error whatever the mode.
#pragma once
#include <cstddef>
#include <string>

#include "platform/System.h"

namespace cli {

class ConsoleOutput {
 public:
  // Prints through `system` (the process's real one); asks it whether standard output is a console.
  ConsoleOutput(platform::System& system, bool quiet);

  // A step or detail line (UTF-8, no line break).
  void Line(const std::string& text);
  // The count so far; `configured` is raised to `done` when the run met more than it counted.
  void Progress(std::size_t done, std::size_t configured);
  // The result line: printed in every mode.
  void Result(const std::string& text);
  // A message on standard error.
  void Error(const std::string& text);

  bool OnConsole() const { return console_; }

 private:
  void EndProgressLine();

  platform::System& system_;
  bool quiet_;
  bool console_ = false;
  std::size_t shownWidth_ = 0;    // characters of the progress line on screen, not yet ended
  std::size_t lastDone_ = 0;
  std::size_t lastConfigured_ = 0;
  int lastTenth_ = -1;            // redirected: the last tenth of the way printed
};

// "items 12 of 845".
std::string ProgressText(std::size_t done, std::size_t configured);

}  // namespace cli
