// The shipped entry point of tarvoclean.exe: the arguments as Windows splits them, then the
// whole program is cli::RunTarvoClean.
#include <windows.h>

#include <string>
#include <vector>

#include "Commands.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : L"");
  return cli::RunTarvoClean(reinterpret_cast<platform::Handle>(::GetModuleHandleW(nullptr)), args);
}
