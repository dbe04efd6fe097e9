// The console program's command line, read into one struct and nothing else: words are
// case-blind, options begin with "/" or "-" ("--" too), every command and option once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

enum class Verb { kNone, kHelp, kPreview, kRun, kVerify, kRestore };

struct CommandLine {
  Verb verb = Verb::kNone;
  std::wstring out;    // the results folder "/out" names; empty: the default one
  bool quiet = false;  // "/quiet": the result line only
  // run: the undo bundle in <results>\undo unless "/noundo"; "/undo-max SIZE" bounds its copies.
  bool undo = true;
  std::uint64_t undoMaxBytes = 2ull * 1024 * 1024 * 1024;
  // restore: the bundle's folder, and "/force" to replace what exists now.
  std::wstring bundle;
  bool force = false;
};

struct Parsed {
  bool ok = false;
  CommandLine command;
  std::wstring error;  // what was wrong, naming the word; empty when ok
};

// Reads the arguments after the program's name.
Parsed ParseCommandLine(const std::vector<std::wstring>& args);

// "help", "preview", "run", "verify", "restore" (empty for kNone).
const wchar_t* VerbName(Verb verb);

}  // namespace cli
