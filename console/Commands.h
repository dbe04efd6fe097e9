// The console program as one call: the command line read, the command run, the exit code.
#pragma once
#include <string>
#include <vector>

#include "platform/Types.h"

namespace cli {

// Runs tarvoclean with the arguments after its name over the installed platform; `instance` is
// the module that carries the configuration document and the DIFxAPI payloads.
int RunTarvoClean(platform::Handle instance, const std::vector<std::wstring>& args);

}  // namespace cli
