/*
 * Collects what happened to each item of a run and holds the request to stop it. Items go to the
 * component opened last, or to the pre-cleanup list while none is open. Callers reach the record
 * and the stop flag through accessors that prefer an object handed in over the module's own, so a
 * host can share its own.
 */
#include "common/ItemResults.h"

#include <atomic>

namespace results {

const wchar_t* KindName(Kind kind) {
  switch (kind) {
    case Kind::kRegistryKey: return L"registry-key";
    case Kind::kRegistryValue: return L"registry-value";
    case Kind::kFile: return L"file";
    case Kind::kFolder: return L"folder";
    case Kind::kService: return L"service";
    case Kind::kProcess: return L"process";
    case Kind::kDriverPackage: return L"driver-package";
    case Kind::kProduct: return L"product";
    case Kind::kInstallManager: return L"install-manager";
    case Kind::kDeviceDriver: return L"device-driver";
  }
  return L"";
}

const wchar_t* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kRemoved: return L"removed";
    case Outcome::kAbsent: return L"absent";
    case Outcome::kKept: return L"kept";
    case Outcome::kRefused: return L"refused";
    case Outcome::kFailed: return L"failed";
    case Outcome::kPendingRestart: return L"pending-restart";
    case Outcome::kWouldRemove: return L"would-remove";
  }
  return L"";
}

// An earlier component still open is simply superseded; its status stays empty.
void Record::BeginComponent(const std::wstring& key, const std::wstring& type) {
  components.push_back(Component{key, type, {}, {}});
  open_ = true;
}

void Record::EndComponent(const std::wstring& status) {
  // Without an open component the status is dropped, so a second end cannot overwrite the first.
  if (open_ && !components.empty()) components.back().status = status;
  open_ = false;
}

void Record::Add(Item item) {
  // In a preview nothing is really removed, so the outcome is changed before storing and the
  // counts agree with it.
  if (preview && item.outcome == Outcome::kRemoved) item.outcome = Outcome::kWouldRemove;
  if (open_ && !components.empty())
    components.back().items.push_back(std::move(item));
  else
    preCleanup.push_back(std::move(item));
}

void Record::Clear() {
  preCleanup.clear();
  components.clear();
  open_ = false;
}

namespace {
Record ownRecord;
Record* handedRecord = nullptr;
std::atomic<bool> ownStop{false};
std::atomic<bool>* handedStop = nullptr;
}  // namespace

Record& CurrentRecord() { return handedRecord != nullptr ? *handedRecord : ownRecord; }

// Null returns to the module's own record. The record is not owned here and must outlive its use.
void UseRecord(Record* record) { handedRecord = record; }

std::atomic<bool>& StopFlag() { return handedStop != nullptr ? *handedStop : ownStop; }

void UseStopFlag(std::atomic<bool>* flag) { handedStop = flag; }

void RequestStop() { StopFlag().store(true); }

void ClearStop() { StopFlag().store(false); }

bool StopRequested() { return StopFlag().load(); }

}  // namespace results
