#include "CommandLine.h"

namespace cli {
namespace {

// The command words are ASCII: folded as ASCII, so no other letter can stand for one.
std::wstring Folded(const std::wstring& word) {
  std::wstring out = word;
  for (wchar_t& ch : out)
    if (ch >= L'A' && ch <= L'Z') ch = static_cast<wchar_t>(ch - L'A' + L'a');
  return out;
}

bool IsOption(const std::wstring& word) { return !word.empty() && (word[0] == L'/' || word[0] == L'-'); }

// The option's name without its "/", "-" or "--".
std::wstring OptionName(const std::wstring& word) {
  std::size_t lead = 1;
  if (word.size() > 1 && word[0] == L'-' && word[1] == L'-') lead = 2;
  return Folded(word.substr(lead));
}

std::wstring Quoted(const std::wstring& word) { return L"\"" + word + L"\""; }

Verb CommandWord(const std::wstring& folded) {
  if (folded == L"help") return Verb::kHelp;
  if (folded == L"preview") return Verb::kPreview;
  if (folded == L"run") return Verb::kRun;
  if (folded == L"verify") return Verb::kVerify;
  if (folded == L"restore") return Verb::kRestore;
  return Verb::kNone;
}

// A size in bytes: digits, then nothing (bytes) or K, M, G (with or without B; 1024-based).
bool ReadSize(const std::wstring& word, std::uint64_t& bytes) {
  std::size_t i = 0;
  std::uint64_t n = 0;
  for (; i < word.size() && word[i] >= L'0' && word[i] <= L'9'; ++i) {
    if (n > (~std::uint64_t(0) - 9) / 10) return false;
    n = n * 10 + static_cast<std::uint64_t>(word[i] - L'0');
  }
  if (i == 0) return false;
  const std::wstring unit = Folded(word.substr(i));
  std::uint64_t scale = 1;
  if (unit == L"k" || unit == L"kb") scale = 1024;
  else if (unit == L"m" || unit == L"mb") scale = 1024 * 1024;
  else if (unit == L"g" || unit == L"gb") scale = 1024 * 1024 * 1024;
  else if (!unit.empty() && unit != L"b") return false;
  if (n > ~std::uint64_t(0) / scale) return false;
  bytes = n * scale;
  return true;
}

Parsed Fail(std::wstring why) {
  Parsed p;
  p.error = std::move(why);
  return p;
}

}  // namespace

const wchar_t* VerbName(Verb verb) {
  switch (verb) {
    case Verb::kHelp:
      return L"help";
    case Verb::kPreview:
      return L"preview";
    case Verb::kRun:
      return L"run";
    case Verb::kVerify:
      return L"verify";
    case Verb::kRestore:
      return L"restore";
    case Verb::kNone:
      break;
  }
  return L"";
}

Parsed ParseCommandLine(const std::vector<std::wstring>& args) {
  CommandLine c;
  std::wstring verbWord, outWord, quietWord, noUndoWord, undoMaxWord, forceWord;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::wstring& word = args[i];
    Verb verb = Verb::kNone;
    if (IsOption(word)) {
      const std::wstring name = OptionName(word);
      if (name == L"?" || name == L"h" || name == L"help") {
        verb = Verb::kHelp;
      } else if (name == L"out") {
        if (!outWord.empty()) return Fail(L"the option " + Quoted(word) + L" is given twice");
        // A following option is no folder: "run /out /quiet" lacks the folder.
        if (i + 1 >= args.size() || IsOption(args[i + 1]))
          return Fail(L"the option " + Quoted(word) + L" needs a folder after it");
        if (args[i + 1].empty()) return Fail(L"the option " + Quoted(word) + L" is given an empty folder");
        outWord = word;
        c.out = args[++i];
        continue;
      } else if (name == L"noundo") {
        if (!noUndoWord.empty()) return Fail(L"the option " + Quoted(word) + L" is given twice");
        noUndoWord = word;
        c.undo = false;
        continue;
      } else if (name == L"undo-max") {
        if (!undoMaxWord.empty()) return Fail(L"the option " + Quoted(word) + L" is given twice");
        if (i + 1 >= args.size() || IsOption(args[i + 1]))
          return Fail(L"the option " + Quoted(word) + L" needs a size after it (such as 500M or 2G)");
        if (!ReadSize(args[i + 1], c.undoMaxBytes))
          return Fail(L"the option " + Quoted(word) + L" needs a size such as 500M or 2G, not " + Quoted(args[i + 1]));
        undoMaxWord = word;
        ++i;
        continue;
      } else if (name == L"force") {
        if (!forceWord.empty()) return Fail(L"the option " + Quoted(word) + L" is given twice");
        forceWord = word;
        c.force = true;
        continue;
      } else if (name == L"quiet") {
        if (!quietWord.empty()) return Fail(L"the option " + Quoted(word) + L" is given twice");
        quietWord = word;
        c.quiet = true;
        continue;
      } else {
        return Fail(L"unknown option " + Quoted(word));
      }
    } else if (c.verb == Verb::kRestore && c.bundle.empty()) {
      // The word after restore is its bundle's folder.
      if (word.empty()) return Fail(L"restore is given an empty folder");
      c.bundle = word;
      continue;
    } else {
      verb = CommandWord(Folded(word));
      if (verb == Verb::kNone) return Fail(L"unknown command " + Quoted(word));
    }
    if (c.verb != Verb::kNone)
      return Fail(L"one command at a time: " + Quoted(verbWord) + L", then " + Quoted(word));
    c.verb = verb;
    verbWord = word;
  }
  if (c.verb == Verb::kNone) return Fail(L"a command is needed");
  if (c.verb == Verb::kHelp && (!outWord.empty() || !quietWord.empty()))
    return Fail(L"the help takes no option: " + Quoted(outWord.empty() ? quietWord : outWord));
  if (c.verb == Verb::kHelp && (!noUndoWord.empty() || !undoMaxWord.empty() || !forceWord.empty()))
    return Fail(L"the help takes no option: " +
                Quoted(!noUndoWord.empty() ? noUndoWord : !undoMaxWord.empty() ? undoMaxWord : forceWord));
  for (const std::wstring* runOnly : {&quietWord, &noUndoWord, &undoMaxWord})
    if (!runOnly->empty() && c.verb != Verb::kRun)
      return Fail(L"the option " + Quoted(*runOnly) + L" belongs to run, not to " + VerbName(c.verb));
  if (!noUndoWord.empty() && !undoMaxWord.empty())
    return Fail(L"the options " + Quoted(noUndoWord) + L" and " + Quoted(undoMaxWord) + L" do not go together");
  if (!forceWord.empty() && c.verb != Verb::kRestore)
    return Fail(L"the option " + Quoted(forceWord) + L" belongs to restore, not to " + VerbName(c.verb));
  if (c.verb == Verb::kRestore && !outWord.empty())
    return Fail(L"the option " + Quoted(outWord) + L" does not belong to restore: it reads the bundle's folder");
  if (c.verb == Verb::kRestore && c.bundle.empty()) return Fail(L"restore needs the bundle's folder");
  Parsed p;
  p.ok = true;
  p.command = c;
  return p;
}

}  // namespace cli
