/*
 * Holds the whole help text as one constant string. Nothing in it is computed: the exit codes
 * repeat the constants in ExitCodes.h, and the default folder repeats the pattern built by
 * DefaultResultsFolder, so a change to either has to be made here by hand as well.
 */
#include "Usage.h"

namespace cli {

std::string UsageText() {
  // The compiler joins the adjacent literals into one, so each printed line needs its own \n. A
  // backslash in a path is written twice but prints once, which matters when lining up columns:
  // command descriptions start after 35 characters, and a longer command puts its description on
  // the next line. %SystemRoot% and <command> are printed as they stand, so the text must not be
  // passed as a printf format. Code 87 has two meanings, a wrong command line or, for restore, a
  // bundle that does not match its digests, so a script must know which command it ran.
  return
      "tarvoclean: removes every Tarvo driver and application component, as TarvoCleanupUtil.exe\n"
      "does, from a command line.\n"
      "\n"
      "  tarvoclean /?                    this text (also -h, --help, help)\n"
      "  tarvoclean preview [/out DIR]    what a run would do, over this machine, changing nothing\n"
      "  tarvoclean run [/out DIR] [/quiet] [/noundo | /undo-max SIZE]\n"
      "                                   the cleanup: the install manager, the products, the device\n"
      "                                   drivers, every configured item, the report; never a restart\n"
      "  tarvoclean verify [/out DIR]     which configured items are on this machine now\n"
      "  tarvoclean restore DIR [/force]  puts back what the undo bundle DIR holds (a run's DIR\\undo)\n"
      "\n"
      "Words are case-blind; options begin with / or -.\n"
      "  /out DIR   the results folder (created as needed); by default\n"
      "             %SystemRoot%\\Logs\\TarvoCleanup\\<command>-<yyyyMMdd-HHmmss>\n"
      "  /quiet     run prints only its result line\n"
      "  /noundo    run writes no undo bundle\n"
      "  /undo-max SIZE\n"
      "             the most the undo bundle copies (bytes, or with K, M, G); 2G by default. An item\n"
      "             past it is listed as not saved in the bundle, and removed all the same\n"
      "  /force     restore replaces what exists now (otherwise it is kept)\n"
      "\n"
      "Results: items.json (every configured item and what became of it), and for preview and run\n"
      "report.xml, report.html and this run's part of TarvoCleanupUtility.log; run also writes\n"
      "undo\\ (undo.reg, the saved files and manifest.txt) before each removal reaches the machine.\n"
      "\n"
      "Exit codes:\n"
      "  0     done: nothing left (verify: no configured item is on the machine; preview: always)\n"
      "  1     items left: run could not remove some (listed in items.json); verify found some\n"
      "  3010  done, but something is removed only when Windows restarts\n"
      "  1602  stopped by Ctrl+C or Ctrl+Break (results written for what was done)\n"
      "  1603  could not run: the document is missing or unreadable, the install manager could\n"
      "        not be removed, the results folder cannot be made or written, an unexpected error\n"
      "  1618  another run of tarvoclean or TarvoCleanupUtil is in progress\n"
      "  87    the command line is wrong (nothing was read or changed)\n"
      "\n"
      "restore: 0 every saved item restored; 1 some not restored, or not saved by the run; 87 the\n"
      "bundle does not match its digests (nothing restored); 1618 another run is in progress.\n"
      "Products, programs' own uninstalls and ended processes cannot come back: listed only.\n";
}

}  // namespace cli
