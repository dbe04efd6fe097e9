#include "Commands.h"

#include "CommandLine.h"
#include "ExitCodes.h"
#include "Usage.h"
#include "platform/Platform.h"
#include "text/Text.h"

namespace cli {

int RunTarvoClean(platform::Handle instance, const std::vector<std::wstring>& args) {
  (void)instance;
  auto& system = platform::SystemPort();
  const Parsed parsed = ParseCommandLine(args);
  if (!parsed.ok) {
    system.PrintToStandardError("tarvoclean: " + text::ToUtf8(parsed.error) + "\n\n" + UsageText());
    return kExitBadCommandLine;
  }
  if (parsed.command.verb == Verb::kHelp) {
    system.PrintToStandardOutput(UsageText());
    return kExitSuccess;
  }
  system.PrintToStandardError("tarvoclean: this build does not run commands yet\n");
  return kExitCouldNotRun;
}

}  // namespace cli
