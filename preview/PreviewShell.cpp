/*
 * Turns a shell request into one record line and reports success; an empty verb with file a.htm
 * gives "open a.htm".
 */
#include "PreviewShell.h"

namespace preview {

std::intptr_t PreviewShell::ShellExecuteW(platform::Handle, const std::wstring& verb, const std::wstring& file,
                                          const std::wstring& parameters, const std::wstring&, int) {
  record_.WouldRun((verb.empty() ? L"open" : verb) + L" " + file + (parameters.empty() ? L"" : L" " + parameters));
  return 42;  // above 32: handed over
}

}  // namespace preview
