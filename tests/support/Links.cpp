#include "Links.h"

#include <algorithm>

#include "Wine.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#endif

namespace contract {
namespace {

bool Present(const std::wstring& path) {
  return platform::FileSystemPort().GetFileAttributesW(path) != platform::kInvalidFileAttributes;
}

#ifdef _WIN32
// A junction's data: tag, data length, a reserved word, then the substitute name's and the
// print name's offset and length (bytes, into the path buffer), then the two names, each
// followed by a null.
bool SetMountPoint(const std::wstring& link, const std::wstring& target) {
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  const HANDLE dir = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  bool ok = false;
  if (dir != INVALID_HANDLE_VALUE) {
    const std::wstring substitute = L"\\??\\" + target;
    const auto subBytes = static_cast<std::uint16_t>(substitute.size() * sizeof(wchar_t));
    const auto printBytes = static_cast<std::uint16_t>(target.size() * sizeof(wchar_t));
    const auto dataBytes = static_cast<std::uint16_t>(8 + subBytes + 2 + printBytes + 2);
    std::vector<unsigned char> buffer(8 + dataBytes, 0);
    const std::uint32_t tag = 0xA0000003u;  // a mount point
    const std::uint16_t names[4] = {0, subBytes, static_cast<std::uint16_t>(subBytes + 2), printBytes};
    std::memcpy(buffer.data(), &tag, 4);
    std::memcpy(buffer.data() + 4, &dataBytes, 2);
    std::memcpy(buffer.data() + 8, names, 8);
    std::memcpy(buffer.data() + 16, substitute.c_str(), subBytes);
    std::memcpy(buffer.data() + 16 + subBytes + 2, target.c_str(), printBytes);
    DWORD returned = 0;
    ok = ::DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                           0, &returned, nullptr) != FALSE;
    ::CloseHandle(dir);
  }
  if (!ok) ::RemoveDirectoryW(link.c_str());
  return ok;
}

// The Unix name of a Windows path under Wine (its folder must exist); empty elsewhere.
std::string UnixName(const std::wstring& path) {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  const auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  const std::size_t cut = path.find_last_of(L'\\');
  if (toUnix == nullptr || cut == std::wstring::npos) return {};
  char* folder = toUnix(path.substr(0, cut).c_str());
  if (folder == nullptr) return {};
  std::string out = std::string(folder) + "/";
  ::HeapFree(::GetProcessHeap(), 0, folder);
  for (wchar_t c : path.substr(cut + 1)) {
    if (c > 0x7F) return {};  // the cases use ASCII names
    out += static_cast<char>(c);
  }
  return out;
}

// Starts a Unix program (Wine starts one given by its Z: path). Wine's handle of such a
// process does not wait for it to end: callers look for its effect.
bool RunUnix(const std::wstring& program, const std::vector<std::string>& args) {
  std::wstring line = L"\"" + program + L"\"";
  for (const std::string& a : args) line += L" \"" + std::wstring(a.begin(), a.end()) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}
// Waits (up to about ten seconds) until the path is there.
bool AwaitPresent(const std::wstring& path) {
  for (int i = 0; i < 200; ++i) {
    if (Present(path)) return true;
    ::Sleep(50);
  }
  return false;
}

// Waits (as long) until the name is free. A link whose target is gone cannot be seen under
// Wine, but its name is still taken: the name is free once a folder can be made there.
void AwaitFree(const std::wstring& path) {
  for (int i = 0; i < 200; ++i) {
    if (::CreateDirectoryW(path.c_str(), nullptr)) {
      ::RemoveDirectoryW(path.c_str());
      return;
    }
    ::Sleep(50);
  }
}
#endif

}  // namespace

Links::~Links() {
  // Innermost first, so a link inside another link's target goes before it.
  std::reverse(made_.begin(), made_.end());
  for (const std::wstring& link : made_) Remove(link);
}

bool Links::Junction(const std::wstring& link, const std::wstring& target) { return Make(link, target, true); }

bool Links::FileLink(const std::wstring& link, const std::wstring& target) { return Make(link, target, false); }

bool Links::Make(const std::wstring& link, const std::wstring& target, bool folder) {
#ifdef _WIN32
  (void)env_;
  bool made = folder ? SetMountPoint(link, target)
                     : ::CreateSymbolicLinkW(link.c_str(), target.c_str(), 0x2 /* no privilege needed */) != FALSE;
  // Wine's CreateSymbolicLinkW answers TRUE without making anything.
  made = made && Present(link);
  if (!made && UnderWine()) {
    const std::string from = UnixName(link), to = UnixName(target);
    made = !from.empty() && !to.empty() && RunUnix(L"Z:\\bin\\ln", {"-s", to, from}) && AwaitPresent(link);
  }
#else
  if (folder) {
    env_.Machine().files.PlantJunction(link, target);
  } else {
    env_.Machine().files.PlantFileLink(link, target);
  }
  const bool made = Present(link);
#endif
  if (made) made_.push_back(link);
  return made;
}

bool Links::Remove(const std::wstring& link) {
#ifdef _WIN32
  // Under Wine a link whose target is gone cannot be seen through the ports at all: rm it
  // whatever the attribute query says.
  if (UnderWine()) {
    const std::string name = UnixName(link);
    if (!name.empty() && RunUnix(L"Z:\\bin\\rm", {"-f", name})) AwaitFree(link);
  } else if (Present(link) && !::RemoveDirectoryW(link.c_str())) {
    ::DeleteFileW(link.c_str());
  }
#else
  env_.Machine().files.Remove(link);
#endif
  return !Present(link);
}

}  // namespace contract
