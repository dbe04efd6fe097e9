#include "CleanupRun.h"

#include <memory>

#include "Cleanup.h"
#include "Payload.h"
#include "PreCleanup.h"
#include "ProgramState.h"
#include "common/ItemResults.h"
#include "common/LogFile.h"
#include "platform/Owners.h"
#include "resource.h"

namespace {

constexpr std::uint32_t kMaxPath = 260;

void ShowMissingDocumentBox() {
  // The box only informs: its answer is not asked for.
  (void)platform::UiPort().MessageBoxW(platform::kNullHandle,
                                       L"Supporting data File is Missing, Please Ensure the file Existance",
                                       L"Tarvo Clean Uninstall Utility", platform::kMbOk | platform::kMbIconWarning);
}

// The engine adds to the run's record and looks at the run's stop flag while this lives.
class RecordHandedOver {
 public:
  explicit RecordHandedOver(results::Record& record) { CleanupUseRecord(&record, &results::StopFlag()); }
  ~RecordHandedOver() { CleanupUseRecord(nullptr, nullptr); }
  RecordHandedOver(const RecordHandedOver&) = delete;
  RecordHandedOver& operator=(const RecordHandedOver&) = delete;
};

}  // namespace

CleanupEnd RunCleanup(platform::Handle instance, const std::function<bool()>& beforeCleanup) {
  std::wstring temp;
  // A folder the buffer cannot take is given as no text at all: the paths built from it would
  // name "\\ONDIXCONFIG.XML", a network name on Windows and the current drive's root under
  // Wine, so nothing is written and the document counts as missing.
  const bool haveTemp = platform::FileSystemPort().GetTempPathW(kMaxPath, temp) != 0 && !temp.empty();
  ConfigXmlPath = temp + L"\\ONDIXCONFIG.XML";
  DifxApiPath = temp + L"\\difxapi.dll";
  // Held against writing and deletion by others until the engine is done with it.
  platform::FileHandle document;
  const bool documentWritten = haveTemp && ExtractAndHoldConfigDocument(instance, ConfigXmlPath, document);
  if (haveTemp) (void)ExtractPayloadResource(instance, IsNativeX64() ? IDR_DIFXAPI_X64 : IDR_DIFXAPI_X86, DifxApiPath);
  WriteLog(L"Info", L"Main", L"ONDIXCONFIGXML Path is:" + ConfigXmlPath);
  WriteLog(L"Info", L"Main", L"DifxApidll Path is:" + DifxApiPath);

  if (beforeCleanup && !beforeCleanup()) return CleanupEnd::kDeclined;

  auto cleanup = std::make_unique<CCleanup>(ConfigXmlPath);
  // A document that could not be written as shipped is no document: whatever lies at its
  // path is not ours to act on.
  if (!documentWritten || cleanup->ValidateConfigXMLExists() == 0) {
    ShowMissingDocumentBox();
    return CleanupEnd::kDocumentMissing;
  }

  // One record for the run: the pre-cleanup's items and, through the hand-over, the engine's
  // (Cleanup.dll keeps its own record otherwise).
  results::Record& record = results::CurrentRecord();
  record.Clear();
  const RecordHandedOver handedOver(record);

  if (!RemoveInstallManager()) return CleanupEnd::kInstallManagerNotRemoved;

  RunDriverAndProductSteps(*cleanup);

  CleanupResult = cleanup->PerformCleanup(InboxDriverList);
  return CleanupEnd::kCleaned;
}
