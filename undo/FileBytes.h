// Whole files through a file-system port: what the recorder saves and restore reads and writes.
#pragma once
#include <cstdint>
#include <string>

#include "platform/FileSystem.h"

namespace undo {

// The file's bytes (opened for reading with every sharing allowed); 0 or the Win32 code.
std::uint32_t ReadWholeFile(platform::FileSystem& files, platform::System& system, const std::wstring& path,
                            std::string& bytes, platform::LocalTime* written = nullptr);
// Writes the file anew (CREATE_ALWAYS, no sharing) with the bytes and, when given, the last-write
// time; 0 or the Win32 code.
std::uint32_t WriteWholeFile(platform::FileSystem& files, platform::System& system, const std::wstring& path,
                             const std::string& bytes, const platform::LocalTime* written = nullptr);

}  // namespace undo
