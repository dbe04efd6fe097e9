#include "Cleanup.h"

#include "CCleanupHelper.h"
#include "CReportPage.h"
#include "LeftoverCheck.h"
#include "ModuleState.h"
#include "common/ItemResults.h"
#include "common/LogFile.h"
#include "platform/Platform.h"
#include "removal/KnownFolders.h"

void CleanupUseRecord(results::Record* record, std::atomic<bool>* stop) {
  results::UseRecord(record);
  results::UseStopFlag(stop);
}

CCleanup::CCleanup() = default;

CCleanup::CCleanup(std::wstring configPath) : configPath(std::move(configPath)) {}

CCleanup::~CCleanup() = default;

int CCleanup::ValidateConfigXMLExists() {
  try {
    if (!platform::FileSystemPort().PathFileExistsW(configPath)) return 0;
    g_parser = std::make_unique<CParseXML>();
    // A document that exists but cannot be read is no configuration: report it
    // rather than succeed over nothing.
    if (!g_parser->LoadXML(configPath)) return 0;
    if (g_parser) {
      WriteLog(L"Success", L"ValidateConfigXMLExists", L"XML Loaded Sucessfully");
      return 1;
    }
  } catch (...) {
    WriteCatchLog(L"CCleanup::ValidateConfigXMLExists");
  }
  return 0;
}

std::list<std::wstring> CCleanup::GetStandaloneDrvInfo() {
  std::list<std::wstring> result;
  try {
    if (g_parser) result = g_parser->GetStandaloneDrvServices();
  } catch (...) {
    WriteCatchLog(L"CCleanup::GetStandaloneDrvInfo");
  }
  return result;
}

std::list<std::wstring> CCleanup::GetStandaloneAppInfo() {
  std::list<std::wstring> result;
  try {
    if (g_parser) result = g_parser->GetStandaloneAppCodes();
  } catch (...) {
    // Both list operations log under the same context.
    WriteCatchLog(L"CCleanup::GetStandaloneDrvInfo");
  }
  return result;
}

namespace {

// Reading the entries failed: the run cannot be told a success.
struct EntriesUnreadable {};

// The component's result as the report gives it ("Succeed", "Warn", "Fail"); empty when the
// component ended before it had one.
std::wstring StatusText(const std::wstring& key) {
  const auto it = g_componentStatus.find(key);
  if (it == g_componentStatus.end()) return {};
  return it->second == 1 ? L"Succeed" : it->second == 0 ? L"Warn" : it->second == -1 ? L"Fail" : L"";
}

// The page still to be made once the run's log is closed (the page shows the log's error lines,
// and the log's stream shares its file with no reader while it is open).
struct PendingPage {
  bool due = false;
  std::wstring report;
  std::wstring page;
};

// report.xml with its stylesheet in the temporary folder, then (`page`) the page beside them;
// what cannot be written is logged and leaves the run's result as it is.
void WriteReportFiles(CCleanupReport& report, PendingPage& pending) {
  std::wstring tempDir;
  bool haveTemp = false;
  try {
    haveTemp = platform::FileSystemPort().GetTempPathW(260, tempDir) != 0 && !tempDir.empty();
  } catch (...) {
    tempDir.clear();
  }
  const std::wstring reportPath = tempDir + L"\\report.xml";
  const std::wstring pagePath = tempDir + L"\\report.html";
  // Without a temporary folder the path would name the current drive's root, where the
  // previous report would be moved and another program's report.html removed.
  bool written = false;
  if (haveTemp) {
    try {
      written = report.WriteReport(platform::ResourcesPort().GetModuleHandleW(L"Cleanup.dll"), reportPath);
    } catch (...) {
      // What goes wrong in the report's writing is not the run's result: the same line as a
      // failed write, and the components' result stands.
    }
  }
  if (!written) {
    WriteLog(L"Error", L"CCleanup::PerformCleanup. Report not written", reportPath);
    // An earlier run's page would pass for this run's, and View Report opens it first.
    if (haveTemp) {
      try {
        (void)platform::FileSystemPort().DeleteFileW(pagePath);
      } catch (...) {
      }
    }
    return;
  }
  // The report's result stands; an incomplete stylesheet beside it is no silent success.
  if (!report.StylesheetCopied())
    WriteLog(L"Error", L"CCleanup::PerformCleanup. Report stylesheet not written", reportPath + L".xsl");
  pending = PendingPage{true, reportPath, pagePath};
}

void WritePage(const PendingPage& pending) {
  if (!pending.due) return;
  if (!CReportPage().Write(pending.report, pending.report + L".xsl", pending.page))
    WriteLog(L"Error", L"CCleanup::PerformCleanup. Report page not written", pending.page);
}

}  // namespace

int CCleanup::PerformCleanup(std::vector<std::wstring> inboxList) {
  int result = 1;
  PendingPage page;
  {
    // Only the engine writes the log while the run lasts, and the user's folders stay where they are.
    const LogSession keepLogOpen;
    const KnownFolders::RunScope askFoldersOnce;
    bool concluded = false;
    CCleanupHelper helper;
    try {
      g_report = std::make_unique<CCleanupReport>();
      // A second cleanup in the same process reports only what it did itself.
      g_componentStatus.clear();
      g_packages.clear();
      WriteLog(L"Info", L"PerformCleanup", L"Entered PerformCleanup");
      if (helper.ReadAppsDrivers()) {
        // One component per entry, cleaned and destroyed before the next.
        auto clean = [&helper](int type, const std::wstring& key) {
          // A stop asked for leaves the components not begun undone (and unrecorded).
          if (results::StopRequested()) return;
          if (auto component = helper.CreateComponentsFactory(type, key)) {
            WriteLog(L"Info", L"CCleanup::PerformCleanup. Performing Cleanup for Component", key);
            results::Record& record = results::CurrentRecord();
            record.BeginComponent(key, type == CCleanupHelper::kDriver ? L"driver" : L"application");
            helper.StartCleanup(*component);
            record.EndComponent(StatusText(key));
          }
        };
        for (const XmlNodeInfo& entry : g_applications) clean(CCleanupHelper::kApplication, entry.text);
        const std::list<std::wstring> inbox(inboxList.begin(), inboxList.end());
        for (const XmlNodeInfo& entry : g_drivers) {
          if (!helper.IsthisInBoxDriver(entry.text, inbox)) clean(CCleanupHelper::kDriver, entry.text);
        }
        for (const PackageData& package : g_packages) g_report->AddPackage(package);
        std::list<int> statuses;
        for (const auto& [key, status] : g_componentStatus) {
          g_report->SetPackageResult(key, status);
          statuses.push_back(status);
        }
        // Before the report: what the run counted as removed is looked at once more.
        (void)LeftoverCheck().Run(results::CurrentRecord());
        WriteReportFiles(*g_report, page);
        result = helper.ValidateComponentStatus(statuses);
      } else if (helper.EntriesUnreadable()) {
        throw EntriesUnreadable{};
      }
      concluded = true;
    } catch (...) {
      WriteCatchLog(L"CCleanup::PerformCleanup");
      // A run that did not reach its final status has not succeeded.
      if (!concluded) result = -1;
    }
  }
  // The log is closed again: the page can read this run's error lines from it.
  try {
    WritePage(page);
  } catch (...) {
  }
  g_parser.reset();
  g_report.reset();
  return result;
}
