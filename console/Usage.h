// The console program's usage text: every command and option, the exit codes, where the
// results go.
#pragma once
#include <string>

namespace cli {

// UTF-8 (ASCII), lines ending in "\n".
std::string UsageText();

}  // namespace cli
