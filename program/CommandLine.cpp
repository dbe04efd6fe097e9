#include "Program.h"

std::string CommandLineTail(const std::string& commandLine) {
  // As the C runtime start-up does it: the program name runs to the first blank outside
  // quotation marks; the blanks and control characters after it are skipped.
  std::size_t i = 0;
  bool quoted = false;
  while (i < commandLine.size() && (static_cast<unsigned char>(commandLine[i]) > ' ' || quoted)) {
    if (commandLine[i] == '"') quoted = !quoted;
    ++i;
  }
  while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) <= ' ') ++i;
  return commandLine.substr(i);
}

bool IsSilentCommand(const std::string& commandLineTail) { return commandLineTail == "silent"; }
