/*
 * Reduces the item outcomes in a record to one process exit code.
 */
#include "ExitCodes.h"

#include "common/ItemsJson.h"

namespace cli {

int RunExitCode(const results::Record& record) {
  const results::Counts counts = results::CountsOf(record);
  // Failure is tested first: one failed item and three pending ones give 1, not 3010.
  if (counts.Of(results::Outcome::kFailed) > 0) return kExitItemsLeft;
  if (counts.Of(results::Outcome::kPendingRestart) > 0) return kExitRestartPending;
  return kExitSuccess;
}

bool IsLeft(results::Outcome outcome) {
  return outcome == results::Outcome::kWouldRemove || outcome == results::Outcome::kFailed ||
         outcome == results::Outcome::kPendingRestart;
}

int VerifyExitCode(const results::Record& record) {
  std::size_t left = 0;
  // Pending items count as left here, so a record with just one gives 1, where RunExitCode gives
  // 3010.
  results::ForEachItem(record, [&left](const results::Item& item) { left += IsLeft(item.outcome) ? 1 : 0; });
  return left > 0 ? kExitItemsLeft : kExitSuccess;
}

}  // namespace cli
