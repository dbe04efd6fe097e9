/*
 * Fills a simulated machine with the resources the program looks up at run time, so that the
 * program's own code can load them there. The windowing part takes the strings, icons,
 * accelerators, bitmaps and dialogs, while the machine's resources take the configuration document
 * and the two DIFxAPI payloads. The ids come from resource.h, which the program's code shares, so
 * both sides agree on them.
 */
#include "ProgramResources.h"

#include "resource.h"

namespace sim {

// The extern declarations in the header give these const arrays external linkage; without them
// other source files could not link to them.
const char kDifxPayloadX86[] = "MZ difxapi.dll i686";
const char kDifxPayloadX64[] = "MZ difxapi.dll x86_64";

void PlantProgramResources(Machine& machine, const std::string& configDocument) {
  auto& win = machine.windowing;
  win.PlantString(IDS_APP_TITLE, L"TarvoCleanupUtility");
  win.PlantString(IDC_TARVOCLEANUPUTILITY, L"TARVOCLEANUPUTILITY");
  win.PlantIcon(IDI_TARVOCLEANUPUTILITY);
  win.PlantIcon(IDI_SMALL);
  // The same id names a string above. Windows finds a resource by type and id together, so the two
  // do not clash.
  win.PlantAccelerators(IDC_TARVOCLEANUPUTILITY, {{L'?', true, IDM_ABOUT}, {L'/', true, IDM_ABOUT}});
  win.PlantBitmap(IDB_FAILURE, 34, 32);
  win.PlantBitmap(IDB_SUCCESS, 36, 35);
  win.PlantBitmap(IDB_WARNING, 34, 33);

  DialogTemplate about;
  about.caption = L"About";
  about.width = 466;
  about.height = 178;
  about.controls = {{2, L"icon", L"", true, false, false},
                    {-1, L"static", L"TarvoCleanupUtility Version 1.0", true, false, false},
                    {-1, L"static", L"Removes Tarvo drivers and applications", true, false, false},
                    {platform::kIdOk, L"button", L"OK", true, true, true}};
  about.visible = true;
  win.PlantDialog(IDD_ABOUTBOX, about);

  DialogTemplate finish;
  finish.caption = L"Tarvo CleanUninstall Utility";
  // As Wine lays it out with its dialog font.
  finish.width = 687;
  finish.height = 165;
  finish.controls = {{platform::kIdOk, L"button", L"Finish", true, true, true},
                     {platform::kIdCancel, L"button", L"Cancel", false, true, false},
                     {IDC_VIEW_REPORT, L"button", L"View Report", true, true, false},
                     {IDC_STATUS_TEXT, L"static", L"", true, false, false}};
  win.PlantDialog(IDD_FINISH, finish);

  const auto binary = platform::ResourceId::Str(L"BINARY");
  machine.resources.Plant(L"", platform::ResourceId::Int(IDR_CONFIGXML), binary, configDocument);
  machine.resources.Plant(L"", platform::ResourceId::Int(IDR_DIFXAPI_X86), binary, kDifxPayloadX86);
  machine.resources.Plant(L"", platform::ResourceId::Int(IDR_DIFXAPI_X64), binary, kDifxPayloadX64);
}

}  // namespace sim
