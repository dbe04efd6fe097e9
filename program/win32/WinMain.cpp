// The shipped entry point: the whole program is RunTarvoCleanupUtil.
#include <windows.h>

#include "Program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  return RunTarvoCleanupUtil(reinterpret_cast<platform::Handle>(instance), commandLine != nullptr ? commandLine : "");
}
