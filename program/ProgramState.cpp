/*
 * Defines the process-wide values of a run and the reset that puts them back.
 */
#include "ProgramState.h"

bool SilentMode = false;
int QuitRequested = 0;
platform::Handle InstanceHandle = platform::kNullHandle;
std::wstring TitleText;
std::wstring WindowClassName;
platform::NotifyIconData TrayIconData;
std::wstring ConfigXmlPath;
std::wstring DifxApiPath;
std::vector<std::wstring> InboxDriverList;
int CleanupResult = 0;
platform::Handle FinishDialog = platform::kNullHandle;
platform::Handle Accelerators = platform::kNullHandle;

// Handles are only set to null here, not closed or destroyed. A value added above needs its line
// here too, or it carries over into the next run.
void ResetProgramState() {
  SilentMode = false;
  QuitRequested = 0;
  InstanceHandle = platform::kNullHandle;
  TitleText.clear();
  WindowClassName.clear();
  TrayIconData = platform::NotifyIconData{};
  ConfigXmlPath.clear();
  DifxApiPath.clear();
  InboxDriverList.clear();
  CleanupResult = 0;
  FinishDialog = platform::kNullHandle;
  Accelerators = platform::kNullHandle;
}
