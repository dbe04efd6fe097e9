// The whole program over a machine whose calls fail: each row makes one platform call
// on one object fail with one code (or raise inside the adapter), and the run, silent
// and interactive, must end, show the failure wherever it reports, and still handle
// every other item.
#include <gtest/gtest.h>

#include <memory>

#include "CaseTable.h"
#include "Documents.h"
#include "Program.h"
#include "Machine.h"
#include "ProgramResources.h"
#include "ProgramState.h"
#include "text/Text.h"
#include "resource.h"

namespace {

namespace err = platform::err;

// Three applications: the first and the third own the objects the removal rows fail
// (each list of the first holds one entry; the third's folder list two, the package's last),
// the second only objects no row touches. A driver group gives the pre-cleanup its driver.
const char kInstallation[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <TarvoApplications>
    <Applications Key="TarvoAgent" id="{1B0C7F52-3D4E-5A61-9B7C-0D2E4F6A8B91}" productver="2.1" size="7">
      <REGISTRY>
        <RVAL>HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Agent</RVAL>
        <KVAL>HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Shared\\AgentPath</KVAL>
      </REGISTRY>
      <FILES>
        <FILE>Program Files\\Tarvo\\Agent\\tvagent.dll</FILE>
      </FILES>
      <DIRECTORIES>
        <DIRECTORY>Program Files\\Tarvo\\Agent\\Cache</DIRECTORY>
      </DIRECTORIES>
      <SERVICES>
        <SERVICESTOP>TvAgentSvc</SERVICESTOP>
        <SERVICESTART>TvAgentUpd</SERVICESTART>
        <SERVICEDELETE>TvAgentSvc</SERVICEDELETE>
      </SERVICES>
      <PROCESSES>
        <PROCESSSTOP>tvagent.exe</PROCESSSTOP>
      </PROCESSES>
    </Applications>
    <Applications Key="TarvoNotes" id="{6E2A9D14-7C3B-5F80-A1D2-3B4C5E6F7A82}" productver="1.4" size="3">
      <REGISTRY>
        <RVAL>HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Notes</RVAL>
      </REGISTRY>
      <FILES>
        <FILE>Program Files\\Tarvo\\Notes\\tvnotes.dll</FILE>
      </FILES>
      <DIRECTORIES>
        <DIRECTORY>Program Files\\Tarvo\\Notes\\Skins</DIRECTORY>
      </DIRECTORIES>
    </Applications>
    <Applications Key="TarvoSync" id="{2F4A6C8E-0B1D-4E3F-9A5B-7C9D1E3F5A64}" productver="3.0" size="5">
      <REGISTRY>
        <RVAL>HKEY_USERS\\S-1-5-21-***\\Software\\Tarvo\\Sync</RVAL>
      </REGISTRY>
      <DIRECTORIES>
        <DIRECTORY>Program Files\\Tarvo\\Sync\\Queue</DIRECTORY>
        <DIRECTORY>Windows\\System32\\DriverStore\\FileRepository\\tvsync.inf_amd64*</DIRECTORY>
      </DIRECTORIES>
    </Applications>
  </TarvoApplications>
  <TarvoDrivers>
    <Drivers Key="TarvoAudio" id="{4D36E96C-E325-11CE-BFC1-08002BE10318};tvaudio" productver="1.0" size="2"/>
  </TarvoDrivers>
</ROOT>
)";

const wchar_t kAgentKey[] = L"SOFTWARE\\Tarvo\\Agent";
const wchar_t kAgentKeyPath[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Agent";
const wchar_t kNotesKey[] = L"SOFTWARE\\Tarvo\\Notes";
const wchar_t kSharedKey[] = L"SOFTWARE\\Tarvo\\Shared";
const wchar_t kAgentValuePath[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Shared\\AgentPath";
const wchar_t kUserSyncKey[] = L"S-1-5-21-1111-2222-3333-1000\\Software\\Tarvo\\Sync";
const wchar_t kSyncDir[] = L"C:\\Program Files\\Tarvo\\Sync\\Queue";
const wchar_t kAgentFile[] = L"C:\\Program Files\\Tarvo\\Agent\\tvagent.dll";
const wchar_t kAgentDir[] = L"C:\\Program Files\\Tarvo\\Agent\\Cache";
const wchar_t kNotesFile[] = L"C:\\Program Files\\Tarvo\\Notes\\tvnotes.dll";
const wchar_t kNotesDir[] = L"C:\\Program Files\\Tarvo\\Notes\\Skins";
const wchar_t kConfig[] = L"C:\\Users\\someone\\AppData\\Local\\Temp\\ONDIXCONFIG.XML";
const wchar_t kDifxCopy[] = L"C:\\Users\\someone\\AppData\\Local\\Temp\\difxapi.dll";
const wchar_t kLogFile[] = L"C:\\Users\\someone\\AppData\\Local\\Temp\\TarvoCleanupUtility.log";
const wchar_t kReportFile[] = L"C:\\Users\\someone\\AppData\\Local\\Temp\\report.xml";
const wchar_t kStylesheetFile[] = L"C:\\Users\\someone\\AppData\\Local\\Temp\\report.xml.xsl";
const wchar_t kPageFile[] = L"C:\\Users\\someone\\AppData\\Local\\Temp\\report.html";
// An earlier run's report, planted for the rows that fail report.xml's calls, and the name it
// is moved to (its last write is the machine's clock).
const wchar_t kPreviousReport[] = L"C:\\Users\\someone\\AppData\\Local\\Temp\\report.xml.2013_03_05_14.07.09.xml";
const wchar_t kSharedKeyPath[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Shared";
const wchar_t kKept[] = L"C:\\Program Files\\Vexlow\\Pad\\vexpad.exe";
const wchar_t kSyncPackage[] = L"C:\\Windows\\System32\\DriverStore\\FileRepository\\tvsync.inf_amd64_5f1e";
const wchar_t kSyncPackageInf[] =
    L"C:\\Windows\\System32\\DriverStore\\FileRepository\\tvsync.inf_amd64_5f1e\\tvsync.inf";
// What the pre-cleanup meets: the install manager, an installed driver of the audio class
// with its package, and a standalone product of the agent's upgrade code.
const wchar_t kOndixKey[] = L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install\\Kelby Brisel Install Manager";
const wchar_t kOndixSetup[] = L"C:\\Program Files (x86)\\Kelby\\Brisel\\Bin64\\Setup.exe";
const wchar_t kAudioClass[] = L"{4D36E96C-E325-11CE-BFC1-08002BE10318}";
const wchar_t kAudioClassKey[] =
    L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96C-E325-11CE-BFC1-08002BE10318}";
// The second package planted (the first, the sync package, is published as oem0.inf).
const wchar_t kAudioInf[] = L"C:\\Windows\\inf\\oem1.inf";
const wchar_t kAgentUpgradeCode[] = L"{1B0C7F52-3D4E-5A61-9B7C-0D2E4F6A8B91}";
const wchar_t kAgentProduct[] = L"{7A3E5C19-0B2D-4E6F-8A1C-2D3E4F5A6B70}";
const wchar_t kRunOnceValue[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\TarvoCleanup";

constexpr std::uint32_t kRaise = 0xFFFFFFFFu;  // the row raises inside the adapter

// How a removal row ends: by the accepted codes, or as the row says.
enum class Ends { kByCode, kDone, kPartly, kFailed };

struct Row {
  const char* call;
  const wchar_t* object;
  std::uint32_t code;  // kRaise: an exception instead of a code
  // A line (or its start) the log must hold; "" when the call's failure writes none; null
  // when the log itself is the object.
  const char* logLine;
  Ends ends = Ends::kByCode;
  bool reportWritten = true;
  const char* package = "TarvoAgent";  // the component whose result shows the failure
};

bool Accepted(std::uint32_t code) {
  for (std::uint32_t accepted : {0u, 5u, 183u, 1060u, 1072u})
    if (code == accepted) return true;
  return false;
}

// The status the row's component ends with: 1 done, 0 partly, -1 failed.
int RowStatus(const Row& row) {
  switch (row.ends) {
    case Ends::kDone:
      return 1;
    case Ends::kPartly:
      return 0;
    case Ends::kFailed:
      return -1;
    case Ends::kByCode:
      break;
  }
  return row.code != kRaise && Accepted(row.code) ? 1 : -1;
}

std::string ResultText(int status) { return status == 1 ? "Succeed" : status == 0 ? "Warn" : "Fail"; }

std::wstring FinishSentence(int status) {
  return status == 1   ? L"The TarvoCleanupUtility has successfully completed."
         : status == 0 ? L"The TarvoCleanupUtility has completed with warnings."
                       : L"The TarvoCleanupUtility has not completed successfully.";
}

std::string RowName(const Row& row) {
  return std::string(row.call) + " " + text::ToUtf8(row.object) + " " +
         (row.code == kRaise ? std::string("raises") : std::to_string(row.code));
}

// One machine planted with the installation, its own for each row.
struct Installation {
  sim::Machine machine;
  std::unique_ptr<platform::ScopedPlatform> guard = machine.Install();
  std::wstring audioPackage;  // the audio driver's published INF

  Installation() {
    ResetProgramState();
    sim::PlantProgramResources(machine, fixtures::AsShipped(kInstallation));
    machine.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110),
                            fixtures::ShippedStylesheet());
    machine.registry.PlantValue(platform::kHkeyLocalMachine, kAgentKey, L"Version", platform::kRegSz,
                                text::ToUtf16Bytes(L"2.1"));
    machine.registry.PlantValue(platform::kHkeyLocalMachine, kNotesKey, L"Version", platform::kRegSz,
                                text::ToUtf16Bytes(L"1.4"));
    // A key the two applications share: the agent's value goes, the other stays.
    machine.registry.PlantValue(platform::kHkeyLocalMachine, kSharedKey, L"AgentPath", platform::kRegSz,
                                text::ToUtf16Bytes(L"C:\\Program Files\\Tarvo\\Agent"));
    machine.registry.PlantValue(platform::kHkeyLocalMachine, kSharedKey, L"NotesPath", platform::kRegSz,
                                text::ToUtf16Bytes(L"C:\\Program Files\\Tarvo\\Notes"));
    machine.registry.PlantValue(platform::kHkeyUsers, kUserSyncKey, L"Layout", platform::kRegSz,
                                text::ToUtf16Bytes(L"compact"));
    machine.files.PlantFile(kAgentFile, "agent");
    machine.files.PlantFile(std::wstring(kAgentDir) + L"\\cache.bin", "cache");
    machine.files.PlantFile(kNotesFile, "notes");
    machine.files.PlantFile(std::wstring(kNotesDir) + L"\\blue.skin", "skin");
    machine.files.PlantFile(kKept, "another maker's");
    machine.files.PlantFile(std::wstring(kSyncDir) + L"\\outbox.dat", "queued");
    machine.driverPackages.PlantPackage(L"tvsync.inf_amd64_5f1e", L"tvsync.inf",
                                        "[Version]\r\nSignature=\"$Windows NT$\"\r\nProvider=Tarvo\r\n");
    machine.services.PlantService(L"TvAgentSvc", platform::kServiceRunning);
    machine.services.PlantService(L"TvAgentUpd", platform::kServiceStopped);
    machine.processes.Start(L"tvagent.exe");
    PlantPreCleanup();
  }
  ~Installation() { ResetProgramState(); }

  void PlantPreCleanup() {
    machine.registry.PlantValue(platform::kHkeyLocalMachine, kOndixKey, L"InstallDir", platform::kRegSz,
                                text::ToUtf16Bytes(L"C:\\Program Files (x86)\\Kelby\\Brisel\\"));
    machine.processes.InstallProgram(kOndixSetup, [this](const std::wstring&) {
      machine.registry.SHDeleteKeyW(platform::kHkeyLocalMachine, kOndixKey);
      return 0u;
    });
    // Installed: the image file the service key names; a present device uses it.
    machine.files.PlantFile(L"C:\\Windows\\System32\\drivers\\tvaudio.sys", "MZ");
    machine.registry.PlantValue(platform::kHkeyLocalMachine, L"System\\CurrentControlSet\\Services\\tvaudio",
                                L"ImagePath", platform::kRegExpandSz,
                                text::ToUtf16Bytes(L"\\SystemRoot\\System32\\drivers\\tvaudio.sys"));
    machine.devices.PlantDevice(*sim::GuidFromText(kAudioClass), L"Tarvo Audio", L"tvaudio");
    audioPackage = machine.driverPackages.PlantPackage(
        L"tvaudio.inf_amd64_9c3d", L"tvaudio.inf",
        "[Version]\r\nClass=MEDIA\r\nClassGuid=" + text::ToUtf8(kAudioClass) + "\r\n");
    const std::wstring node = std::wstring(L"SYSTEM\\CurrentControlSet\\Control\\Class\\") + kAudioClass + L"\\0000";
    for (const auto& [name, value] : {std::pair<const wchar_t*, std::wstring>{L"ProviderName", L"Tarvo"},
                                      {L"MatchingDeviceId", L"hdaudio\\func_01&ven_7c4e"},
                                      {L"InfPath", audioPackage.substr(audioPackage.rfind(L'\\') + 1)}})
      machine.registry.PlantValue(platform::kHkeyLocalMachine, node, name, platform::kRegSz, text::ToUtf16Bytes(value));
    machine.installer.PlantProduct(kAgentProduct, kAgentUpgradeCode);
  }

  // Runs the program; interactive runs agree, close the finish dialog and answer the restart
  // question (OK, as every box is answered, reads as No; `restart` says Yes).
  int Run(const std::string& tail, bool restart = false) {
    machine.windowing.input = {sim::SimWindowing::Click(L"Tarvo CleanUninstall Utility", platform::kIdOk)};
    // Every box is answered OK (a log that cannot be opened shows one per line); Yes only
    // where the restart question comes.
    machine.ui.answers.assign(restart ? 0 : 4096, platform::kIdOk);
    const int code = RunTarvoCleanupUtil(tail);
    machine.mutexes.ProcessEnded();
    return code;
  }
  std::wstring Temp() const { return machine.files.tempPath; }
  std::string Log() const { return machine.files.Content(Temp() + L"TarvoCleanupUtility.log"); }
  // report.xml is UTF-16 with a byte order mark.
  std::string Report() const {
    const std::string bytes = machine.files.Content(Temp() + L"report.xml");
    return bytes.size() < 2 ? std::string() : text::ToUtf8(text::FromUtf16Bytes(bytes.substr(2)));
  }
  // The result the report gives the package, or "" when it has none.
  std::string ResultOf(const std::string& package) const {
    const std::string report = Report();
    const std::size_t at = report.find("<description>" + package + "</description>");
    if (at == std::string::npos) return "";
    const std::size_t open = report.find("<result>", at);
    const std::size_t close = report.find("</result>", open);
    return report.substr(open + 8, close - open - 8);
  }
  platform::Handle FinishDialogWindow() const {
    for (const auto& [h, w] : machine.windowing.windows)
      if (w.dialog && w.templateId == IDD_FINISH) return h;
    return platform::kNullHandle;
  }
  std::wstring FinishText() const {
    const platform::Handle dialog = FinishDialogWindow();
    return dialog == platform::kNullHandle ? L"" : machine.windowing.ControlText(dialog, IDC_STATUS_TEXT);
  }
  // Boxes other than the log's own complaint.
  std::vector<std::wstring> Boxes() const {
    std::vector<std::wstring> texts;
    for (const auto& box : machine.ui.shown)
      if (box.text != L"Unable to open log file for writing") texts.push_back(box.text);
    return texts;
  }
  bool AudioPackageInstalled() const { return machine.files.Exists(audioPackage); }
  bool ProductInstalled() { return machine.installer.MsiQueryProductStateW(kAgentProduct) == platform::kInstallStateDefault; }
  bool OndixPresent() const { return machine.registry.KeyExists(platform::kHkeyLocalMachine, kOndixKey); }
  void Fault(const Row& row) {
    if (row.code == kRaise)
      machine.kernel.Raise(row.call, row.object);
    else
      machine.kernel.Fail(row.call, row.object, row.code);
  }
};

// Calls the removal of one item makes, each failing on an object of the first application
// only, with the line its failure leaves in the log.
const Row kItemRows[] = {
    {"SHDeleteKeyW", kAgentKeyPath, err::kFileNotFound, "Reg Key not Deleted :SOFTWARE\\\\Tarvo\\\\AgentError Code is:2"},
    {"SHDeleteKeyW", kAgentKeyPath, err::kAccessDenied, "Inside Acceptable Return Code and return code is (5)."},
    {"SHDeleteKeyW", kAgentKeyPath, err::kInvalidParameter, "Reg Key not Deleted :SOFTWARE\\\\Tarvo\\\\AgentError Code is:87"},
    {"SHDeleteKeyW", kAgentKeyPath, err::kShutdownInProgress, "Reg Key not Deleted :SOFTWARE\\\\Tarvo\\\\AgentError Code is:1115"},
    {"SHDeleteKeyW", kAgentKeyPath, kRaise, "Exception::CDeleteRegistry::DeleteRegKey::Inside Catch"},
    {"DeleteFileW", kAgentFile, err::kFileNotFound, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:2"},
    {"DeleteFileW", kAgentFile, err::kPathNotFound, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:3"},
    {"DeleteFileW", kAgentFile, err::kAccessDenied, "Inside Acceptable Return Code and return code is (5)."},
    {"DeleteFileW", kAgentFile, err::kInvalidHandle, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:6"},
    {"DeleteFileW", kAgentFile, err::kSharingViolation, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:32"},
    {"DeleteFileW", kAgentFile, err::kInvalidParameter, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:87"},
    {"DeleteFileW", kAgentFile, err::kInsufficientBuffer, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:122"},
    {"DeleteFileW", kAgentFile, err::kAlreadyExists, "Inside Acceptable Return Code and return code is (183)."},
    {"DeleteFileW", kAgentFile, err::kShutdownInProgress, "File not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\tvagent.dllError Code is:1115"},
    {"DeleteFileW", kAgentFile, kRaise, "Exception::CDeleteFiles::DeleteSpecifiedFile::Inside Catch"},
    {"SHFileOperationW", kAgentDir, err::kAccessDenied, "Inside Acceptable Return Code and return code is (5)."},
    {"SHFileOperationW", kAgentDir, err::kSharingViolation, "Directory not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\CacheError Code is:32"},
    {"SHFileOperationW", kAgentDir, err::kInsufficientBuffer, "Directory not Deleted :C:\\\\Program Files\\\\Tarvo\\\\Agent\\\\CacheError Code is:122"},
    {"SHFileOperationW", kAgentDir, kRaise, "Exception::CDeleteFiles::DeleteSpecifiedDir::Inside Catch"},
    {"OpenServiceW", L"TvAgentSvc", err::kServiceDoesNotExist, "Service not Running :TvAgentSvcError Code is:1060"},
    {"OpenServiceW", L"TvAgentSvc", kRaise, "Exception::CDeleteServices::StopeachService::Inside Catch"},
    {"ControlService", L"TvAgentSvc", err::kServiceNotActive, "Service not Stopped :TvAgentSvcError Code is:1062"},
    {"ControlService", L"TvAgentSvc", err::kServiceMarkedForDelete, "Inside Acceptable Return Code and return code is (1072)."},
    {"ControlService", L"TvAgentSvc", err::kShutdownInProgress, "Service not Stopped :TvAgentSvcError Code is:1115"},
    {"ControlService", L"TvAgentSvc", kRaise, "Exception::CDeleteServices::StopeachService::Inside Catch"},
    {"DeleteService", L"TvAgentSvc", err::kAccessDenied, "Inside Acceptable Return Code and return code is (5)."},
    {"DeleteService", L"TvAgentSvc", err::kServiceMarkedForDelete, "Inside Acceptable Return Code and return code is (1072)."},
    {"DeleteService", L"TvAgentSvc", err::kShutdownInProgress, "Service not Deleted :TvAgentSvcError Code is:1115"},
    {"DeleteService", L"TvAgentSvc", kRaise, "Exception::CDeleteServices::DeleteeachService::Inside Catch"},
    {"TerminateProcess", L"tvagent.exe", err::kAccessDenied, "Inside Acceptable Return Code and return code is (5)."},
    {"TerminateProcess", L"tvagent.exe", err::kInvalidHandle, "Process not Stopped:tvagent.exeError Code is:6"},
    {"TerminateProcess", L"tvagent.exe", err::kNoMoreItems, "Process not Stopped:tvagent.exeError Code is:259"},
    {"TerminateProcess", L"tvagent.exe", kRaise, "Exception::CDeleteProcesses::StopeachProcess"},
    // The process table cannot be read: nothing is known to be ended, whatever the code.
    {"EnumProcesses", L"", err::kAccessDenied, "Error::CDeleteProcesses::StopeachProcess::Process list not read:tvagent.exeError Code is:5",
     Ends::kFailed},
    {"EnumProcesses", L"", err::kNotEnoughMemory, "Error::CDeleteProcesses::StopeachProcess::Process list not read:tvagent.exeError Code is:8",
     Ends::kFailed},
    {"EnumProcesses", L"", kRaise, "Exception::CDeleteProcesses::FindRunningProcesses", Ends::kFailed},
    {"RegDeleteValueW", kAgentValuePath, err::kFileNotFound,
     "Reg Key Value not Deleted :SOFTWARE\\\\Tarvo\\\\Shared\\\\AgentPathError Code is:2"},
    {"RegDeleteValueW", kAgentValuePath, err::kAccessDenied, "Inside Acceptable Return Code and return code is (5)."},
    {"RegDeleteValueW", kAgentValuePath, err::kInvalidHandle,
     "Reg Key Value not Deleted :SOFTWARE\\\\Tarvo\\\\Shared\\\\AgentPathError Code is:6"},
    {"RegDeleteValueW", kAgentValuePath, kRaise, "Exception::CDeleteRegistry::DeleteRegKeyValue::Inside Catch"},
    // The user's hive is looked for among HKEY_USERS' subkeys; one that cannot be read is
    // passed over, and a placeholder that matches nothing names no key: counted as done.
    {"RegEnumKeyExW", L"HKEY_USERS", err::kInvalidHandle, "", Ends::kDone, true, "TarvoSync"},
    {"RegEnumKeyExW", L"HKEY_USERS", err::kMoreData, "", Ends::kDone, true, "TarvoSync"},
    {"RegEnumKeyExW", L"HKEY_USERS", kRaise, "", Ends::kDone, true, "TarvoSync"},
    // A failed start writes no line of its own.
    {"StartServiceW", L"TvAgentUpd", err::kFileNotFound, ""},
    {"StartServiceW", L"TvAgentUpd", err::kAccessDenied, "Inside Acceptable Return Code and return code is (5)."},
    {"StartServiceW", L"TvAgentUpd", err::kServiceAlreadyRunning, ""},
    {"StartServiceW", L"TvAgentUpd", err::kServiceDisabled, ""},
    {"StartServiceW", L"TvAgentUpd", kRaise, "Exception::CDeleteServices::StarteachService::Inside Catch"},
    // A refused uninstall is logged, and the package still in the store keeps the star entry
    // from counting as done (even with a code that is accepted elsewhere): the queue folder
    // before it is done, the package not.
    {"DriverPackageUninstallW", kSyncPackageInf, err::kAccessDenied,
     "Error::CDeleteFiles::DeleteDirs::Not deleted: C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\"
     "tvsync.inf_amd64_5f1e, the package is still in the driver store (code 5)",
     Ends::kPartly, true, "TarvoSync"},
    {"DriverPackageUninstallW", kSyncPackageInf, 0xE000023Du,
     "Error::CDeleteFiles::DeleteDirs. Driver NOT uninstalled Sucessfully. Error code is::-536870339", Ends::kPartly,
     true, "TarvoSync"},
    // An exception ends the folder list: the queue folder before it is done, the package not.
    {"DriverPackageUninstallW", kSyncPackageInf, kRaise, "Exception::CDeleteFiles::DeleteDirs::Inside Catch",
     Ends::kPartly, true, "TarvoSync"},
    // The log cannot be written: the run and its result are as without the fault.
    {"StreamOpen", kLogFile, err::kPathNotFound, nullptr, Ends::kDone},
    {"StreamOpen", kLogFile, err::kAccessDenied, nullptr, Ends::kDone},
    {"StreamOpen", kLogFile, err::kSharingViolation, nullptr, Ends::kDone},
    {"StreamOpen", kLogFile, kRaise, nullptr, Ends::kDone},
    {"StreamWrite", kLogFile, err::kDiskFull, nullptr, Ends::kDone},
    {"StreamWrite", kLogFile, kRaise, nullptr, Ends::kDone},
    // The report cannot be written: the result stands, the log says so.
    {"StreamOpen", kReportFile, err::kAccessDenied, "Error::CCleanup::PerformCleanup. Report not written::", Ends::kDone, false},
    {"StreamOpen", kReportFile, err::kSharingViolation, "Error::CCleanup::PerformCleanup. Report not written::", Ends::kDone, false},
    {"StreamWrite", kReportFile, err::kDiskFull, "Error::CCleanup::PerformCleanup. Report not written::", Ends::kDone, false},
    // An exception in the report's writing is a report not written: the result stands.
    {"StreamOpen", kReportFile, kRaise, "Error::CCleanup::PerformCleanup. Report not written::", Ends::kDone, false},
    {"StreamWrite", kReportFile, kRaise, "Error::CCleanup::PerformCleanup. Report not written::", Ends::kDone, false},
    // The previous report cannot be opened or moved aside: by the report's rule the new one
    // takes its place.
    {"CreateFileW", kReportFile, err::kAccessDenied, "", Ends::kDone},
    {"CreateFileW", kReportFile, err::kSharingViolation, "", Ends::kDone},
    {"CreateFileW", kReportFile, kRaise, "Error::CCleanup::PerformCleanup. Report not written::", Ends::kDone, false},
    {"MoveFileW", kReportFile, err::kAccessDenied, "", Ends::kDone},
    {"MoveFileW", kReportFile, err::kSharingViolation, "", Ends::kDone},
    {"MoveFileW", kReportFile, err::kAlreadyExists, "", Ends::kDone},
    {"MoveFileW", kReportFile, kRaise, "Error::CCleanup::PerformCleanup. Report not written::", Ends::kDone, false},
    // The stylesheet beside the report: not created, no report; not copied, the report stands
    // and the log says so.
    {"StreamOpen", kStylesheetFile, err::kAccessDenied, "Error::CCleanup::PerformCleanup. Report not written::", Ends::kDone, false},
    {"StreamOpen", kStylesheetFile, err::kSharingViolation, "Error::CCleanup::PerformCleanup. Report not written::", Ends::kDone, false},
    {"StreamWrite", kStylesheetFile, err::kDiskFull, "Error::CCleanup::PerformCleanup. Report stylesheet not written::",
     Ends::kDone},
    {"StreamWrite", kStylesheetFile, kRaise, "Error::CCleanup::PerformCleanup. Report not written::", Ends::kDone,
     false},
    // The page made from the two is an addition: its failure is logged, and no page is left.
    {"transformNode", L"", 0x80004005u, "Error::CCleanup::PerformCleanup. Report page not written::", Ends::kDone},
    {"transformNode", L"", kRaise, "Error::CCleanup::PerformCleanup. Report page not written::", Ends::kDone},
    {"StreamOpen", kPageFile, err::kAccessDenied, "Error::CCleanup::PerformCleanup. Report page not written::", Ends::kDone},
    {"StreamOpen", kPageFile, err::kSharingViolation, "Error::CCleanup::PerformCleanup. Report page not written::", Ends::kDone},
    {"StreamWrite", kPageFile, err::kDiskFull, "Error::CCleanup::PerformCleanup. Report page not written::", Ends::kDone},
    {"StreamWrite", kPageFile, kRaise, "Error::CCleanup::PerformCleanup. Report page not written::", Ends::kDone},
    // No service manager: by the services' rule every service counts as done, unlogged.
    {"OpenSCManagerW", L"", err::kAccessDenied, "", Ends::kDone},
    {"OpenSCManagerW", L"", err::kShutdownInProgress, "", Ends::kDone},
    {"OpenSCManagerW", L"", kRaise, "Exception::CDeleteServices::StopeachService::Inside Catch"},
    // A close that fails changes nothing, an exception in it included.
    {"CloseServiceHandle", L"TvAgentSvc", err::kInvalidHandle, "Successfully Deleted the Service: TvAgentSvc", Ends::kDone},
    {"CloseServiceHandle", L"TvAgentSvc", kRaise, "Successfully Deleted the Service: TvAgentSvc", Ends::kDone},
    {"CloseHandle", L"tvagent.exe", err::kInvalidHandle, "", Ends::kDone},
    {"CloseHandle", L"tvagent.exe", kRaise, "", Ends::kDone},
    {"RegCloseKey", kSharedKeyPath, err::kInvalidHandle, "", Ends::kDone},
    {"RegCloseKey", kSharedKeyPath, kRaise, "", Ends::kDone},
};

TEST(FaultMatrixTest, EachFailingCallIsReportedAndEveryOtherItemIsStillRemoved) {
  for (const Row& row : kItemRows) {
    for (const char* tail : {"silent", ""}) {
      const bool silent = *tail != 0;
      SCOPED_TRACE(RowName(row) + (silent ? " silent" : " interactive"));
      Installation m;
      const std::wstring object = row.object;
      const bool reportRow = (sim::UpperName(object) == sim::UpperName(kReportFile));
      if (reportRow) m.machine.files.PlantFile(kReportFile, "previous");
      // An earlier run's page, which must never pass for this run's.
      m.machine.files.PlantFile(kPageFile, "<html>an earlier run</html>");
      m.Fault(row);
      EXPECT_EQ(m.Run(tail), 0);
      EXPECT_GT(m.machine.kernel.faultsTaken, 0u);
      // The message loop ran out of messages only after the run's own end.
      EXPECT_FALSE(m.machine.windowing.starved);
      EXPECT_TRUE(m.machine.windowing.missedInput.empty());
      const int status = RowStatus(row);
      const bool report = row.reportWritten;
      EXPECT_EQ(CleanupResult, status);
      for (const char* package : {"TarvoAgent", "TarvoNotes", "TarvoSync", "TarvoAudio"})
        EXPECT_EQ(m.ResultOf(package),
                  !report ? "" : std::string(package) == row.package ? ResultText(status) : "Succeed")
            << package;
      if (silent) {
        EXPECT_TRUE(m.Boxes().empty());
      } else {
        EXPECT_EQ(m.FinishText(), FinishSentence(status));
      }
      const std::string call = row.call;
      if (row.logLine == nullptr) {
        // The log itself is what fails: nothing of it is written, and a log that cannot be
        // opened says so in a box.
        EXPECT_EQ(m.Log(), "");
        const bool complained = m.machine.ui.shown.size() > m.Boxes().size();
        EXPECT_EQ(complained, call == "StreamOpen" && row.code != kRaise);
      } else if (*row.logLine != 0) {
        EXPECT_NE(m.Log().find(row.logLine), std::string::npos) << m.Log();
      }
      // Every other item is still handled; nothing the document does not name is touched.
      EXPECT_FALSE(m.machine.registry.KeyExists(platform::kHkeyLocalMachine, kNotesKey));
      EXPECT_FALSE(m.machine.files.Exists(kNotesFile));
      EXPECT_FALSE(m.machine.files.Exists(kNotesDir));
      EXPECT_FALSE(m.machine.files.Exists(kSyncDir));
      EXPECT_EQ(m.machine.files.Content(kKept), "another maker's");
      EXPECT_TRUE(m.machine.registry.ValueExists(platform::kHkeyLocalMachine, kSharedKey, L"NotesPath"));
      EXPECT_EQ(m.machine.processes.Running(L"tvagent.exe"), call == "TerminateProcess" || call == "EnumProcesses" ? 1 : 0);
      EXPECT_EQ(m.machine.registry.KeyExists(platform::kHkeyLocalMachine, kAgentKey), call == "SHDeleteKeyW");
      EXPECT_EQ(m.machine.registry.KeyExists(platform::kHkeyUsers, kUserSyncKey), call == "RegEnumKeyExW");
      EXPECT_EQ(m.machine.registry.ValueExists(platform::kHkeyLocalMachine, kSharedKey, L"AgentPath"),
                call == "RegDeleteValueW");
      EXPECT_EQ(m.machine.files.Exists(kAgentFile), call == "DeleteFileW");
      EXPECT_EQ(m.machine.files.Exists(kAgentDir), call == "SHFileOperationW");
      EXPECT_EQ(m.machine.files.Exists(kSyncPackage), call == "DriverPackageUninstallW");
      EXPECT_EQ(m.machine.services.State(L"TvAgentUpd"), call == "StartServiceW" || call == "OpenSCManagerW"
                                                             ? platform::kServiceStopped
                                                             : platform::kServiceRunning);
      if (call == "OpenSCManagerW") {
        EXPECT_EQ(m.machine.services.State(L"TvAgentSvc"), platform::kServiceRunning);
      }
      // The previous report is moved aside before the new one is written, unless it cannot be
      // opened or moved; a report not written leaves it where it was.
      if (reportRow) {
        const bool kept = call == "CreateFileW" || call == "MoveFileW";
        EXPECT_EQ(m.machine.files.Exists(kPreviousReport), !kept);
        if (!kept) {
          EXPECT_EQ(m.machine.files.Content(kPreviousReport), "previous");
        } else if (!report) {
          EXPECT_EQ(m.machine.files.Content(kReportFile), "previous");
        }
      }
      // The page goes with the report and its stylesheet, and never outlives a failure of its own.
      const bool pageRow = call == "transformNode" || (sim::UpperName(object) == sim::UpperName(kPageFile)) ||
                           (sim::UpperName(object) == sim::UpperName(kStylesheetFile));
      EXPECT_EQ(m.machine.files.Exists(kPageFile), report && !pageRow);
      EXPECT_NE(m.machine.files.Content(kPageFile), "<html>an earlier run</html>");
      // The pre-cleanup before the engine is untouched by the engine's faults.
      EXPECT_FALSE(m.OndixPresent());
      EXPECT_FALSE(m.AudioPackageInstalled());
      EXPECT_FALSE(m.ProductInstalled());
    }
  }
}

// Calls of the run sequence itself, before the engine: the run stops with the box the
// program shows for a document it cannot place (answered in an interactive run), cleans
// nothing, writes no report and still ends by itself.
const Row kStopRows[] = {
    {"CreateFileW", kConfig, err::kAccessDenied, "Info::Main::ONDIXCONFIGXML Path is:"},
    {"CreateFileW", kConfig, err::kSharingViolation, "Info::Main::ONDIXCONFIGXML Path is:"},
    {"CreateFileW", kConfig, err::kInvalidParameter, "Info::Main::ONDIXCONFIGXML Path is:"},
    {"CreateFileW", kConfig, kRaise, "Info::Main::ONDIXCONFIGXML Path is:"},
    {"CreateDomDocument60", L"", 0x80004005u,
     "Error::CParseXML::LoadXML::Did not load the xml file because: the XML DOM document could not be created "
     "(0x80004005)"},
    {"CreateDomDocument60", L"", kRaise, "Exception:: CParseXML::LoadXML::Inside Catch"},
    // What is held must be read back: a document that cannot be read is not there.
    {"ReadFile", kConfig, err::kAccessDenied, "Info::Main::ONDIXCONFIGXML Path is:"},
    {"ReadFile", kConfig, err::kInvalidHandle, "Info::Main::ONDIXCONFIGXML Path is:"},
    {"ReadFile", kConfig, kRaise, "Info::Main::ONDIXCONFIGXML Path is:"},
    // No temporary folder (null: nor a log, whose every line says "Unable to create folder").
    {"GetTempPathW", L"", err::kAccessDenied, nullptr},
    // The temporary folder is missing (the rows remove it) and cannot be made.
    {"SHCreateDirectoryExW", L"C:\\Users\\someone\\AppData\\Local\\Temp", err::kPathNotFound, nullptr},
    {"SHCreateDirectoryExW", L"C:\\Users\\someone\\AppData\\Local\\Temp", err::kAccessDenied, nullptr},
    {"SHCreateDirectoryExW", L"C:\\Users\\someone\\AppData\\Local\\Temp", kRaise, nullptr},
};

TEST(FaultMatrixTest, FailingCallOfTheRunSequenceStopsTheRunBeforeAnyRemoval) {
  for (const Row& row : kStopRows) {
    for (const char* tail : {"silent", ""}) {
      SCOPED_TRACE(RowName(row) + (*tail ? " silent" : " interactive"));
      Installation m;
      if (std::string(row.call) == "SHCreateDirectoryExW") m.machine.files.Remove(m.Temp());
      m.Fault(row);
      EXPECT_EQ(m.Run(tail), 0);
      EXPECT_GT(m.machine.kernel.faultsTaken, 0u);
      EXPECT_FALSE(m.machine.windowing.starved);
      // The run's last box; the log's own complaints come with each of its lines.
      std::vector<sim::SimUi::Box> boxes;
      std::size_t logBoxes = 0;
      for (const auto& box : m.machine.ui.shown) {
        if (box.text == L"Unable to create folder")
          ++logBoxes;
        else
          boxes.push_back(box);
      }
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back().text, L"Supporting data File is Missing, Please Ensure the file Existance");
      EXPECT_EQ(boxes.back().type, 0x30u);
      EXPECT_EQ(m.Report(), "");
      EXPECT_EQ(m.FinishText(), L"");
      if (row.logLine == nullptr) {
        EXPECT_EQ(m.Log(), "");
        // A log that cannot make its folder says so on each line; an exception there is silent.
        EXPECT_EQ(logBoxes > 0, row.code != kRaise);
        // Nothing is written anywhere in place of the folder.
        EXPECT_FALSE(m.machine.files.Exists(kConfig));
      } else {
        EXPECT_NE(m.Log().find(row.logLine), std::string::npos) << m.Log();
        EXPECT_EQ(logBoxes, 0u);
      }
      EXPECT_TRUE(m.machine.registry.KeyExists(platform::kHkeyLocalMachine, kAgentKey));
      EXPECT_TRUE(m.machine.files.Exists(kAgentFile));
      EXPECT_TRUE(m.machine.files.Exists(kNotesFile));
      EXPECT_TRUE(m.machine.services.Exists(L"TvAgentSvc"));
      EXPECT_EQ(m.machine.processes.Running(L"tvagent.exe"), 1);
      EXPECT_TRUE(m.OndixPresent());
      EXPECT_TRUE(m.AudioPackageInstalled());
      EXPECT_TRUE(m.ProductInstalled());
    }
  }
}

// What a run that a step's failure leaves looks like.
enum class Outcome {
  kCompletes,             // the cleanup runs and reports as without the fault
  kInstallManagerStays,   // the install manager's box; nothing after it runs
  kDocumentMissing,       // the missing-document box; nothing runs
  kEndsAtOnce,            // another instance is taken to run: nothing logged, nothing shown
  kEndsByException,       // the run's last guard: the documented exit code, nothing after it
  kCleanedThenException,  // the same guard once the cleanup and its report are done
};
// What the failure leaves on the machine when the run completes.
enum class Left { kNothing, kAudioPackage, kProduct, kDifxCopy };

struct StepRow {
  const char* call;
  const wchar_t* object;
  std::uint32_t code;
  const char* logLine;  // "" when the step writes none
  Outcome outcome;
  Left left = Left::kNothing;
};

std::string StepName(const StepRow& row) {
  return RowName(Row{row.call, row.object, row.code, row.logLine});
}

const wchar_t kInstallManagerBox[] =
    L"Issue occured during Brisel Install Manager uninstallation. Please Uninstall Ondix Manually and then try to Run "
    L"this Utility.";
const wchar_t kMissingBox[] = L"Supporting data File is Missing, Please Ensure the file Existance";

// The run sequence's and the pre-cleanup's own calls.
const StepRow kStepRows[] = {
    // Only "already exists" tells of another instance; another failure leaves the run without the mutex.
    {"CreateMutexW", L"TarvoCleanupUtility", err::kAlreadyExists, "", Outcome::kEndsAtOnce},
    {"CreateMutexW", L"TarvoCleanupUtility", err::kAccessDenied, "Info::Main::ONDIXCONFIGXML Path is:", Outcome::kCompletes},
    {"CreateMutexW", L"TarvoCleanupUtility", err::kInvalidParameter, "Info::Main::ONDIXCONFIGXML Path is:", Outcome::kCompletes},
    {"CreateMutexW", L"TarvoCleanupUtility", kRaise, "", Outcome::kEndsByException},
    // The document's payload: no document, no run.
    {"FindResourceW", L"#133", err::kResourceNameNotFound, "Info::Main::ONDIXCONFIGXML Path is:", Outcome::kDocumentMissing},
    {"FindResourceW", L"#133", kRaise, "Info::Main::ONDIXCONFIGXML Path is:", Outcome::kDocumentMissing},
    {"LoadResource", L"#133", err::kNotEnoughMemory, "Info::Main::ONDIXCONFIGXML Path is:", Outcome::kDocumentMissing},
    {"LoadResource", L"#133", kRaise, "Info::Main::ONDIXCONFIGXML Path is:", Outcome::kDocumentMissing},
    // The DIFx copy is written for the restart's sake only: its failure is not noticed.
    {"FindResourceW", L"#140", err::kResourceNameNotFound, "Info::Main::DifxApidll Path is:", Outcome::kCompletes, Left::kDifxCopy},
    {"LoadResource", L"#140", kRaise, "Info::Main::DifxApidll Path is:", Outcome::kCompletes, Left::kDifxCopy},
    {"CreateFileW", kDifxCopy, err::kAccessDenied, "Info::Main::DifxApidll Path is:", Outcome::kCompletes, Left::kDifxCopy},
    {"CreateFileW", kDifxCopy, err::kSharingViolation, "Info::Main::DifxApidll Path is:", Outcome::kCompletes, Left::kDifxCopy},
    {"CreateFileW", kDifxCopy, kRaise, "Info::Main::DifxApidll Path is:", Outcome::kCompletes, Left::kDifxCopy},
    // An exception where the payload's folder is read is the run's last guard's: nothing written.
    {"GetTempPathW", L"", kRaise, "", Outcome::kEndsByException},
    // The tray icon is not looked at; an exception is the run's last guard's.
    {"Shell_NotifyIconW", L"", 0, "Success::Main::Ondix Removed Successfully", Outcome::kCompletes},
    {"Shell_NotifyIconW", L"", kRaise, "", Outcome::kEndsByException},
    // The install manager's uninstaller.
    {"CreateProcessWithAttributesW", kOndixSetup, err::kFileNotFound,
     "Error::CommonHelperUtility::LaunchExeByCreateProcess::CreateProcess failed (2).", Outcome::kInstallManagerStays},
    {"CreateProcessWithAttributesW", kOndixSetup, err::kAccessDenied,
     "Error::CommonHelperUtility::LaunchExeByCreateProcess::CreateProcess failed (5).", Outcome::kInstallManagerStays},
    {"CreateProcessWithAttributesW", kOndixSetup, err::kInvalidParameter,
     "Error::CommonHelperUtility::LaunchExeByCreateProcess::CreateProcess failed (87).", Outcome::kInstallManagerStays},
    {"CreateProcessWithAttributesW", kOndixSetup, kRaise,
     "Exception::CommonHelperUtility::LaunchExeByCreateProcess::Inside Catch", Outcome::kInstallManagerStays},
    // The child's security descriptor: without it the child starts with default security.
    {"ConvertStringSecurityDescriptorToSecurityDescriptorW", L"", err::kInvalidParameter,
     "Error::CommonHelperUtility::LaunchExeByCreateProcess::Security descriptor not built. Error code is 87",
     Outcome::kCompletes},
    {"ConvertStringSecurityDescriptorToSecurityDescriptorW", L"", err::kNotEnoughMemory,
     "Error::CommonHelperUtility::LaunchExeByCreateProcess::Security descriptor not built. Error code is 8",
     Outcome::kCompletes},
    {"ConvertStringSecurityDescriptorToSecurityDescriptorW", L"", kRaise,
     "Exception::CommonHelperUtility::LaunchExeByCreateProcess::Inside Catch", Outcome::kInstallManagerStays},
    // The simulated uninstaller has ended by the time the wait is asked for, so its exit code tells.
    {"WaitForSingleObject", L"Setup.exe", err::kInvalidHandle, "Process Exitcode is (0).", Outcome::kCompletes},
    {"WaitForSingleObject", L"Setup.exe", kRaise,
     "Exception::CommonHelperUtility::LaunchExeByCreateProcess::Inside Catch", Outcome::kInstallManagerStays},
    // An exit code that cannot be read is no success.
    {"GetExitCodeProcess", L"Setup.exe", err::kAccessDenied, "Process Exitcode is (259).", Outcome::kInstallManagerStays},
    {"GetExitCodeProcess", L"Setup.exe", err::kInvalidHandle, "Process Exitcode is (259).", Outcome::kInstallManagerStays},
    {"GetExitCodeProcess", L"Setup.exe", kRaise,
     "Exception::CommonHelperUtility::LaunchExeByCreateProcess::Inside Catch", Outcome::kInstallManagerStays},
    // Standalone products: the product stays, the log says why; the cleanup goes on.
    {"MsiEnumRelatedProductsW", kAgentUpgradeCode, err::kInvalidParameter,
     "Error::StandaloneHelperUtility::DoesStandaloneInstallersExist::MsiEnumRelatedProductsW failed (87) for "
     "{1B0C7F52-3D4E-5A61-9B7C-0D2E4F6A8B91}",
     Outcome::kCompletes, Left::kProduct},
    {"MsiEnumRelatedProductsW", kAgentUpgradeCode, err::kBadConfiguration,
     "Error::StandaloneHelperUtility::DoesStandaloneInstallersExist::MsiEnumRelatedProductsW failed (1610) for "
     "{1B0C7F52-3D4E-5A61-9B7C-0D2E4F6A8B91}",
     Outcome::kCompletes, Left::kProduct},
    {"MsiEnumRelatedProductsW", kAgentUpgradeCode, kRaise,
     "Exception::StandaloneHelperUtility::DoesStandaloneInstallersExist::Inside Catch", Outcome::kCompletes,
     Left::kProduct},
    {"msiexec", kAgentProduct, err::kInstallFailure, "Process Exitcode is (1603).", Outcome::kCompletes, Left::kProduct},
    {"msiexec", kAgentProduct, 1618, "Process Exitcode is (1618).", Outcome::kCompletes, Left::kProduct},
    {"CreateProcessWithAttributesW", L"C:\\Windows\\System32\\msiexec.exe", err::kFileNotFound,
     "Error::CommonHelperUtility::LaunchExeByCreateProcess::CreateProcess failed (2).", Outcome::kCompletes,
     Left::kProduct},
    {"CreateProcessWithAttributesW", L"C:\\Windows\\System32\\msiexec.exe", kRaise,
     "Exception::CommonHelperUtility::LaunchExeByCreateProcess::Inside Catch", Outcome::kCompletes, Left::kProduct},
    // The driver's package: the devices of its class, its driver key, its uninstall.
    {"SetupDiGetClassDevsW", kAudioClass, err::kInvalidParameter, "", Outcome::kCompletes, Left::kAudioPackage},
    {"SetupDiGetClassDevsW", kAudioClass, kRaise, "Exception::DriverHelperUtility::IsInboxDriver::Inside Catch",
     Outcome::kCompletes, Left::kAudioPackage},
    {"SetupDiGetDeviceRegistryPropertyW", L"Tarvo Audio#4", err::kInvalidData, "", Outcome::kCompletes, Left::kAudioPackage},
    {"SetupDiGetDeviceRegistryPropertyW", L"Tarvo Audio#4", kRaise,
     "Exception::DriverHelperUtility::UnInstallDriver::Inside Catch", Outcome::kCompletes, Left::kAudioPackage},
    {"SetupDiEnumDeviceInfo", L"Tarvo Audio", err::kNoMoreItems, "", Outcome::kCompletes, Left::kAudioPackage},
    {"SetupDiEnumDeviceInfo", L"Tarvo Audio", kRaise, "Exception::DriverHelperUtility::IsInboxDriver::Inside Catch",
     Outcome::kCompletes, Left::kAudioPackage},
    // The INF's class only ranks the driver keys: the one key found is still the package's.
    {"SetupDiGetINFClassW", kAudioInf, err::kFileNotFound, "Success::DriverHelperUtility::UnInstallDriver::Driver uninstalled Sucessfully",
     Outcome::kCompletes},
    {"SetupDiGetINFClassW", kAudioInf, kRaise, "Exception::IsInfClassMatching::Inside Catch", Outcome::kCompletes},
    {"RegEnumKeyExW", kAudioClassKey, err::kInvalidHandle, "", Outcome::kCompletes, Left::kAudioPackage},
    {"RegEnumKeyExW", kAudioClassKey, kRaise, "Exception::DriverHelperUtility::GetInfPathNode::Inside Catch",
     Outcome::kCompletes, Left::kAudioPackage},
    {"DriverPackageUninstallW", kAudioInf, err::kAccessDenied,
     "Error::DriverHelperUtility::UnInstallDriver. Driver NOT uninstalled Sucessfully. Error code is::5",
     Outcome::kCompletes, Left::kAudioPackage},
    {"DriverPackageUninstallW", kAudioInf, 0xE0000219u,
     "Error::DriverHelperUtility::UnInstallDriver. Driver NOT uninstalled Sucessfully. Error code is::-536870375",
     Outcome::kCompletes, Left::kAudioPackage},
    {"DriverPackageUninstallW", kAudioInf, kRaise,
     "Exception::DriverHelperUtility::UnInstallDriver::Inside Catch", Outcome::kCompletes, Left::kAudioPackage},
    // The finish dialog: without it an interactive run would wait for nobody.
    {"CreateDialogParamW", L"135", err::kResourceNameNotFound, "Error::Main::Finish dialog not created", Outcome::kCompletes},
    {"CreateDialogParamW", L"135", kRaise, "Info::PerformCleanup::Entered PerformCleanup",
     Outcome::kCleanedThenException},
};

TEST(FaultMatrixTest, FailingCallOfThePreCleanupIsLoggedAndTheRunEndsAsDesigned) {
  for (const StepRow& row : kStepRows) {
    for (const char* tail : {"silent", ""}) {
      const bool silent = *tail != 0;
      SCOPED_TRACE(StepName(row) + (silent ? " silent" : " interactive"));
      Installation m;
      ASSERT_TRUE((sim::UpperName(m.audioPackage) == sim::UpperName(kAudioInf)));
      m.Fault(Row{row.call, row.object, row.code, row.logLine});
      const int exitCode = m.Run(tail);
      EXPECT_FALSE(m.machine.windowing.starved);
      EXPECT_TRUE(m.machine.windowing.missedInput.empty());
      if (*row.logLine != 0) {
        EXPECT_NE(m.Log().find(row.logLine), std::string::npos) << m.Log();
      }
      // A silent run asks for no tray icon (its record names no window): the first tray call
      // it makes is the removal after the cleanup.
      const Outcome outcome = silent && std::string(row.call) == "Shell_NotifyIconW" && row.code == kRaise
                                  ? Outcome::kCleanedThenException
                                  : row.outcome;
      const bool cleaned = outcome == Outcome::kCompletes || outcome == Outcome::kCleanedThenException;
      // The engine's items go exactly when the run reaches the cleanup.
      EXPECT_EQ(m.machine.registry.KeyExists(platform::kHkeyLocalMachine, kAgentKey), !cleaned);
      EXPECT_EQ(m.machine.files.Exists(kAgentFile), !cleaned);
      EXPECT_EQ(m.machine.files.Exists(kNotesFile), !cleaned);
      EXPECT_EQ(m.machine.processes.Running(L"tvagent.exe"), cleaned ? 0 : 1);
      EXPECT_EQ(m.machine.files.Content(kKept), "another maker's");
      // The uninstaller, once started, has done its work whatever the run makes of its end.
      const bool uninstallerStarted = !m.machine.processes.launches.empty() &&
                                      m.machine.processes.launches.front().program == kOndixSetup;
      EXPECT_EQ(m.OndixPresent(), !uninstallerStarted);
      // Calls made before the uninstaller is started keep it from starting.
      const bool beforeStart = std::string(row.call) == "CreateProcessWithAttributesW" ||
                               std::string(row.call) == "ConvertStringSecurityDescriptorToSecurityDescriptorW";
      EXPECT_EQ(uninstallerStarted, cleaned || (outcome == Outcome::kInstallManagerStays && !beforeStart));
      EXPECT_EQ(m.AudioPackageInstalled(), !cleaned || row.left == Left::kAudioPackage);
      EXPECT_EQ(m.ProductInstalled(), !cleaned || row.left == Left::kProduct);
      switch (outcome) {
        case Outcome::kCompletes: {
          EXPECT_EQ(exitCode, 0);
          // The pre-cleanup's steps report in the log; the cleanup's result is its own.
          EXPECT_EQ(CleanupResult, 1);
          EXPECT_EQ(m.ResultOf("TarvoAgent"), "Succeed");
          EXPECT_EQ(m.ResultOf("TarvoNotes"), "Succeed");
          EXPECT_EQ(m.ResultOf("TarvoAudio"), "Succeed");
          const bool dialog = std::string(row.call) != "CreateDialogParamW";
          EXPECT_EQ(m.FinishDialogWindow() != platform::kNullHandle, dialog);
          if (!silent && dialog) {
            EXPECT_EQ(m.FinishText(), FinishSentence(1));
          }
          if (silent) {
            EXPECT_TRUE(m.Boxes().empty());
          }
          // Finish takes the payload copies away; a run without the dialog never gets there.
          EXPECT_EQ(m.machine.files.Exists(kDifxCopy), row.left != Left::kDifxCopy && (silent || !dialog));
          break;
        }
        case Outcome::kInstallManagerStays:
          EXPECT_EQ(exitCode, 0);
          ASSERT_FALSE(m.machine.ui.shown.empty());
          EXPECT_EQ(m.machine.ui.shown.back().text, kInstallManagerBox);
          EXPECT_NE(m.Log().find("Error::Main::Ondix Not Removed Successfully"), std::string::npos);
          EXPECT_EQ(m.Report(), "");
          EXPECT_EQ(m.FinishDialogWindow(), platform::kNullHandle);
          break;
        case Outcome::kDocumentMissing:
          EXPECT_EQ(exitCode, 0);
          ASSERT_FALSE(m.machine.ui.shown.empty());
          EXPECT_EQ(m.machine.ui.shown.back().text, kMissingBox);
          EXPECT_EQ(m.Report(), "");
          break;
        case Outcome::kEndsAtOnce:
          EXPECT_EQ(exitCode, 0);
          EXPECT_EQ(m.Log(), "");
          EXPECT_TRUE(m.machine.ui.shown.empty());
          break;
        case Outcome::kEndsByException:
          EXPECT_EQ(exitCode, 3);
          EXPECT_EQ(m.Report(), "");
          EXPECT_EQ(m.FinishText(), L"");
          break;
        case Outcome::kCleanedThenException:
          EXPECT_EQ(exitCode, 3);
          EXPECT_EQ(CleanupResult, 1);
          EXPECT_EQ(m.ResultOf("TarvoAgent"), "Succeed");
          EXPECT_EQ(m.FinishText(), L"");
          break;
      }
    }
  }
}

// The restart an interactive run is answered Yes to: the run's result stands whatever the
// restart's calls do, and a refused restart ends the run as No does.
struct RestartRow {
  const char* call;
  const wchar_t* object;
  std::uint32_t code;
  bool restarted;     // Windows was asked to restart
  bool resumeSet;     // the RunOnce value for the resumed run is there
  int exitCode;       // when the run ends without a restart
  const char* printed = "";  // what the privilege's steps write to standard output
};

const RestartRow kRestartRows[] = {
    {"RegSetValueExW", kRunOnceValue, err::kAccessDenied, true, false, 0},
    {"RegSetValueExW", kRunOnceValue, err::kShutdownInProgress, true, false, 0},
    {"RegSetValueExW", kRunOnceValue, kRaise, false, false, 3},
    // Without the privilege the restart is refused.
    {"OpenProcessToken", L"", err::kAccessDenied, false, true, 0, "OpenProcessToken"},
    // The privilege's name not looked up, or the privilege not enabled: the same refusal.
    {"LookupPrivilegeValueW", L"SeShutdownPrivilege", err::kNoSuchPrivilege, false, true, 0, "AdjustTokenPrivileges"},
    {"LookupPrivilegeValueW", L"SeShutdownPrivilege", kRaise, false, true, 3},
    {"AdjustTokenPrivileges", L"", err::kAccessDenied, false, true, 0, "AdjustTokenPrivileges"},
    {"AdjustTokenPrivileges", L"", err::kInvalidHandle, false, true, 0, "AdjustTokenPrivileges"},
    {"AdjustTokenPrivileges", L"", kRaise, false, true, 3},
    {"ExitWindowsEx", L"", err::kAccessDenied, false, true, 0},
    {"ExitWindowsEx", L"", err::kShutdownInProgress, false, true, 0},
    {"ExitWindowsEx", L"", kRaise, false, true, 3},
};

TEST(FaultMatrixTest, FailingCallOfTheRestartLeavesTheResultAndEndsTheRun) {
  // The process's standard output holds the engine's listing of the user hives first; what the
  // restart prints follows it.
  Installation clean;
  (void)clean.Run("", /*restart=*/true);
  const std::string listing = clean.machine.system.standardOutput;
  ASSERT_NE(listing.find("Number of subkeys"), std::string::npos) << listing;
  for (const RestartRow& row : kRestartRows) {
    SCOPED_TRACE(RowName(Row{row.call, row.object, row.code, ""}));
    Installation m;
    m.Fault(Row{row.call, row.object, row.code, ""});
    const int exitCode = m.Run("", /*restart=*/true);
    EXPECT_GT(m.machine.kernel.faultsTaken, 0u);
    EXPECT_FALSE(m.machine.windowing.starved);
    EXPECT_EQ(m.machine.system.standardOutput, listing + row.printed);
    EXPECT_EQ(m.machine.shutdown.restarts.size(), row.restarted ? 1u : 0u);
    EXPECT_EQ(m.machine.windowing.endedByRestart, row.restarted);
    if (!row.restarted) {
      EXPECT_EQ(exitCode, row.exitCode);
    }
    EXPECT_EQ(m.machine.registry.ValueExists(platform::kHkeyLocalMachine,
                                             L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", L"TarvoCleanup"),
              row.resumeSet);
    EXPECT_EQ(CleanupResult, 1);
    EXPECT_EQ(m.ResultOf("TarvoAgent"), "Succeed");
    EXPECT_EQ(m.FinishText(), FinishSentence(1));
    EXPECT_FALSE(m.machine.registry.KeyExists(platform::kHkeyLocalMachine, kAgentKey));
  }
}

}  // namespace
