// The shell through a preview: nothing is opened; the request is kept as "would run".
#pragma once
#include "Record.h"
#include "platform/Shell.h"

namespace preview {

class PreviewShell final : public platform::Shell {
 public:
  explicit PreviewShell(Record& record) : record_(record) {}
  std::intptr_t ShellExecuteW(platform::Handle window, const std::wstring& verb, const std::wstring& file,
                              const std::wstring& parameters, const std::wstring& directory, int show) override;

 private:
  Record& record_;
};

}  // namespace preview
