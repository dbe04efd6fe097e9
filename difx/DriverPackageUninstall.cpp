// DriverPackageUninstallW over SetupAPI: find the package's published INF
// (oemN.inf in the Windows INF folder), refuse it without force while a present
// device's driver is that INF, un-publish it with SetupUninstallOEMInfW, and
// make sure the package is really gone before answering success.
#include "difxapi.h"

#include <setupapi.h>

#include <string>
#include <vector>

#include "Owners.h"
#include "platform/Errors.h"

namespace {

using difx::DeviceSet;
using difx::FileHandle;
using difx::FindHandle;
using difx::Key;
namespace err = platform::err;

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDots(const wchar_t* name) { return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)); }

// The whole file; false with the last error set when it cannot be read.
bool ReadAll(const std::wstring& path, std::string& bytes) {
  FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  bytes.clear();
  char chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr)) return false;
    if (got == 0) return true;
    bytes.append(chunk, got);
  }
}

// Absolute, with runs of separators folded to one; empty when it cannot be resolved.
std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return {};
    if (n < buffer.size()) break;
    buffer.resize(n + 1);
  }
  std::wstring out;
  for (const wchar_t* p = buffer.data(); *p; ++p) {
    const wchar_t ch = *p == L'/' ? L'\\' : *p;
    if (ch == L'\\' && !out.empty() && out.back() == L'\\' && out.size() > 2) continue;
    out += ch;
  }
  return out;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::wstring Folder(const std::wstring& path) {
  const auto cut = path.find_last_of(L'\\');
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

std::wstring WindowsInfFolder() {
  wchar_t windows[MAX_PATH + 1] = {};
  const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return std::wstring(windows) + L"\\INF";
}

std::wstring DriverStoreFolder() {
  wchar_t system[MAX_PATH + 1] = {};
  const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return std::wstring(system) + L"\\DriverStore\\FileRepository";
}

// Windows knows the published name of a driver-store INF itself; Wine has no
// such call, so it is looked up at run time and never imported.
std::wstring PublishedNameFromSetup(const std::wstring& inf) {
  using GetPublishedName = BOOL(WINAPI*)(PCWSTR, PWSTR, DWORD, PDWORD);
  const HMODULE setupapi = ::GetModuleHandleW(L"setupapi.dll");
  if (setupapi == nullptr) return {};
  const auto call = reinterpret_cast<GetPublishedName>(
      reinterpret_cast<void*>(::GetProcAddress(setupapi, "SetupGetInfPublishedNameW")));
  if (call == nullptr) return {};
  wchar_t name[MAX_PATH + 1] = {};
  DWORD needed = 0;
  if (!call(inf.c_str(), name, MAX_PATH, &needed)) return {};
  const std::wstring published(name);
  const auto cut = published.find_last_of(L"\\/");
  return cut == std::wstring::npos ? published : published.substr(cut + 1);
}

// The published copy is the oemN.inf with the package INF's exact bytes.
std::wstring PublishedNameByContent(const std::wstring& infFolder, const std::string& bytes) {
  WIN32_FIND_DATAW entry{};
  FindHandle find(::FindFirstFileW((infFolder + L"\\oem*.inf").c_str(), &entry));
  if (!find.Valid()) return {};
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string candidate;
    if (ReadAll(infFolder + L"\\" + entry.cFileName, candidate) && candidate == bytes) return entry.cFileName;
  } while (::FindNextFileW(find.Get(), &entry));
  return {};
}

// The store folder of the package: the INF's own folder when it lies in the
// store, otherwise the store folder holding an INF with the same bytes.
std::wstring StoreFolderOf(const std::wstring& inf, const std::string& bytes) {
  const std::wstring store = DriverStoreFolder();
  if (store.empty()) return {};
  const std::wstring own = Folder(inf);
  if (SamePath(Folder(own), store)) return own;
  WIN32_FIND_DATAW folder{};
  FindHandle folders(::FindFirstFileW((store + L"\\*").c_str(), &folder));
  if (!folders.Valid()) return {};
  do {
    if (!(folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsDots(folder.cFileName)) continue;
    const std::wstring candidate = store + L"\\" + folder.cFileName;
    WIN32_FIND_DATAW file{};
    FindHandle infs(::FindFirstFileW((candidate + L"\\*.inf").c_str(), &file));
    if (!infs.Valid()) continue;
    do {
      std::string other;
      if (!(file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ReadAll(candidate + L"\\" + file.cFileName, other) &&
          other == bytes)
        return candidate;
    } while (::FindNextFileW(infs.Get(), &file));
  } while (::FindNextFileW(folders.Get(), &folder));
  return {};
}

// Deletes a folder with everything inside it; false when anything stays.
bool RemoveTree(const std::wstring& folder) {
  {
    WIN32_FIND_DATAW entry{};
    FindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (find.Valid()) {
      do {
        if (IsDots(entry.cFileName)) continue;
        const std::wstring path = folder + L"\\" + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          if (!RemoveTree(path)) return false;
        } else {
          ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          if (!::DeleteFileW(path.c_str())) return false;
        }
      } while (::FindNextFileW(find.Get(), &entry));
    }
  }
  return ::RemoveDirectoryW(folder.c_str()) != FALSE;
}

// A string property of a device; empty when it has none.
std::wstring DeviceText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  std::vector<BYTE> buffer(512);
  for (;;) {
    DWORD type = 0, needed = 0;
    if (::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, buffer.data(),
                                            static_cast<DWORD>(buffer.size() - sizeof(wchar_t)), &needed)) {
      if (type != REG_SZ) return {};
      buffer.resize(buffer.size() + sizeof(wchar_t), 0);
      return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data()));
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size() - sizeof(wchar_t)) return {};
    buffer.assign(needed + 2 * sizeof(wchar_t), 0);
  }
}

// The InfPath of a device's driver key (Control\Class\<the device's Driver property>).
std::wstring DriverInf(HDEVINFO set, SP_DEVINFO_DATA& device) {
  const std::wstring driver = DeviceText(set, device, SPDRP_DRIVER);
  if (driver.empty()) return {};
  Key key;
  const std::wstring path = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + driver;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key.Receive()) != ERROR_SUCCESS) return {};
  wchar_t value[MAX_PATH + 1] = {};
  DWORD type = 0, bytes = sizeof value - sizeof(wchar_t);
  if (::RegQueryValueExW(key.Get(), L"InfPath", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return value;
}

// ERROR_SUCCESS when no present device's driver is the INF published as `published`,
// ERROR_INF_IN_USE_BY_DEVICES when one is, or the error that kept the devices from being
// looked at (a package that cannot be shown unused is not taken without force). Windows'
// SetupUninstallOEMInfW makes this test itself; Wine's does not (without SUOI_FORCEDELETE it
// answers TRUE and deletes nothing), so the library makes it on every system.
DWORD DeviceUse(const std::wstring& published) {
  DeviceSet set(::SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT));
  if (!set.Valid()) return ::GetLastError() != ERROR_SUCCESS ? ::GetLastError() : ERROR_INVALID_DATA;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set.Get(), i, &device); ++i) {
    const std::wstring inf = DriverInf(set.Get(), device);
    if (!inf.empty() && SamePath(inf, published)) return err::kInfInUseByDevices;
  }
  const DWORD code = ::GetLastError();
  return code == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : code;
}

DWORD Uninstall(PCWSTR infPath, DWORD flags) {
  if (infPath == nullptr) return ERROR_INVALID_PARAMETER;
  const std::wstring inf = FullPath(infPath);
  if (inf.empty()) return ERROR_FILE_NOT_FOUND;
  const DWORD attributes = ::GetFileAttributesW(inf.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_FILE_NOT_FOUND;
  std::string bytes;
  if (!ReadAll(inf, bytes)) return ::GetLastError();

  const std::wstring infFolder = WindowsInfFolder();
  if (infFolder.empty()) return ::GetLastError();
  std::wstring published = PublishedNameFromSetup(inf);
  if (published.empty()) published = PublishedNameByContent(infFolder, bytes);
  if (published.empty()) return err::kDriverPackageNotInStore;

  const bool force = (flags & DRIVER_PACKAGE_FORCE) != 0;
  if (!force) {
    const DWORD use = DeviceUse(published);
    if (use != ERROR_SUCCESS) return use;
  }
  const DWORD setupFlags = force ? SUOI_FORCEDELETE : 0;
  if (!::SetupUninstallOEMInfW(published.c_str(), setupFlags, nullptr)) {
    const DWORD code = ::GetLastError();
    return code != ERROR_SUCCESS ? code : err::kDriverStoreDeleteFailed;
  }
  const std::wstring publishedPath = infFolder + L"\\" + published;
  // Wine answers TRUE without force and deletes nothing. No present device uses the package
  // (looked at above), so the forced delete takes no more than the default one would.
  if (!force && Exists(publishedPath) && !::SetupUninstallOEMInfW(published.c_str(), SUOI_FORCEDELETE, nullptr)) {
    const DWORD code = ::GetLastError();
    return code != ERROR_SUCCESS ? code : err::kDriverStoreDeleteFailed;
  }
  // A package still published was not uninstalled, whatever the call said.
  if (Exists(publishedPath)) return err::kDriverStoreDeleteFailed;

  // Windows takes the precompiled copy and the driver-store folder with the
  // INF; Wine leaves both, so finish the job where they are still there.
  const std::wstring pnf = publishedPath.substr(0, publishedPath.size() - 4) + L".pnf";
  if (Exists(pnf)) ::DeleteFileW(pnf.c_str());
  const std::wstring package = StoreFolderOf(inf, bytes);
  if (!package.empty() && Exists(package) && !RemoveTree(package)) return err::kDriverStoreDeleteFailed;
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" DWORD WINAPI DriverPackageUninstallW(PCWSTR DriverPackageInfPath, DWORD Flags, PVOID, BOOL* pNeedReboot) {
  if (pNeedReboot != nullptr) *pNeedReboot = FALSE;
  DWORD rc = ERROR_SUCCESS;
  try {
    rc = Uninstall(DriverPackageInfPath, Flags);
  } catch (...) {
    rc = ERROR_NOT_ENOUGH_MEMORY;
  }
  ::SetLastError(rc);
  return rc;
}
