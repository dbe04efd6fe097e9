// The values of the program's one run, shared by the run sequence, the
// windows and dialogs and the finish handler. Each exists once per process
// and only the program's one thread touches them.
#pragma once
#include <string>
#include <vector>

#include "platform/Platform.h"

extern bool SilentMode;
// Read only just before the message loop: non-zero makes the run quit there.
extern int QuitRequested;
extern platform::Handle InstanceHandle;
// String 103 and string 109, each loaded into a buffer of 100 characters.
extern std::wstring TitleText;
extern std::wstring WindowClassName;
// All zero until CreateMainWindow fills it; stays so in a silent run.
extern platform::NotifyIconData TrayIconData;
extern std::wstring ConfigXmlPath;
extern std::wstring DifxApiPath;
// Class texts of in-box drivers, handed to the engine so that it spares them.
extern std::vector<std::wstring> InboxDriverList;
// The engine's status: 1 success, 0 warnings, -1 failure.
extern int CleanupResult;

// The finish dialog, once created; the message loop passes its keyboard messages to it.
extern platform::Handle FinishDialog;
// Accelerator table 109, loaded for the message loop.
extern platform::Handle Accelerators;

// Back to the values a fresh process starts with: for front ends and tests that
// make more than one run in one process.
void ResetProgramState();
