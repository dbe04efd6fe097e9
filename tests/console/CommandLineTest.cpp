// The console program's command line: every command and option, in any case and with "/" or
// "-", and every wrong line refused with a message that names what was wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

using cli::Verb;

struct Good {
  std::vector<std::wstring> args;
  Verb verb;
  std::wstring out;
  bool quiet;
};

TEST(CommandLine, ReadsEveryCommandAndOption) {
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
    SCOPED_TRACE(c.args.front());
    ASSERT_TRUE(p.ok) << std::string(p.error.begin(), p.error.end());
    EXPECT_EQ(p.command.verb, c.verb);
    EXPECT_EQ(p.command.out, c.out);
    EXPECT_EQ(p.command.quiet, c.quiet);
  }
}

struct Bad {
  std::vector<std::wstring> args;
  std::wstring named;  // the message must hold this
};

TEST(CommandLine, RefusesEveryWrongLineNamingWhatIsWrong) {
  const Bad cases[] = {
      {{}, L"a command is needed"},
      {{L"clean"}, L"unknown command \"clean\""},
      {{L"run", L"/force"}, L"unknown option \"/force\""},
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
    SCOPED_TRACE(std::string(c.named.begin(), c.named.end()));
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find(c.named), std::wstring::npos) << std::string(p.error.begin(), p.error.end());
  }
}

}  // namespace
