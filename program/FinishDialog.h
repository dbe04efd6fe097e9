// The finish dialog: its status picture and sentence, its commands, and its
// creation, centred on the desktop.
#pragma once
#include "platform/Platform.h"

struct FinishStatus {
  int bitmapId;          // 0: no picture
  const wchar_t* text;   // the sentence of control 1001
};
// The picture and sentence for an engine status (1, 0, -1; anything else: none and empty).
FinishStatus StatusFor(int cleanupResult);

std::intptr_t FinishDlgProc(platform::Handle dialog, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam);
// Draws the status of CleanupResult into the dialog, on every WM_PAINT.
void DrawStatus(platform::Handle dialog);
// Creates dialog 135 hidden, gives it icon 108 and centres it; kNullHandle when it cannot be made.
platform::Handle CreateFinishDialog(platform::Handle instance);
