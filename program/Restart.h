// The Finish button: the payload copies go, the restart question is asked,
// and on Yes the resumed silent run is registered and Windows restarts.
#pragma once
#include <string>

#include "platform/Platform.h"

// HKLM key and value name of the resumed run.
extern const wchar_t kRunOnceKey[];
extern const wchar_t kRunOnceValue[];

// The command Windows runs once after the restart: this program's own full path in
// quotation marks, then " silent"; empty when the program's path cannot be read.
std::wstring ResumeCommand();
// The handler of the finish dialog's IDOK and IDCANCEL; runs at most once per run.
void OnFinish(platform::Handle dialog);
