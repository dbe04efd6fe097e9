// What a run did, item by item: every configured item the pre-cleanup and the
// engine met, with its target as composed, its outcome and the code Windows gave.
// The command line writes it as items.json, the program as report.items.json.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace results {

enum class Kind {
  kRegistryKey,
  kRegistryValue,
  kFile,
  kFolder,
  kService,
  kProcess,
  kDriverPackage,
  kProduct,
  kInstallManager,
  kDeviceDriver,
};

enum class Outcome {
  kRemoved,         // it was there and is gone
  kAbsent,          // it was not there
  kKept,            // a rule kept it (reason names the rule)
  kRefused,         // the safety net refused it (reason says why)
  kFailed,          // Windows answered a failure (code), or it is still there
  kPendingRestart,  // Windows takes it at the next start (a service marked for deletion)
  kWouldRemove,     // a preview: it is there and a run would remove it
};

// Every outcome, in the order items.json counts them.
constexpr std::size_t kOutcomeCount = 7;
constexpr Outcome kAllOutcomes[kOutcomeCount] = {Outcome::kRemoved, Outcome::kAbsent,         Outcome::kKept,
                                                 Outcome::kRefused, Outcome::kFailed,         Outcome::kPendingRestart,
                                                 Outcome::kWouldRemove};

// "registry-key", "file", ... and "removed", "would-remove", ...: the words items.json uses.
const wchar_t* KindName(Kind kind);
const wchar_t* OutcomeName(Outcome outcome);

struct Item {
  Kind kind = Kind::kFile;
  std::wstring entry;   // as the document (or the pre-cleanup) names it
  std::wstring target;  // as composed and resolved
  Outcome outcome = Outcome::kAbsent;
  std::wstring reason;  // the rule that kept it, why it was refused, what failed
  std::int64_t code = 0;
};

struct Component {
  std::wstring key;
  std::wstring type;    // "driver" or "application"
  std::wstring status;  // the component's result as the report gives it
  std::vector<Item> items;
};

// The record of one run. Items recorded while no component is open belong to the pre-cleanup.
class Record {
 public:
  void BeginComponent(const std::wstring& key, const std::wstring& type);
  void EndComponent(const std::wstring& status);
  // In a preview a removal that went through is recorded as kWouldRemove.
  void Add(Item item);
  void Clear();

  bool preview = false;
  std::vector<Item> preCleanup;
  std::vector<Component> components;

 private:
  bool open_ = false;
};

// Calls `each` with every item of the record: the pre-cleanup's, then each component's in order.
template <typename RecordType, typename Each>
void ForEachItem(RecordType& record, Each each) {
  for (auto& item : record.preCleanup) each(item);
  for (auto& component : record.components)
    for (auto& item : component.items) each(item);
}

// The record this module adds to: its own, or the one a program handed in (the program's
// record, shared with Cleanup.dll, so that one record holds both deliverables' items).
Record& CurrentRecord();
void UseRecord(Record* record);  // nullptr: the module's own again

// A stop asked for (Ctrl+C, Ctrl+Break): the removals look before each item and leave the
// rest undone. Safe to set from another thread.
void RequestStop();
void ClearStop();
bool StopRequested();
// The flag the three above act on: the module's own, or the one a program handed in with its
// record (Cleanup.dll then stops when the program is asked to). nullptr: the module's own again.
std::atomic<bool>& StopFlag();
void UseStopFlag(std::atomic<bool>* flag);

}  // namespace results
