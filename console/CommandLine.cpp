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
  return Verb::kNone;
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
    case Verb::kNone:
      break;
  }
  return L"";
}

Parsed ParseCommandLine(const std::vector<std::wstring>& args) {
  CommandLine c;
  std::wstring verbWord, outWord, quietWord;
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
      } else if (name == L"quiet") {
        if (!quietWord.empty()) return Fail(L"the option " + Quoted(word) + L" is given twice");
        quietWord = word;
        c.quiet = true;
        continue;
      } else {
        return Fail(L"unknown option " + Quoted(word));
      }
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
  if (c.quiet && c.verb != Verb::kRun)
    return Fail(L"the option " + Quoted(quietWord) + L" belongs to run, not to " + VerbName(c.verb));
  Parsed p;
  p.ok = true;
  p.command = c;
  return p;
}

}  // namespace cli
