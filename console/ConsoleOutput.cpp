#include "ConsoleOutput.h"

namespace cli {

std::string ProgressText(std::size_t done, std::size_t configured) {
  if (configured < done) configured = done;
  return "items " + std::to_string(done) + " of " + std::to_string(configured);
}

ConsoleOutput::ConsoleOutput(platform::System& system, bool quiet) : system_(system), quiet_(quiet) {
  std::uint32_t mode = 0;
  console_ = system_.GetStandardOutputConsoleMode(mode);
}

void ConsoleOutput::EndProgressLine() {
  if (shownWidth_ == 0) return;
  // The progress line is overwritten by blanks, and the cursor goes back to its start.
  system_.PrintToStandardOutput("\r" + std::string(shownWidth_, ' ') + "\r");
  shownWidth_ = 0;
}

void ConsoleOutput::Line(const std::string& text) {
  if (quiet_) return;
  EndProgressLine();
  system_.PrintToStandardOutput(text + "\n");
  // The progress comes back below the new line.
  if (console_ && lastConfigured_ > 0) Progress(lastDone_, lastConfigured_);
}

void ConsoleOutput::Progress(std::size_t done, std::size_t configured) {
  lastDone_ = done;
  lastConfigured_ = configured;
  if (quiet_) return;
  const std::string text = ProgressText(done, configured);
  if (console_) {
    std::string line = "\r" + text;
    if (text.size() < shownWidth_) line += std::string(shownWidth_ - text.size(), ' ');
    system_.PrintToStandardOutput(line);
    shownWidth_ = text.size() > shownWidth_ ? text.size() : shownWidth_;
    return;
  }
  // Redirected: a plain line at each tenth of the way, so that a log of the output stays short.
  const std::size_t of = configured < done ? done : configured;
  const int tenth = of == 0 ? 10 : static_cast<int>(done * 10 / of);
  if (tenth == lastTenth_) return;
  lastTenth_ = tenth;
  system_.PrintToStandardOutput(text + "\n");
}

void ConsoleOutput::Result(const std::string& text) {
  EndProgressLine();
  system_.PrintToStandardOutput(text + "\n");
}

void ConsoleOutput::Error(const std::string& text) {
  EndProgressLine();
  system_.PrintToStandardError(text + "\n");
}

}  // namespace cli
