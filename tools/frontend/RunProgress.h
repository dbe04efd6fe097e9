// The progress of a run, read from its log: one line per step and per
// component, in the order the run wrote them. The front end prints these
// lines as the log grows.
#pragma once
#include <string>
#include <vector>

namespace frontend {

class RunProgress {
 public:
  // Takes the log's text so far; returns the progress lines its new whole lines make.
  std::vector<std::string> Feed(const std::string& logText);

 private:
  std::vector<std::string> Line(const std::string& line);

  std::size_t consumed_ = 0;
  std::string step_;          // the step the last line belonged to
  bool inComponent_ = false;  // the engine is cleaning a component
};

// The sentence the finish dialog shows for a run's result; empty for any other value.
std::string FinishSentence(int result);

}  // namespace frontend
