// Starting a document or program through the shell (shell32 ShellExecuteW).
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // ShellExecuteW: a value above 32 when the request was handed over, else an error value
  // (2 file not found, 31 no association). Empty texts stand for null arguments.
  [[nodiscard]] virtual std::intptr_t ShellExecuteW(Handle window, const std::wstring& verb, const std::wstring& file,
                                                    const std::wstring& parameters, const std::wstring& directory,
                                                    int show) = 0;
};

}  // namespace platform
