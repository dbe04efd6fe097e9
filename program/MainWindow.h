// The hidden main window: its class, its creation with the single-instance
// mutex and the tray icon record, its procedure, and the About dialog.
#pragma once
#include "platform/Platform.h"

// Registers the main window's class (icons 107 and 108, menu 109, class name string 109).
std::uint16_t RegisterMainWindowClass(platform::Handle instance);
// Takes the mutex "TarvoCleanupUtility" for the process's life: false when another run (of the
// program or of the console program) holds it.
bool TakeRunMutex();
// Records the instance, takes the mutex "TarvoCleanupUtility" and, unless silent, creates
// the main window (never shown) and fills TrayIconData. False when another instance holds
// the mutex or the window cannot be made.
bool CreateMainWindow(platform::Handle instance);
std::intptr_t MainWndProc(platform::Handle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam);
std::intptr_t AboutDlgProc(platform::Handle dialog, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam);
