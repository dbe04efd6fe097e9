// The console program's command line, read into one struct and nothing else: words are
// case-blind, options begin with "/" or "-" ("--" too), every command and option once.
#pragma once
#include <string>
#include <vector>

namespace cli {

enum class Verb { kNone, kHelp, kPreview, kRun, kVerify };

struct CommandLine {
  Verb verb = Verb::kNone;
  std::wstring out;    // the results folder "/out" names; empty: the default one
  bool quiet = false;  // "/quiet": the result line only
};

struct Parsed {
  bool ok = false;
  CommandLine command;
  std::wstring error;  // what was wrong, naming the word; empty when ok
};

// Reads the arguments after the program's name.
Parsed ParseCommandLine(const std::vector<std::wstring>& args);

// "help", "preview", "run", "verify" (empty for kNone).
const wchar_t* VerbName(Verb verb);

}  // namespace cli
