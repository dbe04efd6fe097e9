// TarvoCleanupUtil as one call: the whole run over the installed platform.
//
// The shipped WinMain and the Linux front end both call RunTarvoCleanupUtil;
// tests call it over a simulated machine. It uses the process-wide program
// state (ProgramState.h), so a process that runs it more than once calls
// ResetProgramState() in between.
//
// Exit codes:
//   0   every normal end: cleanup done, consent refused, document missing,
//       install manager not removed, another instance running, restart refused
//  -1   the message loop failed (GetMessageW answered -1)
//   3   an exception ended the run (kExitAfterException)
// A run whose restart Windows granted never returns: Windows ends the process.
#pragma once
#include <string>

#include "platform/Types.h"

constexpr int kExitAfterException = 3;

// The tail of a command line as the C runtime start-up hands it to WinMain: what follows the
// program name (quoted or not) and the blanks and control characters after it.
std::string CommandLineTail(const std::string& commandLine);

// Whether the tail asks for the silent resumed run: exactly "silent", nothing more.
bool IsSilentCommand(const std::string& commandLineTail);

// Runs the program once with the instance handle of its module and the command-line tail.
int RunTarvoCleanupUtil(platform::Handle instance, const std::string& commandLineTail);

// The same, with the program's own module as the instance.
int RunTarvoCleanupUtil(const std::string& commandLineTail);
