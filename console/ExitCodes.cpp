#include "ExitCodes.h"

namespace cli {
namespace {

std::size_t CountOf(const results::Record& record, results::Outcome outcome) {
  std::size_t n = 0;
  for (const results::Item& item : record.preCleanup) n += item.outcome == outcome ? 1 : 0;
  for (const results::Component& component : record.components)
    for (const results::Item& item : component.items) n += item.outcome == outcome ? 1 : 0;
  return n;
}

}  // namespace

int RunExitCode(const results::Record& record) {
  if (CountOf(record, results::Outcome::kFailed) > 0) return kExitItemsLeft;
  if (CountOf(record, results::Outcome::kPendingRestart) > 0) return kExitRestartPending;
  return kExitSuccess;
}

bool IsLeft(results::Outcome outcome) {
  return outcome == results::Outcome::kWouldRemove || outcome == results::Outcome::kFailed ||
         outcome == results::Outcome::kPendingRestart;
}

int VerifyExitCode(const results::Record& record) {
  std::size_t left = 0;
  for (results::Outcome outcome : {results::Outcome::kWouldRemove, results::Outcome::kFailed,
                                   results::Outcome::kPendingRestart})
    left += CountOf(record, outcome);
  return left > 0 ? kExitItemsLeft : kExitSuccess;
}

}  // namespace cli
