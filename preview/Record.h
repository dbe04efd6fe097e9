// What a preview kept instead of doing: the changes a run would make, one line each in the
// order they were asked for, and the programs it would have started.
#pragma once
#include <string>
#include <vector>

namespace preview {

class Record {
 public:
  void Change(const std::wstring& line) { changes_.push_back(line); }
  void WouldRun(const std::wstring& commandLine) { wouldRun_.push_back(commandLine); }
  const std::vector<std::wstring>& Changes() const { return changes_; }
  const std::vector<std::wstring>& Runs() const { return wouldRun_; }

 private:
  std::vector<std::wstring> changes_;
  std::vector<std::wstring> wouldRun_;
};

}  // namespace preview
