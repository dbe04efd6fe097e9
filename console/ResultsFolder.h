// The folder a command writes its results into: the one "/out" names, or by default
// %SystemRoot%\Logs\TarvoCleanup\<command>-<yyyyMMdd-HHmmss>. Made as needed and proven
// writable before anything is removed.
#pragma once
#include <string>

#include "platform/System.h"

namespace cli {

// The default folder for `command` started at `when`; empty when %SystemRoot% is not set.
std::wstring DefaultResultsFolder(const std::wstring& command, const platform::LocalTime& when);

// A full path: a drive letter, a colon and a backslash, or a share (\\server\share).
bool IsFullPath(const std::wstring& path);

// Makes the folder and the folders above it, and writes and deletes a file in it. False, with
// why in `why`, when the path is a file or the folder cannot be made or written.
bool PrepareResultsFolder(const std::wstring& folder, std::wstring& why);

// folder\name.
std::wstring InFolder(const std::wstring& folder, const std::wstring& name);

// Writes `bytes` as the file `path` (replacing it); false when it cannot be written.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);
// Reads the whole file; false when it cannot be read.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);

}  // namespace cli
