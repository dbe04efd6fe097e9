// The console program's command line: every command and option, in any case and with "/" or
// "-", and every wrong line refused with a message that names what was wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

using cli::Verb;

// An accepted line and what it must parse to; out stays empty when no folder was given.
struct Good {
  std::vector<std::wstring> args;
  Verb verb;
  std::wstring out;
  bool quiet;
};

TEST(CommandLine, ReadsEveryCommandAndOption) {
  // Mixed case and the prefixes "/", "-" and "--" are spread over the rows, while a folder must
  // come back exactly as typed.
  const Good cases[] = {
      {{L"/?"}, Verb::kHelp, L"", false},
      {{L"-?"}, Verb::kHelp, L"", false},
      {{L"-h"}, Verb::kHelp, L"", false},
      {{L"/H"}, Verb::kHelp, L"", false},
      {{L"--help"}, Verb::kHelp, L"", false},
      {{L"HeLp"}, Verb::kHelp, L"", false},
      {{L"preview"}, Verb::kPreview, L"", false},
      {{L"PREVIEW", L"/out", L"C:\\r"}, Verb::kPreview, L"C:\\r", false},
      {{L"run"}, Verb::kRun, L"", false},
      {{L"Run", L"-OUT", L"C:\\Results Folder", L"/Quiet"}, Verb::kRun, L"C:\\Results Folder", true},
      // Options may stand before the command.
      {{L"/quiet", L"run"}, Verb::kRun, L"", true},
      {{L"--out", L"D:\\x", L"verify"}, Verb::kVerify, L"D:\\x", false},
      {{L"vErIfY"}, Verb::kVerify, L"", false},
  };
  for (const Good& c : cases) {
    const cli::Parsed p = cli::ParseCommandLine(c.args);
    // Taking the front needs at least one argument; the line with none is among the refused ones
    // below.
    SCOPED_TRACE(c.args.front());
    // Narrowing character by character suits ASCII messages and serves only the failure text.
    // ASSERT ends the whole test here, since a refused line has no command worth comparing.
    ASSERT_TRUE(p.ok) << std::string(p.error.begin(), p.error.end());
    EXPECT_EQ(p.command.verb, c.verb);
    EXPECT_EQ(p.command.out, c.out);
    EXPECT_EQ(p.command.quiet, c.quiet);
  }
}

TEST(CommandLine, ReadsTheUndoOptionsAndRestore) {
  // Each row states every field, so it also shows what a line must leave at the default: "/noundo"
  // keeps the size limit, and restore keeps undo true.
  struct Case {
    std::vector<std::wstring> args;
    Verb verb;
    bool undo;
    std::uint64_t maxBytes;
    std::wstring bundle;
    bool force;
  };
  // This is 2147483648 bytes. The ull suffix makes the product 64-bit; in a 32-bit int it would
  // overflow.
  const std::uint64_t kDefault = 2ull * 1024 * 1024 * 1024;
  // Units are powers of 1024, in upper or lower case and with an optional b: 500M is 524288000
  // bytes, 1gb is 1073741824 and 64k is 65536, while 1000B is plain 1000. A limit of 0 is accepted
  // and leaves undo on, unlike "/noundo".
  const Case cases[] = {
      {{L"run"}, Verb::kRun, true, kDefault, L"", false},
      {{L"run", L"/NoUndo"}, Verb::kRun, false, kDefault, L"", false},
      {{L"run", L"/undo-max", L"500M"}, Verb::kRun, true, 500ull * 1024 * 1024, L"", false},
      {{L"--undo-max", L"1gb", L"run"}, Verb::kRun, true, 1024ull * 1024 * 1024, L"", false},
      {{L"run", L"-undo-max", L"64k"}, Verb::kRun, true, 64ull * 1024, L"", false},
      {{L"run", L"/undo-max", L"0"}, Verb::kRun, true, 0, L"", false},
      {{L"run", L"/undo-max", L"1000B"}, Verb::kRun, true, 1000, L"", false},
      {{L"restore", L"C:\\Results\\run\\undo"}, Verb::kRestore, true, kDefault, L"C:\\Results\\run\\undo", false},
      {{L"RESTORE", L"/force", L"D:\\b"}, Verb::kRestore, true, kDefault, L"D:\\b", true},
      {{L"/Force", L"restore", L"D:\\b"}, Verb::kRestore, true, kDefault, L"D:\\b", true},
  };
  for (const Case& c : cases) {
    const cli::Parsed p = cli::ParseCommandLine(c.args);
    SCOPED_TRACE(std::string(c.args.back().begin(), c.args.back().end()));
    ASSERT_TRUE(p.ok) << std::string(p.error.begin(), p.error.end());
    EXPECT_EQ(p.command.verb, c.verb);
    EXPECT_EQ(p.command.undo, c.undo);
    EXPECT_EQ(p.command.undoMaxBytes, c.maxBytes);
    EXPECT_EQ(p.command.bundle, c.bundle);
    EXPECT_EQ(p.command.force, c.force);
  }
}

struct Bad {
  std::vector<std::wstring> args;
  std::wstring named;  // the message must hold this
};

TEST(CommandLine, RefusesEveryWrongLineNamingWhatIsWrong) {
  // The two long sizes overflow at different steps. 99999999999999999999 is already above the
  // 64-bit maximum of about 1.8e19, while 99999999999 fits but becomes about 1.07e20 when
  // multiplied by 1073741824 for the G. Both must be refused rather than wrap round to some other
  // limit. Messages quote an argument as typed, so "-FORCE" keeps its case. Once restore has its
  // folder, a further plain word is read as a command.
  const Bad cases[] = {
      {{}, L"a command is needed"},
      {{L"clean"}, L"unknown command \"clean\""},
      {{L"run", L"/forceful"}, L"unknown option \"/forceful\""},
      {{L"run", L"/force"}, L"the option \"/force\" belongs to restore, not to run"},
      {{L"restore"}, L"restore needs the bundle's folder"},
      {{L"restore", L""}, L"restore is given an empty folder"},
      {{L"restore", L"C:\\u", L"C:\\v"}, L"unknown command \"C:\\v\""},
      {{L"restore", L"C:\\u", L"/out", L"C:\\r"}, L"\"/out\" does not belong to restore"},
      {{L"restore", L"C:\\u", L"/quiet"}, L"\"/quiet\" belongs to run, not to restore"},
      {{L"restore", L"C:\\u", L"/force", L"-FORCE"}, L"\"-FORCE\" is given twice"},
      {{L"preview", L"/noundo"}, L"\"/noundo\" belongs to run, not to preview"},
      {{L"run", L"/noundo", L"/undo-max", L"1G"}, L"\"/noundo\" and \"/undo-max\" do not go together"},
      {{L"run", L"/undo-max"}, L"\"/undo-max\" needs a size after it"},
      {{L"run", L"/undo-max", L"/quiet"}, L"\"/undo-max\" needs a size after it"},
      {{L"run", L"/undo-max", L"2T"}, L"needs a size such as 500M or 2G, not \"2T\""},
      {{L"run", L"/undo-max", L"G"}, L"not \"G\""},
      {{L"run", L"/undo-max", L"99999999999999999999"}, L"not \"99999999999999999999\""},
      {{L"run", L"/undo-max", L"99999999999G"}, L"not \"99999999999G\""},
      {{L"help", L"/force"}, L"the help takes no option: \"/force\""},
      {{L"run", L"-"}, L"unknown option \"-\""},
      {{L"run", L"/out"}, L"\"/out\" needs a folder"},
      {{L"run", L"/out", L""}, L"\"/out\" is given an empty folder"},
      // A following option is not taken as the folder.
      {{L"run", L"/out", L"/quiet"}, L"\"/out\" needs a folder"},
      {{L"run", L"/out", L"C:\\a", L"-out", L"C:\\b"}, L"\"-out\" is given twice"},
      {{L"run", L"/quiet", L"/QUIET"}, L"\"/QUIET\" is given twice"},
      {{L"run", L"verify"}, L"one command at a time: \"run\", then \"verify\""},
      {{L"run", L"run"}, L"one command at a time"},
      {{L"/?", L"run"}, L"one command at a time: \"/?\", then \"run\""},
      {{L"preview", L"/quiet"}, L"\"/quiet\" belongs to run, not to preview"},
      {{L"verify", L"/quiet"}, L"belongs to run, not to verify"},
      {{L"help", L"/out", L"C:\\x"}, L"the help takes no option"},
      // Only ASCII letters fold: a dotless i is no "i".
      {{L"prev\u0131ew"}, L"unknown command"},
  };
  for (const Bad& c : cases) {
    const cli::Parsed p = cli::ParseCommandLine(c.args);
    // The trace shows the expected text rather than an argument, since the first row has no
    // arguments to show.
    SCOPED_TRACE(std::string(c.named.begin(), c.named.end()));
    EXPECT_FALSE(p.ok);
    // A search, not a comparison, so a row may give only the words that matter to it. EXPECT lets
    // the remaining rows run after one fails.
    EXPECT_NE(p.error.find(c.named), std::wstring::npos) << std::string(p.error.begin(), p.error.end());
  }
}

}  // namespace
