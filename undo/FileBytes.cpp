#include "FileBytes.h"

namespace undo {

std::uint32_t ReadWholeFile(platform::FileSystem& files, platform::System& system, const std::wstring& path,
                            std::string& bytes, platform::LocalTime* written) {
  const platform::Handle h =
      files.CreateFileW(path, platform::kGenericRead,
                        platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete,
                        platform::kOpenExisting, 0);
  if (h == platform::kInvalidHandle) return system.GetLastError();
  std::uint32_t code = 0;
  if (!files.ReadFile(h, bytes) || (written != nullptr && !files.GetFileLastWriteLocalTime(h, *written)))
    code = system.GetLastError();
  if (!files.CloseHandle(h) && code == 0) code = system.GetLastError();
  return code;
}

std::uint32_t WriteWholeFile(platform::FileSystem& files, platform::System& system, const std::wstring& path,
                             const std::string& bytes, const platform::LocalTime* written) {
  const platform::Handle h =
      files.CreateFileW(path, platform::kGenericWrite, 0, platform::kCreateAlways, platform::kFileAttributeNormal);
  if (h == platform::kInvalidHandle) return system.GetLastError();
  std::uint32_t code = 0;
  if (!files.WriteFile(h, bytes) || (written != nullptr && !files.SetFileLastWriteLocalTime(h, *written)))
    code = system.GetLastError();
  if (!files.CloseHandle(h) && code == 0) code = system.GetLastError();
  return code;
}

}  // namespace undo
